// The OpenGL effect: each vertex and fragment stage of the file is compiled
// once when the effect is made, each pass links its two into a program when
// its technique is first needed; passes whose two stages are the same text
// (techniques that differ only in name or render states) share one program,
// since a linked program holds a megabyte or more of the driver's code. A
// compiled stage holds the driver's whole intermediate code, so none is
// kept: each is compiled when the effect is made (its errors are the
// effect's) and deleted at once, and compiled again for the link of a pass
// that uses it (the driver's shader cache answers that from what it keeps on
// disk). Parameter values live in one byte array with HLSL's sizes, and each
// pass program keeps a dirty bit per parameter, so BeginPass and
// CommitChanges upload only what changed since that program last received
// it. Effects made from the files being prepared (GlEffectBuild.h) take the
// preparation's reading of the file (while the file and its includes read
// the same), its compile results and programs instead of building them.

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/effect/Effect.h"
#include "platform/effect/EffectFile.h"
#include "platform/effect/gl/GlEffectBuild.h"
#include "platform/gfx/Draw.h"
#include "platform/gfx/gl/GlAttributes.h"
#include "platform/gfx/gl/GlDevice.h"
#include "platform/gfx/gl/GlProgram.h"

namespace effect {
namespace build {

// Compiles one stage and returns the shader's name. On failure it fills `log`, deletes the shader
// and returns 0. On success `log` is left as it was, and the caller owns the shader and must
// delete it.
GLuint CompileStage(const gfx::gl::Functions& gl, GLenum type, const std::string& source, std::string* log) {
    const GLuint s = gl.CreateShader(type);
    const char* text = source.c_str();
    gl.ShaderSource(s, 1, &text, nullptr);
    gl.CompileShader(s);
    GLint ok = 0;
    gl.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (ok) return s;
    GLint length = 0;
    gl.GetShaderiv(s, GL_INFO_LOG_LENGTH, &length);
    // The buffer has at least one byte, so GetShaderInfoLog has room for its terminator even when
    // the driver reports no log. Copying through c_str below stops at the first NUL, so the
    // terminator and any unused bytes are dropped.
    std::string text2(size_t(std::max(length, 1)), '\0');
    gl.GetShaderInfoLog(s, GLsizei(text2.size()), nullptr, text2.data());
    *log = text2.c_str();
    gl.DeleteShader(s);
    return 0;
}

// Makes the include callback for a file: names are read relative to the folder of `file`, found at
// its last slash or backslash. For "fx/water.glfx", an include of "common.glsl" reads
// "fx/common.glsl". A file name with no slash gives an empty folder, so the include name is used
// as it stands.
IncludeReader IncludesBeside(const std::string& file) {
    const size_t slash = file.find_last_of("\\/");
    std::string folder = slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
    // The folder is moved into the lambda, so the callback stays usable after `file` is gone.
    return [folder = std::move(folder)](std::string_view name, std::string* out) {
        return ReadEffectText(folder + std::string(name), out);
    };
}

// For each stage, the index of the first stage in the list with identical code, so equal code maps
// to one number: codes A, B, A give 0, 1, 0. The inner loop always stops, at the latest at the
// stage itself. The cost grows with the square of the stage count.
std::vector<size_t> SameCode(const std::vector<CodeDecl>& stages) {
    std::vector<size_t> same;
    for (const CodeDecl& stage : stages) {
        size_t first = 0;
        while (stages[first].code != stage.code)
            ++first;
        same.push_back(first);
    }
    return same;
}

// Position of the stage named `name`. The loop has no bound, so the name must be in the list. The
// reader checks that every stage a pass names is declared, and Build asks only for names taken
// from passes.
size_t StageIndex(const std::vector<CodeDecl>& list, const std::string& name) {
    size_t i = 0;
    while (list[i].name != name)
        ++i;
    return i;
}

// Links one vertex and one fragment shader into a new program and returns its name. When the link
// fails it deletes the program and returns 0. The shaders stay the caller's to delete.
GLuint LinkStages(const gfx::gl::Functions& gl, GLuint vertex, GLuint fragment) {
    const GLuint program = gl.CreateProgram();
    gl.AttachShader(program, vertex);
    gl.AttachShader(program, fragment);
    gl.LinkProgram(program);
    // A linked program needs its stages no more; attached, they would live with it.
    gl.DetachShader(program, vertex);
    gl.DetachShader(program, fragment);
    GLint ok = 0;
    gl.GetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok) return program;
    gl.DeleteProgram(program);
    return 0;
}

} // namespace build
namespace {

using gfx::Result;
using gfx::gl::Functions;
using gfx::gl::GlProgram;

// Handles: the kind in the top 4 bits; a parameter's index in the low 16 and
// an element (plus one) or annotation index in bits 16-27.
enum Kind : uint32_t { kParameter = 1, kTechnique = 2, kAnnotation = 3 };
// Packs kind, sub and index, with the index stored plus one. MakeHandle(kParameter, 2, 3) gives (1
// << 28) | (3 << 16) | 3 = 0x10030003; from it IndexOf gives back 2 and SubOf 3. The index must
// stay below 0xFFFF and sub below 4096, or the fields run into each other.
constexpr Handle MakeHandle(Kind k, uint32_t index, uint32_t sub = 0) {
    return Handle((uint32_t(k) << 28) | (sub << 16) | (index + 1));
}
// The top four bits. A zero handle, or one of another kind, matches neither kParameter nor
// kTechnique, so the lookups below refuse it.
constexpr Kind KindOf(Handle h) {
    return Kind(h.Value() >> 28);
}
constexpr uint32_t IndexOf(Handle h) {
    return (h.Value() & 0xFFFF) - 1;
}
// For a parameter handle, 0 means the whole parameter and N means element N-1. For an annotation
// handle it is the annotation's index as given.
constexpr uint32_t SubOf(Handle h) {
    return (h.Value() >> 16) & 0xFFF;
}

// A parameter, with where its values are in m_values. Build assigns offsets in declaration order,
// so parameters lie back to back.
struct Param {
    ParameterDecl decl;
    uint32_t offset = 0; // into the value bytes
    // max(1, elements) times one element's bytes. For textures, whose type has 0 bytes, this is 0.
    uint32_t bytes = 0;  // all elements
    // Held with a reference taken by SetTexture. The reference is dropped on replacement or in the
    // destructor.
    gfx::BaseTexture* texture = nullptr;
};

// One pass of a technique. Its dirty bits hold one bit per parameter, 64 to a word; a set bit
// means the program has not received the parameter's current value.
struct Pass {
    std::string name;
    size_t vertex = 0, fragment = 0; // the compiled stages it links
    GlProgram* program = nullptr;    // null until linked, or when the link failed
    std::vector<RenderStateDecl> states;
    // Filled by Link for types with a GLSL uniform. It stays -1 for textures and for uniforms the
    // linker did not keep, and Commit skips those.
    std::vector<GLint> locations; // per parameter, -1 when the program lacks it
    std::vector<uint64_t> dirty;  // per parameter
    // The linked pass whose program this one shares: that pass's locations
    // and dirty bits serve both, so one upload reaches the program once.
    Pass* twin = nullptr;
};

struct Technique {
    std::string name;
    std::vector<Pass> passes;
    // `valid` means something only once `linked` is true. Link sets it false when any pass fails
    // to link.
    bool linked = false; // its passes' programs are made when first needed
    bool valid = true;
    // `touched` has each render state set by any pass, without duplicates. `saved` holds one value
    // per touched state in the same order and is sized in Build.
    std::vector<gfx::RenderState> touched; // every state a pass sets, once
    std::vector<uint32_t> saved;           // their values at Begin
};

// Where a handle's values are: the parameter and a run of its elements.
struct Span {
    // Filled by SpanOf. For a whole array, `first` is 0 and `count` is the element count; for an
    // element handle, `first` is that element and `count` is 1.
    Param* param = nullptr;
    uint32_t first = 0, count = 0; // elements (1 for a parameter that is no array)
};

class GlEffect final : public Effect {
  public:
    // Takes a reference on the device, released in the destructor. m_gl refers to the device's
    // function table, so it stays usable while that reference is held.
    GlEffect(gfx::gl::GlDevice* device, const Functions& gl) : m_device(device), m_gl(gl) {
        m_device->AddRef();
    }

