// Textures from DDS files on the real device: each layout of the demo data
// decodes on the CPU and reads back from GL to the same texels (compressed
// upload and CPU-decoded upload alike), reduced loads have the expected top
// size, and every face and level of a cube map reads back. Levels reach GL
// when unlocked, or as made (zeros) when the texture is first drawn with or
// read back: a texture is complete whichever levels were filled.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/Draw.h"
#include "platform/gfx/TextureFiles.h"
#include "platform/image/Image.h"
#include "platform/window/Window.h"
#include "tests/EffectDevice.h"
#include "tests/HeadlessGfx.h"

namespace {

using gfx::Result;

std::string DemoTexture(const char* name) {
    return std::string(ZT_SOURCE_DIR) + "/data/textures/" + name;
}

class GfxTexture : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "offscreen", 0); }
    void SetUp() override {
        window::CreateParams p;
        p.title = "texture test";
        win_ = window::CreateWindow(p);
        ASSERT_NE(win_, nullptr) << window::LastError();
        d3d_ = gfx::CreateInterface();
        ASSERT_NE(d3d_, nullptr);
        gfx::PresentParameters pp = HeadlessPresentParams(16, 16);
        ASSERT_EQ(d3d_->CreateDevice(0, gfx::DeviceType::Hal, win_.get(),
                                     gfx::create::HardwareVertexProcessing, &pp, &dev_),
                  Result::Ok);
    }
    void TearDown() override {
        if (dev_) dev_->Release();
        if (d3d_) d3d_->Release();
        win_.reset();
    }
    std::unique_ptr<window::Window> win_;
    gfx::Interface* d3d_ = nullptr;
    gfx::Device* dev_ = nullptr;
};

TEST_F(GfxTexture, EachLayoutReadsBackAsDecodedOnTheCpu) {
    struct Case {
        const char* file;
        gfx::Format format;
    };
    const Case cases[] = {{"metal_dxt1.dds", gfx::Format::Dxt1},
                          {"rust_dxt5.dds", gfx::Format::Dxt5},
                          {"paint.dds", gfx::Format::A8R8G8B8}};
    for (bool cpuDecode : {false, true}) {
        dev_->ForceCpuTextureDecode(cpuDecode);
        for (const Case& c : cases) {
            const std::string path = DemoTexture(c.file);
            image::Picture cpu;
            std::string error;
            ASSERT_TRUE(image::LoadFile(path, &cpu, &error)) << error;
            gfx::Texture* t = nullptr;
            gfx::ImageInfo info;
            ASSERT_EQ(gfx::CreateTextureFromFile(dev_, path.c_str(), {}, &t, &info, &error), Result::Ok)
                << error;
            EXPECT_EQ(t->GetFormat(), c.format) << c.file;
            EXPECT_EQ(info.Format, c.format) << c.file;
            ASSERT_EQ(t->LevelCount(), cpu.levels) << c.file;
            for (uint32_t l = 0; l < t->LevelCount(); ++l) {
                const image::Image& want = cpu.Surface(0, l);
                std::vector<uint32_t> got(size_t(want.width) * want.height);
                ASSERT_EQ(t->ReadBack(0, l, got.data()), Result::Ok);
                EXPECT_EQ(got, want.pixels) << c.file << " level " << l << (cpuDecode ? " (CPU decode)" : "");
            }
            t->Release();
        }
    }
    dev_->ForceCpuTextureDecode(false);
    // Decoding on request gives an A8R8G8B8 texture of the same texels.
    gfx::TextureLoad decode;
    decode.decodeCompressed = true;
    gfx::Texture* t = nullptr;
    ASSERT_EQ(gfx::CreateTextureFromFile(dev_, DemoTexture("rust_dxt5.dds").c_str(), decode, &t), Result::Ok);
    EXPECT_EQ(t->GetFormat(), gfx::Format::A8R8G8B8);
    std::vector<uint32_t> px(64 * 64);
    ASSERT_EQ(t->ReadBack(0, 0, px.data()), Result::Ok);
    EXPECT_EQ(px[0], 0xC0844100u) << std::hex << px[0]; // brown, alpha 192
    t->Release();
}

