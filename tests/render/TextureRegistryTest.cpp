// The texture registry on a scratch data directory and a real headless
// device: descriptions and twins, substitutes, names and ids, quality
// choices, companions and users, flashes, animation, reports, and what the
// stage binding puts on stages 0 and 1 (read back from drawn quads).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Options.h"
#include "app/VideoConfig.h"
#include "platform/gfx/Draw.h"
#include "platform/mesh/XFile.h"
#include "platform/os/Os.h"
#include "platform/window/Window.h"
#include "render/Mesh.h"
#include "render/Renderer.h"
#include "skinmesh/SkinMesh.h"
#include "tests/HeadlessGfx.h"
#include "tests/TestDir.h"
#include "world/Engine.h"

namespace {

namespace fs = std::filesystem;

// A w x h TGA of one colour (packed ARGB), top-left origin.
std::string Tga(uint32_t argb, uint32_t w = 4, uint32_t h = 4) {
    // The 18-byte TGA header starts all zero: no image id and no colour map, so the pixel data
    // follows the header directly.
    std::string b(18, '\0');
    // Image type 2 is uncompressed true-colour.
    b[2] = 2;
    // Width and height are little-endian 16-bit fields, so only sizes up to 65535 fit.
    b[12] = char(w), b[13] = char(w >> 8), b[14] = char(h), b[15] = char(h >> 8);
    // Each pixel takes 32 bits.
    b[16] = 32;
    // The descriptor declares 8 alpha bits and sets the top-origin bit, so the first row written
    // is the top row.
    b[17] = 0x28;
    // Each pixel is written as B, G, R, A bytes, starting with the low byte of argb. For example,
    // 0xFF000080 is written as 80 00 00 FF.
    for (uint32_t i = 0; i < w * h; ++i) {
        b += char(argb), b += char(argb >> 8), b += char(argb >> 16), b += char(argb >> 24);
    }
    return b;
}

// An uncompressed DDS of edge x edge with the full mip chain, one colour.
std::string Dds(uint32_t edge, uint32_t argb) {
    // Counts how many halvings it takes to reach zero, which is the length of the full mip chain.
    // Edge 16 gives 5 levels (16, 8, 4, 2, 1) and edge 4 gives 3; edge 0 gives no levels at all.
    uint32_t levels = 0;
    for (uint32_t s = edge; s; s >>= 1)
        ++levels;
    // The DDS magic is followed by little-endian 32-bit words that `put` appends.
    std::string b = "DDS ";
    auto put = [&](uint32_t v) {
        for (int k = 0; k < 4; ++k)
            b += char(v >> (8 * k));
    };
    // The header opens with its size (124), the flags, height, width, zero pitch and depth, and
    // the mip count. Height and width are the same because the image is square.
    put(124), put(0x21007), put(edge), put(edge), put(0), put(0), put(levels);
    // Eleven reserved header words, all zero.
    for (int i = 0; i < 11; ++i)
        put(0);
    // The 32-byte pixel format declares RGB with alpha, no FourCC, 32 bits per pixel, and red,
    // green, blue and alpha masks, which is A8R8G8B8. QualityHighAndPriorityChooseTheFile expects
    // exactly that format.
    put(32), put(0x41), put(0), put(32), put(0xFF0000), put(0xFF00), put(0xFF), put(0xFF000000);
    // The caps word is followed by zeroed further caps words and the trailing reserved word, which
    // completes the 124 bytes.
    put(0x1000), put(0), put(0), put(0), put(0);
    for (uint32_t l = 0; l < levels; ++l) {
        // Each level is edge >> l, but never below 1. Edge 4 writes 16, 4 and 1 pixels of argb.
        const uint32_t s = std::max(1u, edge >> l);
        for (uint32_t i = 0; i < s * s; ++i)
            put(argb);
    }
    return b;
}

// Joins the last n console lines, oldest first, each ending in a newline; n must not exceed
// NUM_LINES. The tests search this text for a message, so a larger n widens the window over lines
// printed earlier.
std::string LastConsoleLines(int n) {
    std::string out;
    char line[EConsole::LINE_LEN];
    for (int i = EConsole::NUM_LINES - n; i < EConsole::NUM_LINES; ++i) {
        g_Console.CopyLine(i, line);
        out += line;
        out += '\n';
    }
    return out;
}

// Each test gets a fresh start directory and its own device, and the global texture settings it
// changes are restored afterwards.
class TextureRegistry : public ::testing::Test {
  protected:
    // Overwrite flag 0 keeps a video driver the caller has already chosen; otherwise the offscreen
    // driver lets window creation work without a display.
    static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "offscreen", 0); }

    // Relative data paths such as scripts\textures.txt, !error.txt and the report files all
    // resolve inside the scratch directory from here on.
    void SetUp() override {
        dir_ = FreshTestDir("zt_textures_");
        oldDir_ = os::StartDirectory();
        os::SetStartDirectory(dir_.string());
        savedLevel_ = TextureLevel;
        savedFilter_ = FilterLevel;
        // Both levels are pinned to 1 for every test, and the saved values come back in TearDown.
        TextureLevel = 1;
        FilterLevel = 1;
        // Several tests expect a missing or bad file to set m_bQuit, so it has to start clear.
        g_Engine.m_bQuit = 0;
    }
    // The registry's textures and paths are released while the device is still alive. The global
    // device pointer is cleared before the device is released, so nothing reaches the released
    // device through it.
    void TearDown() override {
        g_Renderer.ReleaseTextures();
        g_Renderer.ReleaseTexturePaths();
        g_pD3DInterface = nullptr;
        if (dev_) dev_->Release();
        if (d3d_) d3d_->Release();
        win_.reset();
        TextureLevel = savedLevel_;
        FilterLevel = savedFilter_;
        // StagesPerFlagCombination turns DrawTextures off, and this puts it back for the next
        // test.
        DrawTextures = true;
        g_Engine.m_bQuit = 0;
        os::SetStartDirectory(oldDir_);
        fs::remove_all(dir_);
    }

    // Names are written as the data names them, with backslashes.
    void Write(std::string rel, const std::string& bytes) {
        // Data names use backslashes; turning them into '/' makes Write("textures\\a.tga") create
        // dir_/textures/a.tga on this host.
        for (char& c : rel)
            if (c == '\\') c = '/';
        fs::path p = dir_ / rel;
        fs::create_directories(p.parent_path());
        // The temporary stream is closed at the end of the statement, so the whole file is on disk
        // before Init scans it.
        std::ofstream(p, std::ios::binary) << bytes;
    }
    // Returns the whole file, or an empty string when the file does not exist, because the stream
    // then yields nothing.
    std::string Read(const std::string& rel) {
        std::ifstream f(dir_ / rel, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    // Builds a 16 x 16 headless device and publishes it as g_pD3DInterface, so the renderer
    // creates device textures. Without it, loads fill only the records. A failed ASSERT here
    // returns from this helper only.
    void MakeDevice() {
        window::CreateParams p;
        p.title = "texture test";
        win_ = window::CreateWindow(p);
        ASSERT_NE(win_, nullptr) << window::LastError();
        d3d_ = gfx::CreateInterface();
        ASSERT_NE(d3d_, nullptr);
        gfx::PresentParameters pp = HeadlessPresentParams(16, 16);
        ASSERT_EQ(d3d_->CreateDevice(0, gfx::DeviceType::Hal, win_.get(),
                                     gfx::create::HardwareVertexProcessing, &pp, &dev_),
                  gfx::Result::Ok);
        g_pD3DInterface = dev_;
    }
    // Dropping the paths first makes each Init rescan the files as they are now.
    // AMissingDescriptionsFileIsNamed relies on this when it calls Init twice.
    void Init() {
        g_Renderer.ReleaseTexturePaths();
        g_Renderer.Init();
    }
    // The colour a 16 x 16 quad shows from one stage's texture alone.
    uint32_t StageColour(uint32_t stage) {
        using gfx::TextureOp;
        using gfx::TextureStageState;
        // With depth testing and culling off, the quad always lands on the target, whatever is in
        // the depth buffer and whatever the winding.
        dev_->SetRenderState(gfx::RenderState::ZEnable, 0);
        dev_->SetRenderState(gfx::RenderState::CullMode, gfx::StateValue(gfx::Cull::None));
        // Pretransformed screen coordinates with two texture-coordinate sets, one for each stage.
        dev_->SetFVF(gfx::fvf::XyzRhw | gfx::fvf::Tex2);
        for (uint32_t s = 0; s < 2; ++s) {
            // Stages up to `stage` are enabled and later ones disabled. With SelectArg1, whose
            // default argument is the stage's texture, each enabled stage replaces what came
            // before, so the last enabled stage's texture alone is shown.
            const bool on = s <= stage;
            dev_->SetTextureStageState(s, TextureStageState::ColorOp,
                                       gfx::StateValue(on ? TextureOp::SelectArg1 : TextureOp::Disable));
            dev_->SetTextureStageState(s, TextureStageState::AlphaOp,
                                       gfx::StateValue(on ? TextureOp::SelectArg1 : TextureOp::Disable));
        }
        struct V {
            float x, y, z, w, u0, v0, u1, v1;
        };
        // The -0.5 offsets line the corners up with the edges of the 16 x 16 target, and u and v
        // run from 0 to 1 across it, so each texel of a one-colour image maps cleanly.
        const V v[4] = {{-0.5f, -0.5f, 0, 1, 0, 0, 0, 0},
                        {15.5f, -0.5f, 0, 1, 1, 0, 1, 0},
                        {-0.5f, 15.5f, 0, 1, 0, 1, 0, 1},
                        {15.5f, 15.5f, 0, 1, 1, 1, 1, 1}};
        dev_->DrawPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 2, v, sizeof(V));
        std::vector<uint32_t> px(16 * 16);
        gfx::Surface* bb = nullptr;
        dev_->GetRenderTarget(0, &bb);
        // Reads the back buffer row by row with a pitch of 16, so px[y * 16 + x] is pixel (x, y).
        dev_->ReadPixels(bb, px.data(), 16);
        bb->Release();
        // Samples the centre pixel, (8, 8), and forces alpha to FF, so comparisons depend only on
        // the colour channels.
        return px[8 * 16 + 8] | 0xFF000000u;
    }

    fs::path dir_;
    std::string oldDir_;
    uint32_t savedLevel_ = 0, savedFilter_ = 0;
    std::unique_ptr<window::Window> win_;
    gfx::Interface* d3d_ = nullptr;
    gfx::Device* dev_ = nullptr;
};

