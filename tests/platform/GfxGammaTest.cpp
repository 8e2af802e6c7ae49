// The gamma ramp on screen: what Present leaves in the window's framebuffer
// goes through the device's ramp, read-backs of the back buffer do not.
#include <gtest/gtest.h>

#include <GL/glcorearb.h>
#include <SDL2/SDL.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/Device.h"
#include "platform/gfx/Draw.h"
#include "platform/gfx/gl/GlDevice.h"
#include "platform/os/Os.h"
#include "platform/window/Window.h"
#include "tests/HeadlessGfx.h"

namespace gfx_gamma_test {

namespace {

using gfx::Result;

// The back buffer's size. The window is made at the same size unless surfaceW_ and surfaceH_ are
// changed first.
constexpr uint32_t kW = 64, kH = 48;

// Multiplying by 257 spreads 8 bits over 16, since 255 * 257 = 65535: entry 0 becomes 65535 and
// entry 255 becomes 0.
gfx::GammaRamp Inverted() {
    gfx::GammaRamp r;
    for (uint32_t i = 0; i < 256; ++i)
        r.red[i] = r.green[i] = r.blue[i] = uint16_t((255 - i) * 257);
    return r;
}

// Each channel its own curve: red squared, green a constant, blue straight.
gfx::GammaRamp PerChannel() {
    // Starting from the identity keeps blue straight. i * i is at most 65025 and fits in 16 bits.
    // Green 0x4000 maps to 64 on an 8-bit window.
    gfx::GammaRamp r = gfx::GammaRamp::Identity();
    for (uint32_t i = 0; i < 256; ++i) {
        r.red[i] = uint16_t(i * i);
        r.green[i] = 0x4000;
    }
    return r;
}

// Shift 16 selects red, 8 green and 0 blue.
uint32_t Channel(uint32_t argb, int shift) {
    return (argb >> shift) & 0xFF;
}

// What a ramp makes of one channel value on an 8-bit window.
uint32_t Mapped(const uint16_t* table, uint32_t v) {
    // Scales a 16-bit entry to 8 bits, rounding to nearest. The squared red at v = 64 has entry
    // 4096, and (4096 * 255 + 32767) / 65535 = 16.
    return (uint32_t(table[v]) * 255 + 32767) / 65535;
}

// The fixture makes its own window and device, so the window's size and the back buffer's can
// differ.
class GammaPresentTest : public ::testing::Test {
  protected:
    // Runs once before the suite. The last argument 0 keeps any video driver already chosen in the
    // environment.
    static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "offscreen", 0); }

    // The order is window, interface, then a device bound to the window. CapturePresented(true) is
    // needed for PresentedPicture to return what each Present left in the window.
    void SetUp() override {
        window::CreateParams p;
        p.title = "gamma test";
        // The headless window's surface keeps the size it was made with.
        p.width = int(surfaceW_);
        p.height = int(surfaceH_);
        win_ = window::CreateWindow(p);
        ASSERT_NE(win_, nullptr) << window::LastError();
        d3d_ = gfx::CreateInterface();
        ASSERT_NE(d3d_, nullptr);
        // Zero samples means the first back buffer is not multisampled.
        gfx::PresentParameters pp = Params(kW, kH, 0);
        ASSERT_EQ(d3d_->CreateDevice(0, gfx::DeviceType::Hal, win_.get(),
                                     gfx::create::HardwareVertexProcessing, &pp, &dev_),
                  Result::Ok);
        dev_->CapturePresented(true);
    }
    // Resources are released in reverse order of creation: the device before its interface, and
    // the window last.
    void TearDown() override {
        if (dev_) dev_->Release();
        if (d3d_) d3d_->Release();
        win_.reset();
    }

    // Every device here has a D24S8 depth-stencil buffer.
    static gfx::PresentParameters Params(uint32_t w, uint32_t h, uint32_t samples) {
        return HeadlessPresentParams(w, h, gfx::Format::D24S8, samples);
    }