    // What a worker built ahead for this effect's file (may be null).
    void TakePreparation(std::unique_ptr<build::PreparedFile> prepared) { m_prepared = std::move(prepared); }
    // Builds everything from the file read as an effect; false with the message.
    bool Build(build::ParsedEffect&& parsed, std::string_view fileName, std::string* error);
    // GetVertexUniformComponents: links the pass's vertex stage alone.
    gfx::Result VertexUniformComponents(Handle technique, uint32_t pass, uint32_t* components);

    // Counts only top-level parameters; array elements and annotations are not included.
    gfx::Result GetDesc(EffectDesc* desc) override {
        if (!desc) return Result::InvalidCall;
        desc->Parameters = uint32_t(m_params.size());
        desc->Techniques = uint32_t(m_techniques.size());
        return Result::Ok;
    }

    Handle GetTechnique(uint32_t index) override {
        return index < m_techniques.size() ? MakeHandle(kTechnique, index) : Handle();
    }
    Handle GetTechniqueByName(const char* name) override {
        if (!name) return {};
        for (uint32_t i = 0; i < m_techniques.size(); ++i) {
            if (m_techniques[i].name == name) return MakeHandle(kTechnique, i);
        }
        return {};
    }
    gfx::Result GetTechniqueDesc(Handle h, TechniqueDesc* desc) override {
        const Technique* t = TechniqueOf(h);
        if (!t || !desc) return Result::InvalidCall;
        desc->Name = t->name.c_str();
        desc->Passes = uint32_t(t->passes.size());
        return Result::Ok;
    }
    // Looks at techniques after `from`, or from the first when `from` is null, and links each
    // until one is valid, so it may build programs. With no techniques at all it returns Ok with a
    // null handle. When techniques exist but none from `start` on links, it returns InvalidCall
    // with the null handle.
    gfx::Result FindNextValidTechnique(Handle from, Handle* next) override {
        if (!next) return Result::InvalidCall;
        *next = {};
        uint32_t start = 0;
        if (from) {
            if (!TechniqueOf(from)) return Result::InvalidCall;
            start = IndexOf(from) + 1;
        }
        if (m_techniques.empty()) return Result::Ok;
        for (uint32_t i = start; i < m_techniques.size(); ++i) {
            if (Link(m_techniques[i])) {
                *next = MakeHandle(kTechnique, i);
                return Result::Ok;
            }
        }
        return Result::InvalidCall;
    }
    // Links the technique if not yet linked. The result is cached, so later calls cost nothing.
    gfx::Result ValidateTechnique(Handle h) override {
        Technique* t = TechniqueOf(h);
        return t && Link(*t) ? Result::Ok : Result::InvalidCall;
    }
    // Refused between Begin and End: End restores the states recorded for the current technique,
    // and BeginPass indexes its passes.
    gfx::Result SetTechnique(Handle h) override {
        if (!TechniqueOf(h) || m_begun) return Result::InvalidCall;
        m_current = IndexOf(h);
        return Result::Ok;
    }
    Handle GetCurrentTechnique() override {
        return m_current < m_techniques.size() ? MakeHandle(kTechnique, m_current) : Handle();
    }

    // A null parent indexes the effect's parameters. With a parent this is an element lookup, as
    // in GetParameterElement.
    Handle GetParameter(Handle parent, uint32_t index) override {
        if (!parent) return index < m_params.size() ? MakeHandle(kParameter, index) : Handle();
        return GetParameterElement(parent, index);
    }
    // Only top-level names match, so any parent makes it fail. Names compare exactly, case
    // included.
    Handle GetParameterByName(Handle parent, const char* name) override {
        if (parent || !name) return {};
        for (uint32_t i = 0; i < m_params.size(); ++i) {
            if (m_params[i].decl.name == name) return MakeHandle(kParameter, i);
        }
        return {};
    }
    // Works only from a whole-parameter handle and only for arrays: a parameter with 0 elements
    // has no element handles. Element 0 is stored as sub 1, so it differs from the whole
    // parameter.
    Handle GetParameterElement(Handle parent, uint32_t index) override {
        const Param* p = ParamOf(parent);
        if (!p || SubOf(parent) != 0 || index >= p->decl.elements) return {};
        return MakeHandle(kParameter, IndexOf(parent), index + 1);
    }
    // An element handle reports no elements and no annotations, and Bytes counts only its element.
    // For a float4[8] parameter the whole handle gives 8 elements and 128 bytes, and one element
    // gives 16.
    gfx::Result GetParameterDesc(Handle h, ParameterDesc* desc) override {
        Span s;
        if (!desc || !SpanOf(h, &s)) return Result::InvalidCall;
        const ParameterDecl& d = s.param->decl;
        desc->Name = d.name.c_str();
        desc->Semantic = d.semantic.empty() ? nullptr : d.semantic.c_str();
        desc->Class = ParameterClass(d.type->cls);
        desc->Type = ParameterType(d.type->type);
        desc->Rows = d.type->rows;
        desc->Columns = d.type->columns;
        desc->Elements = SubOf(h) ? 0 : d.elements;
        desc->Annotations = SubOf(h) ? 0 : uint32_t(d.annotations.size());
        desc->Bytes = s.count * d.type->bytes;
        return Result::Ok;
    }
    // Annotation handles keep the parameter index and store the annotation's own index in the sub
    // field, without the plus one that element handles use.
    Handle GetAnnotation(Handle h, uint32_t index) override {
        const Param* p = ParamOf(h);
        if (!p || SubOf(h) || index >= p->decl.annotations.size()) return {};
        return MakeHandle(kAnnotation, IndexOf(h), index);
    }
    Handle GetAnnotationByName(Handle h, const char* name) override {
        const Param* p = ParamOf(h);
        if (!p || SubOf(h) || !name) return {};
        for (uint32_t i = 0; i < p->decl.annotations.size(); ++i) {
            if (p->decl.annotations[i].name == name) return MakeHandle(kAnnotation, IndexOf(h), i);
        }
        return {};
    }