// ---- Descriptions ---------------------------------------------------------------

struct KeyCase {
    // Used in the failure message.
    const char* name;
    // Key lines appended after "texture a.tga" in the descriptions file.
    const char* lines;
    // Returns true when the parsed description has the expected fields.
    std::function<bool(const TextureDescription&)> holds;
};

class DescriptionKeys : public TextureRegistry, public ::testing::WithParamInterface<KeyCase> {};

// Each case becomes a one-texture description block for a.tga. The record must be marked
// described, and its fields must pass the case's check.
TEST_P(DescriptionKeys, SetTheirFieldsOnly) {
    Write("textures\\a.tga", Tga(0xFFFFFFFF));
    Write("scripts\\textures.txt", std::string("texture a.tga\n") + GetParam().lines + "\n");
    Init();
    const strtexturepaths* p = g_Renderer.FindTexturePath("a.tga");
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->bDescribed);
    EXPECT_TRUE(GetParam().holds(p->desc)) << GetParam().name;
}

const KeyCase kKeyCases[] = {
    {"defaults", "",
     [](const TextureDescription& d) {
         // These are the values a described texture gets with no keys at all. The case below shows
         // that the key "water" moves the material from cement to water.
         return d.fAnimationSpeed == 1.0f && d.fDetailDensity == 16.0f && d.fWaterHeight == 16.0f &&
                d.fWaterFogFar == 20000.0f && d.fSpecularPower == 1.05f && d.fSpecularCone == 24.0f &&
                d.dwMaterial == MATERIAL_CEMENT && !d.bWater && d.fWaterColor[0] == 1.0f;
     }},
    {"Water sets the flag and the material", "Water",
     [](const TextureDescription& d) { return d.bWater && d.dwMaterial == MATERIAL_WATER; }},
    {"water_height is a whole other key", "water_height 7.5",
     [](const TextureDescription& d) { return !d.bWater && d.fWaterHeight == 7.5f && d.dwMaterial == 0; }},
    {"specular without numbers keeps its values", "specular",
     [](const TextureDescription& d) {
         // A bare "specular" key turns specular on but keeps the default power and cone.
         return d.bSpecular && d.fSpecularPower == 1.05f && d.fSpecularCone == 24.0f;
     }},
    {"specular with numbers", "specular 3 40",
     [](const TextureDescription& d) {
         return d.bSpecular && d.fSpecularPower == 3.0f && d.fSpecularCone == 40.0f;
     }},
    {"water_color divides by 255, negatives taken unsigned", "water_color 255 51 -1",
     [](const TextureDescription& d) {
         // 255/255 gives 1 and 51/255 gives 0.2. The -1 is read as the unsigned value 4294967295
         // and then divided by 255 like the others.
         return d.fWaterColor[0] == 1.0f && d.fWaterColor[1] == 0.2f &&
                d.fWaterColor[2] == 4294967295.0f / 255.0f;
     }},
    {"add_water_param sets the add-water height", "add_water_param 5",
     [](const TextureDescription& d) { return d.fAddWaterHeight == 5.0f; }},
    {"2_sided and 2sided", "2_sided", [](const TextureDescription& d) { return d.b2Sided == 1; }},
    {"the last material wins", "metal\nglass",
     [](const TextureDescription& d) { return d.dwMaterial == MATERIAL_GLASS; }},
    {"file names are the whole argument", "detail  my detail.tga",
     [](const TextureDescription& d) { return std::strcmp(d.szDetail, "my detail.tga") == 0; }},
    {"keys match without regard to case", "TRANSLUCENT\nspecular_in_detail_mask",
     [](const TextureDescription& d) { return d.bTranslucent && d.bSpecularInDetailMask; }},
    {"unknown keys are ignored", "shiny 4\n\ntransparent",
     [](const TextureDescription& d) { return d.bTransparent == 1; }},
    {"grow names a file", "grow g.tga",
     [](const TextureDescription& d) { return std::strcmp(d.szGrow, "g.tga") == 0; }},
    {"an over-long file name is cut to its field",
     "normal "
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
     "aaaaaaa"
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
     "aaaaaaaaaa"
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
     [](const TextureDescription& d) { return std::strlen(d.szNormal) < sizeof d.szNormal; }},
};

