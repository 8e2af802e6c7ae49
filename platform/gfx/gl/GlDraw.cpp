/*
 * Carries out the drawing half of the GL device: textures, vertex and index buffers, memory and
 * depth surfaces, and the fixed-function pipeline emulated by a general GLSL program plus
 * single-stage variants. GlDevice forwards its resource, state and draw calls to m_draw. Each draw
 * checks its input, makes sure the programs exist, skips work while the device is not cooperative,
 * then binds vertex inputs, picks a program, uploads only changed uniforms, binds texture units
 * and submits. Resources link themselves into the owner's tracked list so that the owner can
 * orphan them when the context goes. m_bound caches GL bindings, and any deleted name must be
 * forgotten there first, through the Forget calls.
 */
#include "platform/gfx/gl/GlDraw.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "platform/gfx/gl/GlAttributes.h"
#include "platform/gfx/gl/GlDevice.h"
#include "platform/gfx/gl/GlProgram.h"
#include "platform/image/Image.h"

namespace gfx::gl {
namespace {

// Stages the program evaluates; the engine's fixed-function draws use at
// most two, and a disabled stage ends the chain as on Direct3D.
constexpr uint32_t kProgramStages = 4;

// The vertex stage has three paths. Pre-transformed vertices are screen pixels: x = 0 in a
// 640-pixel viewport gives p.x = 0.4921875 / 640, so clip x is about -0.99846. Multiplying by
// 1/rhw lets GL's own divide restore the same position, with perspective-correct interpolation.
// Blended vertices give the last matrix, index uBlendWeights, whatever weight is left over. With
// one weight that is w0*M0 + (1-w0)*M1, and with two it is w0*M0 + w1*M1 + (1-w0-w1)*M2. Otherwise
// one matrix applies.
const char* const kVertexShader = R"(#version 330 core
layout(location = 0) in vec4 aPosition;
layout(location = 1) in vec4 aDiffuse;
layout(location = 2) in vec4 aSpecular;
layout(location = 3) in vec2 aTex0;
layout(location = 4) in vec2 aTex1;
layout(location = 5) in vec2 aTex2;
layout(location = 6) in vec2 aTex3;
layout(location = 12) in vec4 aBlendWeight;
uniform int uPreTransformed;
uniform vec4 uViewport;      // x, y, width, height in pixels
uniform mat4 uWorldViewProj; // the row-vector matrix as stored (v * M)
// Vertex blending: the weights in use (0: none) and each world matrix
// times view and projection.
uniform int uBlendWeights;
uniform mat4 uBlendWorldViewProj[3];
out vec4 vDiffuse;
out vec4 vSpecular;
out vec2 vTex[4];
void main() {
    if (uPreTransformed != 0) {
        // Screen pixels with Direct3D 9 centres at whole numbers. The extra
        // 1/128 pixel makes a centre on a left or top edge fall inside, as
        // Direct3D's top-left rule has it, whatever rule GL applies.
        float w = aPosition.w > 0.0 ? 1.0 / aPosition.w : 1.0;
        vec2 p = (aPosition.xy + (0.5 - 1.0 / 128.0) - uViewport.xy) / uViewport.zw;
        gl_Position = vec4((p.x * 2.0 - 1.0) * w, (1.0 - p.y * 2.0) * w, aPosition.z * w, w);
    } else if (uBlendWeights > 0) {
        vec4 p = vec4(aPosition.xyz, 1.0);
        float w0 = aBlendWeight.x;
        float w1 = uBlendWeights > 1 ? aBlendWeight.y : 0.0;
        vec4 c = w0 * (uBlendWorldViewProj[0] * p) + (1.0 - w0 - w1) * (uBlendWorldViewProj[uBlendWeights] * p);
        if (uBlendWeights > 1) c += w1 * (uBlendWorldViewProj[1] * p);
        gl_Position = c;
    } else {
        gl_Position = uWorldViewProj * vec4(aPosition.xyz, 1.0);
    }
    vDiffuse = aDiffuse;
    vSpecular = aSpecular;
    vTex[0] = aTex0;
    vTex[1] = aTex1;
    vTex[2] = aTex2;
    vTex[3] = aTex3;
}
)";

// The stage states are uploaded as stored, so the codes here are their raw values. In an argument,
// the low four bits pick the source, 16 complements it and 32 copies its alpha to every channel.
// An unknown source reads the current colour, and an unknown operation returns the first argument.
// A stage with no texture samples white, and its coordinate set index is clamped to 0..3.
const char* const kFragmentHead = R"(#version 330 core
in vec4 vDiffuse;
in vec4 vSpecular;
in vec2 vTex[4];
uniform sampler2D uTex0;
uniform sampler2D uTex1;
uniform sampler2D uTex2;
uniform sampler2D uTex3;
uniform int uColorOp[4];
uniform int uColorArg1[4];
uniform int uColorArg2[4];
uniform int uAlphaOp[4];
uniform int uAlphaArg1[4];
uniform int uAlphaArg2[4];
uniform int uTexIndex[4];
uniform int uHasTexture[4];
uniform vec4 uTFactor;
uniform int uAlphaTest;
uniform int uAlphaFunc;
uniform float uAlphaRef;
out vec4 fragColor;

vec4 sampleStage(int i) {
    if (uHasTexture[i] == 0) return vec4(1.0);
    vec2 uv = vTex[clamp(uTexIndex[i], 0, 3)];
    if (i == 0) return texture(uTex0, uv);
    if (i == 1) return texture(uTex1, uv);
    if (i == 2) return texture(uTex2, uv);
    return texture(uTex3, uv);
}

vec4 argument(int a, vec4 current, vec4 tex) {
    vec4 v;
    int sel = a & 15;
    if (sel == 0) v = vDiffuse;
    else if (sel == 1) v = current;
    else if (sel == 2) v = tex;
    else if (sel == 3) v = uTFactor;
    else if (sel == 4) v = vSpecular;
    else v = current;
    if ((a & 16) != 0) v = vec4(1.0) - v;
    if ((a & 32) != 0) v = vec4(v.a);
    return v;
}

vec4 operation(int op, vec4 a1, vec4 a2, vec4 current, vec4 tex) {
    if (op == 2) return a1;
    if (op == 3) return a2;
    if (op == 4) return a1 * a2;
    if (op == 5) return a1 * a2 * 2.0;
    if (op == 6) return a1 * a2 * 4.0;
    if (op == 7) return a1 + a2;
    if (op == 8) return a1 + a2 - 0.5;
    if (op == 9) return (a1 + a2 - 0.5) * 2.0;
    if (op == 10) return a1 - a2;
    if (op == 11) return a1 + a2 - a1 * a2;
    if (op == 12) return mix(a2, a1, vDiffuse.a);
    if (op == 13) return mix(a2, a1, tex.a);
    if (op == 14) return mix(a2, a1, uTFactor.a);
    if (op == 16) return mix(a2, a1, current.a);
    return a1;
}

)";

const char* const kFragmentMain = R"(
void main() {
    vec4 current = vDiffuse;
    for (int i = 0; i < 4; ++i) {
        if (uColorOp[i] == 1) break;
        vec4 tex = sampleStage(i);
        vec4 c = operation(uColorOp[i], argument(uColorArg1[i], current, tex),
                           argument(uColorArg2[i], current, tex), current, tex);
        float a = current.a;
        if (uAlphaOp[i] != 1) {
            a = operation(uAlphaOp[i], argument(uAlphaArg1[i], current, tex),
                          argument(uAlphaArg2[i], current, tex), current, tex).a;
        }
        current = clamp(vec4(c.rgb, a), 0.0, 1.0);
    }
    if (uAlphaTest != 0 && !ztAlphaPasses(uAlphaFunc, floor(current.a * 255.0 + 0.5), uAlphaRef)) discard;
    fragColor = current;
}
)";

// The variants' stage 0, written out: the same operations in the same order
// as the general program runs them for the states each is chosen for, so
// that the colours are the same to the bit. Each is built twice: with the
// alpha test, and without it for draws that have it off. A shader that can
// discard keeps llvmpipe off its faster paths for plain blended quads, even
// when a uniform switches the discard off.
const char* const kAlphaTestOn =
    "#define ZT_ALPHA_TEST(a) if (uAlphaTest != 0 && !ztAlphaPasses(uAlphaFunc, floor(a * 255.0 + 0.5), "
    "uAlphaRef)) discard\n";
// Expands to nothing, so the variant's test line becomes an empty statement and its shader holds
// no discard.
const char* const kAlphaTestOff = "#define ZT_ALPHA_TEST(a)\n";
// Stage 0 modulates the texture by diffuse in both colour and alpha, the states FixedKindNow names
// kFixedModulate.
const char* const kFragmentModulate = R"(
void main() {
    vec4 current = clamp(texture(uTex0, vTex[0]) * vDiffuse, 0.0, 1.0);
    ZT_ALPHA_TEST(current.a);
    fragColor = current;
}
)";

// Texture colour and alpha unchanged, for a SelectArg1 Texture stage with alpha also selecting the
// texture.
const char* const kFragmentTexture = R"(
void main() {
    vec4 current = clamp(texture(uTex0, vTex[0]), 0.0, 1.0);
    ZT_ALPHA_TEST(current.a);
    fragColor = current;
}
)";

// Diffuse only; FixedKindNow picks it when nothing on stage 0 reads a texture, so no sampler is
// bound for it.
const char* const kFragmentDiffuse = R"(
void main() {
    vec4 current = clamp(vDiffuse, 0.0, 1.0);
    ZT_ALPHA_TEST(current.a);
    fragColor = current;
}
)";

// Colour from the texture with diffuse alpha: a disabled alpha operation leaves the current alpha,
// which is diffuse on stage 0.
const char* const kFragmentTextureColour = R"(
void main() {
    vec4 current = clamp(vec4(texture(uTex0, vTex[0]).rgb, vDiffuse.a), 0.0, 1.0);
    ZT_ALPHA_TEST(current.a);
    fragColor = current;
}
)";

// Any address mode other than mirror, clamp and border, unknown values included, maps to repeat.
GLint WrapGl(uint32_t v) {
    switch (static_cast<TextureAddress>(v)) {
    case TextureAddress::Mirror:
        return GL_MIRRORED_REPEAT;
    case TextureAddress::Clamp:
        return GL_CLAMP_TO_EDGE;
    case TextureAddress::Border:
        return GL_CLAMP_TO_BORDER;
    default:
        return GL_REPEAT;
    }
}

// Anything but Point and None minifies linearly, Anisotropic included. A mip filter of None turns
// mipmapping off; any mip filter but Point interpolates between levels. Example: min Linear with
// mip Point gives GL_LINEAR_MIPMAP_NEAREST.
GLint MinFilterGl(uint32_t min, uint32_t mip) {
    const bool linear = min != StateValue(TextureFilter::Point) && min != StateValue(TextureFilter::None);
    if (mip == StateValue(TextureFilter::None)) return linear ? GL_LINEAR : GL_NEAREST;
    const bool mipLinear = mip != StateValue(TextureFilter::Point);
    if (linear) return mipLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST;
    return mipLinear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST;
}

// Anisotropic filtering: core in GL 4.6, an extension before it.
constexpr GLenum kGlTextureMaxAnisotropy = 0x84FE;
constexpr GLenum kGlMaxTextureMaxAnisotropy = 0x84FF;

// Scans the indexed extension list for either of the two names. It makes no version test, so a
// core 4.6 context without the extension listed counts as having none.
bool HasAnisotropicFiltering(const Functions& gl) {
    GLint n = 0;
    gl.GetIntegerv(GL_NUM_EXTENSIONS, &n);
    for (GLint i = 0; i < n; ++i) {
        const char* e = reinterpret_cast<const char*>(gl.GetStringi(GL_EXTENSIONS, GLuint(i)));
        if (e && (std::strcmp(e, "GL_EXT_texture_filter_anisotropic") == 0 ||
                  std::strcmp(e, "GL_ARB_texture_filter_anisotropic") == 0)) {
            return true;
        }
    }
    return false;
}