    // Copies at most the span's bytes, so a longer input is cut short and a shorter one overwrites
    // only the leading bytes. An identical value returns at once without marking the parameter
    // dirty, so setting it again costs no upload.
    gfx::Result SetValue(Handle h, const void* data, uint32_t bytes) override {
        Span s;
        if (!data || !SpanOf(h, &s) || s.param->decl.type->type == ParamType::Texture)
            return Result::InvalidCall;
        const uint32_t size = std::min(bytes, s.count * s.param->decl.type->bytes);
        if (std::memcmp(Bytes(s), data, size) == 0) return Result::Ok;
        std::memcpy(Bytes(s), data, size);
        MarkDirty(*s.param);
        return Result::Ok;
    }
    // Copies the smaller of `bytes` and the span's size, raw, with no conversion.
    gfx::Result GetValue(Handle h, void* data, uint32_t bytes) override {
        Span s;
        if (!data || !SpanOf(h, &s) || s.param->decl.type->type == ParamType::Texture)
            return Result::InvalidCall;
        std::memcpy(data, Bytes(s), std::min(bytes, s.count * s.param->decl.type->bytes));
        return Result::Ok;
    }

    // Every scalar setter and getter goes through WriteScalars or ReadScalars, which convert
    // between the caller's type and the parameter's.
    gfx::Result SetBool(Handle h, bool v) override { return WriteScalars(h, &v, 1); }
    gfx::Result GetBool(Handle h, bool* v) override { return ReadScalars(h, v, 1); }
    gfx::Result SetBoolArray(Handle h, const bool* v, uint32_t n) override { return WriteScalars(h, v, n); }
    gfx::Result GetBoolArray(Handle h, bool* v, uint32_t n) override { return ReadScalars(h, v, n); }
    gfx::Result SetInt(Handle h, int32_t v) override { return WriteScalars(h, &v, 1); }
    gfx::Result GetInt(Handle h, int32_t* v) override { return ReadScalars(h, v, 1); }
    gfx::Result SetIntArray(Handle h, const int32_t* v, uint32_t n) override { return WriteScalars(h, v, n); }
    gfx::Result GetIntArray(Handle h, int32_t* v, uint32_t n) override { return ReadScalars(h, v, n); }
    gfx::Result SetFloat(Handle h, float v) override { return WriteScalars(h, &v, 1); }
    gfx::Result GetFloat(Handle h, float* v) override { return ReadScalars(h, v, 1); }
    gfx::Result SetFloatArray(Handle h, const float* v, uint32_t n) override { return WriteScalars(h, v, n); }
    gfx::Result GetFloatArray(Handle h, float* v, uint32_t n) override { return ReadScalars(h, v, n); }
    gfx::Result SetVector(Handle h, const math::Vec4& v) override { return SetVectorArray(h, &v, 1); }
    gfx::Result GetVector(Handle h, math::Vec4* v) override { return GetVectorArray(h, v, 1); }
    // Vectors and matrices go through Elements. The const_cast lets one template serve both
    // directions; with Write true it only reads from v.
    gfx::Result SetVectorArray(Handle h, const math::Vec4* v, uint32_t n) override {
        return Elements<true>(h, const_cast<math::Vec4*>(v), n);
    }
    gfx::Result GetVectorArray(Handle h, math::Vec4* v, uint32_t n) override {
        return Elements<false>(h, v, n);
    }
    gfx::Result SetMatrix(Handle h, const math::Matrix& m) override { return SetMatrixArray(h, &m, 1); }
    gfx::Result GetMatrix(Handle h, math::Matrix* m) override { return GetMatrixArray(h, m, 1); }
    gfx::Result SetMatrixArray(Handle h, const math::Matrix* m, uint32_t n) override {
        return Elements<true>(h, const_cast<math::Matrix*>(m), n);
    }
    gfx::Result GetMatrixArray(Handle h, math::Matrix* m, uint32_t n) override {
        return Elements<false>(h, m, n);
    }

    // Only annotation handles carry strings, and the annotation must be of string type.
    gfx::Result GetString(Handle h, const char** text) override {
        if (!text || KindOf(h) != kAnnotation || IndexOf(h) >= m_params.size()) return Result::InvalidCall;
        const Param& p = m_params[IndexOf(h)];
        if (SubOf(h) >= p.decl.annotations.size()) return Result::InvalidCall;
        const AnnotationDecl& a = p.decl.annotations[SubOf(h)];
        if (a.type != ParamType::String) return Result::InvalidCall;
        *text = a.text.c_str();
        return Result::Ok;
    }
    // The new texture gets its reference before the old one is released, so setting the same
    // texture again never drops it to zero. A null texture clears the parameter.
    gfx::Result SetTexture(Handle h, gfx::BaseTexture* texture) override {
        Param* p = ParamOf(h);
        if (!p || p->decl.type->type != ParamType::Texture) return Result::InvalidCall;
        if (texture) texture->AddRef();
        if (p->texture) p->texture->Release();
        p->texture = texture;
        return Result::Ok;
    }
    // Hands out a new reference that the caller must release. An empty parameter gives null.
    gfx::Result GetTexture(Handle h, gfx::BaseTexture** texture) override {
        Param* p = ParamOf(h);
        if (!p || !texture || p->decl.type->type != ParamType::Texture) return Result::InvalidCall;
        *texture = p->texture;
        if (p->texture) p->texture->AddRef();
        return Result::Ok;
    }

    // Links the current technique. It then records the device's value for each render state its
    // passes set, and the current program with a reference, so that End can put them back.
    gfx::Result Begin(uint32_t* passes, uint32_t flags) override {
        if (m_begun || m_current >= m_techniques.size() || !Link(m_techniques[m_current]))
            return Result::InvalidCall;
        Technique& t = m_techniques[m_current];
        for (size_t i = 0; i < t.touched.size(); ++i)
            m_device->GetRenderState(t.touched[i], &t.saved[i]);
        m_savedProgram = m_device->GetProgram();
        if (m_savedProgram) m_savedProgram->AddRef();
        m_begun = true;
        if (passes) *passes = uint32_t(t.passes.size());
        return Result::Ok;
    }