INSTANTIATE_TEST_SUITE_P(Keys, DescriptionKeys, ::testing::ValuesIn(kKeyCases));

// 130 animation_frame lines are given, but the record keeps 127 of them, f0 to f126, and later
// lines are dropped.
TEST_F(TextureRegistry, FramesBeyondTheLimitAreIgnored) {
    Write("textures\\a.tga", Tga(0xFFFFFFFF));
    std::string lines = "texture a.tga\n";
    for (int i = 0; i < 130; ++i)
        lines += "animation_frame f" + std::to_string(i) + ".tga\n";
    Write("scripts\\textures.txt", lines);
    Init();
    const strtexturepaths* p = g_Renderer.FindTexturePath("a.tga");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->dwFrames, 127u);
    EXPECT_STREQ(p->pFrames[126], "f126.tga");
}

// When x.tga and x.dds both exist, the record takes the .dds name and is found under either name,
// regardless of case. From the description it carries translucent, additive, stain, no_fog and
// grow, but not water, the material or detail.
TEST_F(TextureRegistry, TwinCarriesTheListedValuesOnly) {
    Write("textures\\x.tga", Tga(0xFFFF0000));
    Write("textures\\x.dds", Dds(4, 0xFF00FF00));
    Write("scripts\\textures.txt",
          "texture x.tga\ntranslucent\nadditive\nstain\nwater\ndetail d.tga\ngrow g.tga\nno_fog\n");
    Init();
    const strtexturepaths* p = g_Renderer.FindTexturePath("x.tga");
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->szName, "x.dds");
    EXPECT_EQ(g_Renderer.FindTexturePath("X.DDS"), p);
    EXPECT_TRUE(p->desc.bTranslucent && p->desc.bAdditive && p->desc.bStain && p->desc.bNoFog);
    EXPECT_STREQ(p->desc.szGrow, "g.tga");
    EXPECT_FALSE(p->desc.bWater);
    EXPECT_EQ(p->desc.dwMaterial, 0u);
    EXPECT_STREQ(p->desc.szDetail, "");
    // Paths are stored with a ".\" prefix and backslashes, whatever the host's separator.
    EXPECT_STREQ(p->szPath, ".\\textures\\x.dds");
}

// A second block for a.tga in scripts\textures\more.txt adds the metal material and keeps
// transparent. translucent belongs to the gone.tga block, whose file does not exist, so it does
// not reach a.tga. Both events show up in the console.
TEST_F(TextureRegistry, SecondBlockAddsAndMissingFileIsReported) {
    Write("textures\\a.tga", Tga(0xFFFFFFFF));
    Write("scripts\\textures.txt", "texture a.tga\ntransparent\ntexture gone.tga\ntranslucent\n");
    Write("scripts\\textures\\more.txt", "texture a.tga\nmetal\n");
    Init();
    const strtexturepaths* p = g_Renderer.FindTexturePath("a.tga");
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->desc.bTransparent);
    EXPECT_FALSE(p->desc.bTranslucent);
    EXPECT_EQ(p->desc.dwMaterial, MATERIAL_METAL);
    const std::string log = LastConsoleLines(8);
    EXPECT_NE(log.find("gone.tga - tekstury nie ma, a jest opis!"), std::string::npos) << log;
    EXPECT_NE(log.find("a.tga - Kolejny wpis (scripts\\textures\\more.txt)"), std::string::npos) << log;
}

