/*
 * Tests the graphics layer at three levels: a render-state cache checked with no device, the
 * reference-counting holder Ref checked against a resource that counts its own destruction, and a
 * real device that draws headlessly through SDL's offscreen video driver and is read back. The
 * device tests share the DeviceTest fixture, which makes a window, an interface and a device
 * before each test and releases them device first, then interface, then window. Tests that must
 * control the order in which windows, interfaces and devices come and go make their own. Colours
 * are written as 0xAARRGGBB, and read-back pixels start at the top row.
 */
#include <gtest/gtest.h>

#include <GL/glcorearb.h>
#include <SDL2/SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/effect/Effect.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Ref.h"
#include "platform/gfx/RenderStateCache.h"
#include "platform/os/Os.h"
#include "platform/window/Window.h"
#include "tests/HeadlessGfx.h"

namespace gfx_test {

namespace {

using gfx::RenderState;
using gfx::Result;

// ---- The shadow state, without a device -------------------------------------

std::vector<RenderState> ApplyAll(gfx::RenderStateCache& c) {
    // Only the states passed to the callback are kept, in call order; the value argument is
    // ignored, so tests compare which states were sent, not what they were sent with.
    std::vector<RenderState> sent;
    c.Apply([&](RenderState s, uint32_t) { sent.push_back(s); });
    return sent;
}

// A fresh cache has nothing applied, so the first Apply sends all RenderStateCount states. A
// second Apply finds every applied value equal to the held one and sends none. ResetToDefaults
// makes the full set go out once more.
TEST(RenderStateCache, FirstApplySendsEveryStateThenNothing) {
    gfx::RenderStateCache c;
    EXPECT_EQ(ApplyAll(c).size(), gfx::RenderStateCount);
    EXPECT_TRUE(ApplyAll(c).empty());
    c.ResetToDefaults();
    EXPECT_EQ(ApplyAll(c).size(), gfx::RenderStateCount);
}

// Each case runs on its own cache. Only the states whose value differs from the last applied value
// are sent, once each, in the order they were first set.
TEST(RenderStateCache, SendsOnlyDifferencesInFirstSetOrder) {
    struct Set {
        RenderState state;
        uint32_t value;
    };
    struct Case {
        const char* name;
        std::vector<Set> sets;
        std::vector<RenderState> sent;
    } cases[] = {
        {"one change", {{RenderState::ZFunc, 2}}, {RenderState::ZFunc}},
        {"set to the value held", {{RenderState::ZEnable, 1}}, {}},
        {"changed and changed back", {{RenderState::ZFunc, 2}, {RenderState::ZFunc, 4}}, {}},
        {"order of first set",
         {{RenderState::Lighting, 0}, {RenderState::CullMode, 1}, {RenderState::Lighting, 0}},
         {RenderState::Lighting, RenderState::CullMode}},
        {"last value wins",
         {{RenderState::AlphaRef, 5}, {RenderState::AlphaRef, 128}},
         {RenderState::AlphaRef}},
    };
    for (const Case& c : cases) {
        gfx::RenderStateCache cache;
        // Flushes the initial full send, so the case sees only the differences its own sets make.
        ApplyAll(cache);
        for (const Set& s : c.sets)
            cache.Set(s.state, s.value);
        // For example, "changed and changed back" sets ZFunc to 2 and then to the value already
        // applied, so nothing is sent. A state is compared with its applied value rather than
        // being marked dirty on every set.
        EXPECT_EQ(ApplyAll(cache), c.sent) << c.name;
        // After Apply, the applied copy of each touched state matches the held value, so a later
        // Apply sends nothing for it.
        for (const Set& s : c.sets)
            EXPECT_EQ(cache.Applied(s.state), cache.Get(s.state)) << c.name;
    }
}

// Every value in the table is what a fresh cache holds without any Set; only the listed states are
// checked.
TEST(RenderStateCache, DefaultsAreDirect3DDefaults) {
    struct Case {
        RenderState state;
        uint32_t value;
    } cases[] = {
        {RenderState::ZEnable, 1},
        {RenderState::ZWriteEnable, 1},
        {RenderState::ZFunc, gfx::StateValue(gfx::Cmp::LessEqual)},
        {RenderState::FillMode, gfx::StateValue(gfx::FillMode::Solid)},
        {RenderState::ShadeMode, gfx::StateValue(gfx::ShadeMode::Gouraud)},
        {RenderState::CullMode, gfx::StateValue(gfx::Cull::Ccw)},
        {RenderState::Lighting, 1},
        {RenderState::Clipping, 1},
        {RenderState::DitherEnable, 0},
        {RenderState::AlphaFunc, gfx::StateValue(gfx::Cmp::Always)},
        {RenderState::SrcBlend, gfx::StateValue(gfx::Blend::One)},
        {RenderState::DestBlend, gfx::StateValue(gfx::Blend::Zero)},
        {RenderState::FogEnd, gfx::FloatState(1.0f)},
        {RenderState::FogVertexMode, gfx::StateValue(gfx::FogMode::None)},
        {RenderState::StencilWriteMask, 0xFFFFFFFFu},
        {RenderState::ColorWriteEnable, 0xFu},
    };
    gfx::RenderStateCache c;
    for (const Case& k : cases)
        EXPECT_EQ(c.Get(k.state), k.value) << int(k.state);
    // With false, the reset leaves ZEnable at 0 instead of the default 1; the test checks only
    // ZEnable after this call.
    c.ResetToDefaults(false);
    EXPECT_EQ(c.Get(RenderState::ZEnable), 0u);
}

// ---- Held references ---------------------------------------------------------

// A resource that counts its own end.
class Counted : public gfx::Resource {
  public:
    // The int belongs to the caller and must outlive this object; each destruction adds one to it.
    explicit Counted(int* freed) : m_freed(freed) {}