    // The back buffer: `top` over the first quarter of the rows, `rest` below.
    void Fill(uint32_t top, uint32_t rest) {
        // With h_ 48, the second Clear, limited by the quarter-height viewport, colours rows 0 to
        // 11 and leaves rows 12 to 47 in rest. The full viewport is then restored for later
        // clears.
        ASSERT_EQ(dev_->SetViewport({0, 0, w_, h_, 0.0f, 1.0f}), Result::Ok);
        ASSERT_EQ(dev_->Clear(0, nullptr, gfx::clear::Target, rest, 1.0f, 0), Result::Ok);
        ASSERT_EQ(dev_->SetViewport({0, 0, w_, h_ / 4, 0.0f, 1.0f}), Result::Ok);
        ASSERT_EQ(dev_->Clear(0, nullptr, gfx::clear::Target, top, 1.0f, 0), Result::Ok);
        ASSERT_EQ(dev_->SetViewport({0, 0, w_, h_, 0.0f, 1.0f}), Result::Ok);
    }

    // The size is checked against w_ and h_, which follow the back buffer through Reset.
    std::vector<uint32_t> Presented() {
        EXPECT_EQ(dev_->Present(), Result::Ok);
        uint32_t w = 0, h = 0;
        std::vector<uint32_t> px = dev_->PresentedPicture(&w, &h);
        EXPECT_EQ(w, w_);
        EXPECT_EQ(h, h_);
        return px;
    }

    // A read-back of the back buffer itself, which the ramp does not touch.
    std::vector<uint32_t> BackBuffer() {
        std::vector<uint32_t> px(w_ * h_, 0);
        gfx::Surface* bb = nullptr;
        EXPECT_EQ(dev_->GetRenderTarget(0, &bb), Result::Ok);
        EXPECT_EQ(dev_->ReadPixels(bb, px.data(), w_), Result::Ok);
        bb->Release();
        return px;
    }

    // Each channel of `shown` is `colour` through the ramp (one step of rounding).
    static void ExpectMapped(uint32_t shown, uint32_t colour, const gfx::GammaRamp& ramp, const char* where) {
        // The tolerance of 1 allows for rounding apart from Mapped's.
        const uint16_t* tables[3] = {ramp.red, ramp.green, ramp.blue};
        const int shifts[3] = {16, 8, 0};
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(double(Channel(shown, shifts[k])),
                        double(Mapped(tables[k], Channel(colour, shifts[k]))), 1.0)
                << where << " channel " << k;
        }
    }

    // Updated after each Reset so size checks and read-backs use the current back buffer.
    uint32_t w_ = kW, h_ = kH;
    // These must be set before SetUp makes the window; SmallSurfaceTest sets them in its
    // constructor.
    uint32_t surfaceW_ = kW, surfaceH_ = kH; // the window's size when made

    std::unique_ptr<window::Window> win_;
    gfx::Interface* d3d_ = nullptr;
    gfx::Device* dev_ = nullptr;
};

