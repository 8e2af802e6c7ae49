// The drawing services of the OpenGL device: textures, vertex buffers and
// system-memory surfaces, and the fixed-function emulation (one built-in
// GLSL program whose uniforms carry the texture stage operations, the alpha
// test and the vertex format, and variants of it for the single-stage
// set-ups of 2D drawing).
//
// Lifetimes: GlDraw lives inside its GlDevice and creates its GL objects on
// first use. Resources link themselves into the GlDraw that made them; when
// the device goes first, they are cut loose and later releases only free
// memory. Vertex buffers of a size seen before reuse a freed GL buffer and
// its memory copy, so code that makes and frees a buffer every frame (text)
// allocates nothing in the steady state.
#pragma once

#include <GL/glcorearb.h>

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "platform/gfx/Draw.h"
#include "platform/gfx/gl/GlFunctions.h"

namespace gfx::gl {

class GlDevice;
class GlDraw;

// Compiles and links one of the layer's own GLSL programs; 0 when a stage
// or the link fails (the log goes to standard error, named by `what`).
GLuint BuildProgram(const Functions& gl, const char* vertexSource, const char* fragmentSource,
                    const char* what);

// The storage of every 8-bit colour image (the back buffer, render targets,
// textures): unsized, with its pixels said to come as B, G, R, A bytes, so
// that Mesa keeps them in that order, the window's. A blit between two such
// images of one size, or from one onto the window, is then a plain copy;
// from a sized GL_RGBA8 (kept R, G, B, A) each is drawn instead, and llvmpipe
// compiles that draw's shaders at the first Present (over 100 ms a start).
inline constexpr GLint kColourInternal = GL_RGBA;
inline constexpr GLenum kColourFormat = GL_BGRA;
inline constexpr GLenum kColourType = GL_UNSIGNED_INT_8_8_8_8_REV;

// GL's primitive mode of a Direct3D primitive type.
GLenum PrimitiveGl(PrimitiveType t);

// Base of the resources GlDraw tracks, so that they outlive it safely.
class GlTracked {
  public:
    explicit GlTracked(GlDraw* owner);
    virtual ~GlTracked();
    GlTracked(const GlTracked&) = delete;
    GlTracked& operator=(const GlTracked&) = delete;
    // The device went away: forget it and its GL objects.
    virtual void Orphan() { m_owner = nullptr; }

  protected:
    GlDraw* m_owner;

  private:
    friend class GlDraw;
    GlTracked* m_prev = nullptr;
    GlTracked* m_next = nullptr;
};

// The storage shared by 2D and cube textures: each face's levels in the
// format's own bytes (the CPU copy that Lock hands out) and the GL object.
// Compressed levels go to GL as they are when the driver takes S3TC, else
// decoded to RGBA8 on the way. A render target keeps no CPU copy: it is
// drawn into on the GPU and cannot be locked. A level goes to GL when it is
// unlocked, or, still as made (zeros), when the texture is first set on a
// stage or read back: a texture made and then filled is sent once, not
// first as zeros. The driver keeps its own copy of what it was sent, so a
// level's CPU copy is made when it is first locked and let go once it is
// sent; a level locked again reads its bytes back from GL and keeps them
// from then on (a texture filled over and over keeps one buffer). Levels
// that GL holds only decoded keep their blocks.
class GlTextureStore : public GlTracked {
  public:
    GlTextureStore(GlDraw* owner, GLenum target, uint32_t faces, uint32_t w, uint32_t h, uint32_t levels,
                   Format f, gfx::Pool pool, bool renderTarget = false);
    ~GlTextureStore() override;
    void Orphan() override;

    GLuint Name() const { return m_name; }
    GLenum Target() const { return m_target; }
    uint32_t Levels() const { return m_levelCount; }
    uint32_t LevelWidth(uint32_t level) const { return level < m_levelCount ? m_levels[level].w : 0; }
    uint32_t LevelHeight(uint32_t level) const { return level < m_levelCount ? m_levels[level].h : 0; }
    Format StoreFormat() const { return m_format; }
    gfx::Pool StorePool() const { return m_pool; }
    bool IsRenderTarget() const { return m_renderTarget; }
    Result Lock(uint32_t face, uint32_t level, LockedRect* out, const Rect* rect, uint32_t flags);
    Result Unlock(uint32_t face, uint32_t level);
    Result Read(uint32_t face, uint32_t level, uint32_t* pixels);
    // Sends the levels GL has not been given yet (binds the texture on unit 0).
    void SendUnsent() {
        if (m_unsent) SendEachUnsent();
    }

