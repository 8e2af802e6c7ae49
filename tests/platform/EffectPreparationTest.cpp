// Effects built ahead on a worker with a shared context: an effect made from
// a prepared file answers exactly as one built by itself (errors, the
// techniques FindNextValidTechnique walks, which techniques validate, the
// pixels it draws), and the device's thread then compiles and links none of
// what the worker built.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/effect/Effect.h"
#include "platform/gfx/gl/GlCallCounter.h"
#include "platform/gfx/gl/GlDevice.h"
#include "platform/gfx/gl/GlWorkerContext.h"
#include "platform/os/Os.h"
#include "tests/EffectDevice.h"
#include "tests/TestDir.h"

namespace {

using effect::Handle;
using gfx::Result;

// What an effect answers about itself, in a form two runs can compare.
struct Answers {
    Result created = Result::Ok;
    std::string errors;
    std::vector<std::string> walk;  // FindNextValidTechnique from the start to its end
    std::vector<std::string> valid; // techniques ValidateTechnique accepts, in order
    bool operator==(const Answers&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Answers& a) {
    os << "created " << int(a.created) << " errors '" << a.errors << "' walk";
    for (const std::string& s : a.walk)
        os << " " << s;
    os << " valid";
    for (const std::string& s : a.valid)
        os << " " << s;
    return os;
}

std::string NameOf(effect::Effect* e, Handle t) {
    effect::TechniqueDesc d;
    return e->GetTechniqueDesc(t, &d) == Result::Ok ? d.Name : "?";
}

// The effect's answers; the effect itself is kept in `kept` when asked.
Answers Ask(gfx::Device* dev, const std::string& path, effect::Effect** kept = nullptr) {
    Answers a;
    effect::Effect* e = nullptr;
    a.created = effect::CreateEffectFromFile(dev, path.c_str(), 0, &e, &a.errors);
    if (!e) return a;
    Handle t;
    while (e->FindNextValidTechnique(t, &t) == Result::Ok && t)
        a.walk.push_back(NameOf(e, t));
    effect::EffectDesc desc;
    e->GetDesc(&desc);
    for (uint32_t i = 0; i < desc.Techniques; ++i) {
        if (e->ValidateTechnique(e->GetTechnique(i)) == Result::Ok)
            a.valid.push_back(NameOf(e, e->GetTechnique(i)));
    }
    if (kept) {
        *kept = e;
    } else {
        e->Release();
    }
    return a;
}

const char* const kVertex = "input float3 aPos : POSITION;\n"
                            "glsl vertex vs { void main() { gl_Position = vec4(aPos, 1.0); } }\n";

// Effect files of one fixture each, by the faults they show.
struct FileCase {
    const char* name;
    std::string text;
};
const FileCase kFiles[] = {
    {"good", std::string(kVertex) + "parameter float4 g_Color = {0, 1, 0, 1};\n"
                                    "glsl fragment fs { void main() { FragColor = g_Color; } }\n"
                                    "technique T { pass { vertex vs; fragment fs; } }\n"},
    {"vertex_error",
     "glsl vertex vs {\n void main() { gl_Position = vec4(1.0) }\n}\n"
     "glsl fragment fs { void main() { } }\ntechnique T { pass { vertex vs; fragment fs; } }\n"},
    {"fragment_error", std::string(kVertex) + "glsl fragment fs {\n void main() { FragColor = 1.0; }\n}\n"
                                              "technique T { pass { vertex vs; fragment fs; } }\n"},
    // Compiles, does not link: a function declared and called, defined nowhere.
    {"first_unlinked",
     "glsl vertex bad { out float v; float missing(float x);\n"
     "  void main() { v = missing(1.0); gl_Position = vec4(0.0); } }\n"
     "glsl vertex vs2 { out float v; void main() { v = 1.0; gl_Position = vec4(0.0); } }\n"
     "glsl fragment fs { in float v; void main() { FragColor = vec4(v); } }\n"
     "technique Broken { pass { vertex bad; fragment fs; } }\n"
     "technique Half { pass { vertex vs2; fragment fs; } pass { vertex bad; fragment fs; } }\n"
     "technique Good { pass { vertex vs2; fragment fs; } pass { vertex vs2; fragment fs; } }\n"
     "technique Later { pass { vertex vs2; fragment fs; } }\n"},
    {"none_links", "glsl vertex bad { out float v; float missing(float x);\n"
                   "  void main() { v = missing(1.0); gl_Position = vec4(0.0); } }\n"
                   "glsl fragment fs { in float v; void main() { FragColor = vec4(v); } }\n"
                   "technique A { pass { vertex bad; fragment fs; } }\n"
                   "technique B { pass { vertex bad; fragment fs; } }\n"},
    {"includes", "include \"lib.glsl\"\n" + std::string(kVertex) +
                     "glsl fragment fs { void main() { FragColor = libColor(); } }\n"
                     "technique T { pass { vertex vs; fragment fs; } }\n"},
    {"broken_include", "include \"broken.glsl\"\n" + std::string(kVertex) +
                           "glsl fragment fs { void main() { FragColor = vec4(bad()); } }\n"
                           "technique T { pass { vertex vs; fragment fs; } }\n"},
    {"no_technique", std::string(kVertex)},
    {"unparsable", "technique T { pass { vertex nowhere; } }\n"},
};

class EffectPreparationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(d_.dev, nullptr);
        old_ = os::StartDirectory();
    }
    void TearDown() override {
        effect::EndEffectPreparation();
        os::SetStartDirectory(old_);
    }