// The descriptions file missing, or a directory in its place, is named as
// the other missing files are.
TEST_F(TextureRegistry, AMissingDescriptionsFileIsNamed) {
    // The first Init has no scripts directory and reports that the file cannot be opened. The
    // second finds a directory in its place and reports that it cannot be read. Textures are
    // registered either way.
    Write("textures\\a.tga", Tga(0xFFFFFFFF));
    Init();
    std::string log = LastConsoleLines(8);
    EXPECT_NE(log.find("scripts\\textures.txt: cannot be opened (No such file or directory)"),
              std::string::npos)
        << log;
    // ResolvePath maps the data name to the host path under the start directory.
    fs::create_directories(os::ResolvePath("scripts") + "/textures.txt");
    Init();
    log = LastConsoleLines(8);
    EXPECT_NE(log.find("scripts\\textures.txt: cannot be read (Is a directory)"), std::string::npos) << log;
    EXPECT_NE(g_Renderer.FindTexturePath("a.tga"), nullptr);
}

// A missing texture is named as the data wrote it, and at most 200
// characters of it.
struct ShownCase {
    const char* name;
    // The name as passed to the lookup.
    std::string written;
    // The name expected in the console and in !error.txt.
    std::string shown;
};

class MissingTextureName : public TextureRegistry, public ::testing::WithParamInterface<ShownCase> {};

// An unknown name gets id 0. Only the first 60 characters of the expected console line are
// searched for, within the last 14 lines. !error.txt must hold the name and the message on two
// lines.
TEST_P(MissingTextureName, IsShownAsWritten) {
    Init();
    EXPECT_EQ(g_Renderer.GetTextureIdByName(GetParam().written.c_str()), 0u);
    const std::string line = "Texture " + GetParam().shown + " does not exist!";
    EXPECT_NE(LastConsoleLines(14).find(line.substr(0, 60)), std::string::npos) << LastConsoleLines(14);
    EXPECT_NE(Read("!error.txt").find(GetParam().shown + "\nTexture does not exist!\n"), std::string::npos)
        << Read("!error.txt").substr(0, 400);
}

// Cases: a name without an extension, a .bmp name shown without being turned into .dds, and a 1
// MiB name shown as 200 characters followed by "...". The last argument turns each case's name
// into the test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, MissingTextureName,
    ::testing::Values(ShownCase{"NoExtension", "passwd", "passwd"},
                      ShownCase{"OtherExtension", "textures\\wall.bmp", "textures\\wall.bmp"},
                      ShownCase{"Huge", std::string(1 << 20, 'n') + ".tga", std::string(200, 'n') + "..."}),
    [](const auto& info) { return std::string(info.param.name); });

// A texture file with a space in its name makes Init end the game. The path is written to
// !error.txt, and no record is made for the file.
TEST_F(TextureRegistry, BadCharacterInAPathEndsTheGame) {
    Write("textures\\bad name.tga", Tga(0xFFFFFFFF));
    Init();
    EXPECT_TRUE(g_Engine.m_bQuit);
    EXPECT_NE(Read("!error.txt").find(".\\textures\\bad name.tga"), std::string::npos);
    EXPECT_EQ(g_Renderer.FindTexturePath("bad name.tga"), nullptr);
}

// The substitute before any texture line has no texture to belong to. guard.tga gets 32
// substitutes but keeps 31, and it is found as "GUARD.dds", so case and a tga/dds difference do
// not matter. A prefix such as "gua" finds nothing, and null finds nothing. A texture line with no
// substitutes still makes a record with a count of 0.
TEST_F(TextureRegistry, Substitutes) {
    std::string lines = "substitute orphan.tga\ntexture guard.tga\n";
    for (int i = 0; i < 32; ++i)
        lines += "substitute guard_" + std::to_string(i) + ".tga\n";
    lines += "texture empty.tga\n";
    Write("scripts\\texture_substitutes.txt", lines);
    // A local renderer leaves the global registry untouched.
    ERenderer r;
    r.LoadTextureSubstitutes();
    const strtexturesubstitutes* s = r.FindTextureSubstitute("GUARD.dds");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->dwCount, 31u);
    EXPECT_STREQ(s->szSubstitutes[30], "guard_30.tga");
    ASSERT_NE(r.FindTextureSubstitute("empty.tga"), nullptr);
    EXPECT_EQ(r.FindTextureSubstitute("empty.tga")->dwCount, 0u);
    EXPECT_EQ(r.FindTextureSubstitute("gua"), nullptr);
    EXPECT_EQ(r.FindTextureSubstitute(nullptr), nullptr);
    // Read again (the renderer started in another data directory), the list
    // is that directory's alone.
    Write("scripts\\texture_substitutes.txt", "texture other.tga\nsubstitute other_1.tga\n");
    // Loading again replaces the whole list instead of adding to it.
    r.LoadTextureSubstitutes();
    EXPECT_EQ(r.FindTextureSubstitute("guard.tga"), nullptr);
    ASSERT_NE(r.FindTextureSubstitute("other.tga"), nullptr);
    EXPECT_EQ(r.FindTextureSubstitute("other.tga")->dwCount, 1u);
}

// ---- Names, ids, quality -----------------------------------------------------------