    // Sets the pass's program, its render states and every sampler's states, then uploads what is
    // dirty for its program and binds textures. Only one pass may be open at a time, so EndPass
    // must come before the next BeginPass.
    gfx::Result BeginPass(uint32_t index) override {
        if (!m_begun || m_pass >= 0 || index >= m_techniques[m_current].passes.size())
            return Result::InvalidCall;
        Pass& p = m_techniques[m_current].passes[index];
        m_device->SetProgram(p.program);
        for (const RenderStateDecl& s : p.states)
            m_device->SetRenderState(s.state, s.value);
        for (const SamplerDecl& s : m_samplers) {
            for (const SamplerStateDecl& st : s.states)
                m_device->SetSamplerState(s.stage, st.state, st.value);
        }
        m_pass = int(index);
        return Commit(p);
    }

    // Used between BeginPass and EndPass after values change, so the changes reach the open pass's
    // program before drawing.
    gfx::Result CommitChanges() override {
        if (m_pass < 0) return Result::InvalidCall;
        return Commit(m_techniques[m_current].passes[size_t(m_pass)]);
    }

    // The render states and program set by the pass stay in force; only End restores them.
    gfx::Result EndPass() override {
        if (m_pass < 0) return Result::InvalidCall;
        m_pass = -1;
        return Result::Ok;
    }

    // Also closes an open pass. It restores every touched render state and the saved program, then
    // drops the reference Begin took.
    gfx::Result End() override {
        if (!m_begun) return Result::InvalidCall;
        m_pass = -1;
        const Technique& t = m_techniques[m_current];
        for (size_t i = 0; i < t.touched.size(); ++i)
            m_device->SetRenderState(t.touched[i], t.saved[i]);
        m_device->SetProgram(m_savedProgram);
        if (m_savedProgram) m_savedProgram->Release();
        m_savedProgram = nullptr;
        m_begun = false;
        return Result::Ok;
    }

    gfx::Result OnLostDevice() override { return Result::Ok; }
    gfx::Result OnResetDevice() override { return Result::Ok; }
    gfx::Device* GetDevice() override { return m_device; }

  protected:
    // Untaken prepared parts are GL objects, so the device's context is made current before they
    // are deleted. Each pass, twin or not, holds its own program reference, so each releases one.
    ~GlEffect() override {
        if (m_prepared) {
            m_device->MakeCurrent();
            m_prepared->DeleteUntaken(m_gl);
        }
        if (m_savedProgram) m_savedProgram->Release();
        for (Param& p : m_params) {
            if (p.texture) p.texture->Release();
        }
        for (Technique& t : m_techniques) {
            for (Pass& p : t.passes) {
                if (p.program) p.program->Release();
            }
        }
        m_device->Release();
    }

  private:
    // Null for a handle of another kind or for an index past the techniques.
    Technique* TechniqueOf(Handle h) {
        return KindOf(h) == kTechnique && IndexOf(h) < m_techniques.size() ? &m_techniques[IndexOf(h)]
                                                                           : nullptr;
    }
    Param* ParamOf(Handle h) {
        return KindOf(h) == kParameter && IndexOf(h) < m_params.size() ? &m_params[IndexOf(h)] : nullptr;
    }
    // Refuses an element past the array. For a non-array parameter only sub 0 passes, since its
    // element count is 0.
    bool SpanOf(Handle h, Span* s) {
        Param* p = ParamOf(h);
        if (!p) return false;
        const uint32_t sub = SubOf(h);
        if (sub > p->decl.elements) return false;
        s->param = p;
        s->first = sub ? sub - 1 : 0;
        s->count = sub ? 1 : std::max(1u, p->decl.elements);
        return true;
    }
    // Address of the span's first element: the parameter's offset plus `first` times one element's
    // bytes.
    uint8_t* Bytes(const Span& s) {
        return m_values.data() + s.param->offset + s.first * s.param->decl.type->bytes;
    }

    // Sets the parameter's bit in every pass of every technique, linked or not. The parameter must
    // be an element of m_params, since its index comes from its address. Parameter 70 sets bit 6
    // of word 1.
    void MarkDirty(const Param& p) {
        const size_t i = size_t(&p - m_params.data());
        for (Pass* pass : m_passes)
            pass->dirty[i >> 6] |= uint64_t(1) << (i & 63);
    }

    // Scalars of a run, converted between the caller's type and the
    // parameter's; at most what the run holds.
    template <typename T> gfx::Result WriteScalars(Handle h, const T* v, uint32_t n) {
        // Types with no bytes, such as textures, are refused. Scalars lie 4 bytes apart, and n is
        // cut to rows times columns per element for every element of the span, so a longer input
        // never writes past the parameter.
        Span s;
        if (!v || !SpanOf(h, &s) || s.param->decl.type->bytes == 0) return Result::InvalidCall;
        const TypeInfo& type = *s.param->decl.type;
        uint8_t* out = Bytes(s);
        n = std::min(n, s.count * type.rows * type.columns);
        bool changed = false;
        // A float caller with a float parameter copies bytes directly; every other pairing
        // converts one scalar at a time.
        if (std::is_same_v<T, float> && type.type == ParamType::Float) {
            changed = std::memcmp(out, v, 4 * n) != 0;
            std::memcpy(out, v, 4 * n);
        } else {
            // Each scalar is passed both as float and as int32, and StoreScalar uses the one that
            // fits the parameter. SetFloat(2.7) stores 2 in an int parameter and 1 in a bool one.
            for (uint32_t i = 0; i < n; ++i)
                changed |= StoreScalar(type.type, out + 4 * i, float(v[i]), int32_t(v[i]));
        }
        if (changed) MarkDirty(*s.param);
        return Result::Ok;
    }
    // Reads are cut the same way, so at most the span's scalars are written to v.
    template <typename T> gfx::Result ReadScalars(Handle h, T* v, uint32_t n) {
        Span s;
        if (!v || !SpanOf(h, &s) || s.param->decl.type->bytes == 0) return Result::InvalidCall;
        const TypeInfo& type = *s.param->decl.type;
        const uint8_t* in = Bytes(s);
        n = std::min(n, s.count * type.rows * type.columns);
        for (uint32_t i = 0; i < n; ++i)
            v[i] = LoadScalar<T>(type.type, in + 4 * i);
        return Result::Ok;
    }

    // True when the stored value changed.
    static bool StoreScalar(ParamType type, uint8_t* out, float f, int32_t i) {
        // Bools are stored as int 0 or 1 from the float's value, ints as the given int, floats as
        // the float. The compare makes an equal value report no change.
        const int32_t v = type == ParamType::Bool ? int32_t(f != 0.0f) : i;
        const void* in = type == ParamType::Float ? static_cast<const void*>(&f) : &v;
        if (std::memcmp(out, in, 4) == 0) return false;
        std::memcpy(out, in, 4);
        return true;
    }
    // Bools and ints are both read as int32, so a bool reads back as 0 or 1.
    template <typename T> static T LoadScalar(ParamType type, const uint8_t* in) {
        if (type == ParamType::Float) {
            float f;
            std::memcpy(&f, in, 4);
            return T(f);
        }
        int32_t v;
        std::memcpy(&v, in, 4);
        return T(v);
    }