// A level's CPU copy goes once GL has it: locked again, each level hands
// out what it was sent (read back from GL, blocks as they are), and a part
// written then reaches GL beside the rest.
TEST_F(GfxTexture, ALevelLockedAfterItsSendHoldsWhatItWasSent) {
    for (bool cpuDecode : {false, true}) {
        dev_->ForceCpuTextureDecode(cpuDecode);
        for (const char* file : {"metal_dxt1.dds", "rust_dxt5.dds", "paint.dds", "crate.tga"}) {
            const std::string path = DemoTexture(file);
            const std::string name = std::string(file) + (cpuDecode ? " (CPU decode)" : "");
            image::DecodeOptions withBlocks;
            withBlocks.keepBlocks = true;
            image::Picture cpu;
            std::string error;
            ASSERT_TRUE(image::LoadFile(path, &cpu, &error, withBlocks)) << error;
            gfx::Texture* t = nullptr;
            ASSERT_EQ(gfx::CreateTextureFromFile(dev_, path.c_str(), {}, &t, nullptr, &error), Result::Ok)
                << error;
            const bool compressed = cpu.compression != image::Compression::None;
            const uint32_t levels = compressed || cpu.levels > 1 ? t->LevelCount() : 1;
            for (uint32_t l = 0; l < levels; ++l) {
                gfx::LockedRect lr;
                ASSERT_EQ(t->LockRect(l, &lr, nullptr, gfx::lock::ReadOnly), Result::Ok) << name;
                const auto* bytes = static_cast<const uint8_t*>(lr.pBits);
                if (compressed) {
                    const std::vector<uint8_t>& want = cpu.blocks[l];
                    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + want.size()), want)
                        << name << " level " << l;
                } else {
                    const image::Image& want = cpu.Surface(0, l);
                    std::vector<uint32_t> got(size_t(want.width) * want.height);
                    for (uint32_t y = 0; y < want.height; ++y)
                        std::memcpy(got.data() + size_t(y) * want.width, bytes + size_t(y) * size_t(lr.Pitch),
                                    size_t(want.width) * 4);
                    EXPECT_EQ(got, want.pixels) << name << " level " << l;
                }
                ASSERT_EQ(t->UnlockRect(l), Result::Ok);
            }
            if (!compressed) {
                const gfx::Rect corner{0, 0, 2, 1};
                gfx::LockedRect lr;
                ASSERT_EQ(t->LockRect(0, &lr, &corner, 0), Result::Ok);
                static_cast<uint32_t*>(lr.pBits)[0] = static_cast<uint32_t*>(lr.pBits)[1] = 0xFF00FF00u;
                ASSERT_EQ(t->UnlockRect(0), Result::Ok);
                std::vector<uint32_t> want = cpu.Surface(0, 0).pixels;
                want[0] = want[1] = 0xFF00FF00u;
                std::vector<uint32_t> got(want.size());
                ASSERT_EQ(t->ReadBack(0, 0, got.data()), Result::Ok);
                EXPECT_EQ(got, want) << name;
            }
            t->Release();
        }
    }
    dev_->ForceCpuTextureDecode(false);
}