TEST_F(TextureRegistry, NameNormalisation) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Each case pins one rule: the directory part is dropped, tga and dds names are kept as given,
    // a name without a dot is kept, and any other extension has its last three characters replaced
    // by "dds" ("pic.jpeg" becomes "pic.jdds"). The empty name stays empty.
    const Case cases[] = {{"textures\\rock.bmp", "rock.dds"}, {"Wall.TGA", "Wall.TGA"}, {"abc", "abc"},
                          {"a\\b\\x.DDS", "x.DDS"},           {"pic.jpeg", "pic.jdds"}, {"", ""}};
    for (const Case& c : cases)
        EXPECT_STREQ(NormalizeTextureName(c.in), c.out) << c.in;

    // A device is needed here so the rock record gets a loaded pTexture.
    MakeDevice();
    Write("textures\\wall.tga", Tga(0xFFFF0000));
    Write("textures\\rock.dds", Dds(4, 0xFF00FF00));
    Init();
    const uint32_t wall = g_Renderer.GetTextureIdByName("wall.tga");
    EXPECT_NE(wall, 0u);
    EXPECT_EQ(g_Renderer.GetTextureIdByName("Wall.TGA"), wall);
    // A request from another directory with a .bmp extension reaches the rock.dds found under
    // textures.
    const strtexture* rock = g_Renderer.GetTexture(g_Renderer.GetTextureIdByName("models\\rock.bmp"));
    ASSERT_NE(rock, nullptr);
    EXPECT_STREQ(rock->szName, "rock.dds");
    EXPECT_NE(rock->pTexture, nullptr);
    EXPECT_FALSE(g_Engine.m_bQuit);
}

// 1024 empty files are written into a non-textures directory. Ids 1 to 1023 fill the table,
// because id 0 means no texture, so the 1024th name gets 0 and the MAX_TEXTURES line. Releasing
// the textures makes ids start again at 1.
TEST_F(TextureRegistry, IdsRunOutAtTheTableSize) {
    // Without a device: the records, ids and reports, no device textures.
    for (int i = 0; i < 1024; ++i)
        Write("t\\" + std::to_string(i) + ".tga", "");
    Init();
    for (uint32_t i = 0; i < 1023; ++i)
        ASSERT_EQ(g_Renderer.GetTextureIdByName((std::to_string(i) + ".tga").c_str()), i + 1);
    EXPECT_EQ(g_Renderer.GetTexture(0), nullptr);
    EXPECT_EQ(g_Renderer.GetTextureIdByName("1023.tga"), 0u);
    EXPECT_NE(LastConsoleLines(1).find("MAX_TEXTURES hit!"), std::string::npos);
    EXPECT_EQ(g_Renderer.GetTexture(1024), nullptr);
    g_Renderer.ReleaseTextures();
    EXPECT_EQ(g_Renderer.GetTextureIdByName("1023.tga"), 1u);
}

// Precaching loads the record without a mesh using it, and it stays until ReleaseTextures.
TEST_F(TextureRegistry, APrecachedTextureStaysLoadedUntilTheTexturesAreReleased) {
    Write("t\\precached.tga", "");
    Init();
    ASSERT_EQ(g_Renderer.FindTexture("precached.tga"), nullptr);
    g_Engine.PrecacheResource("precached.tga", 1);
    EXPECT_NE(g_Renderer.FindTexture("precached.tga"), nullptr);
    g_Renderer.ReleaseTextures();
    EXPECT_EQ(g_Renderer.FindTexture("precached.tga"), nullptr);
}

TEST_F(TextureRegistry, MissingFileIsReportedAndEndsTheGame) {
    Write("textures\\odd.png", Tga(0xFFFFFFFF));
    Init();
    // With raporttextures on, each missing name is also added to !textures.txt as a texture line.
    raporttextures = true;
    const uint32_t id = g_Renderer.GetTextureIdByName("nowhere.tga");
    raporttextures = false;
    EXPECT_EQ(id, 0u);
    // A missing file still leaves a record, with no device texture, while the id returned is 0.
    ASSERT_NE(g_Renderer.FindTexture("nowhere.tga"), nullptr);
    EXPECT_EQ(g_Renderer.FindTexture("nowhere.tga")->pTexture, nullptr);
    EXPECT_TRUE(g_Engine.m_bQuit);
    EXPECT_NE(LastConsoleLines(1).find("Texture nowhere.tga does not exist!"), std::string::npos);
    EXPECT_EQ(Read("!error.txt"), "nowhere.tga\nTexture does not exist!\n");
    EXPECT_EQ(Read("!textures.txt"), "texture nowhere.tga\n");
    // Cleared again so the next check sees the long name set it anew.
    g_Engine.m_bQuit = 0;
    // Too long for the record: a missing file, nothing copied past a field.
    const std::string longName(600, 'a');
    // Asking for a 604-character name returns 0 and ends the game, just as for a missing file.
    EXPECT_EQ(g_Renderer.GetTextureIdByName((longName + ".tga").c_str()), 0u);
    EXPECT_TRUE(g_Engine.m_bQuit);
}

// From the cases: reduce drops x.dds from 16 to 4, high picks the 32-wide x_high.dds, and neither
// loads x.dds at 16. A texture described with priority ignores reduce, and so does a TGA.
// Releasing before each load makes every case read its file anew.
TEST_F(TextureRegistry, QualityHighAndPriorityChooseTheFile) {
    MakeDevice();
    Write("textures\\x.dds", Dds(16, 0xFFFF0000));
    Write("textures\\x_high.dds", Dds(32, 0xFF00FF00));
    Write("textures\\p.dds", Dds(16, 0xFF0000FF));
    Write("textures\\flat.tga", Tga(0xFFFFFFFF, 16, 16));
    Write("scripts\\textures.txt", "texture p.dds\npriority\n");
    Init();
    struct Case {
        const char* name;
        int reduce, high;
        uint32_t width;
    };
    const Case cases[] = {{"x.dds", 1, 0, 4},
                          {"x.dds", 0, 1, 32},
                          {"x.dds", 0, 0, 16},
                          {"p.dds", 1, 0, 16},
                          {"flat.tga", 1, 0, 16}};
    for (const Case& c : cases) {
        g_Renderer.ReleaseTextures();
        const strtexture* t = g_Renderer.LoadTexture(c.name, c.reduce, c.high, 0);
        ASSERT_NE(t, nullptr);
        ASSERT_NE(t->pTexture, nullptr) << c.name;
        EXPECT_EQ(t->pTexture->Width(), c.width) << c.name << " reduce " << c.reduce << " high " << c.high;
    }
    // The header's size and format reach a described record.
    const strtexture* p = g_Renderer.LoadTexture("p.dds", 0, 0, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->dwWidth, 16u);
    EXPECT_EQ(p->dwFormat, uint32_t(gfx::Format::A8R8G8B8));
}