  protected:
    // The destructor is protected, so code outside the class hierarchy cannot delete a Counted
    // directly; it ends only through the reference release path.
    ~Counted() override { ++*m_freed; }

  private:
    int* m_freed;
};

// The counts trace as follows. Constructing a adopts the new object's reference, and copying it
// into b makes 2. Moving b into c leaves b empty and the count at 2. Assigning c = a and
// self-assigning a keep it at 2. c.reset() drops it to 1. Share adds a reference (2) instead of
// adopting one. At the end of the scope, a and shared both release, and the object is freed
// exactly once.
TEST(GfxRef, EachHolderReleasesOnlyItsOwnReference) {
    int freed = 0;
    Counted* r = new Counted(&freed);
    {
        gfx::Ref<Counted> a(r);
        gfx::Ref<Counted> b = a;
        EXPECT_EQ(r->RefCount(), 2u);
        gfx::Ref<Counted> c = std::move(b);
        EXPECT_EQ(b.get(), nullptr);
        EXPECT_EQ(r->RefCount(), 2u);
        c = a;
        // Through a reference, as a self-assignment comes about in real code
        // (and as compilers do not refuse it).
        gfx::Ref<Counted>& same = a;
        a = same;
        EXPECT_EQ(r->RefCount(), 2u);
        c.reset();
        EXPECT_EQ(r->RefCount(), 1u);
        const gfx::Ref<Counted> shared = gfx::Ref<Counted>::Share(r);
        EXPECT_EQ(r->RefCount(), 2u);
        EXPECT_EQ(freed, 0);
    }
    EXPECT_EQ(freed, 1);
}

// put() releases the held object at once (freed becomes 1) and hands back an empty slot for an
// out-parameter. Ref adopts the pointer written there, and assigning nullptr releases it (freed
// becomes 2).
TEST(GfxRef, PutReleasesWhatWasHeldBeforeANewReferenceIsWritten) {
    int freed = 0;
    gfx::Ref<Counted> a(new Counted(&freed));
    Counted** out = a.put();
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(*out, nullptr);
    *out = new Counted(&freed);
    EXPECT_NE(a.get(), nullptr);
    a = nullptr;
    EXPECT_EQ(freed, 2);
}

// ---- The real device, headless ----------------------------------------------

constexpr uint32_t kW = 64, kH = 48;
// In 0xAARRGGBB order, each colour is fully opaque and has a single channel at 0xFF.
constexpr uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF00FF00;

class DeviceTest : public ::testing::Test {
  protected:
    // Runs once before the suite. An overwrite flag of 0 keeps any video driver already chosen in
    // the environment and picks offscreen only when none is set.
    static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "offscreen", 0); }

    void SetUp() override {
        window::CreateParams p;
        p.title = "gfx test";
        win_ = window::CreateWindow(p);
        ASSERT_NE(win_, nullptr) << window::LastError();
        d3d_ = gfx::CreateInterface();
        ASSERT_NE(d3d_, nullptr);
        // pp_ is kept as a member so the parameters given to CreateDevice stay available to tests
        // after SetUp.
        pp_ = Params(gfx::Format::D24S8);
        ASSERT_EQ(d3d_->CreateDevice(0, gfx::DeviceType::Hal, win_.get(),
                                     gfx::create::HardwareVertexProcessing, &pp_, &dev_),
                  Result::Ok);
    }
    // The device is released before the interface that made it, and both go before the window they
    // draw on. Each is checked because a failed ASSERT in SetUp can leave them null.
    void TearDown() override {
        if (dev_) dev_->Release();
        if (d3d_) d3d_->Release();
        win_.reset();
    }

    gfx::PresentParameters Params(gfx::Format depth, uint32_t samples = 0) {
        return HeadlessPresentParams(kW, kH, depth, samples);
    }

