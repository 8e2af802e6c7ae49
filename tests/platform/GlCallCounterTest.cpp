// The GL call counter: which calls it judges redundant (the state already
// held the value), over the real entry points of a headless device, and
// the layer's draws and effects judged by it.
#include <gtest/gtest.h>

#include <GL/glcorearb.h>
#include <SDL2/SDL.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/effect/Effect.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/gl/GlCallCounter.h"
#include "platform/gfx/gl/GlDevice.h"
#include "platform/gfx/gl/GlDraw.h"
#include "platform/math/Types.h"
#include "platform/window/Window.h"
#include "tests/HeadlessGfx.h"

namespace {

using gfx::gl::Functions;

// Fixture giving each test a headless device over a 32 x 32 back buffer with GL call counting on,
// plus the device's entry point table in gl_ for cases that call GL directly.
class GlCallCounterTest : public ::testing::Test {
  protected:
    // The offscreen driver lets SDL make a window with no display; the final 0 leaves a value
    // already set in the environment in place, so a run can still choose another driver.
    static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "offscreen", 0); }

    void SetUp() override {
        // Counting starts before the device exists so the device's own calls pass through the
        // counter; the TakeGlCallCounts at the end of SetUp then drops everything creation sent,
        // so each test counts from zero.
        gfx::gl::CountGlCalls(true);
        window::CreateParams p;
        p.title = "call counter test";
        win_ = window::CreateWindow(p);
        ASSERT_NE(win_, nullptr) << window::LastError();
        d3d_ = gfx::CreateInterface();
        ASSERT_NE(d3d_, nullptr);
        gfx::PresentParameters pp = HeadlessPresentParams(32, 32);
        ASSERT_EQ(d3d_->CreateDevice(0, gfx::DeviceType::Hal, win_.get(),
                                     gfx::create::HardwareVertexProcessing, &pp, &dev_),
                  gfx::Result::Ok);
        // The cast takes the device made by CreateInterface to be a GlDevice; Gl() yields the
        // table of entry points the direct cases call through.
        gl_ = &static_cast<gfx::gl::GlDevice*>(dev_)->Gl();
        gfx::gl::TakeGlCallCounts();
    }
    void TearDown() override {
        // Releases in reverse order of creation (device, interface, window), then turns counting
        // off and drains what is left so nothing carries into the next test.
        if (dev_) dev_->Release();
        if (d3d_) d3d_->Release();
        win_.reset();
        gfx::gl::CountGlCalls(false);
        gfx::gl::TakeGlCallCounts();
    }

    std::unique_ptr<window::Window> win_;
    gfx::Interface* d3d_ = nullptr;
    gfx::Device* dev_ = nullptr;
    const Functions* gl_ = nullptr;
};

// One direct GL scenario: calls runs against the device's entry points, and calls_ and redundant
// are the totals TakeGlCallCounts must report afterwards, object creation and deletion included.
struct Case {
    const char* name;
    std::function<void(const Functions&)> calls;
    uint64_t calls_, redundant;
};

class GlCallCounterCases : public GlCallCounterTest, public ::testing::WithParamInterface<Case> {};

// Makes one texture name; its GenTextures call is counted, which is why each texture case expects
// one more call than it makes binds and unit switches.
GLuint Texture(const Functions& gl) {
    GLuint t = 0;
    gl.GenTextures(1, &t);
    return t;
}

// A program that links: one uniform the fragment stage reads.
GLuint Program(const Functions& gl) {
    return gfx::gl::BuildProgram(
        gl, "#version 330 core\nvoid main() { gl_Position = vec4(0.0); }\n",
        "#version 330 core\nuniform float k;\nout vec4 c;\nvoid main() { c = vec4(k); }\n",
        "call counter test");
}

TEST_P(GlCallCounterCases, CountsAsItShould) {
    // Runs the scenario, then compares both totals; Describe() prints the per-call breakdown when
    // either differs.
    GetParam().calls(*gl_);
    const gfx::gl::GlCallCounts counts = gfx::gl::TakeGlCallCounts();
    EXPECT_EQ(counts.calls, GetParam().calls_) << counts.Describe();
    EXPECT_EQ(counts.redundant, GetParam().redundant) << counts.Describe();
}