// A lock that discards hands out a level its caller writes whole: what it
// wrote reaches GL, before the level's first send and after it. A part
// locked so still keeps the rest of the level as GL holds it.
TEST_F(GfxTexture, ADiscardingLockSendsWhatWasWrittenAndAPartKeepsTheRest) {
    constexpr uint32_t kEdge = 4, kFirst = 0xFF102030u, kSecond = 0x80405060u;
    const gfx::Rect corner{0, 0, 1, 1};
    for (const gfx::Rect* second : {static_cast<const gfx::Rect*>(nullptr), &corner}) {
        const char* name = second ? "a part after the send" : "the whole level after the send";
        gfx::Texture* t = nullptr;
        ASSERT_EQ(dev_->CreateTexture(kEdge, kEdge, 1, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed, &t),
                  Result::Ok);
        auto fill = [&](const gfx::Rect* part, uint32_t texel) {
            gfx::LockedRect lr;
            ASSERT_EQ(t->LockRect(0, &lr, part, gfx::lock::Discard), Result::Ok);
            const uint32_t w = part ? uint32_t(part->right - part->left) : kEdge;
            const uint32_t h = part ? uint32_t(part->bottom - part->top) : kEdge;
            for (uint32_t y = 0; y < h; ++y) {
                auto* row =
                    reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * size_t(lr.Pitch));
                for (uint32_t x = 0; x < w; ++x)
                    row[x] = texel;
            }
            ASSERT_EQ(t->UnlockRect(0), Result::Ok);
        };
        auto readBack = [&] {
            std::vector<uint32_t> px(kEdge * kEdge, 1u);
            EXPECT_EQ(t->ReadBack(0, 0, px.data()), Result::Ok);
            return px;
        };
        fill(nullptr, kFirst);
        EXPECT_EQ(readBack(), std::vector<uint32_t>(kEdge * kEdge, kFirst)) << "before the first send";
        // GL holds the level now, and no copy of it is kept.
        fill(second, kSecond);
        std::vector<uint32_t> want(kEdge * kEdge, second ? kFirst : kSecond);
        want[0] = kSecond;
        EXPECT_EQ(readBack(), want) << name;
        t->Release();
    }
}

TEST_F(GfxTexture, ReducedLoadsDropTwoLevelsOrFilterDown) {
    struct Case {
        const char* file;
        uint32_t skip, width, levels;
    };
    // paint.dds: 32 x 32 with 6 levels; bialy.tga: 8 x 8, no levels (not DDS:
    // taken as it is).
    const Case cases[] = {{"paint.dds", 0, 32, 6},
                          {"paint.dds", 2, 8, 4},
                          {"metal_dxt1.dds", 2, 16, 5},
                          {"bialy.tga", 2, 8, 4}};
    for (const Case& c : cases) {
        gfx::TextureLoad load;
        load.skipTopLevels = c.skip;
        gfx::Texture* t = nullptr;
        ASSERT_EQ(gfx::CreateTextureFromFile(dev_, DemoTexture(c.file).c_str(), load, &t), Result::Ok)
            << c.file;
        EXPECT_EQ(t->Width(), c.width) << c.file << " skip " << c.skip;
        EXPECT_EQ(t->LevelCount(), c.levels) << c.file << " skip " << c.skip;
        t->Release();
    }
    // A DDS file without levels is box-filtered to a quarter of each side;
    // one with fewer levels than skipped keeps its smallest.
    image::Picture p;
    std::string error;
    std::vector<uint8_t> one = {'D', 'D', 'S', ' '};
    auto put = [&](uint32_t v) {
        for (int k = 0; k < 4; ++k)
            one.push_back(uint8_t(v >> (8 * k)));
    };
    put(124), put(0x21007), put(8), put(8), put(0), put(0), put(2);
    for (int i = 0; i < 11; ++i)
        put(0);
    put(32), put(0x41), put(0), put(32), put(0xFF0000), put(0xFF00), put(0xFF), put(0xFF000000);
    for (int i = 0; i < 5; ++i)
        put(i == 0 ? 0x1000 : 0);
    for (int i = 0; i < 64; ++i)
        put(0xFF112233);
    for (int i = 0; i < 16; ++i)
        put(0xFF445566);
    image::DecodeOptions o;
    o.skipTopLevels = 2;
    ASSERT_TRUE(image::DecodeDds(one.data(), one.size(), &p, &error, o)) << error;
    EXPECT_EQ(p.width, 4u);
    EXPECT_EQ(p.levels, 1u);
    EXPECT_EQ(p.Surface(0, 0).At(0, 0), 0xFF445566u);
    one[4 + 24] = 1; // one level only
    ASSERT_TRUE(image::DecodeDds(one.data(), one.size(), &p, &error, o)) << error;
    EXPECT_EQ(p.width, 2u);
    EXPECT_EQ(p.Surface(0, 0).At(1, 1), 0xFF112233u);
}