  private:
    // Grows without zeroing: a copy that a discarding lock hands out is
    // written whole by its caller, so zeroing it first would be one more
    // pass over every texel of the level (of each picture a file loads).
    template <typename T> struct Unzeroed : std::allocator<T> {
        template <typename U> struct rebind { using other = Unzeroed<U>; };
        Unzeroed() = default;
        template <typename U> Unzeroed(const Unzeroed<U>&) noexcept {}
        template <typename U, typename... Args> void construct(U* p, Args&&... args) {
            if constexpr (sizeof...(Args) == 0) {
                ::new (static_cast<void*>(p)) U;
            } else {
                ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
            }
        }
    };
    struct Level {
        uint32_t w, h;
        std::vector<uint8_t, Unzeroed<uint8_t>> bytes;
        bool locked = false;
        bool readOnly = false;
        bool sent = false;
        bool kept = false; // the CPU copy stays after a send
    };
    void SendEachUnsent();
    void MakeCopy(uint32_t face, uint32_t level, bool discard);
    Level& At(uint32_t face, uint32_t level) { return m_levels[size_t(face) * m_levelCount + level]; }
    GLenum FaceTarget(uint32_t face) const;
    void Upload(uint32_t face, uint32_t level);
    void SendColourLevel(const Functions* gl, GLenum target, uint32_t level, const Level& lv);

    GLuint m_name = 0;
    GLenum m_target;
    Format m_format;
    gfx::Pool m_pool;
    uint32_t m_faces, m_levelCount;
    bool m_compressedOnGpu = false;
    bool m_renderTarget = false;
    uint32_t m_unsent = 0;       // levels GL has not been given
    std::vector<Level> m_levels; // face by face, levels largest first
};

class GlTexture final : public Texture, public GlTextureStore {
  public:
    GlTexture(GlDraw* owner, uint32_t w, uint32_t h, uint32_t levels, Format f, gfx::Pool pool,
              bool renderTarget = false)
        : GlTextureStore(owner, GL_TEXTURE_2D, 1, w, h, levels, f, pool, renderTarget) {}
    uint32_t LevelCount() const override { return Levels(); }
    uint32_t Width(uint32_t level) const override { return LevelWidth(level); }
    uint32_t Height(uint32_t level) const override { return LevelHeight(level); }
    Format GetFormat() const override { return StoreFormat(); }
    gfx::Pool GetPool() const override { return StorePool(); }
    Result LockRect(uint32_t level, LockedRect* out, const Rect* rect, uint32_t flags) override {
        return Lock(0, level, out, rect, flags);
    }
    Result UnlockRect(uint32_t level) override { return Unlock(0, level); }
    Result ReadBack(uint32_t face, uint32_t level, uint32_t* pixels) override {
        return face == 0 ? Read(0, level, pixels) : Result::InvalidCall;
    }
    Result GetSurfaceLevel(uint32_t level, Surface** out) override;
};

// One level of a 2D texture seen as a surface (it holds the texture);
// locking it locks the level. A render target's level is what
// SetRenderTarget draws into.
class GlLevelSurface final : public Surface {
  public:
    GlLevelSurface(GlTexture* t, uint32_t level) : m_texture(t), m_level(level) { m_texture->AddRef(); }
    uint32_t Width() const override { return m_texture->Width(m_level); }
    uint32_t Height() const override { return m_texture->Height(m_level); }
    Format GetFormat() const override { return m_texture->GetFormat(); }
    Result LockRect(LockedRect* out, const Rect* rect, uint32_t flags) override {
        return m_texture->LockRect(m_level, out, rect, flags);
    }
    Result UnlockRect() override { return m_texture->UnlockRect(m_level); }
    const GlTexture& Store() const { return *m_texture; }
    uint32_t Level() const { return m_level; }