const Case kCases[] = {
    {"SameTextureTwiceOnOneUnit",
     [](const Functions& gl) {
         // Four calls: GenTextures, ActiveTexture and two binds; the second bind finds unit 3
         // already holding t, so it is the one redundant call.
         const GLuint t = Texture(gl);
         gl.ActiveTexture(GL_TEXTURE3);
         gl.BindTexture(GL_TEXTURE_2D, t);
         gl.BindTexture(GL_TEXTURE_2D, t);
     },
     4, 1},
    {"SameTextureOnTwoUnits",
     [](const Functions& gl) {
         // Five calls, none redundant: bindings are tracked per texture unit, so t held by unit 3
         // says nothing about unit 4.
         const GLuint t = Texture(gl);
         gl.ActiveTexture(GL_TEXTURE3);
         gl.BindTexture(GL_TEXTURE_2D, t);
         gl.ActiveTexture(GL_TEXTURE4);
         gl.BindTexture(GL_TEXTURE_2D, t);
     },
     5, 0},
    {"ATextureNameDeletedAndMadeAgain",
     [](const Functions& gl) {
         // Six calls, none redundant: deleting t drops its binding on unit 3, so the later bind
         // counts as new even if GenTextures hands back the same name.
         GLuint t = Texture(gl);
         gl.ActiveTexture(GL_TEXTURE3);
         gl.BindTexture(GL_TEXTURE_2D, t);
         gl.DeleteTextures(1, &t);
         t = Texture(gl);
         gl.BindTexture(GL_TEXTURE_2D, t);
     },
     6, 0},
    {"AUniformByValueAndProgram",
     [](const Functions& gl) {
         // Two programs from the same sources, so each has its own uniform k with its own value.
         const GLuint a = Program(gl), b = Program(gl);
         gfx::gl::TakeGlCallCounts(); // counted from here
         // Ten counted calls: three UseProgram, two GetUniformLocation and five Uniform1f. The
         // 0.25 sent to b is not redundant although a's k already holds 0.25, because values are
         // tracked per program.
         gl.UseProgram(a);
         const GLint k = gl.GetUniformLocation(a, "k");
         gl.Uniform1f(k, 0.5f);
         gl.Uniform1f(k, 0.5f); // redundant
         gl.Uniform1f(k, 0.25f);
         gl.UseProgram(b);
         gl.Uniform1f(gl.GetUniformLocation(b, "k"), 0.25f);
         gl.UseProgram(b);       // redundant
         gl.Uniform1f(-1, 1.0f); // sets nothing
     },
     10, 3},
    {"TheElementBufferBelongsToTheVertexArray",
     [](const Functions& gl) {
         // Ten calls, one redundant: the element buffer binding is tracked per vertex array, so
         // binding the same buffer after switching to vao[1] is new, while the bind after
         // returning to vao[0] finds it already there.
         GLuint vao[2] = {}, buffer = 0;
         gl.GenVertexArrays(2, vao);
         gl.GenBuffers(1, &buffer);
         gl.BindVertexArray(vao[0]);
         gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
         gl.BindVertexArray(vao[1]);
         gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
         gl.BindVertexArray(vao[0]);
         gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer); // redundant
         gl.DeleteVertexArrays(2, vao);
         gl.DeleteBuffers(1, &buffer);
     },
     10, 1},
};