// Mesa's llvmpipe filters anisotropically by visiting every texel under a
// pixel's footprint, however long and thin, whatever the maximum asked: a
// sliver of a body seen edge on kept one of its threads busy for minutes in
// a single draw. There the stages filter trilinearly instead.
bool AnisotropyUnbounded(const Functions& gl) {
    // A substring match on the renderer string; a null string counts as not llvmpipe.
    const char* renderer = reinterpret_cast<const char*>(gl.GetString(GL_RENDERER));
    return renderer && std::strstr(renderer, "llvmpipe");
}

// The two 8-bit colour formats share one GL storage; the constructor swizzles X8R8G8B8's alpha to
// one.
bool ColourFormat(Format f) {
    return f == Format::A8R8G8B8 || f == Format::X8R8G8B8;
}
bool TextureFormat(Format f) {
    return ColourFormat(f) || IsCompressed(f);
}
// Float formats serve only as render targets here; Read refuses them.
bool FloatFormat(Format f) {
    return f == Format::R32F || f == Format::A16B16G16R16F || f == Format::G16R16F;
}

// GL's storage, pixel format and type of a render-target format.
struct TargetStorage {
    GLint internal;
    GLenum format, type;
};
// Any format not listed, the 8-bit colour ones included, gets the device's colour storage.
TargetStorage TargetStorageOf(Format f) {
    switch (f) {
    case Format::R32F:
        return {GL_R32F, GL_RED, GL_FLOAT};
    case Format::A16B16G16R16F:
        return {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT};
    case Format::G16R16F:
        return {GL_RG16F, GL_RG, GL_HALF_FLOAT};
    default:
        return {kColourInternal, kColourFormat, kColourType};
    }
}

// Returns 0 on failure after printing at most 1023 characters of the log and deleting the shader,
// so the caller owns only a shader that compiled.
GLuint Compile(const Functions& gl, GLenum type, const char* source, const char* what) {
    GLuint s = gl.CreateShader(type);
    gl.ShaderSource(s, 1, &source, nullptr);
    gl.CompileShader(s);
    GLint ok = 0;
    gl.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        gl.GetShaderInfoLog(s, sizeof log, nullptr, log);
        std::fprintf(stderr, "gfx: %s shader: %s\n", what, log);
        gl.DeleteShader(s);
        return 0;
    }
    return s;
}

// Rectangle of a lock, clipped to the level; false when empty or outside.
bool LockArea(const Rect* rect, uint32_t w, uint32_t h, Rect* out) {
    // A null rectangle stands for the whole level.
    Rect r = rect ? *rect : Rect{0, 0, int32_t(w), int32_t(h)};
    // Nothing is cut here: an edge outside the level or an empty rectangle refuses. On a 64 x 32
    // level, {0,0,64,32} passes, while {0,0,65,32} and {10,5,10,9} fail.
    if (r.left < 0 || r.top < 0 || r.right > int32_t(w) || r.bottom > int32_t(h) || r.left >= r.right ||
        r.top >= r.bottom) {
        return false;
    }
    *out = r;
    return true;
}

} // namespace

// A triangle list and any unknown type both draw as GL_TRIANGLES.
GLenum PrimitiveGl(PrimitiveType t) {
    switch (t) {
    case PrimitiveType::PointList:
        return GL_POINTS;
    case PrimitiveType::LineList:
        return GL_LINES;
    case PrimitiveType::LineStrip:
        return GL_LINE_STRIP;
    case PrimitiveType::TriangleStrip:
        return GL_TRIANGLE_STRIP;
    case PrimitiveType::TriangleFan:
        return GL_TRIANGLE_FAN;
    default:
        return GL_TRIANGLES;
    }
}

// The fragment stage is compiled only when the vertex stage compiled, and a failed fragment stage
// deletes the vertex one. A program name comes back only after a successful link.
GLuint BuildProgram(const Functions& gl, const char* vertexSource, const char* fragmentSource,
                    const char* what) {
    GLuint vs = Compile(gl, GL_VERTEX_SHADER, vertexSource, what);
    GLuint fs = vs ? Compile(gl, GL_FRAGMENT_SHADER, fragmentSource, what) : 0;
    if (!vs || !fs) {
        if (vs) gl.DeleteShader(vs);
        return 0;
    }
    GLuint p = gl.CreateProgram();
    gl.AttachShader(p, vs);
    gl.AttachShader(p, fs);
    gl.LinkProgram(p);
    // Deleted while attached, a compiled stage (the driver's whole
    // intermediate code) would live as long as the program.
    gl.DetachShader(p, vs);
    gl.DetachShader(p, fs);
    gl.DeleteShader(vs);
    gl.DeleteShader(fs);
    GLint ok = 0;
    // The link status stays readable after the stages are detached and deleted.
    gl.GetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        gl.GetProgramInfoLog(p, sizeof log, nullptr, log);
        std::fprintf(stderr, "gfx: %s program: %s\n", what, log);
        return 0;
    }
    return p;
}

// ---- Tracked resources --------------------------------------------------------------

GlTracked::GlTracked(GlDraw* owner) : m_owner(owner) {
    // A null owner leaves the resource out of any list, so the destructor has nothing to unlink.
    if (m_owner) m_owner->Track(this);
}

GlTracked::~GlTracked() {
    if (m_owner) m_owner->Untrack(this);
}

// Pushes onto the front of the intrusive doubly linked list, in constant time.
void GlDraw::Track(GlTracked* r) {
    r->m_prev = nullptr;
    r->m_next = m_tracked;
    if (m_tracked) m_tracked->m_prev = r;
    m_tracked = r;
}

// Unlinks from any position and moves the head on when the head goes. The links are cleared
// afterwards.
void GlDraw::Untrack(GlTracked* r) {
    if (r->m_prev) r->m_prev->m_next = r->m_next;
    if (r->m_next) r->m_next->m_prev = r->m_prev;
    if (m_tracked == r) m_tracked = r->m_next;
    r->m_prev = r->m_next = nullptr;
}

GlDraw::~GlDraw() {
    // The context is gone by now: cut every resource loose first, so that the
    // references dropped below make no GL calls.
    while (m_tracked) {
        GlTracked* r = m_tracked;
        Untrack(r);
        // Each subclass's Orphan zeroes the GL name it holds, so that its later destructor deletes
        // nothing.
        r->Orphan();
    }
    // The shared depth renderbuffers are dropped from the list only; their GL names went with the
    // context.
    m_sharedDepth.clear();
    for (Unit& u : m_units) {
        if (u.texture) u.texture->Release();
        u = Unit();
    }
    if (m_stream) m_stream->Release();
    m_stream = nullptr;
    if (m_indices) m_indices->Release();
    m_indices = nullptr;
}

// Loads the function table once, with the device's context current; a failed load is remembered
// and never tried again. Each call that returns the table first makes the device's context
// current, so a caller can issue GL calls at once.
const Functions* GlDraw::Gl() {
    if (!m_loaded && !m_failed) {
        m_device.MakeCurrent();
        m_loaded = m_gl.Load(nullptr);
        m_failed = !m_loaded;
    }
    if (!m_loaded) return nullptr;
    m_device.MakeCurrent();
    return &m_gl;
}

void GlDraw::AddDefaultPool() {
    m_device.AddDefaultPoolResource();
}
void GlDraw::RemoveDefaultPool() {
    m_device.RemoveDefaultPoolResource();
}

// Takes a recycled buffer of exactly this length, newest first, by moving the last entry into its
// slot. Otherwise it makes a zeroed CPU copy and a GL buffer whose contents are undefined; the
// name stays 0 when GL cannot be loaded.
void GlDraw::TakeBuffer(uint32_t length, GLuint* name, std::vector<uint8_t>* data) {
    for (size_t i = m_freeBuffers.size(); i-- > 0;) {
        if (m_freeBuffers[i].length != length) continue;
        *name = m_freeBuffers[i].name;
        *data = std::move(m_freeBuffers[i].data);
        m_freeBuffers[i] = std::move(m_freeBuffers.back());
        m_freeBuffers.pop_back();
        return;
    }
    data->assign(length, 0);
    *name = 0;
    if (const Functions* gl = Gl()) {
        gl->GenBuffers(1, name);
        BindArrayBuffer(*name);
        gl->BufferData(GL_ARRAY_BUFFER, GLsizeiptr(length), nullptr, GL_DYNAMIC_DRAW);
    }
}

// Keeps the name and the CPU bytes so that TakeBuffer can hand them to the next buffer of the same
// length.
void GlDraw::RecycleBuffer(uint32_t length, GLuint name, std::vector<uint8_t>&& data) {
    // A few hundred kilobytes of spare buffers at most.
    if (m_freeBuffers.size() >= 64) {
        // Forgotten before deletion: GenBuffers may hand out the same name again, and a cached
        // binding of it would make BindArrayBuffer skip a bind it needs.
        ForgetBuffer(name);
        if (const Functions* gl = Gl()) gl->DeleteBuffers(1, &name);
        return;
    }
    m_freeBuffers.push_back({length, name, std::move(data)});
}

// ---- Textures -------------------------------------------------------------------------

namespace {
// DXT5 serves for every format that is not DXT1 or DXT3.
GLenum CompressedGl(Format f) {
    switch (f) {
    case Format::Dxt1:
        return 0x83F1; // GL_COMPRESSED_RGBA_S3TC_DXT1_EXT
    case Format::Dxt3:
        return 0x83F2; // GL_COMPRESSED_RGBA_S3TC_DXT3_EXT
    default:
        return 0x83F3; // GL_COMPRESSED_RGBA_S3TC_DXT5_EXT
    }
}

// The same choice for the CPU decoder, with DXT5 again the fallback.
image::Compression CompressionOf(Format f) {
    return f == Format::Dxt1   ? image::Compression::Dxt1
           : f == Format::Dxt3 ? image::Compression::Dxt3
                               : image::Compression::Dxt5;
}
} // namespace