    // The fixtures' folder as the start directory; their fxc paths, with one
    // path of a file that does not exist at the end.
    std::vector<std::string> WriteFixtures() {
        const std::filesystem::path dir = FreshTestDir("zt_prep_");
        std::filesystem::create_directories(dir / "fx");
        std::ofstream(dir / "fx" / "lib.glsl") << "vec4 libColor() { return vec4(0.0, 0.0, 1.0, 1.0); }\n";
        std::ofstream(dir / "fx" / "broken.glsl") << "float ok() { return 1.0; }\nfloat bad() { return 1 }\n";
        std::vector<std::string> paths;
        for (const FileCase& c : kFiles) {
            std::ofstream(dir / "fx" / (std::string(c.name) + ".glfx")) << c.text;
            paths.push_back(std::string("fx\\") + c.name + ".fxc");
        }
        paths.push_back("fx\\missing.fxc");
        os::SetStartDirectory(dir.string());
        return paths;
    }

    EffectDevice d_;
    std::string old_;
};

TEST_F(EffectPreparationTest, EachFixtureAnswersAsOneBuiltByItself) {
    const std::vector<std::string> paths = WriteFixtures();
    std::vector<Answers> plain;
    for (const std::string& p : paths)
        plain.push_back(Ask(d_.dev, p));
    ASSERT_TRUE(effect::PrepareEffects(d_.dev, paths));
    for (size_t i = 0; i < paths.size(); ++i)
        EXPECT_EQ(Ask(d_.dev, paths[i]), plain[i]) << paths[i];

    // The fixtures show what they are meant to.
    EXPECT_EQ(plain[0].walk, std::vector<std::string>{"T"});
    EXPECT_EQ(plain[1].created, Result::InvalidData);
    EXPECT_NE(plain[1].errors.find("fx\\vertex_error.glfx:2"), std::string::npos) << plain[1].errors;
    EXPECT_EQ(plain[2].created, Result::InvalidData);
    EXPECT_EQ(plain[3].walk, (std::vector<std::string>{"Good", "Later"}));
    EXPECT_EQ(plain[3].valid, (std::vector<std::string>{"Good", "Later"}));
    EXPECT_EQ(plain[4].created, Result::Ok);
    EXPECT_TRUE(plain[4].walk.empty());
    EXPECT_NE(plain[6].errors.find("fx\\broken.glsl:2"), std::string::npos) << plain[6].errors;
    EXPECT_EQ(plain[7].errors, "fx\\no_technique.glfx: no technique");
    EXPECT_EQ(plain.back().errors, "fx\\missing.glfx: cannot be read");
}