    // Vectors (Vec4) or matrices (Matrix) element by element: each fills the
    // first rows and columns that the parameter's element holds.
    template <bool Write, typename V> gfx::Result Elements(Handle h, V* v, uint32_t n) {
        // A vector call on a matrix parameter, or a matrix call on any other class, is refused. n
        // is cut to the span's elements.
        Span s;
        if (!v || !SpanOf(h, &s) || s.param->decl.type->bytes == 0) return Result::InvalidCall;
        const TypeInfo& type = *s.param->decl.type;
        constexpr bool isMatrix = std::is_same_v<V, math::Matrix>;
        if (isMatrix != (type.cls == ParamClass::MatrixRows)) return Result::InvalidCall;
        n = std::min(n, s.count);
        uint8_t* base = Bytes(s);
        // The caller's Vec4 or Matrix has the same bytes as a stored float element with four
        // columns, so the run is copied in one block. It uses the same compare-before-write as
        // SetValue.
        if (type.type == ParamType::Float && type.columns == 4) {
            // float4 and float4x4: the caller's elements are the stored bytes.
            static_assert(sizeof(math::Vec4) == 16 && sizeof(math::Matrix) == 64);
            if constexpr (Write) {
                if (std::memcmp(base, v, n * type.bytes) == 0) return Result::Ok;
                std::memcpy(base, v, n * type.bytes);
                MarkDirty(*s.param);
            } else {
                std::memcpy(v, base, n * type.bytes);
            }
            return Result::Ok;
        }
        bool changed = false;
        // Slow path, one element at a time. The caller's element is read as floats with four
        // floats to a row; the stored element has type.columns floats to a row.
        for (uint32_t e = 0; e < n; ++e) {
            float* f = reinterpret_cast<float*>(&v[e]);
            uint8_t* out = base + e * type.bytes;
            // Vectors take at most four columns, the width of a Vec4. A float3 fills x, y and z,
            // and a read leaves w as it was.
            const uint32_t rows = type.rows, cols = isMatrix ? type.columns : std::min(4u, type.columns);
            // A matrix being read is cleared first, so rows and columns the parameter lacks read
            // as zero; for a float4x3 the fourth column is 0.
            if constexpr (!Write && isMatrix) v[e] = math::Matrix{{{0}}};
            if (type.type == ParamType::Float) {
                // Rows are whole runs of floats on both sides.
                for (uint32_t r = 0; r < rows; ++r) {
                    if constexpr (Write) {
                        // Stored row r starts 4 * r * columns bytes in, while the caller's row r
                        // is at float 4 * r. For a float4x3, row 2 is stored at byte 24 and read
                        // from float 8.
                        uint8_t* row = out + 4 * r * type.columns;
                        changed |= std::memcmp(row, f + 4 * r, 4 * cols) != 0;
                        std::memcpy(row, f + 4 * r, 4 * cols);
                    } else {
                        std::memcpy(f + 4 * r, out + 4 * r * type.columns, 4 * cols);
                    }
                }
                continue;
            }
            // Int and bool elements convert component by component through StoreScalar and
            // LoadScalar.
            for (uint32_t r = 0; r < rows; ++r) {
                for (uint32_t c = 0; c < cols; ++c) {
                    uint8_t* at = out + 4 * (r * type.columns + c);
                    float& value = f[r * 4 + c];
                    if constexpr (Write) {
                        changed |= StoreScalar(type.type, at, value, int32_t(value));
                    } else {
                        value = LoadScalar<float>(type.type, at);
                    }
                }
            }
        }
        if (changed) MarkDirty(*s.param);
        return Result::Ok;
    }

    // A pass that shares another's program uses that pass's dirty bits and locations, so a value
    // is uploaded once per program however many passes share it. Each set bit is cleared as it is
    // taken, whether or not the program has the uniform.
    gfx::Result Commit(Pass& pass) {
        Pass& p = pass.twin ? *pass.twin : pass;
        if (p.program) m_device->DrawServices().UseProgram(p.program->Name());
        for (size_t w = 0; w < p.dirty.size(); ++w) {
            while (p.dirty[w]) {
                // countr_zero finds the lowest set bit and `&= x - 1` clears it: a word 0b1010
                // gives parameters w*64+1, then w*64+3.
                const size_t i = w * 64 + size_t(std::countr_zero(p.dirty[w]));
                p.dirty[w] &= p.dirty[w] - 1;
                if (p.locations[i] >= 0) Upload(m_params[i], p.locations[i]);
            }
        }
        // Textures are bound on every call, with no dirty tracking. Samplers without a texture
        // parameter are left alone.
        for (const SamplerDecl& s : m_samplers) {
            if (s.texture.empty()) continue;
            m_device->SetTexture(s.stage, m_params[m_samplerParams[size_t(&s - m_samplers.data())]].texture);
        }
        return Result::Ok;
    }

    // Uploads the whole parameter, every element, from m_values, choosing the call by type. Ints
    // and bools go as int arrays.
    void Upload(const Param& p, GLint location) {
        const GLsizei count = GLsizei(std::max(1u, p.decl.elements));
        const uint8_t* data = m_values.data() + p.offset;
        const auto* f = reinterpret_cast<const GLfloat*>(data);
        const TypeInfo& type = *p.decl.type;
        if (type.type != ParamType::Float) {
            m_gl.Uniform1iv(location, count, reinterpret_cast<const GLint*>(data));
        } else if (type.cls == ParamClass::MatrixRows) {
            // float4x4 goes untransposed, so each stored row becomes a GLSL column.
            if (type.columns == 4) {
                m_gl.UniformMatrix4fv(location, count, GL_FALSE, f);
            } else {
                // Rows of three read row by row: v * m is Direct3D's product.
                m_gl.UniformMatrix3x4fv(location, count, GL_TRUE, f);
            }
        } else if (type.columns == 1) {
            m_gl.Uniform1fv(location, count, f);
        } else if (type.columns == 2) {
            m_gl.Uniform2fv(location, count, f);
        } else if (type.columns == 3) {
            m_gl.Uniform3fv(location, count, f);
        } else {
            m_gl.Uniform4fv(location, count, f);
        }
    }

    // Links the technique's passes once; whether it is valid.
    bool Link(Technique& t);
    // A linked pass of any technique with the same two sources as p that
    // links its own program.
    Pass* LinkedTwin(const Pass& p) const;
    // The stage's shader for one link; 0 when it does not compile.
    GLuint CompileAgain(bool vertex, size_t index) const;