// "back to identity" follows two other ramps to show that setting the identity again really clears
// the earlier curve.
TEST_F(GammaPresentTest, WindowShowsTheRampAndReadBacksStayUnramped) {
    struct Case {
        const char* name;
        gfx::GammaRamp ramp;
        uint32_t top, rest;
    } cases[] = {
        {"identity", gfx::GammaRamp::Identity(), 0xFF102030, 0xFFC08040},
        {"inverted", Inverted(), 0xFFFF0000, 0xFF00FF80},
        {"per channel", PerChannel(), 0xFF40C0FF, 0xFF806010},
        {"back to identity", gfx::GammaRamp::Identity(), 0xFF0000FF, 0xFF7F7F7F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The Calibrate flag is passed here; the other tests pass 0.
        dev_->SetGammaRamp(0, gfx::gamma::Calibrate, &c.ramp);
        Fill(c.top, c.rest);
        const std::vector<uint32_t> shown = Presented();
        ASSERT_EQ(shown.size(), size_t(kW * kH));
        // Top-left lies in the top band, bottom-right below it: the picture keeps its way up.
        const struct {
            size_t index;
            uint32_t colour;
        } probes[] = {
            {0, c.top}, {kW * (kH / 4 - 1) + kW / 2, c.top}, {kW * (kH / 4), c.rest}, {kW * kH - 1, c.rest}};
        for (const auto& p : probes)
            ExpectMapped(shown[p.index], p.colour, c.ramp, ("pixel " + std::to_string(p.index)).c_str());
        // What the game reads back (screenshots) is the picture it drew.
        const std::vector<uint32_t> back = BackBuffer();
        EXPECT_EQ(back[0], c.top);
        EXPECT_EQ(back[kW * kH - 1], c.rest);
    }
}

// No ramp is set here, and the window's picture must equal the back buffer exactly, with no
// rounding tolerance.
TEST_F(GammaPresentTest, IdentityRampPresentsTheBackBufferUnchanged) {
    Fill(0xFF123456, 0xFFFEDCBA);
    EXPECT_EQ(Presented(), BackBuffer());
}

TEST_F(GammaPresentTest, RampedPictureFollowsTheBackBufferThroughResets) {
    uint32_t quality = 0;
    // Multisampling is asked for X8R8G8B8 at 4 samples; if it is refused, only that case is
    // skipped.
    const bool multisample = d3d_->CheckDeviceMultiSampleType(0, gfx::DeviceType::Hal, gfx::Format::X8R8G8B8,
                                                              false, 4, &quality) == Result::Ok;
    struct Case {
        const char* name;
        uint32_t w, h, samples;
    } cases[] = {
        {"first size", kW, kH, 0},
        {"smaller", kW / 2, kH / 2, 0},
        {"multisampled, resolved first", kW, kH, 4},
        {"first size again", kW, kH, 0},
    };
    const gfx::GammaRamp ramp = PerChannel();
    // The ramp is set once, before any Reset, so each case shows that it survives Reset.
    dev_->SetGammaRamp(0, 0, &ramp);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.samples && !multisample) continue;
        gfx::PresentParameters pp = Params(c.w, c.h, c.samples);
        ASSERT_EQ(dev_->Reset(&pp), Result::Ok);
        w_ = c.w;
        h_ = c.h;
        // The colours depend on the size, so a stale picture would not match. The first size gives
        // top 0xFF20A120 and rest 0xFFE0A050; the smaller gives 0xFF20A100 and 0xFFE0A038.
        const uint32_t top = 0xFF20A0E0 + c.w, rest = 0xFFE0A020 + c.h;
        Fill(top, rest);
        const std::vector<uint32_t> shown = Presented();
        ASSERT_EQ(shown.size(), size_t(w_) * h_);
        // The four corners of the current size, indexed with w_ and h_ rather than kW and kH.
        ExpectMapped(shown[0], top, ramp, "top-left");
        ExpectMapped(shown[w_ - 1], top, ramp, "top-right");
        ExpectMapped(shown[size_t(w_) * (h_ - 1)], rest, ramp, "bottom-left");
        ExpectMapped(shown.back(), rest, ramp, "bottom-right");
    }
}

// Repeating a ramp leaves the count alone. The identity step adds nothing, and going back to
// perChannel after it still stays at 2. Only the final switch to inverted raises it to 3.
TEST_F(GammaPresentTest, RampTextureIsFilledOnlyWhenTheRampChanges) {
    auto* gl = dynamic_cast<gfx::gl::GlDevice*>(dev_);
    ASSERT_NE(gl, nullptr);
    const gfx::GammaRamp inverted = Inverted(), perChannel = PerChannel();
    struct Step {
        const gfx::GammaRamp* ramp;
        uint32_t uploads; // after the Present
    } steps[] = {{&inverted, 1},   {&inverted, 1}, {&inverted, 1},   {&perChannel, 2},
                 {&perChannel, 2}, {nullptr, 2},   {&perChannel, 2}, {&inverted, 3}};
    const gfx::GammaRamp identity = gfx::GammaRamp::Identity();
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
        // A null step stands for the identity ramp.
        dev_->SetGammaRamp(0, 0, steps[i].ramp ? steps[i].ramp : &identity);
        Fill(0xFF000000, 0xFFFFFFFF);
        ASSERT_EQ(dev_->Present(), Result::Ok);
        EXPECT_EQ(gl->GammaPass().RampUploads(), steps[i].uploads) << "step " << i;
    }
}