    // Reads render target 0 into kW*kH pixels with a row pitch of kW, so pixel (x, y) sits at
    // index y*kW + x, top row first. The surface reference from GetRenderTarget is released here;
    // a held back buffer makes Reset fail.
    std::vector<uint32_t> Read() {
        std::vector<uint32_t> px(kW * kH, 0);
        gfx::Surface* bb = nullptr;
        EXPECT_EQ(dev_->GetRenderTarget(0, &bb), Result::Ok);
        EXPECT_EQ(dev_->ReadPixels(bb, px.data(), kW), Result::Ok);
        bb->Release();
        return px;
    }

    std::unique_ptr<window::Window> win_;
    gfx::Interface* d3d_ = nullptr;
    gfx::Device* dev_ = nullptr;
    gfx::PresentParameters pp_;
};

TEST_F(DeviceTest, ReportsShaderModel3AndAdapterNames) {
    gfx::Caps caps;
    ASSERT_EQ(dev_->GetDeviceCaps(&caps), Result::Ok);
    // The pixel shader version must equal the packed value for 3.0, and ShaderMajor must unpack 3
    // from it.
    EXPECT_EQ(caps.PixelShaderVersion, gfx::PixelShaderVersion(3, 0));
    EXPECT_EQ(gfx::ShaderMajor(caps.PixelShaderVersion), 3u);
    gfx::AdapterIdentifier id;
    ASSERT_EQ(d3d_->GetAdapterIdentifier(0, 0, &id), Result::Ok);
    EXPECT_NE(std::string(id.Driver).find("OpenGL"), std::string::npos);
    EXPECT_GT(std::strlen(id.Description), 0u);
    uint64_t total = 0, free = 0;
    // Only the total is checked; the free amount is read and ignored.
    d3d_->QueryVideoMemory(&total, &free);
    EXPECT_GT(total, 0u);
}

// The first device of an adapter draws with the adapter's own probe
// context. Whatever the adapter is asked meanwhile, each device presents its
// own picture on its own window; a second device of the same adapter, the
// adapter released before its devices, and the devices' ends all hold.
TEST(AdapterDevices, EachPresentsOnItsOwnWindowWhateverTheAdapterIsAsked) {
    // This test does not use the fixture, so it chooses the offscreen driver itself, with the same
    // no-overwrite rule.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    struct Screen {
        std::unique_ptr<window::Window> win;
        gfx::Device* dev = nullptr;
    };
    // ASSERTs inside a lambda returning void return from the lambda only, not from the test.
    auto open = [](gfx::Interface* d3d, const char* title, Screen* s) {
        window::CreateParams p;
        p.title = title;
        p.width = int(kW); // the headless window's surface keeps the size it was made with
        p.height = int(kH);
        s->win = window::CreateWindow(p);
        ASSERT_NE(s->win, nullptr) << window::LastError();
        gfx::PresentParameters pp = HeadlessPresentParams(kW, kH, gfx::Format::D24S8);
        ASSERT_EQ(d3d->CreateDevice(0, gfx::DeviceType::Hal, s->win.get(),
                                    gfx::create::HardwareVertexProcessing, &pp, &s->dev),
                  Result::Ok);
        // Makes Present keep a copy of what it showed, which PresentedPicture returns below.
        s->dev->CapturePresented(true);
    };
    // Returns true only when the presented picture is not empty and every pixel equals the colour
    // just cleared. The size checks confirm the picture is the window's 64 by 48.
    auto shows = [](gfx::Device* dev, uint32_t color) {
        EXPECT_EQ(dev->Clear(0, nullptr, gfx::clear::Target | gfx::clear::ZBuffer, color, 1.0f, 0),
                  Result::Ok);
        EXPECT_EQ(dev->Present(), Result::Ok);
        uint32_t w = 0, h = 0;
        const std::vector<uint32_t>& px = dev->PresentedPicture(&w, &h);
        EXPECT_EQ(w, kW);
        EXPECT_EQ(h, kH);
        return !px.empty() && std::all_of(px.begin(), px.end(), [&](uint32_t p) { return p == color; });
    };
    // Runs adapter queries between draws, with their results ignored. Only their effect on which
    // GL context is current matters to the following shows call.
    auto ask = [](gfx::Interface* d3d) {
        uint64_t total = 0, free = 0;
        d3d->QueryVideoMemory(&total, &free);
        for (gfx::Format f : {gfx::Format::D32, gfx::Format::D24S8, gfx::Format::D16}) {
            d3d->CheckDeviceFormat(0, gfx::DeviceType::Hal, gfx::Format::X8R8G8B8, gfx::usage::DepthStencil,
                                   gfx::ResourceType::Surface, f);
        }
    };
    gfx::Interface* d3d = gfx::CreateInterface();
    ASSERT_NE(d3d, nullptr);
    Screen first, second;
    open(d3d, "first", &first);
    ask(d3d);
    // Each step clears to a colour no earlier step used, so a stale picture from another device or
    // an earlier frame fails the check.
    EXPECT_TRUE(shows(first.dev, 0xFF00FF00));
    open(d3d, "second", &second);
    ask(d3d);
    EXPECT_TRUE(shows(second.dev, 0xFF0000FF));
    EXPECT_TRUE(shows(first.dev, 0xFFFF0000));
    // With no context current (a device's end leaves none), the adapter's
    // questions leave its probe current on the probe's own window.
    second.dev->Release();
    // After the second device ends, no context is current when the adapter is queried.
    ask(d3d);
    EXPECT_TRUE(shows(first.dev, 0xFF00FFFF));
    // The adapter goes before its device: the device draws on until it goes.
    d3d->Release();
    // The interface's last reference is gone here, yet the first device still clears and presents.
    EXPECT_TRUE(shows(first.dev, 0xFFFFFF00));
    first.dev->Release();
}