TEST_F(EffectPreparationTest, EveryDemoEffectAnswersAsOneBuiltByItself) {
    os::SetStartDirectory(std::string(ZT_SOURCE_DIR) + "/data");
    std::vector<std::string> paths;
    for (const os::DirEntry& entry : os::ListDirectory("fx\\*.glfx"))
        paths.push_back("fx\\" + entry.name.substr(0, entry.name.size() - 5) + ".fxc");
    ASSERT_GE(paths.size(), 9u);
    std::vector<Answers> plain;
    for (const std::string& p : paths) {
        plain.push_back(Ask(d_.dev, p));
        EXPECT_EQ(plain.back().created, Result::Ok) << p << ": " << plain.back().errors;
    }
    ASSERT_TRUE(effect::PrepareEffects(d_.dev, paths));
    for (size_t i = 0; i < paths.size(); ++i)
        EXPECT_EQ(Ask(d_.dev, paths[i]), plain[i]) << paths[i];
}

// A prepared program is drawn with on the device's own context.
TEST_F(EffectPreparationTest, APreparedProgramDrawsInTheDevicesContext) {
    const std::vector<std::string> paths = WriteFixtures();
    ASSERT_TRUE(effect::PrepareEffects(d_.dev, paths));
    for (const char* name : {"fx\\good.fxc", "fx\\includes.fxc"}) {
        effect::Effect* e = nullptr;
        ASSERT_EQ(Ask(d_.dev, name, &e).created, Result::Ok);
        const float quad[6][3] = {{-1, -1, 0.5f}, {-1, 1, 0.5f}, {1, 1, 0.5f},
                                  {-1, -1, 0.5f}, {1, 1, 0.5f},  {1, -1, 0.5f}};
        const gfx::VertexElement elements[] = {{0, 0, gfx::elemtype::Float3, 0, gfx::elemusage::Position, 0},
                                               gfx::DeclEnd};
        gfx::VertexDeclaration* decl = nullptr;
        ASSERT_EQ(d_.dev->CreateVertexDeclaration(elements, &decl), Result::Ok);
        d_.dev->SetVertexDeclaration(decl);
        d_.dev->SetRenderState(gfx::RenderState::ZEnable, 0);
        d_.dev->SetRenderState(gfx::RenderState::CullMode, gfx::StateValue(gfx::Cull::None));
        d_.dev->Clear(0, nullptr, gfx::clear::Target, 0xFF000000, 1.0f, 0);
        d_.dev->BeginScene();
        e->SetTechnique(e->GetTechnique(0));
        uint32_t passes = 0;
        ASSERT_EQ(e->Begin(&passes, 0), Result::Ok);
        e->BeginPass(0);
        d_.dev->DrawPrimitiveUP(gfx::PrimitiveType::TriangleList, 2, quad, sizeof quad[0]);
        e->EndPass();
        e->End();
        d_.dev->EndScene();
        EXPECT_EQ(d_.Pixel(16, 16), std::strcmp(name, "fx\\good.fxc") == 0 ? 0x00FF00u : 0x0000FFu) << name;
        d_.dev->SetVertexDeclaration(nullptr);
        decl->Release();
        e->Release();
    }
}