TEST_F(GammaPresentTest, RampedPresentLeavesTheRenderStatesInForce) {
    // The GL state is read directly through SDL's loader, since the device has no getters for it.
    auto getInt = reinterpret_cast<PFNGLGETINTEGERVPROC>(SDL_GL_GetProcAddress("glGetIntegerv"));
    auto isOn = reinterpret_cast<PFNGLISENABLEDPROC>(SDL_GL_GetProcAddress("glIsEnabled"));
    ASSERT_TRUE(getInt && isOn);
    using gfx::RenderState;
    dev_->SetRenderState(RenderState::AlphaBlendEnable, 1);
    dev_->SetRenderState(RenderState::CullMode, gfx::StateValue(gfx::Cull::Cw));
    dev_->SetRenderState(RenderState::ColorWriteEnable, 0x1);
    dev_->SetRenderState(RenderState::FillMode, gfx::StateValue(gfx::FillMode::Wireframe));
    dev_->SetRenderState(RenderState::StencilEnable, 1);
    dev_->SetRenderState(RenderState::ScissorTestEnable, 1);
    // Applying the states puts them into GL before Present, so the checks below show what Present
    // left in force.
    dev_->ApplyRenderStates();
    ASSERT_EQ(dev_->SetViewport({4, 8, 16, 12, 0.0f, 1.0f}), Result::Ok);
    const gfx::GammaRamp ramp = Inverted();
    dev_->SetGammaRamp(0, 0, &ramp);
    ASSERT_EQ(dev_->Present(), Result::Ok);

    // GL_DEPTH_TEST is expected on, although this test never sets ZEnable.
    EXPECT_TRUE(isOn(GL_BLEND));
    EXPECT_TRUE(isOn(GL_CULL_FACE));
    EXPECT_TRUE(isOn(GL_STENCIL_TEST));
    EXPECT_TRUE(isOn(GL_SCISSOR_TEST));
    EXPECT_TRUE(isOn(GL_DEPTH_TEST));
    GLint mask[4] = {};
    getInt(GL_COLOR_WRITEMASK, mask);
    // ColorWriteEnable 0x1 leaves only the first GL mask entry on.
    EXPECT_EQ(mask[0], 1);
    EXPECT_EQ(mask[1], 0);
    GLint mode[2] = {};
    getInt(GL_POLYGON_MODE, mode);
    // Wireframe corresponds to GL_LINE.
    EXPECT_EQ(mode[0], GL_LINE);
    GLint vp[4] = {};
    getInt(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[0], 4);
    EXPECT_EQ(vp[2], 16);
    EXPECT_EQ(vp[3], 12);
    // Drawing goes on into the back buffer, not the window.
    GLint draw = -1;
    // Binding 0 is the window's own framebuffer; any other value means drawing still targets the
    // back buffer.
    getInt(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    EXPECT_NE(draw, 0);
}

// ---- Every picture of the back buffer stands upright ------------------------
// The back buffer, a render target copied from it, its screenshot and the
// window's picture after Present show one scene of four unlike quarters, the
// top row on top, with and without multisampling and a ramp.

struct PictureCase {
    const char* name;
    uint32_t samples;
    bool ramped;
};

class UprightPictureTest : public GammaPresentTest, public ::testing::WithParamInterface<PictureCase> {
  protected:
    // Four colours, each unlike the others in every channel, so a flip or mirror shows in any
    // quarter.
    static constexpr uint32_t kTopLeft = 0xFFC02010, kTopRight = 0xFF10C020, kBottomLeft = 0xFF2010C0,
                              kBottomRight = 0xFF808040;

    // The quarter colour of pixel (x, y), y counted from the top.
    static uint32_t Expected(uint32_t x, uint32_t y) {
        // For example, (40, 10) is right of 32 and above 24, so it expects kTopRight.
        const bool left = x < kW / 2, top = y < kH / 2;
        return top ? (left ? kTopLeft : kTopRight) : (left ? kBottomLeft : kBottomRight);
    }

    // Rectangle clears draw the scene with no vertices. The rectangles count y from the top.
    void DrawScene() {
        const struct {
            gfx::Rect r;
            uint32_t colour;
        } quarters[] = {{{0, 0, kW / 2, kH / 2}, kTopLeft},
                        {{kW / 2, 0, kW, kH / 2}, kTopRight},
                        {{0, kH / 2, kW / 2, kH}, kBottomLeft},
                        {{kW / 2, kH / 2, kW, kH}, kBottomRight}};
        for (const auto& q : quarters)
            ASSERT_EQ(dev_->Clear(1, &q.r, gfx::clear::Target, q.colour, 1.0f, 0), Result::Ok);
    }

    // Every wrong pixel fails the test, but only the first four are printed, since wrong++
    // compares the count before adding.
    static void ExpectScene(const std::vector<uint32_t>& px, const char* what) {
        ASSERT_EQ(px.size(), size_t(kW) * kH) << what;
        int wrong = 0;
        for (uint32_t y = 0; y < kH; ++y) {
            for (uint32_t x = 0; x < kW; ++x) {
                if (px[size_t(y) * kW + x] != Expected(x, y) && wrong++ < 4)
                    ADD_FAILURE() << what << " at (" << x << ", " << y << "): " << std::hex
                                  << px[size_t(y) * kW + x] << " for " << Expected(x, y);
            }
        }
    }

    // The render target the back buffer is copied into, read back.
    std::vector<uint32_t> CopiedTarget() {
        // The scene goes from the back buffer through StretchRect into the texture's level.
        // GetRenderTargetData then copies it to system memory, and the rows are copied out by
        // Pitch. An empty result fails the size check in ExpectScene.
        gfx::Texture* texture = nullptr;
        EXPECT_EQ(dev_->CreateTexture(kW, kH, 1, gfx::usage::RenderTarget, gfx::Format::A8R8G8B8,
                                      gfx::Pool::Default, &texture),
                  Result::Ok);
        if (!texture) return {};
        gfx::Surface *level = nullptr, *bb = nullptr, *memory = nullptr;
        texture->GetSurfaceLevel(0, &level);
        dev_->GetRenderTarget(0, &bb);
        EXPECT_EQ(dev_->StretchRect(bb, nullptr, level, nullptr, gfx::TextureFilter::Point), Result::Ok);
        dev_->CreateOffscreenPlainSurface(kW, kH, gfx::Format::A8R8G8B8, gfx::Pool::SystemMem, &memory);
        std::vector<uint32_t> px(size_t(kW) * kH, 0);
        EXPECT_EQ(dev_->GetRenderTargetData(level, memory), Result::Ok);
        gfx::LockedRect lr;
        if (memory->LockRect(&lr, nullptr, gfx::lock::ReadOnly) == Result::Ok) {
            for (uint32_t y = 0; y < kH; ++y) {
                const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(lr.pBits) +
                                                                    size_t(y) * lr.Pitch);
                std::copy(row, row + kW, px.begin() + ptrdiff_t(y) * kW);
            }
            memory->UnlockRect();
        }
        // Each of the four pointers carries a reference that was added above and is dropped here.
        for (gfx::Resource* r : std::initializer_list<gfx::Resource*>{memory, bb, level, texture})
            r->Release();
        return px;
    }

    // The screenshot's 24-bit rows (stored bottom-up) as opaque ARGB, top row first.
    std::vector<uint32_t> Screenshot() {
        namespace fs = std::filesystem;
        // The process id keeps parallel runs from sharing a folder.
        const fs::path dir = fs::temp_directory_path() / ("zt_upright_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        // SaveSurfaceToFile is given a relative name, so the start directory is pointed at the
        // temporary folder and restored afterwards.
        const std::string saved = os::StartDirectory();
        os::SetStartDirectory(dir.string());
        gfx::Surface* bb = nullptr;
        dev_->GetRenderTarget(0, &bb);
        EXPECT_EQ(dev_->SaveSurfaceToFile("zt_screen0000.bmp", bb), Result::Ok);
        bb->Release();
        os::SetStartDirectory(saved);
        std::ifstream in(dir / "zt_screen0000.bmp", std::ios::binary);
        const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), {});
        fs::remove_all(dir);
        // 64 * 3 = 192 is already a multiple of 4. (x + 3) & ~3 pads each row to one.
        const size_t rowBytes = (kW * 3 + 3) & ~3u;
        // 54 is the BMP file header of 14 bytes plus the info header of 40, so the whole file must
        // be 9270 bytes; any other size returns empty.
        if (b.size() != 54 + rowBytes * kH) return {};
        std::vector<uint32_t> px(size_t(kW) * kH);
        for (uint32_t y = 0; y < kH; ++y) {
            // Rows are stored bottom-up, and each pixel's bytes run blue, green, red.
            const uint8_t* row = &b[54 + rowBytes * (kH - 1 - y)];
            for (uint32_t x = 0; x < kW; ++x)
                px[size_t(y) * kW + x] =
                    0xFF000000u | uint32_t(row[x * 3 + 2]) << 16 | uint32_t(row[x * 3 + 1]) << 8 | row[x * 3];
        }
        return px;
    }
};