// The offscreen display has no size of its own; headless runs choose among
// the common sizes, each of which a device can be made at.
TEST_F(DeviceTest, TheOffscreenDisplayOffersTheCommonSizes) {
    // Other drivers report their own display modes, which this test cannot predict.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::string(driver) != "offscreen") GTEST_SKIP() << "a display with modes of its own";
    const gfx::Format fmt = gfx::Format::X8R8G8B8;
    // For X8R8G8B8, the offscreen adapter offers exactly three modes, listed in ascending size.
    ASSERT_EQ(d3d_->GetAdapterModeCount(0, fmt), 3u);
    const std::pair<uint32_t, uint32_t> want[] = {{640, 480}, {800, 600}, {1024, 768}};
    for (uint32_t i = 0; i < 3; ++i) {
        gfx::DisplayMode m;
        ASSERT_EQ(d3d_->EnumAdapterModes(0, fmt, i, &m), Result::Ok);
        EXPECT_EQ(std::make_pair(m.Width, m.Height), want[i]);
    }
    gfx::DisplayMode m;
    // Index 3 is one past the last mode and is refused. A8R8G8B8 has no display modes at all.
    EXPECT_EQ(d3d_->EnumAdapterModes(0, fmt, 3, &m), Result::InvalidCall);
    EXPECT_EQ(d3d_->GetAdapterModeCount(0, gfx::Format::A8R8G8B8), 0u);
}

TEST_F(DeviceTest, DepthFormatsThatGlStoresPassTheFormatChecks) {
    struct Case {
        gfx::Format format;
        bool supported;
    } cases[] = {{gfx::Format::D16, true},      {gfx::Format::D24X8, true},  {gfx::Format::D24S8, true},
                 {gfx::Format::D32, true},      {gfx::Format::D15S1, false}, {gfx::Format::D24X4S4, false},
                 {gfx::Format::X8R8G8B8, false}};
    // For each format, the format check and the depth-stencil match check must agree. Only formats
    // with 16, 24 or 32 depth bits pass; the packed 15/1 and 24/4/4 layouts and the colour format
    // X8R8G8B8 fail both.
    for (const Case& c : cases) {
        Result fmt = d3d_->CheckDeviceFormat(0, gfx::DeviceType::Hal, gfx::Format::X8R8G8B8,
                                             gfx::usage::DepthStencil, gfx::ResourceType::Surface, c.format);
        Result match = d3d_->CheckDepthStencilMatch(0, gfx::DeviceType::Hal, gfx::Format::X8R8G8B8,
                                                    gfx::Format::X8R8G8B8, c.format);
        EXPECT_EQ(fmt == Result::Ok, c.supported) << int(c.format);
        EXPECT_EQ(match == Result::Ok, c.supported) << int(c.format);
    }
}

TEST_F(DeviceTest, ClearFillsTheViewportAndReadBackIsTopDown) {
    ASSERT_EQ(dev_->Clear(0, nullptr, gfx::clear::Target, kBlue, 1.0f, 0), Result::Ok);
    // The viewport covers the top kH/4 = 12 rows, so the red clear fills rows 0 to 11 only.
    gfx::Viewport top{0, 0, kW, kH / 4, 0.0f, 1.0f};
    ASSERT_EQ(dev_->SetViewport(top), Result::Ok);
    ASSERT_EQ(dev_->Clear(0, nullptr, gfx::clear::Target, kRed, 1.0f, 0), Result::Ok);
    // A rectangle is cut to the viewport: this one reaches below it.
    gfx::Rect r{0, 0, 8, int32_t(kH)};
    // The rectangle covers x 0 to 7 over all 48 rows. After being cut to the viewport, green lands
    // on x 0 to 7 of rows 0 to 11.
    ASSERT_EQ(dev_->Clear(1, &r, gfx::clear::Target, kGreen, 1.0f, 0), Result::Ok);
    auto px = Read();
    EXPECT_EQ(px[0], kGreen);                     // top-left, inside rect and viewport
    EXPECT_EQ(px[20], kRed);                      // top row, outside the rect
    // Index 12*64 = 768 is x 0 of row 12, just below the viewport, so it keeps the first blue
    // clear. Index 47*64+63 = 3071 is the last pixel.
    EXPECT_EQ(px[(kH / 4) * kW], kBlue);          // first row below the viewport
    EXPECT_EQ(px[(kH - 1) * kW + kW - 1], kBlue); // bottom-right
}