TEST_F(GfxTexture, EveryFaceAndLevelOfACubeMapReadsBack) {
    const uint32_t faceColours[6] = {0xFFFF0000, 0xFF00FFFF, 0xFF00FF00, 0xFFFF00FF, 0xFF0000FF, 0xFFFFFF00};
    gfx::CubeTexture* cube = nullptr;
    gfx::ImageInfo info;
    std::string error;
    ASSERT_EQ(
        gfx::CreateCubeTextureFromFile(dev_, DemoTexture("sky_cube.dds").c_str(), {}, &cube, &info, &error),
        Result::Ok)
        << error;
    EXPECT_EQ(info.Type, gfx::ResourceType::CubeTexture);
    ASSERT_EQ(cube->LevelCount(), 5u);
    for (uint32_t f = 0; f < gfx::CubeFaceCount; ++f) {
        for (uint32_t l = 0; l < cube->LevelCount(); ++l) {
            const uint32_t n = cube->Size(l) * cube->Size(l);
            std::vector<uint32_t> px(n);
            ASSERT_EQ(cube->ReadBack(f, l, px.data()), Result::Ok);
            EXPECT_EQ(px, std::vector<uint32_t>(n, faceColours[f])) << "face " << f << " level " << l;
        }
    }
    EXPECT_EQ(dev_->SetTexture(15, cube), Result::Ok);
    dev_->SetTexture(15, nullptr);
    cube->Release();
    // A 2D file is no cube map, and a cube map no 2D texture.
    gfx::Texture* t = nullptr;
    EXPECT_NE(gfx::CreateTextureFromFile(dev_, DemoTexture("sky_cube.dds").c_str(), {}, &t), Result::Ok);
    EXPECT_NE(gfx::CreateCubeTextureFromFile(dev_, DemoTexture("paint.dds").c_str(), {}, &cube), Result::Ok);
    ASSERT_EQ(gfx::GetImageInfoFromFile(DemoTexture("sky_cube.dds").c_str(), &info), Result::Ok);
    EXPECT_EQ(info.Type, gfx::ResourceType::CubeTexture);
    EXPECT_EQ(info.Width, 16u);
    EXPECT_EQ(info.MipLevels, 5u);
    ASSERT_EQ(gfx::GetImageInfoFromFile(DemoTexture("rust_dxt5.dds").c_str(), &info), Result::Ok);
    EXPECT_EQ(info.Format, gfx::Format::Dxt5);
    ASSERT_EQ(gfx::GetImageInfoFromFile(DemoTexture("crate.tga").c_str(), &info), Result::Ok);
    EXPECT_EQ(info.Width, 64u);
    EXPECT_EQ(info.Format, gfx::Format::A8R8G8B8);
}

// A 2 x 2 texture of two levels, each level filled or left as made, drawn
// with (each level sampled alone) and read back. A level GL never got would
// leave the texture incomplete, which samples as opaque black; one left as
// made is transparent black, as Direct3D's new textures are.
struct LevelsCase {
    const char* name;
    bool fill[2];     // the level is locked and written
    bool readOnly[2]; // locked only to be read
};
class TextureLevelsSent : public ::testing::TestWithParam<LevelsCase> {};

