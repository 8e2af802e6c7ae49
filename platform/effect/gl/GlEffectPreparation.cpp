// The effects built ahead on a worker thread. The worker's context shares
// the device's objects; the device's thread made it (and its hidden window)
// and destroys it once the worker has let it go. Each file's record is
// handed over under the mutex after a glFinish, so the programs in it are
// complete before the device's context uses them.
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/effect/Effect.h"
#include "platform/effect/gl/GlEffectBuild.h"
#include "platform/gfx/gl/GlDevice.h"
#include "platform/gfx/gl/GlWorkerContext.h"

namespace effect {
namespace build {

bool PreparedFile::TakeParse(std::string_view fileText, const std::string& file, ParsedEffect* out) {
    if (!read || fileText != text) return false;
    const IncludeReader beside = IncludesBeside(file);
    std::string now;
    for (const IncludeText& inc : includes) {
        now.clear();
        if (beside(inc.name, &now) != inc.read || now != inc.text) return false;
    }
    *out = std::move(parsed);
    parsed = {};
    text = {};
    includes = {};
    return true;
}

const PreparedStage* PreparedFile::Stage(const std::string& source) const {
    for (const PreparedStage& s : stages) {
        if (s.source == source) return &s;
    }
    return nullptr;
}

bool PreparedFile::TakeProgram(const std::string& vertexSource, const std::string& fragmentSource,
                               GLuint* program) {
    for (PreparedProgram& p : programs) {
        if (!p.taken && p.vertexSource == vertexSource && p.fragmentSource == fragmentSource) {
            p.taken = true;
            *program = p.program;
            return true;
        }
    }
    return false;
}

bool PreparedFile::AllTaken() const {
    for (const PreparedProgram& p : programs) {
        if (!p.taken) return false;
    }
    return true;
}

void PreparedFile::DeleteUntaken(const gfx::gl::Functions& gl) {
    for (PreparedProgram& p : programs) {
        if (!p.taken && p.program) gl.DeleteProgram(p.program);
        p.taken = true;
    }
}

namespace {

// Everything FindNextValidTechnique from the start would build, built the
// same way: stages in the order an effect compiles them (stopping at the
// first that fails, as its creation does), then each technique's passes
// until one technique links whole.
std::unique_ptr<PreparedFile> PrepareFile(const gfx::gl::Functions& gl, const std::string& file) {
    auto out = std::make_unique<PreparedFile>();
    out->read = ReadEffectText(file, &out->text);
    if (!out->read) return out; // the effect's creation reports it
    // The includes are kept as read, so that the creation can tell whether
    // this reading still holds.
    const IncludeReader beside = IncludesBeside(file);
    const IncludeReader kept = [&beside, &out](std::string_view name, std::string* text) {
        const bool ok = beside(name, text);
        out->includes.push_back({std::string(name), ok, ok ? *text : std::string()});
        return ok;
    };
    out->parsed = ParseEffect(out->text, file, kept);
    const EffectDecl& decl = out->parsed.decl;
    if (!out->parsed.ok || decl.techniques.empty()) return out;
    std::vector<GLuint> shaders[2];
    bool compiled = true;
    for (int kind = 0; kind < 2 && compiled; ++kind) {
        const bool isVertex = kind == 0;
        for (const std::string& source : isVertex ? out->parsed.vertexSources : out->parsed.fragmentSources) {
            PreparedStage s;
            s.source = source;
            const GLuint shader =
                CompileStage(gl, isVertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER, s.source, &s.log);
            s.ok = shader != 0;
            shaders[kind].push_back(shader);
            out->stages.push_back(std::move(s));
            if (!shader) {
                compiled = false;
                break;
            }
        }
    }
    // A pass whose two stages match a pass linked before shares its program
    // in the effect, so it is not linked again here.
    const std::vector<size_t> sameVertex = SameCode(decl.vertex), sameFragment = SameCode(decl.fragment);
    std::vector<std::pair<size_t, size_t>> linked;
    for (size_t t = 0; compiled && t < decl.techniques.size(); ++t) {
        bool valid = true;
        for (const PassDecl& pd : decl.techniques[t].passes) {
            const size_t v = StageIndex(decl.vertex, pd.vertex), f = StageIndex(decl.fragment, pd.fragment);
            const std::pair<size_t, size_t> same{sameVertex[v], sameFragment[f]};
            if (std::find(linked.begin(), linked.end(), same) != linked.end()) continue;
            PreparedProgram p;
            p.vertexSource = out->stages[v].source;
            p.fragmentSource = out->stages[decl.vertex.size() + f].source;
            p.program = LinkStages(gl, shaders[0][v], shaders[1][f]);
            valid = valid && p.program != 0;
            if (p.program) linked.push_back(same);
            out->programs.push_back(std::move(p));
        }
        if (valid) break;
    }
    for (const std::vector<GLuint>& list : shaders) {
        for (GLuint s : list)
            gl.DeleteShader(s);
    }
    // Complete before another context uses the programs.
    gl.Finish();
    return out;
}

struct Preparation {
    gfx::gl::GlDevice* device = nullptr;
    std::unique_ptr<gfx::gl::WorkerContext> context;
    std::vector<std::string> files;
    std::vector<std::unique_ptr<PreparedFile>> results;
    std::vector<bool> taken;
    std::mutex mutex;
    std::condition_variable progress;
    size_t done = 0;   // the files before it are finished (or passed over)
    bool stop = false; // the files not begun are passed over
    std::thread worker;
};

// Touched on the device's thread only; the worker is handed its record.
Preparation* g_preparation = nullptr;

void Work(Preparation* p) {
    gfx::gl::Functions gl;
    const bool bound = p->context->Bind();
    const bool loaded = bound && gl.Load(nullptr, false);
    for (size_t i = 0; i < p->files.size(); ++i) {
        {
            std::lock_guard lock(p->mutex);
            if (p->stop || !loaded) break;
        }
        std::unique_ptr<PreparedFile> result = PrepareFile(gl, p->files[i]);
        std::lock_guard lock(p->mutex);
        p->results[i] = std::move(result);
        p->done = i + 1;
        p->progress.notify_all();
    }
    p->context->Unbind();
    std::lock_guard lock(p->mutex);
    p->done = p->files.size();
    p->progress.notify_all();
}

} // namespace

std::unique_ptr<PreparedFile> TakePreparedFile(const std::string& file) {
    Preparation* p = g_preparation;
    if (!p) return nullptr;
    for (size_t i = 0; i < p->files.size(); ++i) {
        if (p->taken[i] || p->files[i] != file) continue;
        p->taken[i] = true;
        std::unique_lock lock(p->mutex);
        p->progress.wait(lock, [&] { return p->done > i; });
        return std::move(p->results[i]);
    }
    return nullptr;
}

} // namespace build

bool PrepareEffects(gfx::Device* device, const std::vector<std::string>& paths) {
    auto* gl = dynamic_cast<gfx::gl::GlDevice*>(device);
    if (!gl || build::g_preparation) return false;
    std::unique_ptr<gfx::gl::WorkerContext> context = gl->CreateWorkerContext();
    if (!context) return false;
    auto* p = new build::Preparation;
    p->device = gl;
    gl->AddRef();
    p->context = std::move(context);
    for (const std::string& path : paths)
        p->files.push_back(EffectFilePath(path));
    p->results.resize(p->files.size());
    p->taken.assign(p->files.size(), false);
    p->worker = std::thread(build::Work, p);
    build::g_preparation = p;
    return true;
}

void EndEffectPreparation() {
    build::Preparation* p = build::g_preparation;
    if (!p) return;
    build::g_preparation = nullptr;
    {
        std::lock_guard lock(p->mutex);
        p->stop = true;
    }
    p->worker.join();
    p->context.reset();
    p->device->MakeCurrent();
    for (std::unique_ptr<build::PreparedFile>& r : p->results) {
        if (r) r->DeleteUntaken(p->device->Gl());
    }
    p->device->Release();
    delete p;
}

} // namespace effect