GlTextureStore::GlTextureStore(GlDraw* owner, GLenum target, uint32_t faces, uint32_t w, uint32_t h,
                               uint32_t levels, Format f, gfx::Pool pool, bool renderTarget)
    : GlTracked(owner), m_target(target), m_format(f), m_pool(pool), m_faces(faces),
      m_renderTarget(renderTarget) {
    // The full chain is bit_width of the larger edge. Example: 256 x 64 gives 9 levels, 256x64,
    // 128x32, down to 4x1, 2x1 and 1x1; the narrow edge stays at 1 once halved to nothing.
    const uint32_t full = uint32_t(std::bit_width(std::max(w, h)));
    if (levels == 0 || levels > full) levels = full;
    m_levelCount = levels;
    // Levels are stored face by face, each face holding the whole chain.
    for (uint32_t face = 0; face < faces; ++face) {
        for (uint32_t l = 0; l < levels; ++l) {
            Level lv;
            lv.w = std::max(1u, w >> l);
            lv.h = std::max(1u, h >> l);
            m_levels.push_back(std::move(lv));
        }
    }
    if (m_pool == gfx::Pool::Default) m_owner->AddDefaultPool();
    // Blocks go to GL still compressed only when the driver lists S3TC support; otherwise they are
    // decoded on each send.
    m_compressedOnGpu = IsCompressed(f) && m_owner->CompressedUpload();
    // Blocks GL holds decoded cannot be read back.
    if (IsCompressed(f) && !m_compressedOnGpu) {
        // A kept level holds its CPU bytes after sending, so a later lock reads them instead of
        // GL.
        for (Level& lv : m_levels)
            lv.kept = true;
    }
    const Functions* gl = m_owner->Gl();
    // Without GL the texture keeps name 0, and every later send or read returns early.
    if (!gl) return;
    gl->GenTextures(1, &m_name);
    m_owner->BindForUpdate(m_target, m_name);
    // Base and maximum level bound the chain, so a short chain still counts as complete for
    // sampling.
    gl->TexParameteri(m_target, GL_TEXTURE_BASE_LEVEL, 0);
    gl->TexParameteri(m_target, GL_TEXTURE_MAX_LEVEL, GLint(levels - 1));
    // Alpha reads as one for the X format, whatever byte the texel holds there.
    if (f == Format::X8R8G8B8) gl->TexParameteri(m_target, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    if (f == Format::G16R16F) {
        // Direct3D reads the missing channels of a two-channel float as 1.
        gl->TexParameteri(m_target, GL_TEXTURE_SWIZZLE_B, GL_ONE);
        gl->TexParameteri(m_target, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    }
    // A render target's storage is made now, to be drawn into; the levels
    // of the rest wait for their pixels.
    m_unsent = uint32_t(m_levels.size());
    if (m_renderTarget) SendEachUnsent();
}

// Binds the texture on unit 0 once, then sends each level not yet sent; a level never locked goes
// as zeros.
void GlTextureStore::SendEachUnsent() {
    if (!m_owner || !m_owner->Gl() || !m_name) return;
    m_owner->BindForUpdate(m_target, m_name);
    for (uint32_t face = 0; face < m_faces; ++face) {
        for (uint32_t l = 0; l < m_levelCount; ++l) {
            if (!At(face, l).sent) Upload(face, l);
        }
    }
}

GlTextureStore::~GlTextureStore() {
    // An orphaned texture returns here: its owner and context are gone.
    if (!m_owner) return;
    if (m_pool == gfx::Pool::Default) m_owner->RemoveDefaultPool();
    if (const Functions* gl = m_owner->Gl(); gl && m_name) {
        // The binding caches and the device's target framebuffers forget the name before GL may
        // reuse it.
        m_owner->ForgetTexture(m_name);
        gl->DeleteTextures(1, &m_name);
    }
}

void GlTextureStore::Orphan() {
    GlTracked::Orphan();
    m_name = 0;
}

GLenum GlTextureStore::FaceTarget(uint32_t face) const {
    // GL numbers the six cube faces consecutively from POSITIVE_X, so face 0..5 is added to it.
    return m_target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : m_target;
}

Result GlTextureStore::Lock(uint32_t face, uint32_t level, LockedRect* out, const Rect* rect,
                            uint32_t flags) {
    // Render targets cannot be locked: their pixels live only in GL.
    if (!out || face >= m_faces || level >= m_levelCount || m_renderTarget) return Result::InvalidCall;
    Level& lv = At(face, level);
    if (lv.locked) return Result::InvalidCall;
    Rect r;
    if (!LockArea(rect, lv.w, lv.h, &r)) return Result::InvalidCall;
    // Compressed levels lock whole only, as the pointer below counts four bytes per texel.
    if (IsCompressed(m_format) && rect) return Result::InvalidCall;
    // Discard applies only to a whole-level lock; a part lock must see the rest of the level as it
    // was.
    MakeCopy(face, level, (flags & lock::Discard) && !rect);
    lv.locked = true;
    lv.readOnly = (flags & lock::ReadOnly) != 0;
    // The pitch comes from LevelPitch, so compressed rows are rows of blocks.
    out->Pitch = int32_t(LevelPitch(m_format, lv.w));
    out->pBits = lv.bytes.data() + size_t(r.top) * size_t(out->Pitch) + size_t(r.left) * 4;
    return Result::Ok;
}

// A writable unlock sends the whole level again; a read-only one sends nothing.
Result GlTextureStore::Unlock(uint32_t face, uint32_t level) {
    if (face >= m_faces || level >= m_levelCount || !At(face, level).locked) return Result::InvalidCall;
    Level& lv = At(face, level);
    lv.locked = false;
    if (!lv.readOnly) {
        if (m_owner && m_owner->Gl() && m_name) {
            m_owner->BindForUpdate(m_target, m_name);
            Upload(face, level);
        }
    }
    return Result::Ok;
}

// The level's CPU copy: zeros before its first send, else what GL holds,
// kept from then on. A lock that discards the whole level gets it
// unwritten: the caller writes every texel.
void GlTextureStore::MakeCopy(uint32_t face, uint32_t level, bool discard) {
    Level& lv = At(face, level);
    // A copy left by an earlier lock, kept or not yet sent, is already current.
    if (!lv.bytes.empty()) return;
    const size_t bytes = size_t(LevelBytes(m_format, lv.w, lv.h));
    const Functions* gl = m_owner ? m_owner->Gl() : nullptr;
    // From the first lock after a send, the bytes stay after each Upload, so later locks skip the
    // read back from GL.
    if (lv.sent && gl && m_name) lv.kept = true;
    // The caller rewrites every texel, so nothing is read back.
    if (discard) {
        lv.bytes.resize(bytes);
        return;
    }
    lv.bytes.assign(bytes, 0);
    if (!lv.kept) return;
    m_owner->BindForUpdate(m_target, m_name);
    // Alignment 1 lets GL write rows with no padding into the tight copy; 4 is restored
    // afterwards.
    gl->PixelStorei(GL_PACK_ALIGNMENT, 1);
    // Blocks read back still compressed when GL holds them compressed, else as decoded 32-bit
    // texels.
    if (m_compressedOnGpu) {
        gl->GetCompressedTexImage(FaceTarget(face), GLint(level), lv.bytes.data());
    } else {
        gl->GetTexImage(FaceTarget(face), GLint(level), kColourFormat, kColourType, lv.bytes.data());
    }
    gl->PixelStorei(GL_PACK_ALIGNMENT, 4);
}

// Sends one level to the texture bound on unit 0.
void GlTextureStore::Upload(uint32_t face, uint32_t level) {
    if (!m_owner || !m_name) return;
    const Functions* gl = m_owner->Gl();
    if (!gl) return;
    Level& lv = At(face, level);
    // Each level lowers the unsent count once, however often it is sent.
    if (!lv.sent) {
        lv.sent = true;
        --m_unsent;
    }
    const GLenum target = FaceTarget(face);
    // Sending a render-target level again reallocates its storage with undefined contents.
    if (m_renderTarget) {
        // Storage only: the level is drawn into.
        const TargetStorage st = TargetStorageOf(m_format);
        gl->TexImage2D(target, GLint(level), st.internal, GLsizei(lv.w), GLsizei(lv.h), 0, st.format, st.type,
                       nullptr);
        return;
    }
    // A level never locked goes as made: zeros.
    if (lv.bytes.empty()) lv.bytes.assign(size_t(LevelBytes(m_format, lv.w, lv.h)), 0);
    if (m_compressedOnGpu) {
        gl->CompressedTexImage2D(target, GLint(level), CompressedGl(m_format), GLsizei(lv.w), GLsizei(lv.h),
                                 0, GLsizei(lv.bytes.size()), lv.bytes.data());
    } else {
        SendColourLevel(gl, target, level, lv);
    }
    // Swapping with an empty vector frees the memory, which clear would keep.
    if (!lv.kept) decltype(lv.bytes)().swap(lv.bytes);
}

// When the driver cannot take compressed blocks, they are decoded into 32-bit texels first and
// those are sent.
void GlTextureStore::SendColourLevel(const Functions* gl, GLenum target, uint32_t level, const Level& lv) {
    const void* texels = lv.bytes.data();
    image::Image decoded;
    if (IsCompressed(m_format)) {
        decoded.width = lv.w;
        decoded.height = lv.h;
        image::DecodeCompressed(CompressionOf(m_format), lv.bytes.data(), lv.bytes.size(), &decoded);
        texels = decoded.pixels.data();
    }
    // Unpack alignment 4 for whole-word rows; it is put back to 1, the value
    // GlMemorySurface::Upload also leaves.
    gl->PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl->TexImage2D(target, GLint(level), kColourInternal, GLsizei(lv.w), GLsizei(lv.h), 0, kColourFormat,
                   kColourType, texels);
    gl->PixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

// Returns the level as 32-bit words, alpha in the top byte, w*h of them with rows packed. Unsent
// levels are sent first, so GL holds defined texels; X8R8G8B8 texels get alpha 0xFF.
Result GlTextureStore::Read(uint32_t face, uint32_t level, uint32_t* pixels) {
    if (!pixels || face >= m_faces || level >= m_levelCount || FloatFormat(m_format))
        return Result::InvalidCall;
    const Functions* gl = m_owner ? m_owner->Gl() : nullptr;
    if (!gl || !m_name) return Result::NotAvailable;
    SendUnsent();
    m_owner->BindForUpdate(m_target, m_name);
    gl->PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl->GetTexImage(FaceTarget(face), GLint(level), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels);
    if (m_format == Format::X8R8G8B8) {
        const Level& lv = At(face, level);
        for (size_t i = 0; i < size_t(lv.w) * lv.h; ++i)
            pixels[i] |= 0xFF000000u;
    }
    return Result::Ok;
}

bool GlDraw::CompressedUpload() {
    // m_s3tc is -1 until asked, then 0 or 1 for good. When GL could not be loaded it stays 0, so
    // compressed textures decode on the CPU.
    if (m_s3tc < 0) {
        m_s3tc = 0;
        if (const Functions* gl = Gl()) {
            GLint n = 0;
            gl->GetIntegerv(GL_NUM_EXTENSIONS, &n);
            for (GLint i = 0; i < n && !m_s3tc; ++i) {
                const char* e = reinterpret_cast<const char*>(gl->GetStringi(GL_EXTENSIONS, GLuint(i)));
                m_s3tc = e && std::strcmp(e, "GL_EXT_texture_compression_s3tc") == 0;
            }
        }
    }
    // m_forceCpuDecode turns GPU blocks off even where the driver has them.
    return m_s3tc == 1 && !m_forceCpuDecode;
}

Result GlTexture::GetSurfaceLevel(uint32_t level, Surface** out) {
    if (!out || level >= LevelCount()) return Result::InvalidCall;
    *out = new GlLevelSurface(this, level);
    return Result::Ok;
}

Result GlCubeTexture::GetCubeMapSurface(CubeFace face, uint32_t level, Surface** out) {
    if (!out) return Result::InvalidCall;
    *out = nullptr;
    if (uint32_t(face) >= CubeFaceCount || level >= LevelCount()) return Result::InvalidCall;
    *out = new GlCubeFaceSurface(this, uint32_t(face), level);
    return Result::Ok;
}

// ---- Vertex buffers -------------------------------------------------------------------

namespace {
// Never destroyed: buffers may still be freed by other objects' destructors
// at exit.
std::vector<void*>& FreeVertexBufferObjects() {
    static std::vector<void*>* free = new std::vector<void*>;
    return *free;
}
} // namespace

// Only blocks of GlVertexBuffer's own size are reused. A request of any other size, such as a
// derived class, goes to the global allocator.
void* GlVertexBuffer::operator new(size_t size) {
    std::vector<void*>& free = FreeVertexBufferObjects();
    if (size == sizeof(GlVertexBuffer) && !free.empty()) {
        // The slot is cleared: a copy left behind the list's end would keep
        // a buffer that is lost later looking reachable to the leak check.
        void* p = std::exchange(free.back(), nullptr);
        free.pop_back();
        return p;
    }
    return ::operator new(size);
}

// Up to 256 freed blocks wait for reuse; beyond that they go back to the global allocator.
void GlVertexBuffer::operator delete(void* p) {
    std::vector<void*>& free = FreeVertexBufferObjects();
    if (free.size() < 256) {
        free.push_back(p);
    } else {
        ::operator delete(p);
    }
}

GlBufferStore::GlBufferStore(GlDraw* owner, uint32_t length, gfx::Pool pool)
    : GlTracked(owner), m_length(length), m_pool(pool) {
    if (m_pool == gfx::Pool::Default) m_owner->AddDefaultPool();
    // Takes a name and CPU copy, possibly recycled. The contents are then whatever the last user
    // left; a new buffer starts with zeros on the CPU side.
    m_owner->TakeBuffer(length, &m_name, &m_data);
}

GlBufferStore::~GlBufferStore() {
    if (!m_owner) return;
    if (m_pool == gfx::Pool::Default) m_owner->RemoveDefaultPool();
    // The name and bytes go back to the owner's pool rather than to GL.
    m_owner->RecycleBuffer(m_length, m_name, std::move(m_data));
}

void GlBufferStore::Orphan() {
    GlTracked::Orphan();
    m_name = 0;
}

// A size of 0 means to the end. Example: length 1000 and offset 200 give 800; offset 1000 gives 0,
// which locks nothing.
Result GlBufferStore::LockBytes(uint32_t offset, uint32_t size, void** data, uint32_t flags) {
    if (!data || m_locked || offset > m_length) return Result::InvalidCall;
    if (size == 0) size = m_length - offset;
    if (size > m_length - offset) return Result::InvalidCall;
    m_lockReadOnly = (flags & lock::ReadOnly) != 0;
    m_lockOffset = offset;
    m_lockSize = size;
    // A discarding write maps GL's memory directly, and the CPU copy is not touched, so the span
    // where the copy lags GL grows to cover the range.
    if (!m_lockReadOnly && (flags & lock::Discard) && size) {
        if (void* mapped = Map(offset, size)) {
            m_locked = m_mapped = true;
            // An empty span starts at this range; otherwise the span becomes the hull. Example:
            // behind [100,200) with a lock of [300,400) gives [100,400), the gap included.
            m_behindFrom = m_behindFrom == m_behindTo ? offset : std::min(m_behindFrom, offset);
            m_behindTo = std::max(m_behindTo, offset + size);
            *data = mapped;
            return Result::Ok;
        }
    }
    // The range goes back whole on unlock (or is read): it must hold what GL
    // holds. A discarded range is rewritten whole by its caller.
    if (!(flags & lock::Discard) || m_lockReadOnly) CatchUpCopy(offset, size);
    m_locked = true;
    *data = m_data.data() + offset;
    return Result::Ok;
}

// Write-only mapping of the bound array buffer; null without GL or a name, and the caller then
// falls back to the CPU copy.
void* GlBufferStore::Map(uint32_t offset, uint32_t size) {
    if (!m_owner || !m_name) return nullptr;
    const Functions* gl = m_owner->Gl();
    if (!gl) return nullptr;
    m_owner->BindArrayBuffer(m_name);
    // The rest of the buffer keeps its bytes when only a part is locked.
    const GLbitfield invalidate =
        size == m_length ? GL_MAP_INVALIDATE_BUFFER_BIT : GL_MAP_INVALIDATE_RANGE_BIT;
    return gl->MapBufferRange(GL_ARRAY_BUFFER, GLintptr(offset), GLsizeiptr(size),
                              GL_MAP_WRITE_BIT | invalidate);
}

// Reads from GL only the part of the range that lags. Example: behind [100,400) and a lock of
// [0,250) read [100,250) and leave [250,400). A lock of [200,300) touches neither end, so
// [100,400) stays.
void GlBufferStore::CatchUpCopy(uint32_t offset, uint32_t size) {
    const uint32_t from = std::max(offset, m_behindFrom), to = std::min(offset + size, m_behindTo);
    if (from >= to || !m_owner || !m_name) return;
    const Functions* gl = m_owner->Gl();
    if (!gl) return;
    m_owner->BindArrayBuffer(m_name);
    gl->GetBufferSubData(GL_ARRAY_BUFFER, GLintptr(from), GLsizeiptr(to - from), m_data.data() + from);
    // What is left behind is one side of the range read, or both: kept as
    // their span (read again at worst).
    if (from == m_behindFrom) m_behindFrom = to;
    if (to == m_behindTo) m_behindTo = from;
    if (m_behindFrom >= m_behindTo) m_behindFrom = m_behindTo = 0;
}

// A mapped lock just unmaps. Otherwise the locked range goes from the CPU copy to GL, unless the
// lock was read-only or empty.
Result GlBufferStore::UnlockBytes() {
    if (!m_locked) return Result::InvalidCall;
    m_locked = false;
    if (m_mapped) {
        m_mapped = false;
        const Functions* gl = m_owner && m_name ? m_owner->Gl() : nullptr;
        if (!gl) return Result::Ok;
        m_owner->BindArrayBuffer(m_name);
        // False only when the driver lost the storage meanwhile; the bytes
        // are then undefined, as after a lost device.
        gl->UnmapBuffer(GL_ARRAY_BUFFER);
        return Result::Ok;
    }
    if (m_lockReadOnly || !m_owner || !m_name || m_lockSize == 0) return Result::Ok;
    if (const Functions* gl = m_owner->Gl()) {
        m_owner->BindArrayBuffer(m_name);
        gl->BufferSubData(GL_ARRAY_BUFFER, GLintptr(m_lockOffset), GLsizeiptr(m_lockSize),
                          m_data.data() + m_lockOffset);
    }
    return Result::Ok;
}

// ---- System-memory surfaces ---------------------------------------------------------------

Result GlMemorySurface::LockRect(LockedRect* out, const Rect* rect, uint32_t) {
    Rect r;
    // Flags are ignored: every lock here reads and writes the memory directly.
    if (!out || m_locked || !LockArea(rect, m_w, m_h, &r)) return Result::InvalidCall;
    m_locked = true;
    // Marked stale on every lock, read-only ones too, so the next Upload sends the texels again.
    m_uploadStale = true;
    const uint32_t texel = TexelBytes(m_format);
    // The pitch is the full width of the surface, whatever rectangle was locked.
    out->Pitch = int32_t(m_w * texel);
    out->pBits = reinterpret_cast<uint8_t*>(m_texels.data()) + size_t(r.top) * size_t(out->Pitch) +
                 size_t(r.left) * texel;
    return Result::Ok;
}

Result GlMemorySurface::UnlockRect() {
    if (!m_locked) return Result::InvalidCall;
    m_locked = false;
    return Result::Ok;
}

GlMemorySurface::~GlMemorySurface() {
    DropUpload();
}

// Deletes the cached upload texture while its owner's context is still available, forgetting the
// name first.
void GlMemorySurface::DropUpload() {
    if (m_owner && m_upload) {
        if (const Functions* gl = m_owner->Gl()) {
            m_owner->ForgetTexture(m_upload);
            gl->DeleteTextures(1, &m_upload);
        }
    }
    m_upload = 0;
}

void GlMemorySurface::Orphan() {
    GlTracked::Orphan();
    // The texture went with the owner's context; only the name is dropped.
    m_upload = 0;
}

// Makes a texture of just the area, so texel (0,0) is the area's top-left. It is reused while the
// area and pixels are unchanged. Row length m_w makes GL step whole surface rows. Example: area
// {10,20,110,70} on a 640-wide surface starts at texel 20*640+10 = 12810 and gives a 100 x 50
// texture.
GLuint GlMemorySurface::Upload(const Rect& area) {
    const Functions* gl = m_owner ? m_owner->Gl() : nullptr;
    if (!gl) return 0;
    const bool sameArea = m_uploadArea.left == area.left && m_uploadArea.top == area.top &&
                          m_uploadArea.right == area.right && m_uploadArea.bottom == area.bottom;
    if (m_upload && !m_uploadStale && sameArea) return m_upload;
    if (!m_upload) gl->GenTextures(1, &m_upload);
    m_owner->BindForUpdate(GL_TEXTURE_2D, m_upload);
    gl->PixelStorei(GL_UNPACK_ROW_LENGTH, GLint(m_w));
    gl->PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl->TexImage2D(GL_TEXTURE_2D, 0, kColourInternal, area.right - area.left, area.bottom - area.top, 0,
                   kColourFormat, kColourType, m_texels.data() + size_t(area.top) * m_w + area.left);
    gl->PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl->PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    m_uploadArea = area;
    m_uploadStale = false;
    return m_upload;
}

// ---- States -----------------------------------------------------------------------------------

void GlDraw::ResetStates() {
    // Every stage state goes back to its default, stage by stage.
    for (uint32_t s = 0; s < TextureStageCount; ++s) {
        for (uint32_t k = 0; k < TextureStageStateCount; ++k) {
            m_stage[s][k] = DefaultStageState(s, static_cast<TextureStageState>(k));
        }
    }
    for (Unit& u : m_units) {
        // References held on bound textures are dropped.
        if (u.texture) u.texture->Release();
        u = Unit();
    }
    for (uint32_t s = 0; s < SamplerCount; ++s) {
        for (uint32_t k = 0; k < SamplerStateCount; ++k)
            m_sampler[s][k] = DefaultSamplerState(static_cast<SamplerState>(k));
        // Dirty samplers are checked again at the next bind, against the values last sent.
        m_samplerDirty[s] = true;
    }
    if (m_stream) m_stream->Release();
    m_stream = nullptr;
    if (m_indices) m_indices->Release();
    m_indices = nullptr;
    m_fvf = 0;
}

Result GlDraw::SetTexture(uint32_t stage, BaseTexture* texture) {
    if (stage >= SamplerCount) return Result::InvalidCall;
    // Textures of another kind are refused; null clears the stage.
    GlTextureStore* store = dynamic_cast<GlTextureStore*>(texture);
    if (texture && !store) return Result::InvalidCall;
    // Complete before any draw samples it (sent here, not while the draw
    // binds its units: sending binds on unit 0).
    if (store) store->SendUnsent();
    // AddRef before Release, so that setting the bound texture again never drops its count to
    // zero.
    if (texture) texture->AddRef();
    if (m_units[stage].texture) m_units[stage].texture->Release();
    m_units[stage] = {texture, store};
    return Result::Ok;
}

Result GlDraw::SetTextureStageState(uint32_t stage, TextureStageState state, uint32_t value) {
    const uint32_t k = static_cast<uint32_t>(state);
    if (stage >= TextureStageCount || k >= TextureStageStateCount) return Result::InvalidCall;
    // Values are stored unchecked; the programs treat unknown codes as SelectArg1 or the current
    // colour.
    m_stage[stage][k] = value;
    return Result::Ok;
}

Result GlDraw::GetTextureStageState(uint32_t stage, TextureStageState state, uint32_t* value) const {
    const uint32_t k = static_cast<uint32_t>(state);
    if (!value || stage >= TextureStageCount || k >= TextureStageStateCount) return Result::InvalidCall;
    *value = m_stage[stage][k];
    return Result::Ok;
}

Result GlDraw::SetSamplerState(uint32_t sampler, SamplerState state, uint32_t value) {
    const uint32_t k = static_cast<uint32_t>(state);
    if (sampler >= SamplerCount || k >= SamplerStateCount) return Result::InvalidCall;
    // Only a change marks the sampler for ApplySampler.
    if (m_sampler[sampler][k] != value) m_samplerDirty[sampler] = true;
    m_sampler[sampler][k] = value;
    return Result::Ok;
}

Result GlDraw::GetSamplerState(uint32_t sampler, SamplerState state, uint32_t* value) const {
    const uint32_t k = static_cast<uint32_t>(state);
    if (!value || sampler >= SamplerCount || k >= SamplerStateCount) return Result::InvalidCall;
    *value = m_sampler[sampler][k];
    return Result::Ok;
}

Result GlDraw::SetFVF(uint32_t fvf) {
    // Only stored: SetUniforms reads it for the blend weight count, and vertex binding presumably
    // reads the layout.
    m_fvf = fvf;
    return Result::Ok;
}

Result GlDraw::SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t offset, uint32_t stride) {
    // Only stream 0 exists. The buffer is taken as a GL vertex buffer without a check.
    if (stream != 0) return Result::InvalidCall;
    GlVertexBuffer* b = static_cast<GlVertexBuffer*>(buffer);
    if (b) b->AddRef();
    if (m_stream) m_stream->Release();
    m_stream = b;
    m_streamOffset = offset;
    m_streamStride = stride;
    return Result::Ok;
}

Result GlDraw::SetIndices(IndexBuffer* buffer) {
    GlIndexBuffer* b = static_cast<GlIndexBuffer*>(buffer);
    if (b) b->AddRef();
    if (m_indices) m_indices->Release();
    m_indices = b;
    return Result::Ok;
}

// ---- Resource creation ----------------------------------------------------------------------------

Result GlDraw::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, Format format,
                             gfx::Pool pool, Texture** out) {
    if (!out) return Result::InvalidCall;
    *out = nullptr;
    const bool renderTarget = (usage & usage::RenderTarget) != 0;
    // Render targets take 8-bit colour or float formats; sampled textures take 8-bit colour or
    // compressed ones.
    const bool formatOk =
        renderTarget ? (ColourFormat(format) || FloatFormat(format)) : TextureFormat(format);
    // Edges run from 1 to 16384; system memory and scratch pools are refused, and render targets
    // must be in the default pool.
    if (width == 0 || height == 0 || width > 16384 || height > 16384 || !formatOk ||
        pool == gfx::Pool::SystemMem || pool == gfx::Pool::Scratch ||
        (renderTarget && pool != gfx::Pool::Default)) {
        return Result::InvalidCall;
    }
    // Without GL the texture could never get a name, so creation is refused.
    if (!Gl()) return Result::NotAvailable;
    *out = new GlTexture(this, width, height, levels, format, pool, renderTarget);
    return Result::Ok;
}

Result GlDraw::CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, Format format,
                                 gfx::Pool pool, CubeTexture** out) {
    if (!out) return Result::InvalidCall;
    *out = nullptr;
    const bool renderTarget = (usage & usage::RenderTarget) != 0;
    const bool formatOk =
        renderTarget ? (ColourFormat(format) || FloatFormat(format)) : TextureFormat(format);
    if (edge == 0 || edge > 16384 || !formatOk || pool == gfx::Pool::SystemMem ||
        pool == gfx::Pool::Scratch || (renderTarget && pool != gfx::Pool::Default)) {
        return Result::InvalidCall;
    }
    if (!Gl()) return Result::NotAvailable;
    *out = new GlCubeTexture(this, edge, levels, format, pool, renderTarget);
    return Result::Ok;
}