    gfx::gl::GlDevice* m_device;
    const Functions& m_gl; // the device's, which the effect keeps alive
    std::vector<Param> m_params;
    std::vector<SamplerDecl> m_samplers;
    // For a sampler with no texture parameter this is 0 and unused, since Commit skips such
    // samplers.
    std::vector<uint32_t> m_samplerParams; // the texture parameter of each sampler
    std::vector<Technique> m_techniques;
    // Every pass of every technique, gathered once by Build. MarkDirty and LinkedTwin walk it.
    std::vector<Pass*> m_passes;
    std::vector<std::string> m_vertexSources, m_fragmentSources; // whole sources, compiled for each link
    // Per stage, the first stage of the same kind with the same code: two
    // passes with equal pairs link the same program.
    std::vector<size_t> m_sameVertex, m_sameFragment;
    // All non-texture parameter values, back to back with 4 bytes per scalar, in the layout Build
    // gives.
    std::vector<uint8_t> m_values;
    // What a worker built ahead for the file, until every part is taken.
    std::unique_ptr<build::PreparedFile> m_prepared;
    // Index of the technique Begin uses. m_pass is the open pass, or -1 when none is open.
    uint32_t m_current = 0;
    bool m_begun = false;
    int m_pass = -1;
    // The program current at Begin, held with a reference and restored at End.
    gfx::Program* m_savedProgram = nullptr;
};

// Uniforms and samplers of every stage; inputs of the vertex stage.
std::string Declarations(const EffectDecl& d, bool vertexStage) {
    // Builds the GLSL preamble of one stage. The vertex stage gets each input at the attribute
    // location of its usage and usage index. The fragment stage gets an output, a FragColor that
    // user code writes (opaque black by default) and the alpha-test uniforms. Both then get a
    // uniform per parameter that has a GLSL type, with array sizes, and one sampler per sampler.
    std::string s = "#version 330 core\n";
    if (vertexStage) {
        for (const InputDecl& in : d.inputs) {
            const int location = gfx::gl::AttributeLocation(in.usage, in.usageIndex);
            s += "layout(location = " + std::to_string(location) + ") in " + in.type->glsl + " " + in.name +
                 ";\n";
        }
    } else {
        s += "out vec4 ztFragOut;\nvec4 FragColor = vec4(0.0, 0.0, 0.0, 1.0);\n";
        s += std::string("uniform int ") + gfx::gl::kAlphaTestUniform + ";\nuniform int " +
             gfx::gl::kAlphaFuncUniform + ";\nuniform float " + gfx::gl::kAlphaRefUniform + ";\n";
    }
    // Textures have no GLSL type and are skipped; the samplers stand for them.
    for (const ParameterDecl& p : d.parameters) {
        if (!p.type->glsl) continue;
        s += std::string("uniform ") + p.type->glsl + " " + p.name;
        if (p.elements) s += "[" + std::to_string(p.elements) + "]";
        s += ";\n";
    }
    for (const SamplerDecl& sm : d.samplers)
        s += std::string(sm.cube ? "uniform samplerCube " : "uniform sampler2D ") + sm.name + ";\n";
    return s;
}

// The files of an effect's code as the compiler numbers them: 0 is the
// effect file, 1.. its included files in the order they first come.
std::vector<std::string> SourceNames(const EffectDecl& d, const std::string& file) {
    // Index 0 is `file`; the others are numbered by first appearance in the common code, and
    // blocks from `file` itself are not added again. Blocks from file, a.glsl, file, b.glsl,
    // a.glsl give the list file, a.glsl, b.glsl.
    std::vector<std::string> names{file};
    for (const CodeDecl& c : d.common) {
        if (c.source != file && std::find(names.begin(), names.end(), c.source) == names.end())
            names.push_back(c.source);
    }
    return names;
}

// The compiler's log with each "N:LINE" at the start of a line naming its
// file instead ("fx\\lighting.glsl:LINE").
std::string NameSources(const std::string& log, const std::vector<std::string>& names) {
    // Works line by line. A row that starts with one to five digits and a colon gets the number
    // replaced by the file name when it is a known index. With names {"fx/water.glfx",
    // "fx/light.glsl"}, "1:12(3): error" becomes "fx/light.glsl:12(3): error". "0(12) : error" has
    // no colon after its digits and stays as it is, as does "7:..." with only two names.
    std::string out;
    size_t pos = 0;
    while (pos < log.size()) {
        size_t end = log.find('\n', pos);
        // `end` includes the newline, so rows are copied with their line breaks; the last row may
        // lack one.
        end = end == std::string::npos ? log.size() : end + 1;
        const std::string_view row(log.data() + pos, end - pos);
        size_t digits = 0;
        while (digits < row.size() && row[digits] >= '0' && row[digits] <= '9')
            ++digits;
        size_t index = names.size();
        // Allowing fewer than six digits keeps stoul far from overflow.
        if (digits > 0 && digits < 6 && digits < row.size() && row[digits] == ':')
            index = size_t(std::stoul(std::string(row.substr(0, digits))));
        if (index < names.size()) {
            out += names[index];
            out.append(row.substr(digits));
        } else {
            out.append(row);
        }
        pos = end;
    }
    return out;
}

// The stage's whole source. #line keeps the files' line numbers in the
// compiler's log, numbered as SourceNames gives them.
} // namespace

// Builds the preamble, then each common block behind a #line giving its line and file number, then
// the stage's own code as file 0. SourceNames puts stage.source first, so file 0 is the file the
// stage came from.
std::string build::StageSource(const EffectDecl& d, const CodeDecl& stage, bool vertexStage) {
    std::string s = Declarations(d, vertexStage);
    const std::vector<std::string> names = SourceNames(d, stage.source);
    for (const CodeDecl& c : d.common) {
        const size_t number = size_t(std::find(names.begin(), names.end(), c.source) - names.begin());
        s += "#line " + std::to_string(c.line) + " " + std::to_string(number) + "\n";
        s += c.code + "\n";
    }
    s += "#line " + std::to_string(stage.line) + " 0\n";
    if (vertexStage) return s + stage.code + "\n";
    // The fragment stage's main is renamed by a macro, and the #undef lets the appended alpha-test
    // code and the real main use the name. The real main runs the user's code, then discards the
    // fragment when the alpha test is on and fails. Alpha is compared on a 0..255 scale: 0.5 gives
    // floor(127.5 + 0.5) = 128.
    s += "#define main ztEffectMain\n" + stage.code + "\n#undef main\n";
    s += gfx::gl::AlphaTestGlsl;
    s += std::string("void main() {\n    ztEffectMain();\n    if (") + gfx::gl::kAlphaTestUniform +
         " != 0 && !ztAlphaPasses(" + gfx::gl::kAlphaFuncUniform + ", floor(FragColor.a * 255.0 + 0.5), " +
         gfx::gl::kAlphaRefUniform + ")) discard;\n    ztFragOut = FragColor;\n}\n";
    return s;
}