// The name generator turns each case's name into its test name, so a failure names the scenario
// rather than an index.
INSTANTIATE_TEST_SUITE_P(Calls, GlCallCounterCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// The layer itself: a draw repeated as it was sends nothing GL holds.
TEST_F(GlCallCounterTest, ARepeatedDrawSendsNoRedundantCall) {
    // A pre-transformed vertex, x and y in pixels with rhw, matching the XyzRhw | Diffuse format
    // set below.
    struct Vertex {
        float x, y, z, rhw;
        uint32_t colour;
    };
    // Four corners of the whole 32 x 32 back buffer, one colour, drawn as a two-triangle strip.
    const Vertex quad[4] = {{0, 0, 0, 1, 0xFFFF0000},
                            {32, 0, 0, 1, 0xFFFF0000},
                            {0, 32, 0, 1, 0xFFFF0000},
                            {32, 32, 0, 1, 0xFFFF0000}};
    ASSERT_EQ(dev_->SetFVF(gfx::fvf::XyzRhw | gfx::fvf::Diffuse), gfx::Result::Ok);
    ASSERT_EQ(dev_->DrawPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 2, quad, sizeof(Vertex)),
              gfx::Result::Ok);
    // The first draw sends all the state the draw needs; taking its counts here leaves the second
    // draw's counts on their own.
    const gfx::gl::GlCallCounts first = gfx::gl::TakeGlCallCounts();
    ASSERT_EQ(dev_->DrawPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 2, quad, sizeof(Vertex)),
              gfx::Result::Ok);
    const gfx::gl::GlCallCounts second = gfx::gl::TakeGlCallCounts();
    EXPECT_EQ(second.redundant, 0u) << second.Describe();
    // The vertices again and the draw.
    EXPECT_LE(second.calls, 2u) << second.Describe();
    // The first draw must cost more calls than the second, showing that the repeat relied on state
    // the first had already sent.
    EXPECT_GT(first.calls, second.calls) << first.Describe();
}

} // namespace

// Linear search of a counts snapshot by entry point name; a name never called has no entry and
// gives 0.
uint64_t CallsOf(const gfx::gl::GlCallCounts& counts, const char* name) {
    for (const gfx::gl::GlCallCount& c : counts.byName)
        if (std::string(c.name) == name) return c.calls;
    return 0;
}

// A program the layer builds keeps no compiled stage: a stage deleted while
// attached lives on with the program, the driver's intermediate code in it.
TEST_F(GlCallCounterTest, ABuiltProgramKeepsNoStage) {
    // Built through BuildProgram, the same path the layer's own programs take.
    const GLuint p = Program(*gl_);
    ASSERT_NE(p, 0u);
    GLint attached = -1;
    // A count of 0 means the stages were detached after the link, not only flagged for deletion
    // while attached.
    gl_->GetProgramiv(p, GL_ATTACHED_SHADERS, &attached);
    EXPECT_EQ(attached, 0);
    gl_->DeleteProgram(p);
}

// An effect's programs are linked when a technique is first needed, once.
TEST_F(GlCallCounterTest, AnEffectLinksATechniqueWhenFirstBegun) {
    effect::Effect* e = nullptr;
    std::string errors;
    const char* text =
        "input float3 aPos : POSITION;\n"
        "glsl vertex vs { void main() { gl_Position = vec4(aPos, 1.0); } }\n"
        "glsl fragment red { void main() { FragColor = vec4(1.0, 0.0, 0.0, 1.0); } }\n"
        "glsl fragment blue { void main() { FragColor = vec4(0.0, 0.0, 1.0, 1.0); } }\n"
        "glsl fragment green { void main() { FragColor = vec4(0.0, 1.0, 0.0, 1.0); } }\n"
        "technique A { pass { vertex vs; fragment green; } }\n"
        "technique B { pass { vertex vs; fragment blue; } pass { vertex vs; fragment red; } }\n";
    ASSERT_EQ(effect::CreateEffect(dev_, text, "fx\\lazy.glfx", 0, &e, &errors), gfx::Result::Ok) << errors;
    // Four glsl blocks (vs, red, blue, green) mean four compiles at creation, each deleted again,
    // and no link until a technique is needed.
    gfx::gl::GlCallCounts made = gfx::gl::TakeGlCallCounts();
    EXPECT_EQ(CallsOf(made, "glLinkProgram"), 0u);
    EXPECT_EQ(CallsOf(made, "glCompileShader"), 4u) << "each stage's errors are found at creation";
    EXPECT_EQ(CallsOf(made, "glDeleteShader"), 4u) << "and no compiled stage is kept";

    ASSERT_EQ(e->SetTechnique(e->GetTechniqueByName("B")), gfx::Result::Ok);
    uint32_t passes = 0;
    // Begin on B links one program per pass, two in all; End keeps them, so a later Begin on B
    // needs no link.
    ASSERT_EQ(e->Begin(&passes, 0), gfx::Result::Ok);
    EXPECT_EQ(passes, 2u);
    EXPECT_EQ(e->End(), gfx::Result::Ok);
    EXPECT_EQ(CallsOf(gfx::gl::TakeGlCallCounts(), "glLinkProgram"), 2u) << "B's two passes";

    // This second Begin on B links nothing, so the single link counted over this window is A's,
    // made by ValidateTechnique without any Begin.
    ASSERT_EQ(e->Begin(&passes, 0), gfx::Result::Ok);
    EXPECT_EQ(e->End(), gfx::Result::Ok);
    EXPECT_EQ(e->ValidateTechnique(e->GetTechniqueByName("A")), gfx::Result::Ok);
    gfx::gl::GlCallCounts counts = gfx::gl::TakeGlCallCounts();
    EXPECT_EQ(CallsOf(counts, "glLinkProgram"), 1u) << "A's pass, B's kept";
    // Every compile in this window, made for A's link, must be matched by a delete of the same
    // stage.
    EXPECT_EQ(CallsOf(counts, "glDeleteShader"), CallsOf(counts, "glCompileShader"))
        << "a link's stages go with it";
    e->Release();
}