  protected:
    ~GlLevelSurface() override { m_texture->Release(); }

  private:
    GlTexture* m_texture;
    uint32_t m_level;
};

class GlCubeTexture final : public CubeTexture, public GlTextureStore {
  public:
    GlCubeTexture(GlDraw* owner, uint32_t edge, uint32_t levels, Format f, gfx::Pool pool,
                  bool renderTarget = false)
        : GlTextureStore(owner, GL_TEXTURE_CUBE_MAP, CubeFaceCount, edge, edge, levels, f, pool,
                         renderTarget) {}
    uint32_t LevelCount() const override { return Levels(); }
    uint32_t Size(uint32_t level) const override { return LevelWidth(level); }
    Format GetFormat() const override { return StoreFormat(); }
    gfx::Pool GetPool() const override { return StorePool(); }
    Result LockRect(CubeFace face, uint32_t level, LockedRect* out, const Rect* rect,
                    uint32_t flags) override {
        return Lock(uint32_t(face), level, out, rect, flags);
    }
    Result UnlockRect(CubeFace face, uint32_t level) override { return Unlock(uint32_t(face), level); }
    Result ReadBack(uint32_t face, uint32_t level, uint32_t* pixels) override {
        return Read(face, level, pixels);
    }
    Result GetCubeMapSurface(CubeFace face, uint32_t level, Surface** out) override;
};

// One level of one face of a cube texture seen as a surface (it holds the
// cube); a render target's face level is what SetRenderTarget draws into,
// attached as GL's cube face of the same number.
class GlCubeFaceSurface final : public Surface {
  public:
    GlCubeFaceSurface(GlCubeTexture* t, uint32_t face, uint32_t level)
        : m_cube(t), m_face(face), m_level(level) {
        m_cube->AddRef();
    }
    uint32_t Width() const override { return m_cube->Size(m_level); }
    uint32_t Height() const override { return m_cube->Size(m_level); }
    Format GetFormat() const override { return m_cube->GetFormat(); }
    Result LockRect(LockedRect* out, const Rect* rect, uint32_t flags) override {
        return m_cube->LockRect(CubeFace(m_face), m_level, out, rect, flags);
    }
    Result UnlockRect() override { return m_cube->UnlockRect(CubeFace(m_face), m_level); }
    const GlCubeTexture& Store() const { return *m_cube; }
    uint32_t Face() const { return m_face; }
    uint32_t Level() const { return m_level; }

  protected:
    ~GlCubeFaceSurface() override { m_cube->Release(); }

  private:
    GlCubeTexture* m_cube;
    uint32_t m_face, m_level;
};

// The CPU copy and the GL buffer behind vertex and index buffers (GL
// buffers are untyped: the draw binds them where it needs them). A lock
// with Discard writes straight into the mapped GL buffer, so the bytes are
// written once (buffers refilled every frame: sprites, sparks, text); any
// other lock hands out the copy and sends the locked range on unlock. What
// a mapped lock wrote is missing from the copy until a lock that hands the
// copy out over it reads it back from GL.
class GlBufferStore : public GlTracked {
  public:
    GlBufferStore(GlDraw* owner, uint32_t length, gfx::Pool pool);
    ~GlBufferStore() override;
    void Orphan() override;
    Result LockBytes(uint32_t offset, uint32_t size, void** data, uint32_t flags);
    Result UnlockBytes();

    GLuint Name() const { return m_name; }
    uint32_t Bytes() const { return m_length; }
    // Locked with its GL buffer mapped (GL cannot draw from it meanwhile).
    bool Mapped() const { return m_mapped; }

  private:
    void* Map(uint32_t offset, uint32_t size);
    // Reads what mapped locks wrote in [offset, offset + size) back into
    // the copy.
    void CatchUpCopy(uint32_t offset, uint32_t size);