Result GlDraw::CreateVertexBuffer(uint32_t length, uint32_t, uint32_t fvf, gfx::Pool pool,
                                  VertexBuffer** out) {
    if (!out) return Result::InvalidCall;
    *out = nullptr;
    if (length == 0 || pool == gfx::Pool::SystemMem || pool == gfx::Pool::Scratch) return Result::InvalidCall;
    if (!Gl()) return Result::NotAvailable;
    *out = new GlVertexBuffer(this, length, fvf, pool);
    return Result::Ok;
}

Result GlDraw::CreateIndexBuffer(uint32_t length, uint32_t, Format format, gfx::Pool pool,
                                 IndexBuffer** out) {
    if (!out) return Result::InvalidCall;
    *out = nullptr;
    // Only 16- and 32-bit indices; the format sets the element type of indexed draws.
    if (length == 0 || (format != Format::Index16 && format != Format::Index32) ||
        pool == gfx::Pool::SystemMem || pool == gfx::Pool::Scratch) {
        return Result::InvalidCall;
    }
    if (!Gl()) return Result::NotAvailable;
    *out = new GlIndexBuffer(this, length, format, pool);
    return Result::Ok;
}

Result GlDraw::CreateOffscreenPlainSurface(uint32_t width, uint32_t height, Format format, gfx::Pool pool,
                                           Surface** out) {
    if (!out) return Result::InvalidCall;
    *out = nullptr;
    // No GL check: the texels live in system memory until UpdateSurface uploads them. The managed
    // pool is refused.
    if (width == 0 || height == 0 || width > 16384 || height > 16384 ||
        !(ColourFormat(format) || format == Format::R32F || format == Format::A16B16G16R16F ||
          format == Format::G16R16F) ||
        pool == gfx::Pool::Managed) {
        return Result::InvalidCall;
    }
    *out = new GlMemorySurface(this, width, height, format);
    return Result::Ok;
}