TEST_F(DeviceTest, StencilClearNeedsAStencilFormat) {
    struct Case {
        gfx::Format depth;
        Result stencilClear;
    } cases[] = {{gfx::Format::D24S8, Result::Ok},
                 {gfx::Format::D16, Result::InvalidCall},
                 {gfx::Format::D24X8, Result::InvalidCall},
                 {gfx::Format::D32, Result::InvalidCall}};
    // Each case resets the device to a new depth format before clearing. Only D24S8 has stencil
    // bits, so only it accepts a stencil clear.
    for (const Case& c : cases) {
        gfx::PresentParameters p = Params(c.depth);
        ASSERT_EQ(dev_->Reset(&p), Result::Ok) << int(c.depth);
        ASSERT_EQ(dev_->Clear(0, nullptr, gfx::clear::Target, kBlue, 1.0f, 0), Result::Ok);
        EXPECT_EQ(dev_->Clear(0, nullptr, gfx::clear::Target | gfx::clear::ZBuffer | gfx::clear::Stencil,
                              kRed, 1.0f, 0),
                  c.stencilClear)
            << int(c.depth);
        // A refused clear clears nothing.
        EXPECT_EQ(Read()[0], c.stencilClear == Result::Ok ? kRed : kBlue) << int(c.depth);
    }
}

TEST_F(DeviceTest, ResetRefusedWhileTheBackBufferIsHeld) {
    gfx::Surface* bb = nullptr;
    ASSERT_EQ(dev_->GetRenderTarget(0, &bb), Result::Ok);
    gfx::PresentParameters p = Params(gfx::Format::D24S8);
    // While the back buffer reference is held, Reset fails, and the device then reports
    // DeviceNotReset until a Reset succeeds.
    EXPECT_EQ(dev_->Reset(&p), Result::InvalidCall);
    EXPECT_EQ(dev_->TestCooperativeLevel(), Result::DeviceNotReset);
    bb->Release();
    EXPECT_EQ(dev_->Reset(&p), Result::Ok);
    EXPECT_EQ(dev_->TestCooperativeLevel(), Result::Ok);
}

// A reset asking for the back buffer the device has keeps it (the first
// reset after creation does); one of another shape gets a new one.
TEST_F(DeviceTest, AResetKeepsTheBackBufferWhenItsShapeIsUnchanged) {
    ASSERT_EQ(dev_->Clear(0, nullptr, gfx::clear::Target, kRed, 1.0f, 0), Result::Ok);
    gfx::PresentParameters p = Params(gfx::Format::D24S8);
    // The first reset asks for the same 64x48 D24S8 buffers, so the red clear survives and reads
    // back.
    ASSERT_EQ(dev_->Reset(&p), Result::Ok);
    EXPECT_EQ(Read()[0], kRed);
    // D16 changes the depth format. The stencil flag is refused afterwards, while the depth clear
    // succeeds and reaches the last pixel.
    p = Params(gfx::Format::D16);
    ASSERT_EQ(dev_->Reset(&p), Result::Ok);
    EXPECT_EQ(dev_->Clear(0, nullptr, gfx::clear::Target | gfx::clear::Stencil, kBlue, 1.0f, 0),
              Result::InvalidCall); // no stencil in the new depth buffer
    ASSERT_EQ(dev_->Clear(0, nullptr, gfx::clear::Target | gfx::clear::ZBuffer, kGreen, 1.0f, 0), Result::Ok);
    EXPECT_EQ(Read()[kW * kH - 1], kGreen);
}

TEST_F(DeviceTest, SimulatedLossRunsLostThenNotResetUntilReset) {
    // After simulated loss, the level is DeviceLost, and Reset and Present both return DeviceLost.
    // The level then moves to DeviceNotReset, which holds until a Reset succeeds.
    dev_->SimulateDeviceLoss(2);
    EXPECT_EQ(dev_->TestCooperativeLevel(), Result::DeviceLost);
    gfx::PresentParameters p = Params(gfx::Format::D24S8);
    EXPECT_EQ(dev_->Reset(&p), Result::DeviceLost);
    EXPECT_EQ(dev_->Present(), Result::DeviceLost);
    EXPECT_EQ(dev_->TestCooperativeLevel(), Result::DeviceNotReset);
    // The injected failure makes the next Reset return OutOfVideoMemory, and the device stays not
    // reset. The following Reset succeeds and raises ResetCount by one.
    dev_->FailNextReset(Result::OutOfVideoMemory);
    EXPECT_EQ(dev_->Reset(&p), Result::OutOfVideoMemory);
    EXPECT_EQ(dev_->TestCooperativeLevel(), Result::DeviceNotReset);
    uint32_t before = dev_->ResetCount();
    EXPECT_EQ(dev_->Reset(&p), Result::Ok);
    EXPECT_EQ(dev_->ResetCount(), before + 1);
    EXPECT_EQ(dev_->TestCooperativeLevel(), Result::Ok);
    EXPECT_EQ(dev_->Present(), Result::Ok);
}