// Passes whose two stages are the same text, by name or written twice, share
// one program (a link holds a megabyte or more of the driver's code), each
// keeping its own render states, and a value set once reaches the shared
// program for either pass.
TEST_F(GlCallCounterTest, PassesWithTheSameSourcesShareOneProgram) {
    effect::Effect* e = nullptr;
    std::string errors;
    const char* text =
        "input float3 aPos : POSITION;\n"
        "parameter float4 g_Colour = { 1.0, 1.0, 0.0, 1.0 };\n"
        "glsl vertex vs { void main() { gl_Position = vec4(aPos, 1.0); } }\n"
        "glsl fragment tint { void main() { FragColor = g_Colour; } }\n"
        "glsl fragment tintAgain { void main() { FragColor = g_Colour; } }\n"
        "glsl fragment blue { void main() { FragColor = vec4(0.0, 0.0, 1.0, 1.0); } }\n"
        "technique Plain { pass { vertex vs; fragment tint; CullMode = None; ZEnable = false; } }\n"
        "technique Masked { pass { vertex vs; fragment tintAgain; CullMode = None; ZEnable = false;\n"
        "                          ColorWriteEnable = 5; } }\n"
        "technique Blue { pass { vertex vs; fragment blue; CullMode = None; ZEnable = false; } }\n"
        "technique Again { pass { vertex vs; fragment tint; CullMode = None; ZEnable = false; } }\n";
    ASSERT_EQ(effect::CreateEffect(dev_, text, "fx\\shared.glfx", 0, &e, &errors), gfx::Result::Ok) << errors;
    gfx::Surface* back = nullptr;
    ASSERT_EQ(dev_->GetRenderTarget(0, &back), gfx::Result::Ok);
    const float quad[4][3] = {{-1, 1, 0}, {1, 1, 0}, {-1, -1, 0}, {1, -1, 0}};
    // The layer's own program is linked at its first draw.
    dev_->SetFVF(gfx::fvf::Xyz);
    dev_->DrawPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 2, quad, 12);
    // Draws the technique over the cleared target; the middle pixel and the
    // links it took.
    auto draw = [&](const char* technique, uint32_t* links) {
        // Drains first so links counts only this technique; the clear to opaque black means any
        // channel the pass does not write reads back as 0.
        gfx::gl::TakeGlCallCounts();
        dev_->Clear(0, nullptr, gfx::clear::Target, 0xFF000000, 1.0f, 0);
        EXPECT_EQ(e->SetTechnique(e->GetTechniqueByName(technique)), gfx::Result::Ok);
        uint32_t passes = 0;
        EXPECT_EQ(e->Begin(&passes, 0), gfx::Result::Ok);
        EXPECT_EQ(e->BeginPass(0), gfx::Result::Ok);
        dev_->SetFVF(gfx::fvf::Xyz);
        dev_->DrawPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 2, quad, 12);
        e->EndPass();
        e->End();
        *links = uint32_t(CallsOf(gfx::gl::TakeGlCallCounts(), "glLinkProgram"));
        // Reads the 32 x 32 target back and returns the middle texel at (16, 16) with its alpha
        // byte masked off.
        std::vector<uint32_t> px(32 * 32);
        dev_->ReadPixels(back, px.data(), 32);
        return px[16 * 32 + 16] & 0xFFFFFF;
    };
    uint32_t links = 0;
    // g_Colour's default (1, 1, 0, 1) gives yellow; the one link is Plain's vs and tint.
    EXPECT_EQ(draw("Plain", &links), 0xFFFF00u) << "yellow";
    EXPECT_EQ(links, 1u);
    const math::Vec4 magenta{1.0f, 0.0f, 1.0f, 1.0f};
    // Set once, before Masked runs; Masked's tintAgain is the same text as tint, so its pass
    // reuses Plain's program and must still see the new value.
    e->SetVector(e->GetParameterByName(effect::Handle(), "g_Colour"), magenta);
    EXPECT_EQ(draw("Masked", &links), 0xFF00FFu) << "the new value, red and blue written";
    EXPECT_EQ(links, 0u) << "Plain's program";
    EXPECT_EQ(draw("Plain", &links), 0xFF00FFu);
    // Blue's fragment stage differs from every other, so it needs a program and a link of its own.
    EXPECT_EQ(draw("Blue", &links), 0x0000FFu);
    EXPECT_EQ(links, 1u) << "a stage of its own";
    EXPECT_EQ(draw("Again", &links), 0xFF00FFu);
    EXPECT_EQ(links, 0u) << "Plain's stages by name";
    back->Release();
    e->Release();
    // Two deletions: the program shared by Plain, Masked and Again, and Blue's.
    EXPECT_EQ(CallsOf(gfx::gl::TakeGlCallCounts(), "glDeleteProgram"), 2u) << "each program once";
}