TEST_P(UprightPictureTest, BackBufferCopiesScreenshotAndWindowShowTheSameScene) {
    const PictureCase& c = GetParam();
    // Multisampled cases Reset to 4 samples, or skip if the device refuses them.
    if (c.samples) {
        uint32_t quality = 0;
        if (d3d_->CheckDeviceMultiSampleType(0, gfx::DeviceType::Hal, gfx::Format::X8R8G8B8, false, c.samples,
                                             &quality) != Result::Ok)
            GTEST_SKIP() << "no multisampling";
        gfx::PresentParameters pp = Params(kW, kH, c.samples);
        ASSERT_EQ(dev_->Reset(&pp), Result::Ok);
    }
    const gfx::GammaRamp ramp = c.ramped ? PerChannel() : gfx::GammaRamp::Identity();
    dev_->SetGammaRamp(0, 0, &ramp);
    DrawScene();
    ExpectScene(BackBuffer(), "back buffer");
    if (!c.samples) ExpectScene(CopiedTarget(), "render target copied from it"); // a copy needs one sample
    ExpectScene(Screenshot(), "screenshot");
    const std::vector<uint32_t> shown = Presented();
    ASSERT_EQ(shown.size(), size_t(kW) * kH);
    // Probes sit on both sides of each quarter border and at the edges.
    for (uint32_t y : {0u, kH / 2 - 1, kH / 2, kH - 1}) {
        for (uint32_t x : {0u, kW / 2 - 1, kW / 2, kW - 1}) {
            const std::string where = "window (" + std::to_string(x) + ", " + std::to_string(y) + ")";
            if (c.ramped) {
                ExpectMapped(shown[size_t(y) * kW + x], Expected(x, y), ramp, where.c_str());
            } else {
                EXPECT_EQ(shown[size_t(y) * kW + x], Expected(x, y)) << where;
            }
        }
    }
    // The next frame's picture replaces this one whole.
    ASSERT_EQ(dev_->Clear(0, nullptr, gfx::clear::Target, kBottomRight, 1.0f, 0), Result::Ok);
    // Pixel 0 held kTopLeft in the frame before, so a picture not replaced whole would fail here.
    ExpectMapped(Presented()[0], kBottomRight, ramp, "next frame");
}