TEST_F(DeviceTest, ResetPutsRenderStatesBackToDefaults) {
    dev_->SetRenderState(RenderState::Lighting, 0);
    dev_->SetRenderState(RenderState::ZFunc, gfx::StateValue(gfx::Cmp::Greater));
    gfx::PresentParameters p = Params(gfx::Format::D16);
    // A successful Reset puts render states back to the cache defaults: Lighting 1 and ZFunc
    // LessEqual.
    ASSERT_EQ(dev_->Reset(&p), Result::Ok);
    uint32_t v = 0;
    dev_->GetRenderState(RenderState::Lighting, &v);
    EXPECT_EQ(v, 1u);
    dev_->GetRenderState(RenderState::ZFunc, &v);
    EXPECT_EQ(v, gfx::StateValue(gfx::Cmp::LessEqual));
}

TEST_F(DeviceTest, StatesReachGlAndClearPutsMasksBack) {
    // The entry points are looked up through SDL, and their queries read whichever GL context is
    // current, which here is the device's.
    auto getInt = reinterpret_cast<PFNGLGETINTEGERVPROC>(SDL_GL_GetProcAddress("glGetIntegerv"));
    auto isOn = reinterpret_cast<PFNGLISENABLEDPROC>(SDL_GL_GetProcAddress("glIsEnabled"));
    ASSERT_TRUE(getInt && isOn);
    dev_->SetRenderState(RenderState::ZFunc, gfx::StateValue(gfx::Cmp::Greater));
    dev_->SetRenderState(RenderState::CullMode, gfx::StateValue(gfx::Cull::Cw));
    dev_->SetRenderState(RenderState::AlphaBlendEnable, 1);
    dev_->SetRenderState(RenderState::SrcBlend, gfx::StateValue(gfx::Blend::SrcAlpha));
    dev_->SetRenderState(RenderState::DestBlend, gfx::StateValue(gfx::Blend::InvSrcAlpha));
    // Value 0x1 enables only the first colour channel, which GL_COLOR_WRITEMASK reports as red on
    // and green off.
    dev_->SetRenderState(RenderState::ColorWriteEnable, 0x1); // red only
    dev_->SetRenderState(RenderState::ZWriteEnable, 0);
    // Clear writes every channel whatever the masks say, then restores them.
    ASSERT_EQ(dev_->Clear(0, nullptr, gfx::clear::Target | gfx::clear::ZBuffer, kBlue, 1.0f, 0), Result::Ok);
    // The clear wrote blue even though the mask allows red only, so Clear writes every channel
    // regardless of the masks.
    EXPECT_EQ(Read()[0], kBlue);
    GLint v = 0;
    getInt(GL_DEPTH_FUNC, &v);
    EXPECT_EQ(v, GL_GREATER);
    EXPECT_TRUE(isOn(GL_CULL_FACE));
    getInt(GL_CULL_FACE_MODE, &v);
    // A Cull::Cw state turns culling on with GL_FRONT as the culled face.
    EXPECT_EQ(v, GL_FRONT);
    EXPECT_TRUE(isOn(GL_BLEND));
    getInt(GL_BLEND_SRC_RGB, &v);
    EXPECT_EQ(v, GL_SRC_ALPHA);
    // The source factor is read for RGB and the destination factor for alpha, showing that the
    // blend factors were set for alpha as well.
    getInt(GL_BLEND_DST_ALPHA, &v);
    EXPECT_EQ(v, GL_ONE_MINUS_SRC_ALPHA);
    GLint mask[4] = {};
    getInt(GL_COLOR_WRITEMASK, mask);
    EXPECT_EQ(mask[0], 1);
    EXPECT_EQ(mask[1], 0);
    GLint depthMask = 1;
    getInt(GL_DEPTH_WRITEMASK, &depthMask);
    EXPECT_EQ(depthMask, 0);
    // Clear leaves the scissor test off after it returns.
    EXPECT_FALSE(isOn(GL_SCISSOR_TEST));
}