// A file rewritten after the worker read it builds from its new text; one
// the preparation never listed, and every file after the preparation ended,
// are built by the effect itself without waiting.
TEST_F(EffectPreparationTest, ChangedUnlistedAndEndedFilesBuildThemselves) {
    const std::vector<std::string> paths = WriteFixtures();
    ASSERT_TRUE(effect::PrepareEffects(d_.dev, {"fx\\good.fxc", "fx\\includes.fxc"}));
    EXPECT_FALSE(effect::PrepareEffects(d_.dev, paths)) << "one preparation at a time";
    // Taking the second waits for the first as well.
    EXPECT_EQ(Ask(d_.dev, "fx\\includes.fxc").walk, std::vector<std::string>{"T"});
    std::ofstream(std::filesystem::path(os::StartDirectory()) / "fx" / "good.glfx")
        << kVertex << "glsl fragment fs { void main() { FragColor = vec4(1.0); } }\n"
        << "technique Changed { pass { vertex vs; fragment fs; } }\n";
    EXPECT_EQ(Ask(d_.dev, "fx\\good.fxc").walk, std::vector<std::string>{"Changed"});
    EXPECT_EQ(Ask(d_.dev, "fx\\first_unlinked.fxc").walk, (std::vector<std::string>{"Good", "Later"}));
    effect::EndEffectPreparation();
    effect::EndEffectPreparation();
    EXPECT_EQ(Ask(d_.dev, "fx\\includes.fxc").walk, std::vector<std::string>{"T"});
    // A preparation ended before anything was taken leaves every file to its effect.
    ASSERT_TRUE(effect::PrepareEffects(d_.dev, paths));
    effect::EndEffectPreparation();
    EXPECT_EQ(Ask(d_.dev, "fx\\first_unlinked.fxc").walk, (std::vector<std::string>{"Good", "Later"}));
}

// The worker's reading of a file serves only while its includes read the
// same: one rewritten after the worker read it is read again, and its
// errors (or its new code) are the effect's.
TEST_F(EffectPreparationTest, AnIncludeRewrittenAfterTheWorkerReadItIsReadAgain) {
    WriteFixtures();
    const std::filesystem::path fx = std::filesystem::path(os::StartDirectory()) / "fx";
    ASSERT_TRUE(effect::PrepareEffects(d_.dev, {"fx\\includes.fxc", "fx\\good.fxc"}));
    // Taking the second waits for the first: the worker has read lib.glsl.
    EXPECT_EQ(Ask(d_.dev, "fx\\good.fxc").walk, std::vector<std::string>{"T"});
    std::ofstream(fx / "lib.glsl") << "vec4 libColor() { return vec4(1.0) }\n";
    const Answers broken = Ask(d_.dev, "fx\\includes.fxc");
    EXPECT_EQ(broken.created, Result::InvalidData);
    EXPECT_NE(broken.errors.find("fx\\lib.glsl:1"), std::string::npos) << broken.errors;
    effect::EndEffectPreparation();

    // An include the worker could not read, there by the time the effect is made.
    std::filesystem::remove(fx / "lib.glsl");
    ASSERT_TRUE(effect::PrepareEffects(d_.dev, {"fx\\includes.fxc", "fx\\good.fxc"}));
    EXPECT_EQ(Ask(d_.dev, "fx\\good.fxc").walk, std::vector<std::string>{"T"});
    std::ofstream(fx / "lib.glsl") << "vec4 libColor() { return vec4(1.0, 0.0, 0.0, 1.0); }\n";
    effect::Effect* e = nullptr;
    ASSERT_EQ(Ask(d_.dev, "fx\\includes.fxc", &e).walk, std::vector<std::string>{"T"});
    e->Release();
}