    uint32_t m_length;
    gfx::Pool m_pool;
    GLuint m_name = 0;
    std::vector<uint8_t> m_data;
    uint32_t m_lockOffset = 0, m_lockSize = 0;
    // The bytes mapped locks wrote since the copy last held them (empty
    // when equal).
    uint32_t m_behindFrom = 0, m_behindTo = 0;
    bool m_locked = false, m_lockReadOnly = false, m_mapped = false;
};

class GlVertexBuffer final : public VertexBuffer, public GlBufferStore {
  public:
    GlVertexBuffer(GlDraw* owner, uint32_t length, uint32_t fvf, gfx::Pool pool)
        : GlBufferStore(owner, length, pool), m_fvf(fvf) {}
    uint32_t Length() const override { return Bytes(); }
    uint32_t Fvf() const override { return m_fvf; }
    Result Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override {
        return LockBytes(offset, size, data, flags);
    }
    Result Unlock() override { return UnlockBytes(); }

    // Objects come from a free list: text makes and frees buffers per frame.
    static void* operator new(size_t size);
    static void operator delete(void* p);

  private:
    uint32_t m_fvf;
};

class GlIndexBuffer final : public IndexBuffer, public GlBufferStore {
  public:
    GlIndexBuffer(GlDraw* owner, uint32_t length, Format format, gfx::Pool pool)
        : GlBufferStore(owner, length, pool), m_format(format) {}
    uint32_t Length() const override { return Bytes(); }
    Format GetFormat() const override { return m_format; }
    Result Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override {
        return LockBytes(offset, size, data, flags);
    }
    Result Unlock() override { return UnlockBytes(); }
    uint32_t IndexBytes() const { return m_format == Format::Index32 ? 4 : 2; }

  private:
    Format m_format;
};

// A surface in system memory: packed ARGB texels, one float each (R32F) or
// four half floats each (A16B16G16R16F), rows TexelBytes x width apart.
// What UpdateSurface copies from it is kept in a texture of its own and sent
// again only when the texels may have changed (a lock or a write through
// Texels()): a picture drawn every frame, such as a menu background, is
// uploaded once, not once a frame.
class GlMemorySurface final : public Surface, public GlTracked {
  public:
    GlMemorySurface(GlDraw* owner, uint32_t w, uint32_t h, Format f)
        : GlTracked(owner), m_w(w), m_h(h), m_format(f), m_texels(size_t(w) * h * (TexelBytes(f) / 4), 0) {}
    ~GlMemorySurface() override;
    void Orphan() override;
    uint32_t Width() const override { return m_w; }
    uint32_t Height() const override { return m_h; }
    Format GetFormat() const override { return m_format; }
    Result LockRect(LockedRect* out, const Rect* rect, uint32_t flags) override;
    Result UnlockRect() override;
    const uint32_t* Texels() const { return m_texels.data(); }
    uint32_t* Texels() {
        m_uploadStale = true;
        return m_texels.data();
    }
    // The texture holding `area` of the texels, sent to GL when it does not
    // hold them yet; 0 without GL.
    GLuint Upload(const Rect& area);
    // Deletes that texture (the texels stay).
    void DropUpload();

  private:
    uint32_t m_w, m_h;
    Format m_format;
    std::vector<uint32_t> m_texels;
    bool m_locked = false;
    GLuint m_upload = 0;
    Rect m_uploadArea{};
    bool m_uploadStale = true;
};

// A depth-stencil surface of its own (CreateDepthStencilSurface): a GL
// renderbuffer in the default pool; a discarding one shares its renderbuffer
// with the other discarding ones of its format (GlDraw::JoinSharedDepth).
class GlDepthSurface final : public Surface, public GlTracked {
  public:
    GlDepthSurface(GlDraw* owner, uint32_t w, uint32_t h, Format f, bool discard);
    ~GlDepthSurface() override;
    void Orphan() override;
    uint32_t Width() const override { return m_w; }
    uint32_t Height() const override { return m_h; }
    Format GetFormat() const override { return m_format; }
    GLuint Renderbuffer() const { return m_renderbuffer; }
    bool Discards() const { return m_discard; }

  private:
    uint32_t m_w, m_h;
    Format m_format;
    bool m_discard;
    GLuint m_renderbuffer = 0; // the shared one when it discards
};

class GlDraw {
  public:
    explicit GlDraw(GlDevice& device) : m_device(device) { ResetStates(); }
    ~GlDraw();
    GlDraw(const GlDraw&) = delete;
    GlDraw& operator=(const GlDraw&) = delete;