TEST_F(DeviceTest, ScreenshotIsAnUprightBmp) {
    ASSERT_EQ(dev_->Clear(0, nullptr, gfx::clear::Target, kBlue, 1.0f, 0), Result::Ok);
    gfx::Viewport top{0, 0, kW, kH / 2, 0.0f, 1.0f};
    dev_->SetViewport(top);
    ASSERT_EQ(dev_->Clear(0, nullptr, gfx::clear::Target, kRed, 1.0f, 0), Result::Ok);

    namespace fs = std::filesystem;
    // The directory is named after the process id, so concurrent runs do not share a file.
    fs::path dir = fs::temp_directory_path() / ("zt_gfx_shot_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string saved = os::StartDirectory();
    // SaveSurfaceToFile writes relative to the start directory, so it is pointed at the temporary
    // directory and restored right after.
    os::SetStartDirectory(dir.string());
    gfx::Surface* bb = nullptr;
    ASSERT_EQ(dev_->GetRenderTarget(0, &bb), Result::Ok);
    EXPECT_EQ(dev_->SaveSurfaceToFile("zt_screen0000.bmp", bb), Result::Ok);
    bb->Release();
    os::SetStartDirectory(saved);

    std::ifstream in(dir / "zt_screen0000.bmp", std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), {});
    fs::remove_all(dir);
    // Each 24-bit row is padded to 4 bytes: 64*3 = 192 plus 3 is 195, masked to 192. The file is
    // the 54-byte header plus 192*48 bytes.
    const uint32_t rowBytes = (kW * 3 + 3) & ~3u;
    ASSERT_EQ(b.size(), 54 + rowBytes * kH);
    // BMP header fields are little-endian 32-bit values.
    auto u32 = [&](size_t o) {
        return uint32_t(b[o] | b[o + 1] << 8 | b[o + 2] << 16 | uint32_t(b[o + 3]) << 24);
    };
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    // In the BMP header, width sits at offset 18, height at offset 22, and bits per pixel at
    // offset 28.
    EXPECT_EQ(u32(18), kW);
    EXPECT_EQ(u32(22), kH); // positive height: rows stored bottom-up
    EXPECT_EQ(b[28], 24);
    // The first stored row is the bottom of the screen (blue), the last the top (red).
    EXPECT_EQ(b[54 + 0], 0xFF);
    EXPECT_EQ(b[54 + 2], 0x00);
    // The last stored row is the top of the screen, which the viewport clear made red.
    size_t last = 54 + rowBytes * (kH - 1);
    EXPECT_EQ(b[last + 0], 0x00);
    EXPECT_EQ(b[last + 2], 0xFF);
}

TEST_F(DeviceTest, MultisampledBackBufferReadsBackResolved) {
    uint32_t quality = 0;
    // Asks for 4-sample support on X8R8G8B8 and skips the test when it is absent.
    if (d3d_->CheckDeviceMultiSampleType(0, gfx::DeviceType::Hal, gfx::Format::X8R8G8B8, false, 4,
                                         &quality) != Result::Ok) {
        GTEST_SKIP() << "no 4-sample support";
    }
    gfx::PresentParameters p = Params(gfx::Format::D24S8, 4);
    ASSERT_EQ(dev_->Reset(&p), Result::Ok);
    ASSERT_EQ(dev_->Clear(0, nullptr, gfx::clear::Target | gfx::clear::ZBuffer | gfx::clear::Stencil, kGreen,
                          1.0f, 0),
              Result::Ok);
    // Index 64*48/2 = 1536 is x 0 of row 24. A multisampled back buffer must read back as resolved
    // plain pixels.
    EXPECT_EQ(Read()[kW * kH / 2], kGreen);
    EXPECT_EQ(dev_->Present(), Result::Ok);
}

// Stream 0 holds 12 + 12 + 8 = 32 bytes and stream 1 holds one 4-byte colour. DeclEnd ends the
// list and is not counted as an element.
TEST_F(DeviceTest, VertexDeclarationsKeepElementsAndStride) {
    const gfx::VertexElement elems[] = {
        {0, 0, gfx::elemtype::Float3, 0, gfx::elemusage::Position, 0},
        {0, 12, gfx::elemtype::Float3, 0, gfx::elemusage::Normal, 0},
        {0, 24, gfx::elemtype::Float2, 0, gfx::elemusage::TexCoord, 0},
        {1, 0, gfx::elemtype::Color, 0, gfx::elemusage::Color, 0},
        gfx::DeclEnd,
    };
    gfx::VertexDeclaration* decl = nullptr;
    ASSERT_EQ(dev_->CreateVertexDeclaration(elems, &decl), Result::Ok);
    EXPECT_EQ(decl->Elements().size(), 4u);
    EXPECT_EQ(decl->Stride(0), 32u);
    EXPECT_EQ(decl->Stride(1), 4u);
    decl->Release();
    const gfx::VertexElement bad[] = {{0, 0, 99, 0, 0, 0}, gfx::DeclEnd};
    // Element type 99 is not a valid type, so the whole declaration is refused.
    EXPECT_EQ(dev_->CreateVertexDeclaration(bad, &decl), Result::InvalidCall);
}