build::ParsedEffect build::ParseEffect(std::string_view text, const std::string& file,
                                       const IncludeReader& include) {
    ParsedEffect out;
    out.ok = ReadEffect(text, file, include, &out.decl, &out.error);
    // Without a technique the effect is refused before its stages matter.
    if (!out.ok || out.decl.techniques.empty()) return out;
    for (const CodeDecl& stage : out.decl.vertex)
        out.vertexSources.push_back(StageSource(out.decl, stage, true));
    for (const CodeDecl& stage : out.decl.fragment)
        out.fragmentSources.push_back(StageSource(out.decl, stage, false));
    return out;
}

namespace {

// The order of steps matters: parameters and their values come first, then stages are checked,
// then passes are set up with dirty bits sized by the parameter count. No program is linked here.
bool GlEffect::Build(build::ParsedEffect&& parsed, std::string_view fileName, std::string* error) {
    const std::string file(fileName);
    EffectDecl& decl = parsed.decl;
    // Values with their initial contents (the declarations are the effect's
    // to keep: the sources are made).
    uint32_t size = 0;
    // Parameters are packed in order: a float4 then a float[3] get offsets 0 and 16 and bytes 16
    // and 12, for a total size of 28.
    m_params.reserve(decl.parameters.size());
    for (ParameterDecl& d : decl.parameters) {
        Param p;
        p.decl = std::move(d);
        p.offset = size;
        p.bytes = std::max(1u, p.decl.elements) * p.decl.type->bytes;
        size += p.bytes;
        m_params.push_back(std::move(p));
    }
    m_values.assign(size, 0);
    // Initial values are stored one component every 4 bytes in memory order, converted to the
    // parameter's type. Parameters with no initial value stay zero.
    for (const Param& p : m_params) {
        for (size_t i = 0; i < p.decl.initial.size(); ++i) {
            const float f = p.decl.initial[i];
            StoreScalar(p.decl.type->type, m_values.data() + p.offset + 4 * i, f, int32_t(f));
        }
    }
    m_samplers = std::move(decl.samplers);
    // Finds each sampler's texture parameter by name. The last parameter with that name wins, and
    // a sampler with no texture gets 0.
    for (const SamplerDecl& s : m_samplers) {
        uint32_t index = 0;
        for (uint32_t i = 0; i < m_params.size(); ++i) {
            if (m_params[i].decl.name == s.texture) index = i;
        }
        m_samplerParams.push_back(index);
    }

    // Stages: each compiled to find its errors, then let go.
    m_vertexSources = std::move(parsed.vertexSources);
    m_fragmentSources = std::move(parsed.fragmentSources);
    // Each stage's errors are the effect's. A prepared result for the same source text stands in
    // for compiling; otherwise the stage is compiled and its shader deleted at once, since Link
    // compiles it again.
    for (int kind = 0; kind < 2; ++kind) {
        const bool isVertex = kind == 0;
        const std::vector<CodeDecl>& stages = isVertex ? decl.vertex : decl.fragment;
        const std::vector<std::string>& sources = isVertex ? m_vertexSources : m_fragmentSources;
        for (size_t i = 0; i < stages.size(); ++i) {
            std::string log;
            bool compiled = false;
            if (const build::PreparedStage* ready = m_prepared ? m_prepared->Stage(sources[i]) : nullptr) {
                compiled = ready->ok;
                log = ready->log;
            } else if (const GLuint stage = build::CompileStage(
                           m_gl, isVertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER, sources[i], &log)) {
                compiled = true;
                m_gl.DeleteShader(stage);
            }
            // The message gives the stage's line in the effect file and the capped log, with file
            // numbers replaced by names.
            if (!compiled) {
                *error = file + ":" + std::to_string(stages[i].line) + ": " +
                         (isVertex ? "vertex" : "fragment") + " stage '" + stages[i].name +
                         "' does not compile:\n" + NameSources(CapCompilerLog(log), SourceNames(decl, file));
                return false;
            }
        }
    }
    // The sources the links compare stay; the compile results are used up.
    if (m_prepared) m_prepared->DropStages();
    m_sameVertex = build::SameCode(decl.vertex);
    m_sameFragment = build::SameCode(decl.fragment);

    // Passes: one program each, linked when the technique is first begun,
    // validated or looked for (most techniques of an effect serve options a
    // frame may never ask for); a link failure makes the technique invalid.
    const size_t words = (m_params.size() + 63) / 64;
    for (const TechniqueDecl& td : decl.techniques) {
        Technique t;
        t.name = td.name;
        for (const PassDecl& pd : td.passes) {
            Pass p;
            p.name = pd.name;
            p.states = pd.states;
            // A pass names only declared stages, as StageIndex requires.
            p.vertex = build::StageIndex(decl.vertex, pd.vertex);
            p.fragment = build::StageIndex(decl.fragment, pd.fragment);
            p.locations.assign(m_params.size(), -1);
            // Every existing parameter starts dirty, so the first Commit of each program uploads
            // all initial values. Bits past the last parameter are cleared so Commit never indexes
            // beyond m_params; with 70 parameters there are two words, the second 0x3F.
            p.dirty.assign(words, ~uint64_t(0));
            if (m_params.size() % 64) p.dirty.back() = (uint64_t(1) << (m_params.size() % 64)) - 1;
            for (const RenderStateDecl& s : pd.states) {
                if (std::find(t.touched.begin(), t.touched.end(), s.state) == t.touched.end())
                    t.touched.push_back(s.state);
            }
            t.passes.push_back(std::move(p));
        }
        t.saved.resize(t.touched.size());
        m_techniques.push_back(std::move(t));
    }
    // Pass pointers are gathered once every technique is stored. Neither vector grows afterward,
    // so the pointers stay valid for the effect's life.
    for (Technique& t : m_techniques) {
        for (Pass& p : t.passes)
            m_passes.push_back(&p);
    }
    return true;
}

// Compiles the stored source again for a link, dropping the log since the stage already compiled
// once in Build. Returns 0 when it does not compile.
GLuint GlEffect::CompileAgain(bool vertex, size_t index) const {
    std::string log;
    return build::CompileStage(m_gl, vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER,
                               (vertex ? m_vertexSources : m_fragmentSources)[index], &log);
}

// Looks for twins across all techniques by stage identity through m_sameVertex and m_sameFragment,
// so stages declared twice with equal code still match. Only passes that own their program
// qualify, so a twin is never a twin of a twin.
Pass* GlEffect::LinkedTwin(const Pass& p) const {
    for (Pass* other : m_passes) {
        if (other != &p && other->program && !other->twin &&
            m_sameVertex[other->vertex] == m_sameVertex[p.vertex] &&
            m_sameFragment[other->fragment] == m_sameFragment[p.fragment])
            return other;
    }
    return nullptr;
}

// Runs once per technique; later calls return the stored result. A failing pass marks the
// technique invalid, but the other passes still link, and they can serve as twins for other
// techniques.
bool GlEffect::Link(Technique& t) {
    if (t.linked) return t.valid;
    m_device->MakeCurrent();
    for (Pass& p : t.passes) {
        if (Pass* twin = LinkedTwin(p)) {
            // The same program with its sampler units; the values it holds
            // are this effect's either way.
            p.twin = twin;
            p.program = twin->program;
            p.program->AddRef();
            continue;
        }
        const std::string& vertexSource = m_vertexSources[p.vertex];
        const std::string& fragmentSource = m_fragmentSources[p.fragment];
        GLuint program = 0;
        // Takes a program the worker already linked from the same two sources. Otherwise both
        // stages are compiled again and linked, and the shaders are deleted whether or not the
        // link succeeded.
        if (!m_prepared || !m_prepared->TakeProgram(vertexSource, fragmentSource, &program)) {
            const GLuint vertex = CompileAgain(true, p.vertex), fragment = CompileAgain(false, p.fragment);
            program = build::LinkStages(m_gl, vertex, fragment);
            m_gl.DeleteShader(vertex);
            m_gl.DeleteShader(fragment);
        }
        if (!program) {
            t.valid = false;
            continue;
        }
        // The wrapper holds the program name, and the pass owns one reference to it.
        p.program = new GlProgram(&m_device->DrawServices(), program);
        // glUniform sets values on the program in use, so the program is made current before each
        // sampler uniform is pointed at its stage's texture unit. This is done once, since these
        // uniforms never change.
        m_device->DrawServices().UseProgram(program);
        for (const SamplerDecl& s : m_samplers)
            m_gl.Uniform1i(m_gl.GetUniformLocation(program, s.name.c_str()), GLint(s.stage));
        // One location per parameter with a GLSL type, or -1 when the linker has no such uniform.
        for (size_t i = 0; i < m_params.size(); ++i) {
            const Param& prm = m_params[i];
            p.locations[i] =
                prm.decl.type->glsl ? m_gl.GetUniformLocation(program, prm.decl.name.c_str()) : -1;
        }
    }
    t.linked = true;
    // Once every prepared part is taken, the preparation is dropped.
    if (m_prepared && m_prepared->AllTaken()) m_prepared.reset();
    return t.valid;
}

// Links the pass's vertex stage into a program of its own and counts the components of its active
// uniforms: each uniform's count per element times its array size. A mat4 array of 8 counts 128, a
// vec3 counts 3, and samplers count 0. The program is deleted before returning; a stage that fails
// to compile or link gives InvalidCall.
gfx::Result GlEffect::VertexUniformComponents(Handle technique, uint32_t pass, uint32_t* components) {
    const Technique* t = TechniqueOf(technique);
    if (!t || !components || pass >= t->passes.size() || t->passes[pass].vertex >= m_vertexSources.size())
        return Result::InvalidCall;
    m_device->MakeCurrent();
    const GLuint stage = CompileAgain(true, t->passes[pass].vertex);
    if (!stage) return Result::InvalidCall;
    const GLuint program = m_gl.CreateProgram();
    m_gl.AttachShader(program, stage);
    m_gl.LinkProgram(program);
    m_gl.DetachShader(program, stage);
    m_gl.DeleteShader(stage);
    GLint ok = 0, count = 0;
    m_gl.GetProgramiv(program, GL_LINK_STATUS, &ok);
    m_gl.GetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    uint32_t total = 0;
    for (GLint i = 0; ok && i < count; ++i) {
        GLint size = 0;
        GLenum type = 0;
        char name[256];
        m_gl.GetActiveUniform(program, GLuint(i), sizeof name, nullptr, &size, &type, name);
        uint32_t each = 0;
        switch (type) {
        case GL_FLOAT:
        case GL_INT:
        case GL_BOOL:
            each = 1;
            break;
        case GL_FLOAT_VEC2:
        case GL_INT_VEC2:
        case GL_BOOL_VEC2:
            each = 2;
            break;
        case GL_FLOAT_VEC3:
        case GL_INT_VEC3:
        case GL_BOOL_VEC3:
            each = 3;
            break;
        case GL_FLOAT_VEC4:
        case GL_INT_VEC4:
        case GL_BOOL_VEC4:
        case GL_FLOAT_MAT2:
            each = 4;
            break;
        case GL_FLOAT_MAT3:
            each = 9;
            break;
        case GL_FLOAT_MAT3x4:
        case GL_FLOAT_MAT4x3:
            each = 12;
            break;
        case GL_FLOAT_MAT4:
            each = 16;
            break;
        default:
            each = 0; // samplers
        }
        total += each * uint32_t(size);
    }
    m_gl.DeleteProgram(program);
    if (!ok) return Result::InvalidCall;
    *components = total;
    return Result::Ok;
}

} // namespace