// ---- Users and companions ---------------------------------------------------------

TEST_F(TextureRegistry, CompanionsLoadOnceAndUsersUnlink) {
    // a_normal.tga is found by its suffix, while the detail and R multitexture come from the
    // description. Companions are marked bDoNotRender, but the texture itself is not. Loading the
    // texture again through other spellings and by a skin mesh returns the same id and adds no
    // records.
    MakeDevice();
    Write("textures\\a.tga", Tga(0xFFFF0000));
    Write("textures\\a_normal.tga", Tga(0xFF8080FF));
    Write("textures\\d.tga", Tga(0xFF00FF00));
    Write("textures\\m.tga", Tga(0xFF0000FF));
    Write("scripts\\textures.txt",
          "texture a.tga\ndetail d.tga\nMultitexture_R m.tga\nMultitexture_Density_R 3\n");
    Init();
    EMesh m1, m2;
    ESkinMesh skin;
    const uint32_t id = g_Renderer.LoadMeshTextures("a.tga", &m1, 0);
    const strtexture* t = g_Renderer.GetTexture(id);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->pNormal, nullptr);
    EXPECT_STREQ(t->pNormal->szName, "a_normal.tga");
    ASSERT_NE(t->pDetail, nullptr);
    ASSERT_NE(t->pMultitextureR, nullptr);
    EXPECT_TRUE(t->bHasMultitexture);
    EXPECT_TRUE(t->pNormal->bDoNotRender && t->pDetail->bDoNotRender && t->pMultitextureR->bDoNotRender);
    EXPECT_FALSE(t->bDoNotRender);
    int records = 0;
    for (const strtexture* r = g_Renderer.FirstTexture(); r; r = r->next)
        ++records;
    EXPECT_EQ(g_Renderer.LoadMeshTextures("textures\\A.tga", &m2, 3), id);
    EXPECT_EQ(g_Renderer.LoadSkinMeshTextures("a.tga", &skin, 1), id);
    EXPECT_EQ(g_Renderer.LoadSkinMeshTextures("a.tga", &skin, 1), id);
    int after = 0;
    for (const strtexture* r = g_Renderer.FirstTexture(); r; r = r->next)
        ++after;
    EXPECT_EQ(after, records);
    auto meshUsers = [&] {
        int n = 0;
        for (const strlistameshy* u = t->pMeshes; u; u = u->next)
            ++n;
        return n;
    };
    // m2 was linked last and sits first with its subset 3. The skin mesh, linked twice with the
    // same subset, has a single entry.
    ASSERT_EQ(meshUsers(), 2);
    EXPECT_EQ(t->pMeshes->pMesh, &m2);
    EXPECT_EQ(t->pMeshes->dwSubset, 3u);
    ASSERT_NE(t->pSkinMeshes, nullptr);
    EXPECT_EQ(t->pSkinMeshes->next, nullptr);
    // Unlinking removes the given mesh's entries from the user lists. Unlinking null does nothing,
    // and the last unlink empties the list.
    g_Renderer.UnlinkMesh(&m2);
    EXPECT_EQ(meshUsers(), 1);
    EXPECT_EQ(t->pMeshes->pMesh, &m1);
    g_Renderer.UnlinkSkinMesh(&skin);
    EXPECT_EQ(t->pSkinMeshes, nullptr);
    g_Renderer.UnlinkMesh(nullptr);
    g_Renderer.UnlinkMesh(&m1);
    EXPECT_EQ(t->pMeshes, nullptr);
}

TEST_F(TextureRegistry, FlashSlots) {
    const float a[3] = {1, 2, 3};
    ERenderer r;
    r.AddFlash(a);
    r.AddFlash(a);
    r.AddFlash(a);
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(r.m_Flashes[i].fTime, ERenderer::FLASH_TIME) << i;
    EXPECT_EQ(r.m_Flashes[3].fTime, 0.0f);
    r.m_fFrameTime = 0.05f;
    r.UpdateFlashes();
    EXPECT_TRUE(r.m_bAnyFlash);
    r.UpdateFlashes();
    EXPECT_FALSE(r.m_bAnyFlash);
    for (const ERenderer::Flash& f : r.m_Flashes)
        EXPECT_EQ(f.vPosition[1], -1e9f);
    // The least remaining time takes the next flash, the earlier slot on a tie.
    r.AddFlash(a);
    EXPECT_FLOAT_EQ(r.m_Flashes[0].fTime, ERenderer::FLASH_TIME);
    // A null position is accepted; the test only needs the call to return.
    r.AddFlash(nullptr);
}

// ---- Animation and stage binding -------------------------------------------------------