// The device's thread compiles and links nothing the worker built: counted
// on its own entry points (the worker's are not counted).
TEST(EffectPreparationCounted, TheDevicesThreadBuildsOnlyWhatWasNotPrepared) {
    gfx::gl::CountGlCalls(true);
    {
        EffectDevice d;
        ASSERT_NE(d.dev, nullptr);
        const std::filesystem::path dir = FreshTestDir("zt_prep_");
        std::filesystem::create_directories(dir / "fx");
        std::ofstream(dir / "fx" / "first_unlinked.glfx") << kFiles[3].text;
        const std::string old = os::StartDirectory();
        os::SetStartDirectory(dir.string());
        auto builds = [] {
            const gfx::gl::GlCallCounts counts = gfx::gl::TakeGlCallCounts();
            uint64_t n = 0;
            for (const gfx::gl::GlCallCount& c : counts.byName) {
                if (std::strcmp(c.name, "glCompileShader") == 0 || std::strcmp(c.name, "glLinkProgram") == 0)
                    n += c.calls;
            }
            return n;
        };
        for (bool prepared : {false, true}) {
            if (prepared) {
                ASSERT_TRUE(effect::PrepareEffects(d.dev, {"fx\\first_unlinked.fxc"}));
            }
            builds();
            effect::Effect* e = nullptr;
            std::string errors;
            ASSERT_EQ(effect::CreateEffectFromFile(d.dev, "fx\\first_unlinked.fxc", 0, &e, &errors),
                      Result::Ok)
                << errors;
            Handle t;
            ASSERT_EQ(e->FindNextValidTechnique(Handle(), &t), Result::Ok);
            EXPECT_EQ(NameOf(e, t), "Good");
            // Three stages checked, then Broken (1 pass) and Half (2) linked;
            // Good's two passes are Half's first again and share its program.
            EXPECT_EQ(builds(), prepared ? 0u : 3u + 3u * 3u) << (prepared ? "prepared" : "plain");
            // A technique past the first valid one is looked at when asked:
            // its pass too is Half's first.
            EXPECT_EQ(e->ValidateTechnique(e->GetTechniqueByName("Later")), Result::Ok);
            EXPECT_EQ(builds(), 0u) << (prepared ? "prepared" : "plain");
            e->Release();
            effect::EndEffectPreparation();
        }
        os::SetStartDirectory(old);
    }
    gfx::gl::CountGlCalls(false);
    gfx::gl::TakeGlCallCounts();
}

// Both kinds of worker context (made by the worker itself, or on a hidden
// window by the device's thread): a buffer the worker fills is the device's
// too, and the device's context stays current on its own thread.
class WorkerContextKind : public ::testing::TestWithParam<bool> {};

TEST_P(WorkerContextKind, WhatTheWorkerMakesTheDeviceReads) {
    const bool windowed = GetParam();
    EffectDevice d;
    auto* device = dynamic_cast<gfx::gl::GlDevice*>(d.dev);
    ASSERT_NE(device, nullptr);
    std::unique_ptr<gfx::gl::WorkerContext> worker = device->CreateWorkerContext(windowed);
    ASSERT_NE(worker, nullptr);
    // The offscreen display draws through EGL, which makes contexts current without a surface.
    if (std::strcmp(SDL_GetCurrentVideoDriver(), "offscreen") == 0) {
        EXPECT_EQ(worker->MadeByWorker(), !windowed);
    }
    SDL_GLContext deviceContext = SDL_GL_GetCurrentContext();
    const uint32_t written = 0x5EED1234u;
    GLuint buffer = 0;
    bool bound = false;
    std::thread([&] {
        bound = worker->Bind();
        gfx::gl::Functions gl;
        if (bound && gl.Load(nullptr, false)) {
            gl.GenBuffers(1, &buffer);
            gl.BindBuffer(GL_COPY_READ_BUFFER, buffer);
            gl.BufferData(GL_COPY_READ_BUFFER, sizeof written, &written, GL_STATIC_DRAW);
            gl.BindBuffer(GL_COPY_READ_BUFFER, 0);
            gl.Finish();
        }
        worker->Unbind();
    }).join();
    ASSERT_TRUE(bound);
    ASSERT_NE(buffer, 0u);
    EXPECT_EQ(SDL_GL_GetCurrentContext(), deviceContext);
    const gfx::gl::Functions& gl = device->Gl();
    uint32_t read = 0;
    gl.BindBuffer(GL_COPY_READ_BUFFER, buffer);
    gl.GetBufferSubData(GL_COPY_READ_BUFFER, 0, sizeof read, &read);
    gl.BindBuffer(GL_COPY_READ_BUFFER, 0);
    gl.DeleteBuffers(1, &buffer);
    EXPECT_EQ(read, written);
    worker.reset();
    EXPECT_EQ(SDL_GL_GetCurrentContext(), deviceContext);
}

INSTANTIATE_TEST_SUITE_P(Kinds, WorkerContextKind, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "OnAHiddenWindow" : "MadeByTheWorker";
                         });

} // namespace