// The names become test names, so they use underscores and no spaces.
INSTANTIATE_TEST_SUITE_P(Pictures, UprightPictureTest,
                         ::testing::Values(PictureCase{"plain", 0, false}, PictureCase{"ramped", 0, true},
                                           PictureCase{"multisampled", 4, false},
                                           PictureCase{"multisampled_ramped", 4, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A headless window made smaller than the back buffer keeps its first
// surface: it shows the picture's bottom-left part, upright, and the rest of
// the window stays unwritten.
class SmallSurfaceTest : public UprightPictureTest {
  protected:
    // The constructor runs before SetUp, so the window is made at 32 by 24 while the back buffer
    // stays 64 by 48.
    SmallSurfaceTest() {
        surfaceW_ = kW / 2;
        surfaceH_ = kH / 2;
    }
};

TEST_F(SmallSurfaceTest, ShowsTheBottomLeftOfThePictureUpright) {
    // The skip tells other drivers apart: only offscreen keeps the surface at its first size.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::string(driver) != "offscreen")
        GTEST_SKIP() << "a window whose surface follows its size";
    DrawScene();
    // A mark in the top-left of the bottom-left quarter, so that both ways of the part show.
    const gfx::Rect mark{0, kH / 2, kW / 4, kH / 2 + kH / 4};
    ASSERT_EQ(dev_->Clear(1, &mark, gfx::clear::Target, kTopRight, 1.0f, 0), Result::Ok);
    const std::vector<uint32_t> shown = Presented();
    ASSERT_EQ(shown.size(), size_t(kW) * kH);
    for (uint32_t y = kH / 2; y < kH; ++y) {
        for (uint32_t x = 0; x < kW / 2; ++x) {
            // For example, (10, 30) lies in the mark and expects kTopRight, while (20, 30) expects
            // kBottomLeft.
            const uint32_t want = (x < kW / 4 && y < kH / 2 + kH / 4) ? kTopRight : kBottomLeft;
            ASSERT_EQ(shown[size_t(y) * kW + x], want) << "(" << x << ", " << y << ")";
        }
    }
}

// Eight-bit colour images are kept in the window's byte order (the driver
// reads them out as BGRA bytes as they are), so that Present and copies
// between them need no draw.
TEST_F(GammaPresentTest, BackBufferAndRenderTargetsKeepTheWindowsByteOrder) {
    // The implementation read format and type describe the framebuffer currently bound for
    // reading. They are queried after a Clear of the back buffer and after switching to each
    // render target.
    auto getInt = reinterpret_cast<PFNGLGETINTEGERVPROC>(SDL_GL_GetProcAddress("glGetIntegerv"));
    ASSERT_TRUE(getInt);
    auto readOrder = [&] {
        GLint format = 0, type = 0;
        getInt(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &format);
        getInt(GL_IMPLEMENTATION_COLOR_READ_TYPE, &type);
        return std::pair<GLint, GLint>(format, type);
    };
    const std::pair<GLint, GLint> bgra(GL_BGRA, GL_UNSIGNED_BYTE);
    ASSERT_EQ(dev_->Clear(0, nullptr, gfx::clear::Target, 0xFF000000, 1.0f, 0), Result::Ok);
    EXPECT_EQ(readOrder(), bgra) << "back buffer";
    // Both 8-bit formats, with and without alpha, must read as BGRA bytes.
    for (gfx::Format f : {gfx::Format::A8R8G8B8, gfx::Format::X8R8G8B8}) {
        gfx::Texture* texture = nullptr;
        ASSERT_EQ(dev_->CreateTexture(kW, kH, 1, gfx::usage::RenderTarget, f, gfx::Pool::Default, &texture),
                  Result::Ok);
        gfx::Surface *level = nullptr, *bb = nullptr;
        texture->GetSurfaceLevel(0, &level);
        dev_->GetRenderTarget(0, &bb);
        ASSERT_EQ(dev_->SetRenderTarget(0, level), Result::Ok);
        EXPECT_EQ(readOrder(), bgra) << "render target " << int(f);
        // The back buffer is rebound before the three references are dropped, so the texture being
        // released is no longer the target.
        dev_->SetRenderTarget(0, bb);
        for (gfx::Resource* r : std::initializer_list<gfx::Resource*>{bb, level, texture})
            r->Release();
    }
}

} // namespace

} // namespace gfx_gamma_test