class StageBinding : public TextureRegistry {
  protected:
    // scr.tga has three frames (f1 red, f2 green, f3 blue), animation speed 0.5, its own navy
    // image and an olive normal map. The mesh is unlinked before it goes out of scope, so the
    // record keeps no pointer to it. Each frame then lasts 0.2.
    void SetUp() override {
        TextureRegistry::SetUp();
        MakeDevice();
        Write("textures\\bialy.tga", Tga(0xFFFFFFFF));
        Write("textures\\scr.tga", Tga(0xFF000080));
        Write("textures\\scr_normal.tga", Tga(0xFF808000));
        Write("textures\\f1.tga", Tga(0xFFFF0000));
        Write("textures\\f2.tga", Tga(0xFF00FF00));
        Write("textures\\f3.tga", Tga(0xFF0000FF));
        Write("textures\\add.tga", Tga(0xFF00FFFF));
        Write("textures\\plain.tga", Tga(0xFFFF00FF));
        Write("scripts\\textures.txt",
              "texture scr.tga\nanimation_frame f1.tga\nanimation_frame f2.tga\nanimation_frame f3.tga\n"
              "animation_speed 0.5\ntexture add.tga\nadditive\n");
        Init();
        g_Renderer.InitWorld();
        EMesh mesh;
        scr_ = g_Renderer.GetTexture(g_Renderer.LoadMeshTextures("scr.tga", &mesh, 0));
        g_Renderer.UnlinkMesh(&mesh);
        ASSERT_NE(scr_, nullptr);
        g_Renderer.m_fFrameTime = 0.2f;
    }
    void TearDown() override {
        // EndWorld runs before the base TearDown releases textures and the device.
        g_Renderer.EndWorld();
        TextureRegistry::TearDown();
    }
    // One engine frame of the renderer, then a binding.
    void Frame(strtexture* t, bool normal = true) {
        // Advancing m_dwFrame marks a new engine frame; the animation steps at most once per frame
        // value.
        ++g_Renderer.m_dwFrame;
        g_Renderer.BindTextureStages(t, normal);
    }
    strtexture* scr_ = nullptr;
};

// At speed 0.5 and 0.2 per frame, the timer reads 0.2 and then 0.4. The third frame reaches 0.6,
// which is above 0.5, so the animation moves to frame 1 (f1, red) and the timer goes back to 0.
// Frame 0 is the texture's own image.
TEST_F(StageBinding, AnimationStepsOncePerFrame) {
    EXPECT_TRUE(scr_->bAnimated);
    EXPECT_EQ(scr_->dwFrameCount, 3u);
    const float timers[] = {0.2f, 0.4f};
    for (float expected : timers) {
        Frame(scr_);
        EXPECT_FLOAT_EQ(scr_->fFrameTimer, expected);
        EXPECT_EQ(scr_->dwCurrentFrame, 0u);
    }
    Frame(scr_);
    EXPECT_EQ(scr_->dwCurrentFrame, 1u);
    EXPECT_EQ(StageColour(0), 0xFFFF0000u);
    // A second pass in the same frame binds the same image and does not step.
    g_Renderer.BindTextureStages(scr_, true);
    g_Renderer.BindTextureStages(scr_, true);
    EXPECT_EQ(scr_->dwCurrentFrame, 1u);
    EXPECT_EQ(scr_->fFrameTimer, 0.0f);
    // A timer of exactly the frame time does not advance.
    g_Renderer.m_fFrameTime = 0.5f;
    Frame(scr_);
    EXPECT_EQ(scr_->dwCurrentFrame, 1u);
    g_Renderer.m_fFrameTime = 0.6f;
    Frame(scr_); // frame 2
    Frame(scr_); // frame 3
    EXPECT_EQ(StageColour(0), 0xFF0000FFu);
    // After frame 3 the animation wraps to frame 0, which shows the navy image of scr.tga itself.
    Frame(scr_); // back to the texture itself
    EXPECT_EQ(scr_->dwCurrentFrame, 0u);
    EXPECT_EQ(StageColour(0), 0xFF000080u);
}

// At 0.6 per frame every frame steps. Pause holds frame 2 across a frame, Play lets frame 3 come,
// and Stop returns to frame 0 at once, without waiting for a frame.
TEST_F(StageBinding, PauseStopAndPlay) {
    g_Renderer.m_fFrameTime = 0.6f;
    Frame(scr_);
    Frame(scr_);
    ASSERT_EQ(scr_->dwCurrentFrame, 2u);
    AnimationPause("scr.tga");
    Frame(scr_);
    EXPECT_EQ(scr_->dwCurrentFrame, 2u);
    EXPECT_EQ(StageColour(0), 0xFF00FF00u);
    AnimationPlay("scr.tga");
    Frame(scr_);
    EXPECT_EQ(scr_->dwCurrentFrame, 3u);
    AnimationStop("scr.tga");
    EXPECT_EQ(scr_->dwCurrentFrame, 0u);
    Frame(scr_);
    EXPECT_EQ(StageColour(0), 0xFF000080u);
    // An unknown name is reported in the console, and a null name is accepted.
    AnimationPause("nothing.tga");
    EXPECT_NE(LastConsoleLines(1).find("AnimationPause: not found nothing.tga"), std::string::npos);
    AnimationPlay(nullptr);
}

// SetTexture binds the record's texture, and a record without one leaves
// the stage empty, not holding the texture bound before; an id without a
// record changes nothing.
TEST_F(StageBinding, SetTextureBindsTheRecordsTextureEvenWhenItHasNone) {
    // add.tga shows cyan when bound. The ids 1024 (past the table) and 0 have no record and leave
    // stage 0 as it was. A record whose pTexture is null clears the stage to the colour read
    // before anything was bound. pTexture is put back so TearDown releases it.
    strtexture* add = g_Renderer.LoadTexture("add.tga", 0, 0, 0);
    strtexture* plain = g_Renderer.LoadTexture("plain.tga", 0, 0, 0);
    ASSERT_TRUE(add && plain);
    const uint32_t empty = StageColour(0); // nothing bound yet
    g_Renderer.SetTexture(0, add->id);
    EXPECT_EQ(StageColour(0), 0xFF00FFFFu);
    g_Renderer.SetTexture(0, 1024);
    g_Renderer.SetTexture(0, 0);
    EXPECT_EQ(StageColour(0), 0xFF00FFFFu) << "no record: the stage keeps its texture";
    gfx::Texture* kept = plain->pTexture;
    plain->pTexture = nullptr; // its image failed to load
    g_Renderer.SetTexture(0, plain->id);
    plain->pTexture = kept;
    EXPECT_EQ(StageColour(0), empty) << "the record's empty texture";
}