TEST_F(DeviceTest, BeginAndEndScenePair) {
    // EndScene without BeginScene fails, and a second BeginScene inside an open scene fails.
    EXPECT_EQ(dev_->EndScene(), Result::InvalidCall);
    EXPECT_EQ(dev_->BeginScene(), Result::Ok);
    EXPECT_EQ(dev_->BeginScene(), Result::InvalidCall);
    EXPECT_EQ(dev_->EndScene(), Result::Ok);
}

TEST_F(DeviceTest, InjectedCreateFailuresAreCountedDown) {
    // The next two CreateDevice calls fail with NotAvailable and leave the output pointer null.
    d3d_->FailNextCreateDevice(2);
    gfx::Device* other = nullptr;
    gfx::PresentParameters p = Params(gfx::Format::D16);
    EXPECT_EQ(d3d_->CreateDevice(0, gfx::DeviceType::Hal, win_.get(), 0, &p, &other), Result::NotAvailable);
    EXPECT_EQ(d3d_->CreateDevice(0, gfx::DeviceType::Hal, win_.get(), 0, &p, &other), Result::NotAvailable);
    EXPECT_EQ(other, nullptr);
}

// A device made again on its window after other GL windows came and went:
// SDL's EGL back-ends give a new context the configuration of the window
// made last, so a window made unlike the first left every later device on
// the first window unable to go current (the effects worker's window did).
// The first window is made from SDL's default attributes, as a program's
// first window is.
TEST(DeviceRemade, ADeviceIsMadeAgainOnItsWindowAfterOtherGlWindows) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    // between runs while the first device lives. The function it returns runs only after the
    // remade device is released, so whatever it made lives through the second creation.
    struct Case {
        const char* name;
        // Makes the other windows while `dev` lives; what it returns lives on.
        std::function<std::function<void()>(gfx::Device* dev)> between;
    } cases[] = {
        {"a second window",
         [](gfx::Device*) {
             window::CreateParams p;
             p.title = "second";
             // The window returned by CreateWindow is moved into a shared_ptr, so the lambda below
             // can hold it until end() runs.
             std::shared_ptr<window::Window> w = window::CreateWindow(p);
             EXPECT_NE(w, nullptr);
             return std::function<void()>([w] {});
         }},
        {"a second interface",
         [](gfx::Device*) {
             gfx::Interface* other = gfx::CreateInterface();
             EXPECT_NE(other, nullptr);
             // The second interface is released only in end(), after the remade device has drawn.
             return std::function<void()>([other] {
                 if (other) other->Release();
             });
         }},
        {"the effects worker",
         [](gfx::Device* dev) {
             // The effects preparation is run with an empty list and ended before the first device
             // is released.
             EXPECT_TRUE(effect::PrepareEffects(dev, {}));
             effect::EndEffectPreparation();
             return std::function<void()>([] {});
         }},
    };
    for (const Case& c : cases) {
        // Earlier cases may have changed SDL's GL attributes. Resetting them makes each case's
        // first window from the defaults.
        SDL_GL_ResetAttributes();
        window::CreateParams p;
        p.title = "first";
        std::unique_ptr<window::Window> win = window::CreateWindow(p);
        ASSERT_NE(win, nullptr) << window::LastError();
        gfx::Interface* d3d = gfx::CreateInterface();
        ASSERT_NE(d3d, nullptr);
        gfx::PresentParameters pp = HeadlessPresentParams(kW, kH, gfx::Format::D24S8);
        gfx::Device* dev = nullptr;
        ASSERT_EQ(d3d->CreateDevice(0, gfx::DeviceType::Hal, win.get(), 0, &pp, &dev), Result::Ok) << c.name;
        std::function<void()> end = c.between(dev);
        dev->Release();
        dev = nullptr;
        // The second creation gets freshly built parameters identical to the first.
        pp = HeadlessPresentParams(kW, kH, gfx::Format::D24S8);
        EXPECT_EQ(d3d->CreateDevice(0, gfx::DeviceType::Hal, win.get(), 0, &pp, &dev), Result::Ok) << c.name;
        // If the second creation failed, the EXPECT above has already recorded it, and drawing is
        // skipped.
        if (dev) {
            // The new device draws: its context is current on the window.
            std::vector<uint32_t> px(kW * kH, 0);
            gfx::Surface* bb = nullptr;
            EXPECT_EQ(dev->Clear(0, nullptr, gfx::clear::Target, kGreen, 1.0f, 0), Result::Ok);
            ASSERT_EQ(dev->GetRenderTarget(0, &bb), Result::Ok);
            EXPECT_EQ(dev->ReadPixels(bb, px.data(), kW), Result::Ok);
            bb->Release();
            // Only the low 24 colour bits of the middle pixel are compared, so the alpha byte read
            // back does not matter.
            EXPECT_EQ(px[kW * kH / 2] & 0xFFFFFF, kGreen & 0xFFFFFF) << c.name;
            dev->Release();
        }
        // end() runs after the remade device is gone and before the interface is released.
        end();
        d3d->Release();
    }
}

} // namespace

} // namespace gfx_test