Result GlDraw::CreateDepthStencilSurface(uint32_t width, uint32_t height, Format format, uint32_t samples,
                                         bool discard, Surface** out) {
    if (!out) return Result::InvalidCall;
    *out = nullptr;
    // A format without GL depth storage is refused, and so is any multisampling of 2 or more.
    if (width == 0 || height == 0 || width > 16384 || height > 16384 || DepthStorage(format) == 0 ||
        samples >= 2) {
        return Result::InvalidCall;
    }
    if (!Gl()) return Result::NotAvailable;
    *out = new GlDepthSurface(this, width, height, format, discard);
    return Result::Ok;
}

GlDepthSurface::GlDepthSurface(GlDraw* owner, uint32_t w, uint32_t h, Format f, bool discard)
    : GlTracked(owner), m_w(w), m_h(h), m_format(f), m_discard(discard) {
    // Depth surfaces always count as default-pool resources, so a reset refuses while one is
    // alive.
    m_owner->AddDefaultPool();
    const Functions* gl = m_owner->Gl();
    if (!gl) return;
    // A discardable surface shares its format's single renderbuffer, sized for the largest such
    // surface.
    if (m_discard) {
        m_renderbuffer = m_owner->JoinSharedDepth(this);
        return;
    }
    gl->GenRenderbuffers(1, &m_renderbuffer);
    gl->BindRenderbuffer(GL_RENDERBUFFER, m_renderbuffer);
    gl->RenderbufferStorage(GL_RENDERBUFFER, DepthStorage(f), GLsizei(w), GLsizei(h));
    gl->BindRenderbuffer(GL_RENDERBUFFER, 0);
}

GlDepthSurface::~GlDepthSurface() {
    // Without an owner there is no count to lower and no name to free.
    if (!m_owner) return;
    m_owner->RemoveDefaultPool();
    if (m_discard) {
        // Leaving the shared renderbuffer may shrink it, or delete it when this was the last user.
        m_owner->LeaveSharedDepth(this);
    } else if (const Functions* gl = m_owner->Gl(); gl && m_renderbuffer) {
        m_owner->ForgetRenderbuffer(m_renderbuffer);
        gl->DeleteRenderbuffers(1, &m_renderbuffer);
    }
    m_renderbuffer = 0;
}

void GlDepthSurface::Orphan() {
    GlTracked::Orphan();
    m_renderbuffer = 0;
}

Result GlDraw::UpdateSurface(Surface* source, const Rect* sourceRect, Surface* dest, const Point* destPoint) {
    GlMemorySurface* src = dynamic_cast<GlMemorySurface*>(source);
    GlSurface* dst = dynamic_cast<GlSurface*>(dest);
    // Only a memory surface with 8-bit colour can be copied, and only into the back buffer.
    if (!src || !ColourFormat(src->GetFormat()) || !dst || dst->GetKind() != GlSurface::Kind::BackBuffer)
        return Result::InvalidCall;
    Rect r;
    if (!LockArea(sourceRect, src->Width(), src->Height(), &r)) return Result::InvalidCall;
    const Point p = destPoint ? *destPoint : Point{};
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    // The rectangle must land inside the back buffer. Example: 100 x 50 at (600,0) on a 640-wide
    // buffer ends at 700 and is refused.
    if (p.x < 0 || p.y < 0 || p.x + w > int32_t(dst->Width()) || p.y + h > int32_t(dst->Height())) {
        return Result::InvalidCall;
    }
    const Functions* gl = Gl();
    if (!gl) return Result::NotAvailable;
    // While the device is lost the copy is skipped and reported as done, as draws are.
    if (m_device.TestCooperativeLevel() != Result::Ok) return Result::Ok;
    // The rectangle goes through the surface's texture and a framebuffer
    // blit; row 0 of both is the top of the picture.
    if (src->m_owner != this) {
        // Made by a device that has gone or another one: its texture, if
        // any, belongs to that device; this one keeps the next.
        src->DropUpload();
        // The surface moves to this owner's list, so this owner orphans it if it goes first.
        if (src->m_owner) src->m_owner->Untrack(src);
        src->m_owner = this;
        Track(src);
    }
    const GLuint texture = src->Upload(r);
    if (!texture) return Result::NotAvailable;
    // One read framebuffer serves every copy; it is made on first use.
    if (!m_blitFbo) gl->GenFramebuffers(1, &m_blitFbo);
    GLint target = 0;
    // The blit writes into the framebuffer bound for drawing now.
    gl->GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
    gl->BindFramebuffer(GL_READ_FRAMEBUFFER, m_blitFbo);
    // Attaching anew costs the driver a framebuffer validation (and Mesa an
    // allocation): the texture stays attached while the same one is copied.
    if (m_blitAttached != texture) {
        gl->FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        m_blitAttached = texture;
    }
    // The scissor test applies to blits, so it is turned off around the copy and put back as
    // found.
    const GLboolean scissor = gl->IsEnabled(GL_SCISSOR_TEST);
    gl->Disable(GL_SCISSOR_TEST);
    // A 1:1 copy from texel (0,0), where Upload placed the area's top-left.
    gl->BlitFramebuffer(0, 0, w, h, p.x, p.y, p.x + w, p.y + h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    if (scissor) gl->Enable(GL_SCISSOR_TEST);
    gl->BindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(target));
    return Result::Ok;
}

// ---- Drawing ----------------------------------------------------------------------------------------

bool GlDraw::EnsureProgram() {
    // The general program with the test marks that everything below was done.
    if (m_fixed[kFixedGeneral][1].name) return true;
    const Functions* gl = Gl();
    if (!gl || m_failed) return false;
    // Without the general program no draw can fall back to anything, so the failure is kept.
    if (!FixedProgramFor(kFixedGeneral, true).name) {
        m_failed = true;
        return false;
    }
    // One vertex array and one streaming buffer, made together with the first program.
    gl->GenVertexArrays(1, &m_vao);
    gl->GenBuffers(1, &m_streamBuffer);
    if (!EnsureSamplers()) return false;
    return true;
}

GlDraw::FixedKind GlDraw::FixedKindNow() const {
    using TS = TextureStageState;
    const uint32_t* s = m_stage[0];
    // A second active stage, or m_forceGeneral, needs the whole chain.
    if (m_forceGeneral || m_stage[1][uint32_t(TS::ColorOp)] != StateValue(TextureOp::Disable))
        return kFixedGeneral;
    // On stage 0 the current colour is the diffuse one.
    auto diffuse = [](uint32_t arg) { return arg == texarg::Diffuse || arg == texarg::Current; };
    const uint32_t colorOp = s[uint32_t(TS::ColorOp)], alphaOp = s[uint32_t(TS::AlphaOp)];
    const uint32_t alphaArg1 = s[uint32_t(TS::AlphaArg1)];
    // A plain colour: whatever texture is bound, none is read.
    if (colorOp == StateValue(TextureOp::SelectArg1) && diffuse(s[uint32_t(TS::ColorArg1)]) &&
        (alphaOp == StateValue(TextureOp::Disable) ||
         (alphaOp == StateValue(TextureOp::SelectArg1) && diffuse(alphaArg1)))) {
        return kFixedDiffuse;
    }
    // The variants read a 2D texture on unit 0 with coordinate set 0 and the texture as first
    // colour argument; anything else goes general.
    if (!m_units[0].store || m_units[0].store->Target() != GL_TEXTURE_2D ||
        (s[uint32_t(TS::TexCoordIndex)] & 0xFFFF) != 0 || s[uint32_t(TS::ColorArg1)] != texarg::Texture) {
        return kFixedGeneral;
    }
    // Modulate fits only when alpha modulates the texture by diffuse in the same way; then the
    // variant's product is bit for bit the general one.
    if (colorOp == StateValue(TextureOp::Modulate)) {
        return diffuse(s[uint32_t(TS::ColorArg2)]) && alphaOp == StateValue(TextureOp::Modulate) &&
                       alphaArg1 == texarg::Texture && diffuse(s[uint32_t(TS::AlphaArg2)])
                   ? kFixedModulate
                   : kFixedGeneral;
    }
    if (colorOp != StateValue(TextureOp::SelectArg1)) return kFixedGeneral;
    if (alphaOp == StateValue(TextureOp::SelectArg1) && alphaArg1 == texarg::Texture) return kFixedTexture;
    // Texture colour with a disabled alpha operation keeps diffuse alpha, as
    // kFragmentTextureColour does.
    return alphaOp == StateValue(TextureOp::Disable) ? kFixedTextureColour : kFixedGeneral;
}