// For each case, stage 1 is cleared first and the console marked, so the results belong to that
// binding alone. An expected stage1 of 0 means stage 1 stayed empty, which this device shows as
// white.
TEST_F(StageBinding, StagesPerFlagCombination) {
    strtexture* add = g_Renderer.LoadTexture("add.tga", 0, 0, 0);
    strtexture* plain = g_Renderer.LoadTexture("plain.tga", 0, 0, 0);
    ASSERT_TRUE(add && plain);
    struct Case {
        const char* name;
        strtexture* t;
        bool normal, drawTextures;
        uint32_t stage0, stage1; // 0: stage 1 keeps the previous texture
        bool warns;
    };
    const Case cases[] = {
        {"normal map on stage 1", scr_, true, true, 0xFF000080, 0xFF808000, false},
        {"no normal map asked: stage 1 kept", plain, false, true, 0xFFFF00FF, 0, false},
        {"missing normal map: the image stands in", plain, true, true, 0xFFFF00FF, 0xFFFF00FF, true},
        {"additive without normal map: stage 1 kept", add, true, true, 0xFF00FFFF, 0, false},
        {"textures off: white on stage 0", plain, true, false, 0xFFFFFFFF, 0xFFFF00FF, true},
    };
    for (const Case& c : cases) {
        DrawTextures = c.drawTextures;
        g_pD3DInterface->SetTexture(1, nullptr);
        // The fresh line and ForgetRepeatedLines let a warning repeated from an earlier case be
        // printed again, so the last line belongs to this case.
        g_Console.Print("-");
        g_Console.ForgetRepeatedLines();
        g_Renderer.BindTextureStages(c.t, c.normal);
        EXPECT_EQ(StageColour(0), c.stage0) << c.name;
        EXPECT_EQ(StageColour(1), c.stage1 ? c.stage1 : 0xFFFFFFFFu) << c.name;
        const bool warned = LastConsoleLines(1).find(" - brak normala!") != std::string::npos;
        EXPECT_EQ(warned, c.warns) << c.name;
    }
    // Frames show their own images with textures off.
    DrawTextures = false;
    g_Renderer.m_fFrameTime = 0.6f;
    Frame(scr_);
    EXPECT_EQ(StageColour(0), 0xFFFF0000u);
}

// ---- Reports -----------------------------------------------------------------------------

TEST_F(TextureRegistry, Reports) {
    Write("a\\x.tga", Tga(0xFFFFFFFF));
    Write("b\\x.dds", Dds(4, 0xFFFFFFFF));
    Write("b\\y.tga", Tga(0xFFFFFFFF));
    Write("scripts\\textures.txt", "texture y.tga\n");
    Init();
    RaportUndefinedTextures = true;
    RaportDoubleTextures = true;
    g_Renderer.Update();
    EXPECT_FALSE(RaportUndefinedTextures);
    EXPECT_FALSE(RaportDoubleTextures);
    EXPECT_EQ(Read("UndefinedTextures.txt"),
              "Textures not defined in scripts:\n\n.\\b\\x.dds\n.\\a\\x.tga\n");
    EXPECT_EQ(Read("DoubleTextures.txt"),
              "Duplicated textures:\n\n\n0: Found duplicated texture:\n.\\b\\x.dds\n.\\a\\x.tga\n");
}

} // namespace

namespace {

// Every texture the demo meshes and descriptions name is a file of the demo
// data: a missing one would end the game at its first load.
TEST(DemoTextures, EveryNamedTextureExists) {
    // Runs the registry on the real demo data instead of a scratch directory.
    const std::string data = std::string(ZT_SOURCE_DIR) + "/data";
    const std::string saved = os::StartDirectory();
    os::SetStartDirectory(data);
    g_Renderer.ReleaseTexturePaths();
    g_Renderer.Init();
    std::vector<std::string> named;
    // Meshes in every form: read them as the mesh manager does.
    for (const char* folder : {"/models", "/prefabs"}) {
        for (const auto& e : fs::recursive_directory_iterator(data + folder)) {
            if (e.path().extension() != ".x") continue;
            mesh::XFile x;
            std::string error;
            ASSERT_TRUE(mesh::ReadXFile(e.path().string(), &x, &error)) << error;
            for (const mesh::XMesh& m : x.meshes)
                for (const mesh::XMaterial& mat : m.materials)
                    if (!mat.textureFile.empty()) named.push_back(mat.textureFile);
        }
    }
    // Adds every companion file and animation frame that the descriptions name.
    for (const strtexturepaths* p = g_Renderer.FirstTexturePath(); p; p = p->next) {
        const TextureDescription& d = p->desc;
        for (const char* f : {d.szNormal, d.szDetail, d.szLava, d.szAddWater, d.szEnvironmental, d.szGrow,
                              d.szMultitextureR, d.szMultitextureG, d.szMultitextureB}) {
            if (*f) named.push_back(f);
        }
        for (uint32_t k = 0; k < p->dwFrames; ++k)
            named.push_back(p->pFrames[k]);
    }
    // At least 8 names must be found, so an empty scan cannot pass.
    EXPECT_GE(named.size(), 8u);
    for (const std::string& n : named) {
        // Meshes may name .bmp files or include directories, so each name is normalised before the
        // lookup, just as loading does.
        EXPECT_NE(g_Renderer.FindTexturePath(NormalizeTextureName(n.c_str())), nullptr) << n;
    }
    // Drops the demo paths and restores the start directory, so later tests in the process start
    // clean.
    g_Renderer.ReleaseTexturePaths();
    os::SetStartDirectory(saved);
}

} // namespace