namespace {

// The state only the device sets (the clear values, the viewport, the
// clear's scissor box and the masks a clear opens) is sent when it changes
// and not again: frames of clears and moving viewports, with the masks open
// or closed and the scissor test on or off, send nothing GL holds.
struct DeviceFrame {
    // One frame of device calls, run twice by the test below.
    const char* name;
    std::function<void(gfx::Device*)> frame;
};
class GlDeviceStateCases : public GlCallCounterTest, public ::testing::WithParamInterface<DeviceFrame> {};

// The first frame must be free of redundant calls too, as it repeats state within itself; the
// second must still send glClear, so the clears are never dropped along with their unchanged
// state.
TEST_P(GlDeviceStateCases, RepeatedFramesSendNoRedundantCall) {
    GetParam().frame(dev_);
    const gfx::gl::GlCallCounts first = gfx::gl::TakeGlCallCounts();
    EXPECT_EQ(first.redundant, 0u) << first.Describe();
    GetParam().frame(dev_);
    const gfx::gl::GlCallCounts second = gfx::gl::TakeGlCallCounts();
    EXPECT_EQ(second.redundant, 0u) << second.Describe();
    EXPECT_GT(CallsOf(second, "glClear"), 0u) << second.Describe();
}

// kShallow differs from kWhole only in its depth range of 0.25 to 0.5, so moving between them
// changes just that part of the viewport.
const gfx::Viewport kWhole{0, 0, 32, 32, 0.0f, 1.0f}, kCorner{0, 0, 16, 16, 0.0f, 1.0f},
    kShallow{0, 0, 32, 32, 0.25f, 0.5f};
constexpr uint32_t kAll = gfx::clear::Target | gfx::clear::ZBuffer | gfx::clear::Stencil;

const DeviceFrame kFrames[] = {
    {"OneColourTwice",
     [](gfx::Device* d) {
         // The second clear must send no clear colour, depth or stencil value again, only the
         // clear itself.
         d->Clear(0, nullptr, kAll, 0xFF102030, 1.0f, 0);
         d->Clear(0, nullptr, kAll, 0xFF102030, 1.0f, 0);
     }},
    {"ViewportsMovingAndBack",
     [](gfx::Device* d) {
         // Each viewport is set twice in a row, and kWhole comes back after kShallow, so each
         // change is sent once and each repeat sends nothing.
         for (const gfx::Viewport& v : {kWhole, kWhole, kCorner, kCorner, kShallow, kWhole}) {
             d->SetViewport(v);
             d->Clear(0, nullptr, gfx::clear::Target | gfx::clear::ZBuffer, 0xFF000000, 1.0f, 0);
         }
     }},
    {"RectanglesAndColours",
     [](gfx::Device* d) {
         // Rectangles clear through the clear's scissor box: clearing b twice in the same colour
         // must resend nothing, and the depth clear sends only its new value 0.5.
         const gfx::Rect a{0, 0, 8, 8}, b{8, 8, 24, 24};
         d->Clear(1, &a, gfx::clear::Target, 0xFFFF0000, 1.0f, 0);
         d->Clear(1, &b, gfx::clear::Target, 0xFF00FF00, 1.0f, 0);
         d->Clear(1, &b, gfx::clear::Target, 0xFF00FF00, 1.0f, 0);
         d->Clear(0, nullptr, gfx::clear::ZBuffer, 0, 0.5f, 0);
     }},
    {"MasksClosedScissorOn",
     [](gfx::Device* d) {
         // Leaves colour writes at 0x3, depth writes off, stencil writes at 0x0F and scissoring
         // on; the clears must open what they need without sending anything GL already holds, the
         // second clear included.
         d->SetRenderState(gfx::RenderState::ColorWriteEnable, 0x3);
         d->SetRenderState(gfx::RenderState::ZWriteEnable, 0);
         d->SetRenderState(gfx::RenderState::StencilWriteMask, 0x0F);
         d->SetRenderState(gfx::RenderState::ScissorTestEnable, 1);
         d->Clear(0, nullptr, kAll, 0xFF405060, 1.0f, 1);
         d->Clear(0, nullptr, kAll, 0xFF405060, 1.0f, 1);
     }},
};

INSTANTIATE_TEST_SUITE_P(Frames, GlDeviceStateCases, ::testing::ValuesIn(kFrames),
                         [](const ::testing::TestParamInfo<DeviceFrame>& info) { return info.param.name; });

// Another context made current meanwhile (a lent context's lender) may have
// set anything: the device trusts none of what it last sent, and a reset
// sends its viewport again.
TEST_F(GlCallCounterTest, TheDeviceSendsItsStateAgainAfterAnotherContextOrAReset) {
    // Sets kCorner and clears once so the viewport and clear colour are sent; the drain then opens
    // a window in which repeating both must send neither.
    ASSERT_EQ(dev_->SetViewport(kCorner), gfx::Result::Ok);
    ASSERT_EQ(dev_->Clear(0, nullptr, gfx::clear::Target, 0xFF102030, 1.0f, 0), gfx::Result::Ok);
    gfx::gl::TakeGlCallCounts();
    ASSERT_EQ(dev_->SetViewport(kCorner), gfx::Result::Ok);
    ASSERT_EQ(dev_->Clear(0, nullptr, gfx::clear::Target, 0xFF102030, 1.0f, 0), gfx::Result::Ok);
    gfx::gl::GlCallCounts counts = gfx::gl::TakeGlCallCounts();
    EXPECT_EQ(CallsOf(counts, "glViewport") + CallsOf(counts, "glClearColor"), 0u) << counts.Describe();

    // Releasing the current context stands for another context having been current; after it, the
    // same viewport and colour must each be sent once more.
    SDL_GL_MakeCurrent(SDL_GL_GetCurrentWindow(), nullptr);
    ASSERT_EQ(dev_->SetViewport(kCorner), gfx::Result::Ok);
    ASSERT_EQ(dev_->Clear(0, nullptr, gfx::clear::Target, 0xFF102030, 1.0f, 0), gfx::Result::Ok);
    counts = gfx::gl::TakeGlCallCounts();
    EXPECT_EQ(CallsOf(counts, "glViewport"), 1u) << counts.Describe();
    EXPECT_EQ(CallsOf(counts, "glClearColor"), 1u) << counts.Describe();

    gfx::PresentParameters pp = HeadlessPresentParams(32, 32);
    // Reset sends its viewport once; HeadlessPresentParams(32, 32) gives a 32 x 32 back buffer,
    // the same rectangle and depth range as kWhole, so the SetViewport(kWhole) after it sends
    // nothing.
    ASSERT_EQ(dev_->Reset(&pp), gfx::Result::Ok);
    counts = gfx::gl::TakeGlCallCounts();
    EXPECT_EQ(CallsOf(counts, "glViewport"), 1u) << counts.Describe();
    ASSERT_EQ(dev_->SetViewport(kWhole), gfx::Result::Ok);
    EXPECT_EQ(CallsOf(gfx::gl::TakeGlCallCounts(), "glViewport"), 0u);
}

} // namespace