// Each kind has two slots, without and with the alpha test. A variant is built on first use; if
// its build fails, the failure is remembered and the general program serves from then on.
GlDraw::FixedProgram& GlDraw::FixedProgramFor(FixedKind kind, bool alphaTest) {
    // The general program tests by its uniform alone.
    if (kind == kFixedGeneral) alphaTest = true;
    FixedProgram& general = m_fixed[kFixedGeneral][1];
    FixedProgram& p = m_fixed[kind][alphaTest ? 1 : 0];
    if (p.name || p.failed) return p.name ? p : general;
    const Functions* gl = Gl();
    if (!gl) return general;
    static const char* const kMains[kFixedKinds] = {kFragmentMain, kFragmentModulate, kFragmentTexture,
                                                    kFragmentTextureColour, kFragmentDiffuse};
    static constexpr const char* kNames[kFixedKinds][2] = {
        {"fixed-function", "fixed-function"},
        {"fixed-function modulate, untested", "fixed-function modulate"},
        {"fixed-function texture, untested", "fixed-function texture"},
        {"fixed-function texture colour, untested", "fixed-function texture colour"},
        {"fixed-function diffuse, untested", "fixed-function diffuse"}};
    // The order matters: declarations and stage functions come first, then the test macro and
    // AlphaTestGlsl, then a main that calls ztAlphaPasses.
    const std::string fragment = std::string(kFragmentHead) + (alphaTest ? kAlphaTestOn : kAlphaTestOff) +
                                 AlphaTestGlsl + kMains[kind];
    p.name = BuildProgram(*gl, kVertexShader, fragment.c_str(), kNames[kind][alphaTest ? 1 : 0]);
    if (!p.name) {
        p.failed = true;
        return general;
    }
    auto loc = [&](const char* n) { return gl->GetUniformLocation(p.name, n); };
    // A uniform the variant's code does not use gets location -1.
    p.u = {loc("uPreTransformed"), loc("uViewport"),          loc("uWorldViewProj"), loc("uTex0"),
           loc("uColorOp"),        loc("uColorArg1"),         loc("uColorArg2"),     loc("uAlphaOp"),
           loc("uAlphaArg1"),      loc("uAlphaArg2"),         loc("uTexIndex"),      loc("uHasTexture"),
           loc("uTFactor"),        loc("uAlphaTest"),         loc("uAlphaFunc"),     loc("uAlphaRef"),
           loc("uBlendWeights"),   loc("uBlendWorldViewProj")};
    // Uniform1i sets the program in use, so the program is made current before its sampler units
    // are set.
    UseProgram(p.name);
    const char* samplers[kProgramStages] = {"uTex0", "uTex1", "uTex2", "uTex3"};
    for (uint32_t i = 0; i < kProgramStages; ++i) {
        // Sampler uTexN reads unit N, fixed for the program's life.
        if (const GLint at = loc(samplers[i]); at >= 0) gl->Uniform1i(at, GLint(i));
    }
    return p;
}

bool GlDraw::EnsureSamplers() {
    // The first sampler's name marks that all were made.
    if (m_samplers[0]) return true;
    const Functions* gl = Gl();
    if (!gl) return false;
    // Every sampler starts dirty, so its first bind sends all its states.
    gl->GenSamplers(GLsizei(SamplerCount), m_samplers);
    for (bool& d : m_samplerDirty)
        d = true;
    return true;
}

float GlDraw::MaxAnisotropy() {
    // 0 means not yet asked, and 1 means no anisotropy. On llvmpipe it stays 1, so samplers never
    // get the anisotropy parameter.
    if (m_maxAnisotropy == 0) {
        m_maxAnisotropy = 1;
        const Functions* gl = Gl();
        if (gl && HasAnisotropicFiltering(*gl) && !AnisotropyUnbounded(*gl)) {
            GLfloat most = 1;
            gl->GetFloatv(kGlMaxTextureMaxAnisotropy, &most);
            m_maxAnisotropy = std::max(1.0f, most);
        }
    }
    return m_maxAnisotropy;
}

// Sends only parameters that differ from those last sent to this unit's sampler object; the LOD
// bias state holds float bits, read by StateFloat.
void GlDraw::ApplySampler(uint32_t unit) {
    const Functions& gl = m_gl;
    const uint32_t* s = m_sampler[unit];
    const GLuint sm = m_samplers[unit];
    SamplerParams& sent = m_bound.samplerParams[unit];
    auto set = [&](GLenum name, GLint value, GLint* was) {
        if (*was == value) return;
        gl.SamplerParameteri(sm, name, value);
        *was = value;
    };
    auto setFloat = [&](GLenum name, float value, float* was) {
        if (*was == value) return;
        gl.SamplerParameterf(sm, name, value);
        *was = value;
    };
    set(GL_TEXTURE_WRAP_S, GLint(WrapGl(s[uint32_t(SamplerState::AddressU)])), &sent.wrapS);
    set(GL_TEXTURE_WRAP_T, GLint(WrapGl(s[uint32_t(SamplerState::AddressV)])), &sent.wrapT);
    const uint32_t mag = s[uint32_t(SamplerState::MagFilter)];
    set(GL_TEXTURE_MAG_FILTER, mag == StateValue(TextureFilter::Point) || mag == 0 ? GL_NEAREST : GL_LINEAR,
        &sent.mag);
    const uint32_t min = s[uint32_t(SamplerState::MinFilter)];
    set(GL_TEXTURE_MIN_FILTER, GLint(MinFilterGl(min, s[uint32_t(SamplerState::MipFilter)])), &sent.min);
    setFloat(GL_TEXTURE_LOD_BIAS, StateFloat(s[uint32_t(SamplerState::MipMapLodBias)]), &sent.lodBias);
    const float most = MaxAnisotropy();
    if (most > 1) {
        float a = 1;
        // Only an Anisotropic min filter asks for more than 1. Example: a state of 32 with a
        // driver maximum of 16 sends 16.
        if (min == StateValue(TextureFilter::Anisotropic))
            a = std::clamp(float(s[uint32_t(SamplerState::MaxAnisotropy)]), 1.0f, most);
        setFloat(kGlTextureMaxAnisotropy, a, &sent.anisotropy);
    }
    m_samplerDirty[unit] = false;
}

// Skips the call when the cached active unit already matches.
void GlDraw::ActiveUnit(uint32_t unit) {
    if (m_bound.activeUnit == unit) return;
    m_gl.ActiveTexture(GL_TEXTURE0 + unit);
    m_bound.activeUnit = unit;
}

void GlDraw::BindUnit(uint32_t unit, GLenum target, GLuint name) {
    // Each unit caches its 2D and cube bindings apart, as GL keeps them.
    GLuint& bound = target == GL_TEXTURE_CUBE_MAP ? m_bound.cube[unit] : m_bound.texture2d[unit];
    if (bound == name) return;
    ActiveUnit(unit);
    m_gl.BindTexture(target, name);
    bound = name;
}

// Binds units 0 to count-1; higher units keep what they had. Each unit holds its texture on its
// own target and 0 on the other, so nothing left by an earlier texture stays there.
void GlDraw::BindTextureUnits(uint32_t count) {
    if (!EnsureSamplers()) return;
    const Functions& gl = m_gl;
    count = std::min(count, SamplerCount);
    for (uint32_t i = 0; i < count; ++i) {
        const GlTextureStore* t = m_units[i].store;
        BindUnit(i, GL_TEXTURE_2D, t && t->Target() == GL_TEXTURE_2D ? t->Name() : 0);
        BindUnit(i, GL_TEXTURE_CUBE_MAP, t && t->Target() == GL_TEXTURE_CUBE_MAP ? t->Name() : 0);
        if (m_samplerDirty[i]) ApplySampler(i);
        if (m_bound.sampler[i] != m_samplers[i]) {
            // The sampler object overrides the texture's own parameters on its unit.
            gl.BindSampler(i, m_samplers[i]);
            m_bound.sampler[i] = m_samplers[i];
        }
    }
}

void GlDraw::UseProgram(GLuint program) {
    // Gl() also makes the device's context current before the call.
    if (m_bound.program == program || !Gl()) return;
    m_gl.UseProgram(program);
    m_bound.program = program;
}

void GlDraw::BindArrayBuffer(GLuint buffer) {
    if (m_bound.arrayBuffer == buffer || !Gl()) return;
    m_gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
    m_bound.arrayBuffer = buffer;
}

// Leaves unit 0 active with the texture bound, so the TexImage calls that follow reach it.
void GlDraw::BindForUpdate(GLenum target, GLuint name) {
    if (!Gl()) return;
    BindUnit(0, target, name);
    ActiveUnit(0);
}

// Called before a texture name is deleted. The caches become unknown, so the next bind is sent
// whatever name GL returns later.
void GlDraw::ForgetTexture(GLuint name) {
    m_device.ForgetTargetTexture(name);
    // An attachment keeps a deleted texture's storage alive: the copy
    // framebuffer lets go of it first.
    if (name && name == m_blitAttached) {
        if (const Functions* gl = Gl()) {
            GLint read = 0;
            gl->GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
            gl->BindFramebuffer(GL_READ_FRAMEBUFFER, m_blitFbo);
            gl->FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
            gl->BindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read));
        }
        m_blitAttached = 0;
    }
    for (uint32_t i = 0; i < SamplerCount; ++i) {
        if (m_bound.texture2d[i] == name) m_bound.texture2d[i] = kUnknown;
        if (m_bound.cube[i] == name) m_bound.cube[i] = kUnknown;
    }
}

// One renderbuffer per depth format, shared by every discardable surface of it and sized for the
// largest of them.
GLuint GlDraw::JoinSharedDepth(const GlDepthSurface* s) {
    const Functions* gl = Gl();
    if (!gl) return 0;
    auto it = std::find_if(m_sharedDepth.begin(), m_sharedDepth.end(),
                           [&](const SharedDepth& d) { return d.format == s->GetFormat(); });
    if (it == m_sharedDepth.end()) {
        it = m_sharedDepth.insert(m_sharedDepth.end(), SharedDepth{s->GetFormat()});
        gl->GenRenderbuffers(1, &it->name);
    }
    it->users.push_back(s);
    SizeSharedDepth(*it);
    return it->name;
}

void GlDraw::LeaveSharedDepth(const GlDepthSurface* s) {
    auto it = std::find_if(m_sharedDepth.begin(), m_sharedDepth.end(),
                           [&](const SharedDepth& d) { return d.format == s->GetFormat(); });
    if (it == m_sharedDepth.end()) return;
    // The remaining users decide the size again, which may shrink it.
    std::erase(it->users, s);
    const Functions* gl = Gl();
    if (!it->users.empty()) {
        SizeSharedDepth(*it);
        return;
    }
    if (gl && it->name) {
        ForgetRenderbuffer(it->name);
        gl->DeleteRenderbuffers(1, &it->name);
    }
    m_sharedDepth.erase(it);
}