// Only effects made in this file answer; any other effect gives InvalidCall.
gfx::Result GetVertexUniformComponents(Effect* effect, Handle technique, uint32_t pass,
                                       uint32_t* components) {
    auto* gl = dynamic_cast<GlEffect*>(effect);
    return gl ? gl->VertexUniformComponents(technique, pass, components) : Result::InvalidCall;
}

// Makes the effect for a GL device. It takes what a worker prepared for the file and uses that
// parse when TakeParse accepts the text; otherwise it reads the file with includes beside it. On
// any error it fills `errors` and returns InvalidData, with *effect left null.
gfx::Result CreateEffect(gfx::Device* device, std::string_view text, std::string_view fileName,
                         uint32_t flags, Effect** effect, std::string* errors) {
    if (!effect) return Result::InvalidCall;
    *effect = nullptr;
    auto* gl = dynamic_cast<gfx::gl::GlDevice*>(device);
    if (!gl) return Result::InvalidCall;
    const std::string fileText(fileName);
    // The worker's reading of the file serves while the texts read the same.
    std::unique_ptr<build::PreparedFile> prepared = build::TakePreparedFile(fileText);
    build::ParsedEffect parsed;
    if (!prepared || !prepared->TakeParse(text, fileText, &parsed))
        parsed = build::ParseEffect(text, fileText, build::IncludesBeside(fileText));
    std::string error;
    if (!parsed.ok) {
        error = std::move(parsed.error);
    } else if (parsed.decl.techniques.empty()) {
        // Nothing could draw with it: every frame would fail to set it.
        error = fileText + ": no technique";
    }
    // The context is made current before any GL object is deleted or compiled, here and in Build.
    gl->MakeCurrent();
    if (!error.empty()) {
        // Prepared GL objects that no effect will take are deleted here.
        if (prepared) prepared->DeleteUntaken(gl->Gl());
        if (errors) *errors = error;
        return Result::InvalidData;
    }
    auto* e = new GlEffect(gl, gl->Gl());
    e->TakePreparation(std::move(prepared));
    // If Build fails, Release destroys the effect, and its destructor deletes the untaken prepared
    // parts.
    if (!e->Build(std::move(parsed), fileName, &error)) {
        e->Release();
        if (errors) *errors = error;
        return Result::InvalidData;
    }
    *effect = e;
    return Result::Ok;
}

} // namespace effect