    // Stage and sampler states back to Direct3D's defaults, no texture and no
    // stream bound (device creation and reset).
    void ResetStates();

    Result CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, Format format,
                         gfx::Pool pool, Texture** out);
    Result CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, Format format, gfx::Pool pool,
                             CubeTexture** out);
    Result CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, gfx::Pool pool,
                              VertexBuffer** out);
    Result CreateIndexBuffer(uint32_t length, uint32_t usage, Format format, gfx::Pool pool,
                             IndexBuffer** out);
    Result CreateOffscreenPlainSurface(uint32_t width, uint32_t height, Format format, gfx::Pool pool,
                                       Surface** out);
    Result CreateDepthStencilSurface(uint32_t width, uint32_t height, Format format, uint32_t samples,
                                     bool discard, Surface** out);
    Result UpdateSurface(Surface* source, const Rect* sourceRect, Surface* dest, const Point* destPoint);
    Result SetTexture(uint32_t stage, BaseTexture* texture);
    Result SetTextureStageState(uint32_t stage, TextureStageState state, uint32_t value);
    Result GetTextureStageState(uint32_t stage, TextureStageState state, uint32_t* value) const;
    Result SetSamplerState(uint32_t sampler, SamplerState state, uint32_t value);
    Result GetSamplerState(uint32_t sampler, SamplerState state, uint32_t* value) const;
    Result SetFVF(uint32_t fvf);
    uint32_t GetFVF() const { return m_fvf; }
    Result SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t offset, uint32_t stride);
    Result DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount);
    Result SetIndices(IndexBuffer* buffer);
    Result DrawIndexedPrimitive(PrimitiveType type, int32_t baseVertex, uint32_t minVertex,
                                uint32_t numVertices, uint32_t startIndex, uint32_t primitiveCount);
    Result DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* vertices,
                           uint32_t stride);

    // Binds the textures set on units 0..count-1 (at most SamplerCount) with
    // their sampler states, for the program about to draw: the built-in one
    // or an effect's. Each unit keeps its own sampler object bound.
    void BindTextureUnits(uint32_t count);

    // The bindings the layer last sent to GL, so that draws send only what
    // differs. Nothing is assumed of GL's state until first sent, and a
    // deleted name is forgotten, as GL may hand it out again for another
    // object. Every binding of programs, textures, array buffers and the
    // draws' vertex array goes through these (the gamma pass alone puts
    // back what it changed itself).
    void UseProgram(GLuint program);
    void BindArrayBuffer(GLuint buffer);
    // Binds a texture on unit 0 for an upload or a read-back.
    void BindForUpdate(GLenum target, GLuint name);
    void ForgetTexture(GLuint name);
    void ForgetRenderbuffer(GLuint name);
    void ForgetBuffer(GLuint name);
    void ForgetProgram(GLuint name);
    // The largest anisotropy the driver filters with (1: none).
    float MaxAnisotropy();
    // Compressed textures go to GL as they are (S3TC offered and not
    // switched off by ForceCpuDecode).
    bool CompressedUpload();
    void ForceCpuDecode(bool on) { m_forceCpuDecode = on; }
    // While on, every fixed-function draw uses the general program (tests
    // compare the variants' pictures with it).
    void ForceGeneralProgram(bool on) { m_forceGeneral = on; }

    // Used by the resources.
    const Functions* Gl();
    void Track(GlTracked* r);
    void Untrack(GlTracked* r);
    void AddDefaultPool();
    void RemoveDefaultPool();
    // Discarding depth surfaces of one format share one renderbuffer, as
    // large as the largest of them: what one holds is lost when another is
    // set (as a discarding surface's is), and only one is set at a time.
    // A new largest one, or the largest one's release, gives it new storage,
    // so what the one set then holds is lost too. Its name; 0 when GL failed.
    GLuint JoinSharedDepth(const GlDepthSurface* s);
    void LeaveSharedDepth(const GlDepthSurface* s);
    // A GL buffer and memory copy of exactly `length` bytes, reused when one
    // was freed before; Recycle gives them back.
    void TakeBuffer(uint32_t length, GLuint* name, std::vector<uint8_t>* data);
    void RecycleBuffer(uint32_t length, GLuint name, std::vector<uint8_t>&& data);

  private:
    // The fixed-function programs: the general one, which runs every stage
    // from uniforms, and variants with the single-stage set-ups of 2D
    // drawing (menus, text, screen quads) written out, which llvmpipe shades
    // several times faster. Each variant gives the general one's colours for
    // the states it is chosen for (FixedKindNow).
    enum FixedKind : uint32_t {
        kFixedGeneral,
        kFixedModulate,      // stage 0 texture x diffuse, colour and alpha
        kFixedTexture,       // stage 0 the texture, colour and alpha
        kFixedTextureColour, // stage 0 the texture's colour, the diffuse alpha
        kFixedDiffuse,       // stage 0 the diffuse colour and alpha, no texture read
        kFixedKinds
    };
    struct Uniforms {
        GLint preTransformed, viewport, worldViewProj, stageTex, colorOp, colorArg1, colorArg2, alphaOp,
            alphaArg1, alphaArg2, texIndex, hasTexture, tfactor, alphaTest, alphaFunc, alphaRef, blendWeights,
            blendWorldViewProj;
    };
    // The fixed-function program's uniforms, as last uploaded.
    struct FixedUniforms {
        GLint preTransformed;
        GLint stages[8][4]; // colour op and args, alpha op and args, index, texture: per stage
        float tfactor[4];
        GLint alphaTest, alphaFunc;
        float alphaRef;
        float viewport[4];
        float worldViewProj[16];
        GLint blendWeights;
        float blendWorldViewProj[3][16];
    };
    struct FixedProgram {
        GLuint name = 0;
        bool failed = false;
        Uniforms u = {};
        bool sentKnown = false;
        FixedUniforms sent;
    };
    // The program the stage states allow (a few compares, every draw).
    FixedKind FixedKindNow() const;
    // That program, with or without the alpha test's discard (the general
    // one always has it), built at its first use; the general one when it
    // cannot be built.
    FixedProgram& FixedProgramFor(FixedKind kind, bool alphaTest);
    bool EnsureProgram();
    bool EnsureSamplers();
    void ApplySampler(uint32_t unit);
    // Where an indexed draw takes its indices (null for DrawArrays).
    struct Indexed {
        GLuint buffer;
        GLenum type;
        uintptr_t byteOffset;
        GLint baseVertex;
    };
    Result Draw(PrimitiveType type, uint32_t primitiveCount, GLuint buffer, uint32_t offset, uint32_t stride,
                const Indexed* indexed);
    // A draw with the device's effect program (GlProgramDraw.cpp): every
    // stage bound, the alpha test passed as uniforms.
    Result DrawProgram(const class GlProgram& program, PrimitiveType type, uint32_t primitiveCount,
                       GLuint buffer, uint32_t offset, uint32_t stride, const Indexed* indexed);
    // Points the vertex inputs at the buffer by the usage table, from the FVF
    // when one is set, else from the vertex declaration (GlProgramDraw.cpp).
    // Inputs without data read (0, 0, 0, 1), the diffuse colour white when
    // whiteDiffuse. False when neither describes the vertices.
    bool BindVertexInputs(GLuint buffer, uint32_t offset, uint32_t stride, bool whiteDiffuse,
                          bool* preTransformed);
    // Copies a draw's vertices from user memory into a stream buffer: the
    // buffer and the offset they start at.
    uint32_t WriteStream(const void* vertices, uint32_t bytes, GLuint* buffer);
    // The same into the buffer mapped for each draw (drivers without buffer
    // storage, and draws larger than a quarter of the persistent buffer).
    uint32_t WriteStreamMapped(const void* vertices, uint32_t bytes);
    // Makes and maps the persistent stream buffer; false when the driver
    // has no buffer storage (then asked no more).
    bool EnsurePersistentStream();
    void EnterPersistentQuarter(uint32_t quarter);
    // The GL draw call itself, arrays or elements.
    void Submit(PrimitiveType type, uint32_t primitiveCount, const Indexed* indexed);
    void SetUniforms(FixedProgram& program, bool preTransformed);
    void ActiveUnit(uint32_t unit);
    void BindUnit(uint32_t unit, GLenum target, GLuint name);

    GlDevice& m_device;
    Functions m_gl;
    bool m_loaded = false;
    bool m_failed = false;
    // Each kind without [0] and with [1] the alpha test ([0] unused for the
    // general program).
    FixedProgram m_fixed[kFixedKinds][2];
    bool m_forceGeneral = false;
    GLuint m_vao = 0, m_streamBuffer = 0, m_blitFbo = 0;
    // The texture attached to m_blitFbo (UpdateSurface's copies), 0: none.
    GLuint m_blitAttached = 0;
    GLuint m_samplers[SamplerCount] = {};
    float m_maxAnisotropy = 0; // 0 until asked
    uint32_t m_streamBufferSize = 0;
    uint32_t m_userStreamEnd = 0; // end of the last draw's vertices from user memory
    // A copy of the last draw's vertices from user memory when they are
    // small (0 bytes: none kept), and where they are in the stream buffer.
    uint8_t m_lastUserVertices[256] = {};
    uint32_t m_lastUserVertexBytes = 0, m_lastUserVertexOffset = 0;
    GLuint m_lastUserVertexBuffer = 0;
    // The stream buffer mapped once for good, written in quarters, each
    // closed by a fence when the writes leave it.
    static constexpr uint32_t kPersistentBytes = 4u << 20;
    struct PersistentStream {
        GLuint buffer = 0;
        uint8_t* mapped = nullptr;
        bool unavailable = false;
        uint32_t end = 0, quarter = 0;
        GLsync fences[4] = {};
    } m_persistent;

    uint32_t m_stage[TextureStageCount][TextureStageStateCount] = {};
    uint32_t m_sampler[SamplerCount][SamplerStateCount] = {};
    bool m_samplerDirty[SamplerCount] = {};
    struct Unit {
        BaseTexture* texture = nullptr; // holds a reference
        GlTextureStore* store = nullptr;
    };
    Unit m_units[SamplerCount];

    // What GL holds, as last sent (kUnknown: not sent yet).
    static constexpr GLuint kUnknown = ~GLuint(0);
    struct Attrib {
        bool known = false, enabled = false;
        GLint size = 0;
        GLenum type = 0;
        GLboolean normalized = GL_FALSE;
        GLsizei stride = 0;
        uintptr_t pointer = 0;
        GLuint buffer = 0;
        bool valueKnown = false;
        float value[4] = {};
    };
    struct SamplerParams {
        GLint wrapS = -1, wrapT = -1, mag = -1, min = -1;
        float lodBias = -1e30f, anisotropy = -1;
    };
    struct Bound {
        GLuint program = kUnknown, vao = kUnknown, arrayBuffer = kUnknown, elementBuffer = kUnknown;
        uint32_t activeUnit = kUnknown;
        GLuint texture2d[SamplerCount], cube[SamplerCount], sampler[SamplerCount];
        Attrib attribs[16]; // kAttribCount
        SamplerParams samplerParams[SamplerCount];
        Bound() {
            for (uint32_t i = 0; i < SamplerCount; ++i)
                texture2d[i] = cube[i] = sampler[i] = kUnknown;
        }
    } m_bound;
    int m_s3tc = -1; // -1 until asked
    bool m_forceCpuDecode = false;
    uint32_t m_fvf = 0;
    GlVertexBuffer* m_stream = nullptr;
    GlIndexBuffer* m_indices = nullptr;
    uint32_t m_streamOffset = 0, m_streamStride = 0;

    GlTracked* m_tracked = nullptr;
    struct SharedDepth {
        Format format;
        GLuint name = 0;
        uint32_t w = 0, h = 0; // the storage's size
        std::vector<const GlDepthSurface*> users;
    };
    std::vector<SharedDepth> m_sharedDepth;
    // Gives the shared renderbuffer the size of its largest user.
    void SizeSharedDepth(SharedDepth& shared);
    struct FreeBuffer {
        uint32_t length;
        GLuint name;
        std::vector<uint8_t> data;
    };
    std::vector<FreeBuffer> m_freeBuffers;
};

} // namespace gfx::gl