// The storage takes the largest width and the largest height separately: users of 800x600 and
// 1024x512 give 1024x600. Storage is remade only on a change, and its contents are then undefined.
void GlDraw::SizeSharedDepth(SharedDepth& shared) {
    uint32_t w = 0, h = 0;
    for (const GlDepthSurface* s : shared.users) {
        w = std::max(w, s->Width());
        h = std::max(h, s->Height());
    }
    const Functions* gl = Gl();
    if (!gl || !shared.name || (w == shared.w && h == shared.h)) return;
    // New storage keeps the name: the framebuffers that hold it stay valid.
    gl->BindRenderbuffer(GL_RENDERBUFFER, shared.name);
    gl->RenderbufferStorage(GL_RENDERBUFFER, DepthStorage(shared.format), GLsizei(w), GLsizei(h));
    gl->BindRenderbuffer(GL_RENDERBUFFER, 0);
    shared.w = w;
    shared.h = h;
}

void GlDraw::ForgetRenderbuffer(GLuint name) {
    // Device framebuffers holding the renderbuffer go before it is deleted.
    m_device.ForgetTargetRenderbuffer(name);
}

void GlDraw::ForgetBuffer(GLuint name) {
    // Cached bindings of a deleted name become unknown, and attribute pointers reading it are set
    // again.
    if (m_bound.arrayBuffer == name) m_bound.arrayBuffer = kUnknown;
    if (m_bound.elementBuffer == name) m_bound.elementBuffer = kUnknown;
    for (Attrib& a : m_bound.attribs) {
        if (a.buffer == name) a.known = false;
    }
}

void GlDraw::ForgetProgram(GLuint name) {
    // The next UseProgram sends the call even if GL reuses the name.
    if (m_bound.program == name) m_bound.program = kUnknown;
}

// Builds a full snapshot of the fixed-function inputs and sends only what differs from the last
// snapshot sent to this program. GL keeps uniforms per program, so each program keeps its own
// copy.
void GlDraw::SetUniforms(FixedProgram& program, bool preTransformed) {
    const Functions& gl = m_gl;
    FixedUniforms now;
    now.preTransformed = preTransformed ? 1 : 0;
    constexpr TextureStageState kStageStates[] = {TextureStageState::ColorOp,   TextureStageState::ColorArg1,
                                                  TextureStageState::ColorArg2, TextureStageState::AlphaOp,
                                                  TextureStageState::AlphaArg1, TextureStageState::AlphaArg2};
    for (uint32_t i = 0; i < kProgramStages; ++i) {
        const uint32_t* s = m_stage[i];
        for (uint32_t k = 0; k < 6; ++k)
            now.stages[k][i] = GLint(s[uint32_t(kStageStates[k])]);
        // Only the low 16 bits name the coordinate set.
        now.stages[6][i] = GLint(s[uint32_t(TextureStageState::TexCoordIndex)] & 0xFFFF);
        // The built-in program samples 2D textures only.
        now.stages[7][i] = m_units[i].store && m_units[i].store->Target() == GL_TEXTURE_2D ? 1 : 0;
    }
    uint32_t v = 0;
    m_device.GetRenderState(RenderState::TextureFactor, &v);
    // The factor is stored as ARGB bytes. Example: 0x80FF0000 gives red 1, green 0, blue 0 and
    // alpha 128/255, about 0.502.
    now.tfactor[0] = float((v >> 16) & 0xFF) / 255.0f;
    now.tfactor[1] = float((v >> 8) & 0xFF) / 255.0f;
    now.tfactor[2] = float(v & 0xFF) / 255.0f;
    now.tfactor[3] = float(v >> 24) / 255.0f;
    m_device.GetRenderState(RenderState::AlphaTestEnable, &v);
    now.alphaTest = v ? 1 : 0;
    m_device.GetRenderState(RenderState::AlphaFunc, &v);
    now.alphaFunc = GLint(v);
    m_device.GetRenderState(RenderState::AlphaRef, &v);
    // The reference keeps 0..255, the same scale as the shader's rounded alpha.
    now.alphaRef = float(v & 0xFF);
    Viewport vp;
    m_device.GetViewport(&vp);
    now.viewport[0] = float(vp.X);
    now.viewport[1] = float(vp.Y);
    now.viewport[2] = float(vp.Width);
    now.viewport[3] = float(vp.Height);
    math::Matrix world, view, proj;
    m_device.GetTransform(TransformState::World, &world);
    m_device.GetTransform(TransformState::View, &view);
    m_device.GetTransform(TransformState::Projection, &proj);
    // Row vectors: v * World * View * Proj. Uploaded without transposing,
    // GLSL's column-major reading makes M * v the same product.
    auto worldViewProj = [&](const math::Matrix& w, float* out) {
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                float wv[4];
                for (int k = 0; k < 4; ++k) {
                    wv[k] = 0;
                    for (int j = 0; j < 4; ++j)
                        wv[k] += w.m[r][j] * view.m[j][k];
                }
                float sum = 0;
                for (int k = 0; k < 4; ++k)
                    sum += wv[k] * proj.m[k][c];
                out[r * 4 + c] = sum;
            }
        }
    };
    // The same product serves each blend matrix below.
    worldViewProj(world, now.worldViewProj);
    // Blending takes the weights the vertex format gives, at most as many as
    // the state asks for.
    m_device.GetRenderState(RenderState::VertexBlend, &v);
    // Example: VertexBlend 2 on a format with one weight uses one. Pre-transformed vertices and an
    // unset format use none.
    const uint32_t weights =
        preTransformed || m_fvf == 0 ? 0 : std::min(v, fvf::LayoutOf(m_fvf).blendWeightCount);
    now.blendWeights = GLint(weights);
    // Unused blend matrices stay zero, so they never differ from one snapshot to the next.
    std::memset(now.blendWorldViewProj, 0, sizeof now.blendWorldViewProj);
    if (weights > 0) {
        constexpr TransformState kWorlds[3] = {TransformState::World, TransformState::World1,
                                               TransformState::World2};
        // weights + 1 matrices, World first, the last taking the remaining weight in the shader.
        for (uint32_t i = 0; i <= weights; ++i) {
            math::Matrix w;
            m_device.GetTransform(kWorlds[i], &w);
            worldViewProj(w, now.blendWorldViewProj[i]);
        }
    }

    // Only what differs from the program's last upload goes to GL.
    const Uniforms& u = program.u;
    FixedUniforms& sent = program.sent;
    // A program's first use sends everything.
    const bool all = !program.sentKnown;
    auto differs = [&](const auto& a, const auto& b) { return all || std::memcmp(&a, &b, sizeof a) != 0; };
    if (differs(now.preTransformed, sent.preTransformed)) gl.Uniform1i(u.preTransformed, now.preTransformed);
    const GLint locations[8] = {u.colorOp,   u.colorArg1, u.colorArg2, u.alphaOp,
                                u.alphaArg1, u.alphaArg2, u.texIndex,  u.hasTexture};
    for (uint32_t k = 0; k < 8; ++k) {
        // Arrays a variant does not use have location -1 and are skipped.
        if (locations[k] >= 0 && differs(now.stages[k], sent.stages[k]))
            gl.Uniform1iv(locations[k], kProgramStages, now.stages[k]);
    }
    if (differs(now.tfactor, sent.tfactor)) gl.Uniform4fv(u.tfactor, 1, now.tfactor);
    if (differs(now.alphaTest, sent.alphaTest)) gl.Uniform1i(u.alphaTest, now.alphaTest);
    if (differs(now.alphaFunc, sent.alphaFunc)) gl.Uniform1i(u.alphaFunc, now.alphaFunc);
    if (differs(now.alphaRef, sent.alphaRef)) gl.Uniform1f(u.alphaRef, now.alphaRef);
    if (differs(now.viewport, sent.viewport)) gl.Uniform4fv(u.viewport, 1, now.viewport);
    if (differs(now.worldViewProj, sent.worldViewProj))
        gl.UniformMatrix4fv(u.worldViewProj, 1, GL_FALSE, now.worldViewProj);
    if (differs(now.blendWeights, sent.blendWeights)) gl.Uniform1i(u.blendWeights, now.blendWeights);
    if (differs(now.blendWorldViewProj, sent.blendWorldViewProj))
        gl.UniformMatrix4fv(u.blendWorldViewProj, 3, GL_FALSE, &now.blendWorldViewProj[0][0]);
    sent = now;
    program.sentKnown = true;
}

Result GlDraw::Draw(PrimitiveType type, uint32_t primitiveCount, GLuint buffer, uint32_t offset,
                    uint32_t stride, const Indexed* indexed) {
    // A bound shader program takes the draw instead of the fixed-function path.
    if (const Program* p = m_device.GetProgram())
        return DrawProgram(static_cast<const GlProgram&>(*p), type, primitiveCount, buffer, offset, stride,
                           indexed);
    bool preTransformed = false;
    // Binding the inputs tells whether the vertices are pre-transformed, which the uniforms need.
    if (!BindVertexInputs(buffer, offset, stride, true, &preTransformed)) return Result::InvalidCall;
    m_device.ApplyRenderStates();
    const FixedKind kind = FixedKindNow();
    uint32_t alphaTest = 0;
    m_device.GetRenderState(RenderState::AlphaTestEnable, &alphaTest);
    // With the test off, an untested variant is chosen, so that the draw's shader has no discard.
    FixedProgram& program = FixedProgramFor(kind, alphaTest != 0);
    UseProgram(program.name);
    SetUniforms(program, preTransformed);
    // A variant samples stage 0 alone, the diffuse one none.
    BindTextureUnits(kind == kFixedGeneral ? kProgramStages : kind == kFixedDiffuse ? 0 : 1);
    Submit(type, primitiveCount, indexed);
    return Result::Ok;
}

void GlDraw::Submit(PrimitiveType type, uint32_t primitiveCount, const Indexed* indexed) {
    // VertexCount turns the primitive count into vertices or indices for the type.
    const GLsizei count = GLsizei(VertexCount(type, primitiveCount));
    if (!indexed) {
        m_gl.DrawArrays(PrimitiveGl(type), 0, count);
        return;
    }
    // The element buffer binding belongs to the vertex array object bound by
    // BindVertexInputs, the only one draws use.
    if (m_bound.elementBuffer != indexed->buffer) {
        m_gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexed->buffer);
        m_bound.elementBuffer = indexed->buffer;
    }
    m_gl.DrawElementsBaseVertex(PrimitiveGl(type), count, indexed->type,
                                reinterpret_cast<const void*>(indexed->byteOffset), indexed->baseVertex);
}

Result GlDraw::DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) {
    // GL draws nothing from a mapped buffer.
    if (!m_stream || m_streamStride == 0 || m_stream->Mapped()) return Result::InvalidCall;
    // Checked in 64 bits. Example: offset 0, stride 32 and 10 triangles from vertex 5 end at
    // (5+30)*32 = 1120 bytes, which must fit in the buffer.
    const uint64_t end =
        uint64_t(m_streamOffset) + uint64_t(startVertex + VertexCount(type, primitiveCount)) * m_streamStride;
    if (end > m_stream->Length()) return Result::InvalidCall;
    if (primitiveCount == 0) return Result::Ok;
    if (!EnsureProgram()) return Result::NotAvailable;
    // A lost device skips the draw and reports success.
    if (m_device.TestCooperativeLevel() != Result::Ok) return Result::Ok;
    return Draw(type, primitiveCount, m_stream->Name(), m_streamOffset + startVertex * m_streamStride,
                m_streamStride, nullptr);
}