TEST_P(TextureLevelsSent, EachLevelSamplesAndReadsBackAsFilledOrAsMade) {
    const LevelsCase& c = GetParam();
    const uint32_t colours[2] = {0x80FF2000u, 0x4000FF10u};
    EffectDevice d;
    ASSERT_NE(d.dev, nullptr);
    gfx::Texture* t = nullptr;
    ASSERT_EQ(d.dev->CreateTexture(2, 2, 2, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed, &t), Result::Ok);
    for (uint32_t level = 0; level < 2; ++level) {
        if (!c.fill[level] && !c.readOnly[level]) continue;
        gfx::LockedRect lr;
        ASSERT_EQ(t->LockRect(level, &lr, nullptr, c.readOnly[level] ? gfx::lock::ReadOnly : 0), Result::Ok);
        const uint32_t edge = 2 >> level;
        for (uint32_t y = 0; y < edge; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch);
            for (uint32_t x = 0; x < edge; ++x) {
                EXPECT_EQ(row[x], 0u) << "a new level holds zeros";
                if (c.fill[level]) row[x] = colours[level];
            }
        }
        ASSERT_EQ(t->UnlockRect(level), Result::Ok);
    }
    // Red, alpha in green, blue: the back buffer keeps no alpha.
    effect::Effect* e = d.Make(R"(
input float3 aPos : POSITION;
parameter float g_Level;
sampler2D sTexture : stage 0 { MinFilter = Point; MagFilter = Point; MipFilter = Point; }
glsl vertex vs { void main() { gl_Position = vec4(aPos, 1.0); } }
glsl fragment fs {
    void main() {
        vec4 t = textureLod(sTexture, vec2(0.25, 0.25), g_Level);
        FragColor = vec4(t.r, t.a, t.b, 1.0);
    }
}
technique T { pass { vertex vs; fragment fs; CullMode = None; ZEnable = false; } }
)");
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(d.dev->SetTexture(0, t), Result::Ok);
    const float quad[4][3] = {{-1, 1, 0.5f}, {1, 1, 0.5f}, {-1, -1, 0.5f}, {1, -1, 0.5f}};
    for (uint32_t level = 0; level < 2; ++level) {
        const uint32_t texel = c.fill[level] ? colours[level] : 0u;
        const uint32_t a = texel >> 24, r = (texel >> 16) & 0xFF, b = texel & 0xFF;
        d.dev->Clear(0, nullptr, gfx::clear::Target, 0xFF123456u, 1.0f, 0);
        d.dev->BeginScene();
        e->SetFloat(e->GetParameterByName({}, "g_Level"), float(level));
        uint32_t passes = 0;
        ASSERT_EQ(e->Begin(&passes, 0), Result::Ok);
        e->BeginPass(0);
        d.dev->SetFVF(gfx::fvf::Xyz);
        d.dev->DrawPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 2, quad, sizeof quad[0]);
        e->EndPass();
        e->End();
        d.dev->EndScene();
        EXPECT_EQ(d.Pixel(16, 16), (r << 16) | (a << 8) | b) << "level " << level;

        std::vector<uint32_t> px((2 >> level) * (2 >> level), 1u);
        ASSERT_EQ(t->ReadBack(0, level, px.data()), Result::Ok);
        EXPECT_EQ(px, std::vector<uint32_t>(px.size(), texel)) << "level " << level;
    }
    d.dev->SetTexture(0, nullptr);
    e->Release();
    t->Release();
}

const LevelsCase kLevelsCases[] = {
    {"NoneFilled", {false, false}, {false, false}},
    {"TopFilled", {true, false}, {false, false}},
    {"BothFilled", {true, true}, {false, false}},
    {"LowerFilledTopOnlyRead", {false, true}, {true, false}},
};
INSTANTIATE_TEST_SUITE_P(Levels, TextureLevelsSent, ::testing::ValuesIn(kLevelsCases),
                         [](const ::testing::TestParamInfo<LevelsCase>& info) { return info.param.name; });

} // namespace