Result GlDraw::DrawIndexedPrimitive(PrimitiveType type, int32_t baseVertex, uint32_t minVertex,
                                    uint32_t numVertices, uint32_t startIndex, uint32_t primitiveCount) {
    if (!m_stream || m_streamStride == 0 || !m_indices || m_stream->Mapped() || m_indices->Mapped())
        return Result::InvalidCall;
    // The indices and the vertex range the caller names must lie in the
    // buffers; the indices themselves are the caller's promise, as on
    // Direct3D (checking each would cost a pass over them every draw).
    const uint64_t indexEnd =
        (uint64_t(startIndex) + VertexCount(type, primitiveCount)) * m_indices->IndexBytes();
    if (indexEnd > m_indices->Length()) return Result::InvalidCall;
    // A negative base vertex is allowed while base plus minimum stays at or above 0.
    const int64_t first = int64_t(baseVertex) + minVertex;
    const int64_t vertexEnd = int64_t(m_streamOffset) + (first + int64_t(numVertices)) * m_streamStride;
    if (first < 0 || vertexEnd > int64_t(m_stream->Length())) return Result::InvalidCall;
    if (primitiveCount == 0) return Result::Ok;
    if (!EnsureProgram()) return Result::NotAvailable;
    if (m_device.TestCooperativeLevel() != Result::Ok) return Result::Ok;
    // The start index becomes a byte offset into the element buffer; the base vertex is added by
    // GL.
    const Indexed indexed{m_indices->Name(),
                          m_indices->GetFormat() == Format::Index32 ? GLenum(GL_UNSIGNED_INT)
                                                                    : GLenum(GL_UNSIGNED_SHORT),
                          uintptr_t(startIndex) * m_indices->IndexBytes(), GLint(baseVertex)};
    return Draw(type, primitiveCount, m_stream->Name(), m_streamOffset, m_streamStride, &indexed);
}

Result GlDraw::DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* vertices,
                               uint32_t stride) {
    if (!vertices || stride == 0) return Result::InvalidCall;
    if (primitiveCount == 0) return Result::Ok;
    if (!EnsureProgram()) return Result::NotAvailable;
    if (m_device.TestCooperativeLevel() != Result::Ok) return Result::Ok;
    const uint32_t bytes = VertexCount(type, primitiveCount) * stride;
    GLuint buffer = 0;
    // The vertices are copied into a GL buffer, and that buffer and offset feed the draw.
    const uint32_t offset = WriteStream(vertices, bytes, &buffer);
    // Direct3D unbinds stream 0 after a draw from user memory.
    if (m_stream) m_stream->Release();
    m_stream = nullptr;
    return Draw(type, primitiveCount, buffer, offset, stride, nullptr);
}

bool GlDraw::EnsurePersistentStream() {
    if (m_persistent.mapped) return true;
    if (m_persistent.unavailable) return false;
    // Marked unavailable before trying, so that any failure below is never tried again.
    m_persistent.unavailable = true;
    const Functions& gl = m_gl;
    GLint major = 0, minor = 0;
    gl.GetIntegerv(GL_MAJOR_VERSION, &major);
    gl.GetIntegerv(GL_MINOR_VERSION, &minor);
    // Needs persistent buffer storage, from GL 4.4 or its extension, and fence entry points.
    if (!gl.BufferStorage || !gl.FenceSync || !gl.ClientWaitSync || !gl.DeleteSync ||
        (major * 10 + minor < 44 && !gl.HasExtension("GL_ARB_buffer_storage"))) {
        return false;
    }
    // Coherent mapping makes the written bytes visible to GL without a flush.
    constexpr GLbitfield kAccess = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
    gl.GenBuffers(1, &m_persistent.buffer);
    BindArrayBuffer(m_persistent.buffer);
    gl.BufferStorage(GL_ARRAY_BUFFER, GLsizeiptr(kPersistentBytes), nullptr, kAccess);
    m_persistent.mapped =
        static_cast<uint8_t*>(gl.MapBufferRange(GL_ARRAY_BUFFER, 0, GLsizeiptr(kPersistentBytes), kAccess));
    if (!m_persistent.mapped) {
        ForgetBuffer(m_persistent.buffer);
        gl.DeleteBuffers(1, &m_persistent.buffer);
        m_persistent.buffer = 0;
        return false;
    }
    m_persistent.unavailable = false;
    return true;
}

// The quarter being written is left for `quarter`: a fence marks the end of
// the draws that read the one left, and the one entered is written only
// once the draws that read it a lap before are done.
void GlDraw::EnterPersistentQuarter(uint32_t quarter) {
    const Functions& gl = m_gl;
    PersistentStream& p = m_persistent;
    // Any older fence on the quarter being left is replaced by one after the draws issued so far.
    if (p.fences[p.quarter]) gl.DeleteSync(p.fences[p.quarter]);
    p.fences[p.quarter] = gl.FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    p.quarter = quarter;
    if (GLsync f = p.fences[quarter]) {
        // Waits a second at a time, flushing commands, until the draws that read the quarter are
        // done.
        while (gl.ClientWaitSync(f, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000ull) == GL_TIMEOUT_EXPIRED) {
        }
        gl.DeleteSync(f);
        p.fences[quarter] = nullptr;
    }
}

uint32_t GlDraw::WriteStream(const void* vertices, uint32_t bytes, GLuint* buffer) {
    // The same vertices as the last draw's (a full-screen quad drawn pass
    // after pass, frame after frame) are still in the buffer: written again,
    // they would cost a copy and, unmapped, a map of the buffer.
    if (bytes == m_lastUserVertexBytes && std::memcmp(m_lastUserVertices, vertices, bytes) == 0) {
        *buffer = m_lastUserVertexBuffer;
        return m_lastUserVertexOffset;
    }
    constexpr uint32_t kQuarter = kPersistentBytes / 4;
    uint32_t offset = 0;
    // Draws larger than a quarter use the mapped stream instead.
    if (bytes <= kQuarter && EnsurePersistentStream()) {
        // Mapped for good: each draw's vertices are copied in after the last
        // ones, with no call to the driver (a map or an upload allocates on
        // llvmpipe, every draw).
        PersistentStream& p = m_persistent;
        // Rounded up to 16 bytes after the last write. Example: an end at 100 with 36 bytes writes
        // 112..147. A write that would pass the end starts again at 0.
        offset = (p.end + 15u) & ~15u;
        if (offset > kPersistentBytes - bytes) offset = 0;
        const uint32_t first = offset / kQuarter, last = (offset + bytes - 1) / kQuarter;
        if (first != p.quarter) EnterPersistentQuarter(first);
        // A write can cross into the next quarter, which must be entered too; it never spans more
        // than two, being at most a quarter long.
        if (last != p.quarter) EnterPersistentQuarter(last);
        std::memcpy(p.mapped + offset, vertices, bytes);
        p.end = offset + bytes;
        *buffer = p.buffer;
    } else {
        offset = WriteStreamMapped(vertices, bytes);
        *buffer = m_streamBuffer;
    }
    // Only vertices that fit the saved copy are remembered for the match above.
    m_lastUserVertexBytes = bytes <= sizeof m_lastUserVertices ? bytes : 0;
    if (m_lastUserVertexBytes) std::memcpy(m_lastUserVertices, vertices, bytes);
    m_lastUserVertexOffset = offset;
    m_lastUserVertexBuffer = *buffer;
    return offset;
}

// Grows to at least 64 KiB and appends unsynchronized. When a write no longer fits it starts at 0,
// invalidating the whole buffer. Example: size 65536, end 65500 and 100 bytes round to 65504,
// which is past 65436, so the write goes to 0.
uint32_t GlDraw::WriteStreamMapped(const void* vertices, uint32_t bytes) {
    const Functions& gl = m_gl;
    BindArrayBuffer(m_streamBuffer);
    if (bytes > m_streamBufferSize) {
        m_streamBufferSize = std::max(bytes, 64u * 1024u);
        gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(m_streamBufferSize), nullptr, GL_STREAM_DRAW);
        m_userStreamEnd = 0;
    }
    // Each draw's vertices go after the last ones, to bytes no draw before
    // reads: written without waiting for those draws (rewriting the bytes
    // of a pending draw makes the driver finish it first). The buffer is
    // orphaned only when it is full.
    uint32_t offset = (m_userStreamEnd + 15u) & ~15u;
    GLbitfield access = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
    if (offset > m_streamBufferSize - bytes) {
        offset = 0;
        access = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT;
    }
    if (void* mapped = gl.MapBufferRange(GL_ARRAY_BUFFER, GLintptr(offset), GLsizeiptr(bytes), access)) {
        std::memcpy(mapped, vertices, bytes);
        gl.UnmapBuffer(GL_ARRAY_BUFFER);
    } else {
        // When mapping fails the bytes are uploaded by copy instead.
        gl.BufferSubData(GL_ARRAY_BUFFER, GLintptr(offset), GLsizeiptr(bytes), vertices);
    }
    m_userStreamEnd = offset + bytes;
    return offset;
}

// ---- GlDevice forwarding ---------------------------------------------------------------------------

Result GlDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                               Format format, Pool pool, Texture** out) {
    // Failure injection counts down: 3 makes the third call fail with OutOfVideoMemory, and the
    // count then stays 0.
    if (m_failTextureIn > 0 && --m_failTextureIn == 0) {
        if (out) *out = nullptr;
        return Result::OutOfVideoMemory;
    }
    return m_draw.CreateTexture(width, height, levels, usage, format, pool, out);
}
// The calls below forward to m_draw unchanged.
Result GlDevice::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, Pool pool,
                                    VertexBuffer** out) {
    return m_draw.CreateVertexBuffer(length, usage, fvf, pool, out);
}
Result GlDevice::CreateIndexBuffer(uint32_t length, uint32_t usage, Format format, Pool pool,
                                   IndexBuffer** out) {
    return m_draw.CreateIndexBuffer(length, usage, format, pool, out);
}
Result GlDevice::SetIndices(IndexBuffer* buffer) {
    return m_draw.SetIndices(buffer);
}
Result GlDevice::DrawIndexedPrimitive(PrimitiveType type, int32_t baseVertex, uint32_t minVertex,
                                      uint32_t numVertices, uint32_t startIndex, uint32_t primitiveCount) {
    return m_draw.DrawIndexedPrimitive(type, baseVertex, minVertex, numVertices, startIndex, primitiveCount);
}
Result GlDevice::CreateOffscreenPlainSurface(uint32_t width, uint32_t height, Format format, Pool pool,
                                             Surface** out) {
    return m_draw.CreateOffscreenPlainSurface(width, height, format, pool, out);
}
Result GlDevice::UpdateSurface(Surface* source, const Rect* sourceRect, Surface* dest,
                               const Point* destPoint) {
    return m_draw.UpdateSurface(source, sourceRect, dest, destPoint);
}
Result GlDevice::CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, Format format, Pool pool,
                                   CubeTexture** out) {
    return m_draw.CreateCubeTexture(edge, levels, usage, format, pool, out);
}
Result GlDevice::SetTexture(uint32_t stage, BaseTexture* texture) {
    return m_draw.SetTexture(stage, texture);
}
Result GlDevice::SetTextureStageState(uint32_t stage, TextureStageState state, uint32_t value) {
    return m_draw.SetTextureStageState(stage, state, value);
}
Result GlDevice::GetTextureStageState(uint32_t stage, TextureStageState state, uint32_t* value) {
    return m_draw.GetTextureStageState(stage, state, value);
}
Result GlDevice::SetSamplerState(uint32_t sampler, SamplerState state, uint32_t value) {
    return m_draw.SetSamplerState(sampler, state, value);
}
Result GlDevice::GetSamplerState(uint32_t sampler, SamplerState state, uint32_t* value) {
    return m_draw.GetSamplerState(sampler, state, value);
}
Result GlDevice::SetFVF(uint32_t fvf) {
    return m_draw.SetFVF(fvf);
}
Result GlDevice::GetFVF(uint32_t* fvf) {
    // m_draw keeps the format; only the null check happens here.
    if (!fvf) return Result::InvalidCall;
    *fvf = m_draw.GetFVF();
    return Result::Ok;
}
Result GlDevice::SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t offset, uint32_t stride) {
    return m_draw.SetStreamSource(stream, buffer, offset, stride);
}
Result GlDevice::DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) {
    return m_draw.DrawPrimitive(type, startVertex, primitiveCount);
}
Result GlDevice::DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* vertices,
                                 uint32_t stride) {
    return m_draw.DrawPrimitiveUP(type, primitiveCount, vertices, stride);
}

} // namespace gfx::gl
