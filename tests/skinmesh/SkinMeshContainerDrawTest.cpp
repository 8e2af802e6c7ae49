// The draw of one converted mesh container: which groups a call draws and
// what it uploads before each (recorded on the effect), its refusals, the
// skinned effects' vertex uniforms, and read-backs drawn headless: the test
// character in bind pose covers what its static draw covers, with the left
// forearm turned at the elbow the wrist shows where GLM projects it, and a
// normal-mapped quad shades under the skinned sky light as its static twin
// does under the static one.
#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/Console.h"
#include "platform/effect/Effect.h"
#include "platform/gfx/Draw.h"
#include "platform/math/Math.h"
#include "platform/mesh/Mesh.h"
#include "platform/mesh/MeshData.h"
#include "platform/mesh/MeshOps.h"
#include "platform/mesh/XFile.h"
#include "platform/window/Window.h"
#include "render/EffectMgr.h"
#include "tests/EffectDevice.h"
#include "tests/GridText.h"
#include "tests/HeadlessGfx.h"
#include "tests/render/CountingEffect.h"
#include "tests/skinmesh/SkinModel.h"

namespace {

// The test character, read from the source tree so that the tests do not depend on the working
// directory; it has two materials.
const std::string kCharacter = std::string(ZT_SOURCE_DIR) + "/data/models/manekin/manekin.x";

// Compiles data/fx/<name>.glfx on `dev`. A failure is recorded with the compiler's errors but does
// not stop the test, and `e` is then returned as it stands, so callers assert on the result. The
// caller releases the effect.
effect::Effect* LoadEffect(gfx::Device* dev, const char* name) {
    effect::Effect* e = nullptr;
    std::string errors;
    const std::string path = std::string(ZT_SOURCE_DIR) + "/data/fx/" + name + ".glfx";
    EXPECT_EQ(effect::CreateEffectFromFile(dev, path.c_str(), 0, &e, &errors), gfx::Result::Ok) << errors;
    return e;
}

// ---- what a call draws and uploads ----

class ContainerDrawCalls : public ::testing::Test {
  protected:
    // The loaded skinned effect is wrapped in a CountingEffect so that its uploads are recorded.
    // `pass_` points at the wrapper, so DrawMeshContainer uploads through it. TearDown releases
    // it.
    void SetUp() override {
        ASSERT_NE(d_.dev, nullptr);
        effect_ = new CountingEffect(LoadEffect(d_.dev, "SimpleSkinmesh"));
        pass_.pEffect = effect_;
    }
    void TearDown() override {
        if (effect_) effect_->Release();
    }

    // The uploads of one call, drawn inside the effect's pass.
    std::vector<CountingEffect::Upload> Draw(SkinModel& model, D3DXMESHCONTAINER_DERIVED* c, uint32_t texture,
                                             uint32_t attrib) {
        // The uploads are cleared here and again after BeginPass. Only what DrawMeshContainer
        // itself uploads inside the pass is returned, not whatever choosing the technique or
        // beginning the pass records.
        effect_->uploads.clear();
        effect_->SetTechnique(effect_->GetTechniqueByName("RenderScene"));
        uint32_t passes = 0;
        effect_->Begin(&passes, 0);
        effect_->BeginPass(0);
        effect_->uploads.clear();
        model.base.DrawMeshContainer(c, texture, attrib, &pass_);
        effect_->EndPass();
        effect_->End();
        return effect_->uploads;
    }

    EffectDevice d_;
    CountingEffect* effect_ = nullptr;
    EffectRecord pass_;
};

// One call: the texture id given to each material, the texture and attribute passed to
// DrawMeshContainer, and whether anything is drawn.
struct CallCase {
    const char* name;
    bool grid;                     // the 80-bone grid (one material), else the character (two)
    std::vector<uint32_t> texture; // id per material
    // Across the cases, a call draws only when callTexture is the texture of material callAttrib.
    // A mismatch either way, or an attribute the container lacks, draws nothing.
    uint32_t callTexture, callAttrib;
    bool draws; // every group of that attribute, else none
};

class ContainerDrawCall : public ContainerDrawCalls, public ::testing::WithParamInterface<CallCase> {};

// The expected uploads are built here independently of the draw and then compared entry by entry,
// in order.
TEST_P(ContainerDrawCall, DrawsTheGroupsOfItsAttributeAndTexture) {
    const CallCase& k = GetParam();
    // The grid has one material, so each of its groups has attribute 0 and every group is expected
    // to draw.
    SkinModel model =
        k.grid ? SkinModel(SkinnedGridText(20, 160, 80), "grid80.x", d_.dev) : SkinModel(kCharacter, d_.dev);
    ASSERT_EQ(model.loaded, mesh::HResult::Ok) << model.error;
    // The model is posed first, so `palettes` holds a palette per attribute group before the
    // markers below overwrite one element of each matrix.
    model.Pose();
    auto [frame, c] = model.Containers().at(0);
    ASSERT_EQ(c->NumMaterials(), k.texture.size());
    // Giving each material its own id lets callTexture tell which material a call claims to draw.
    c->pTextureIDs = k.texture;
    // Each group's palette differs, so that its upload tells which it was.
    std::vector<std::vector<math::Matrix>>& palettes = model.palettes.at(0);
    // Each slot gets a translation x that is unique across groups, g * size + s. With 26 slots,
    // group 1, slot 2 gets 28. An upload from the wrong group, or in the wrong order, then no
    // longer matches.
    for (size_t g = 0; g < palettes.size(); ++g)
        for (size_t s = 0; s < palettes[g].size(); ++s)
            palettes[g][s].m[3][0] = float(g * palettes[g].size() + s);

    std::vector<CountingEffect::Upload> expected;
    // Each group is expected to upload NumPaletteEntries matrices of 16 floats each, taken from
    // its own palette.
    const uint32_t palette = c->NumPaletteEntries;
    // `k.draws` is part of the loop condition, so the refusing cases expect no uploads at all.
    for (uint32_t g = 0; g < c->NumAttributeGroups && k.draws; ++g) {
        // Groups of other attributes are skipped. The expected order follows the group index.
        if (c->pBoneCombinationBuf[g].attribId != k.callAttrib) continue;
        std::vector<float> matrices;
        for (uint32_t s = 0; s < palette; ++s) {
            const math::Matrix& m = palettes[g][s];
            matrices.insert(matrices.end(), &m.m[0][0], &m.m[0][0] + 16);
        }
        expected.push_back({"mWorldMatrixArray", matrices});
        // The shader receives the influence count minus one. For example, 4 influences upload 3.0.
        expected.push_back({"CurNumBones", {float(c->NumInfl) - 1.0f}});
        // Each drawn group is expected to upload its matrices, then the bone count, then a commit,
        // before the next group starts.
        expected.push_back({CountingEffect::kCommit, {}});
    }
    if (k.draws) {
        // Without this check, a drawing case would pass vacuously if no group carried its
        // attribute.
        ASSERT_FALSE(expected.empty());
    }
    const std::vector<CountingEffect::Upload> got = Draw(model, c, k.callTexture, k.callAttrib);
    // The sizes are compared first, so the loop below never reads past either vector.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].name, expected[i].name) << i;
        EXPECT_EQ(got[i].values, expected[i].values) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ContainerDrawCall,
                         ::testing::Values(CallCase{"FirstMaterial", false, {7, 9}, 7, 0, true},
                                           CallCase{"SecondMaterial", false, {7, 9}, 9, 1, true},
                                           CallCase{"OtherMaterialsTexture", false, {7, 9}, 9, 0, false},
                                           CallCase{"TextureOfAnotherMaterial", false, {7, 9}, 7, 1, false},
                                           CallCase{"NoSuchAttribute", false, {7, 9}, 7, 5, false},
                                           CallCase{"EveryGroupOfThePalettes", true, {7}, 7, 0, true}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(ContainerDrawCalls, NeedsAnEffectAndSkinInformation) {
    SkinModel model(kCharacter, d_.dev);
    ASSERT_EQ(model.loaded, mesh::HResult::Ok) << model.error;
    model.Pose(7);
    auto [frame, c] = model.Containers().at(0);

    // The mark is printed so that only the console lines from here on are compared. The scan below
    // restarts its list whenever it meets the mark.
    const std::string mark = "--- container draw mark ---";
    g_Console.Print(mark.c_str());
    EffectRecord none;
    // A record with no effect and a null record each refuse the draw and print one line.
    model.base.DrawMeshContainer(c, 7, 0, &none);
    model.base.DrawMeshContainer(c, 7, 0, nullptr);
    // One char more than LINE_LEN, for the terminator.
    char line[EConsole::LINE_LEN + 1] = {};
    std::vector<std::string> lines;
    for (int i = 0; i < EConsole::NUM_LINES; ++i) {
        g_Console.CopyLine(i, line);
        // The char array is compared with the std::string by value, through std::string's
        // operator==.
        if (line == mark) lines.clear();
        lines.push_back(line);
    }
    EXPECT_EQ(lines,
              (std::vector<std::string>{mark, "Nie ma wlasciwego efektu!", "Nie ma wlasciwego efektu!"}));

    // Without skin information nothing is uploaded, and nothing is said.
    std::shared_ptr<mesh::SkinInfo> skin = std::move(c->skinInfo);
    // Even with a valid effect in the pass, no upload is made.
    EXPECT_TRUE(Draw(model, c, 7, 0).empty());
    model.base.DrawMeshContainer(c, 7, 0, &none);
    g_Console.CopyLine(EConsole::NUM_LINES - 1, line);
    EXPECT_STREQ(line, "Nie ma wlasciwego efektu!") << "no new line";
    c->skinInfo = std::move(skin);
}

// ---- the effects' side of the contract ----

// Every technique of an effect that skins keeps its vertex stage within the
// 1024 uniform components GL 3.3 guarantees; the palette alone takes 768.
TEST(SkinnedEffects, FitTheVertexUniformsEveryDriverHas) {
    // Each effect whose source mentions mWorldMatrixArray counts as skinning and is compiled.
    // Every pass of every technique is then measured.
    EffectDevice d;
    ASSERT_NE(d.dev, nullptr);
    int checked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(ZT_SOURCE_DIR) + "/data/fx")) {
        if (entry.path().extension() != ".glfx") continue;
        std::ifstream in(entry.path());
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The text is searched before compiling, so effects that do not skin are never built.
        if (text.find("mWorldMatrixArray") == std::string::npos) continue;
        SCOPED_TRACE(entry.path().filename().string());
        effect::Effect* e = LoadEffect(d.dev, entry.path().stem().c_str());
        ASSERT_TRUE(e);
        effect::EffectDesc desc;
        e->GetDesc(&desc);
        // `most` keeps the largest count over all passes. At least one pass must reach 768, which
        // shows that the palette is counted.
        uint32_t most = 0;
        for (uint32_t t = 0; t < desc.Techniques; ++t) {
            effect::TechniqueDesc td;
            e->GetTechniqueDesc(e->GetTechnique(t), &td);
            for (uint32_t p = 0; p < td.Passes; ++p) {
                uint32_t components = 0;
                ASSERT_EQ(effect::GetVertexUniformComponents(e, e->GetTechnique(t), p, &components),
                          gfx::Result::Ok)
                    << td.Name;
                EXPECT_LE(components, 1024u) << td.Name << " pass " << p;
                most = std::max(most, components);
                ++checked;
            }
        }
        EXPECT_GE(most, 768u) << "the palette is in use";
        e->Release();
    }
    // This guards against the scan passing vacuously when no skinned effect was found.
    EXPECT_GT(checked, 0);
}

// ---- read-backs ----

class ContainerReadBack : public ::testing::Test {
  protected:
    // The aspect ratio passed to Proj is 640 / 480, about 1.333.
    static constexpr uint32_t kW = 640, kH = 480;
    static constexpr float kFov = 1.0f, kNear = 1.0f, kFar = 1000.0f;
    // The camera stands 200 units back along -z at height 90 and looks along +z, level, in
    // left-handed space.
    const math::Vec3 eye_{0, 90, -200}, at_{0, 90, 0};

    void SetUp() override {
        // The last argument, 0, keeps any SDL_VIDEODRIVER already set in the environment.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        window::CreateParams p;
        p.title = "skinned read-back";
        win_ = window::CreateWindow(p);
        // The interface is made only when the window exists, so the single assert covers both.
        d3d_ = win_ ? gfx::CreateInterface() : nullptr;
        ASSERT_TRUE(d3d_);
        gfx::PresentParameters pp = HeadlessPresentParams(kW, kH);
        d3d_->CreateDevice(0, gfx::DeviceType::Hal, win_.get(), gfx::create::HardwareVertexProcessing, &pp,
                           &dev_);
        ASSERT_TRUE(dev_);
        skinned_ = LoadEffect(dev_, "SimpleSkinmesh");
        static_ = LoadEffect(dev_, "SimpleMesh");
        ASSERT_TRUE(skinned_ && static_);
        // A 1x1 white texture is bound to stage 0 in each frame, so the textured shading shows the
        // lighting alone.
        dev_->CreateTexture(1, 1, 1, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed, &white_);
        gfx::LockedRect r;
        white_->LockRect(0, &r, nullptr, 0);
        *static_cast<uint32_t*>(r.pBits) = 0xFFFFFFFF;
        white_->UnlockRect(0);
    }
    void TearDown() override {
        if (white_) white_->Release();
        if (skinned_) skinned_->Release();
        if (static_) static_->Release();
        if (dev_) dev_->Release();
        if (d3d_) d3d_->Release();
    }

    math::Matrix View() const { return math::MatrixLookAtLH(eye_, at_, {0, 1, 0}); }
    static math::Matrix Proj() {
        return math::MatrixPerspectiveFovLH(kFov, float(kW) / float(kH), kNear, kFar);
    }

    // An ambient grey, and a grey sky light (none when `sky` is 0) shining
    // along `dir`.
    static void Light(effect::Effect* e, float ambient, float sky, const math::Vec4& dir) {
        e->SetVector(e->GetParameterByName({}, "g_AmbientLightDiffuse"), {ambient, ambient, ambient, 1.0f});
        // Both effects take two-slot light arrays. The second slot is kept off and zeroed.
        const math::Vec4 dirs[2] = {dir, {}};
        const math::Vec4 colour[2] = {{sky, sky, sky, 1.0f}, {}};
        const bool on[2] = {sky > 0.0f, false};
        e->SetVectorArray(e->GetParameterByName({}, "g_SkyLightDir"), dirs, 2);
        e->SetVectorArray(e->GetParameterByName({}, "g_SkyLightDiffuse"), colour, 2);
        e->SetBoolArray(e->GetParameterByName({}, "g_bUseSkyLightX"), on, 2);
        e->SetBool(e->GetParameterByName({}, "g_bUseSkyLight"), sky > 0.0f);
    }
    // Ambient, and with `sky` a sky light from above and before.
    static void SceneLight(effect::Effect* e, bool sky) {
        // The direction points down and along +z, the way the camera looks, so the light falls on
        // the side of the model facing the camera.
        Light(e, 0.5f, sky ? 0.4f : 0.0f, {0.3f, -0.6f, 0.74f, 0.0f});
    }

    // Alpha is masked off, so comparisons use RGB only. The clear colour 0xFF000000 then reads
    // back as 0, which is what OnEdge and the background checks treat as empty.
    std::vector<uint32_t> Read() {
        std::vector<uint32_t> px(kW * kH, 0);
        gfx::Surface* bb = nullptr;
        dev_->GetRenderTarget(0, &bb);
        dev_->ReadPixels(bb, px.data(), kW);
        bb->Release();
        for (uint32_t& p : px)
            p &= 0xFFFFFF;
        return px;
    }

    template <typename DrawFn>
    std::vector<uint32_t> Frame(effect::Effect* e, const char* technique, DrawFn draw) {
        // The frame is cleared to opaque black with depth 1, so nothing from an earlier frame
        // survives.
        dev_->Clear(0, nullptr, gfx::clear::Target | gfx::clear::ZBuffer, 0xFF000000, 1.0f, 0);
        dev_->SetTexture(0, white_);
        e->SetTechnique(e->GetTechniqueByName(technique));
        uint32_t passes = 0;
        e->Begin(&passes, 0);
        e->BeginPass(0);
        draw();
        e->EndPass();
        e->End();
        return Read();
    }

    std::vector<uint32_t> DrawSkinned(SkinModel& model, bool sky) {
        effect::Effect* e = skinned_;
        e->SetMatrix(e->GetParameterByName({}, "g_mView"), View());
        e->SetMatrix(e->GetParameterByName({}, "g_mProj"), Proj());
        SceneLight(e, sky);
        EffectRecord pass;
        pass.pEffect = e;
        // Each container is drawn once per material attribute, with texture 0 passed on every
        // call.
        return Frame(e, "RenderScene", [&] {
            for (auto [frame, c] : model.Containers())
                for (uint32_t a = 0; a < c->NumMaterials(); ++a)
                    model.base.DrawMeshContainer(c, 0, a, &pass);
        });
    }

    // The same file is built as a plain mesh with an identity world matrix, and each of its
    // attribute ranges is drawn with the static effect.
    std::vector<uint32_t> DrawStatic(const std::string& path, bool sky) {
        mesh::XFile x;
        mesh::MeshData data;
        std::string error;
        EXPECT_TRUE(mesh::ReadXFile(path, &x, &error) && mesh::BuildMeshData(x, path, &data, &error))
            << error;
        std::unique_ptr<mesh::Mesh> m = mesh::Mesh::Create(data, dev_, &error);
        EXPECT_TRUE(m) << error;
        if (!m) return {};
        effect::Effect* e = static_;
        e->SetMatrix(e->GetParameterByName({}, "g_mWorld"), math::Matrix());
        e->SetMatrix(e->GetParameterByName({}, "g_mWorldView"), View());
        // The matrices are in row-vector order, so view comes before projection. With an identity
        // world matrix, this product is the world-view-projection.
        e->SetMatrix(e->GetParameterByName({}, "g_mWorldViewProjection"), View() * Proj());
        SceneLight(e, sky);
        return Frame(e, "RenderSceneFastest", [&] {
            for (const mesh::AttributeRange& r : m->AttributeTable())
                m->DrawSubset(r.attribId);
        });
    }

    // The pixel GLM projects a model-space point to, with its own camera.
    glm::ivec2 Project(const glm::vec3& p) const {
        // The view and projection are rebuilt in GLM from the same eye, target and lens. The check
        // therefore does not rest on the math library used by the draw.
        const glm::mat4 view = glm::lookAtLH(glm::vec3(eye_.x, eye_.y, eye_.z),
                                             glm::vec3(at_.x, at_.y, at_.z), glm::vec3(0, 1, 0));
        // This GLM form takes the width and height rather than the aspect ratio. It is left-handed
        // with depth from 0 to 1.
        const glm::mat4 proj = glm::perspectiveFovLH_ZO(kFov, float(kW), float(kH), kNear, kFar);
        const glm::vec4 clip = proj * view * glm::vec4(p, 1.0f);
        const glm::vec2 ndc = glm::vec2(clip) / clip.w;
        // The y axis is flipped because rows run downward. NDC (0, 0) maps to (320, 240), and NDC
        // (1, 1) maps to (640, 0).
        return {int((ndc.x + 1.0f) * 0.5f * kW), int((1.0f - ndc.y) * 0.5f * kH)};
    }

    std::unique_ptr<window::Window> win_;
    gfx::Interface* d3d_ = nullptr;
    gfx::Device* dev_ = nullptr;
    effect::Effect* skinned_ = nullptr;
    effect::Effect* static_ = nullptr;
    gfx::Texture* white_ = nullptr;
};

// Whether a pixel has background within one pixel of it.
bool OnEdge(const std::vector<uint32_t>& px, int x, int y, int w, int h) {
    // The 3x3 neighbourhood includes the pixel itself. Neighbours outside the image are skipped,
    // not counted as background.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx >= 0 && ny >= 0 && nx < w && ny < h && px[size_t(ny * w + nx)] == 0) return true;
        }
    return false;
}

int Channel(uint32_t p, int c) {
    // Byte `c` of the pixel, counting from the lowest. For example, Channel(0x123456, 2) is 0x12.
    return int((p >> (8 * c)) & 0xFF);
}

TEST_F(ContainerReadBack, TheBindPoseCoversWhatTheStaticDrawCovers) {
    SkinModel model(kCharacter, dev_);
    ASSERT_EQ(model.loaded, mesh::HResult::Ok) << model.error;
    model.Pose();
    // Both draws use the same camera and lights. The skinned draw in bind pose should match the
    // static draw to within 2 per channel, except along silhouettes.
    const std::vector<uint32_t> skinned = DrawSkinned(model, true);
    const std::vector<uint32_t> still = DrawStatic(kCharacter, true);
    ASSERT_EQ(skinned.size(), still.size());
    int covered = 0, differ = 0, inside = 0;
    for (int y = 0; y < int(kH); ++y)
        for (int x = 0; x < int(kW); ++x) {
            const size_t i = size_t(y) * kW + size_t(x);
            // Coverage is counted from the static image: any non-zero pixel is model.
            covered += still[i] != 0;
            bool same = true;
            for (int c = 0; c < 3; ++c)
                same = same && std::abs(Channel(skinned[i], c) - Channel(still[i], c)) <= 2;
            if (same) continue;
            ++differ;
            // A differing pixel counts as inside only when neither image has background next to
            // it. Such a pixel means the shading differs, not just the rasterised edge.
            inside += !OnEdge(still, x, y, int(kW), int(kH)) && !OnEdge(skinned, x, y, int(kW), int(kH));
        }
    EXPECT_GT(covered, int(kW * kH) / 20) << "the character fills a good part of the view";
    // At most 1/200 of the view may differ, which is 1536 of 307200 pixels.
    EXPECT_LE(differ, int(kW * kH) / 200);
    EXPECT_EQ(inside, 0) << "pixels that differ away from an edge";
}

TEST_F(ContainerReadBack, AForearmTurnedAtTheElbowMovesTheHand) {
    SkinModel model(kCharacter, dev_);
    ASSERT_EQ(model.loaded, mesh::HResult::Ok) << model.error;
    model.Pose();
    // With no sky light, every covered pixel is the same ambient grey. That lets single pixels be
    // tested against one value.
    const std::vector<uint32_t> before = DrawSkinned(model, false);

    // GLM's own walk of the frames (column vectors) to the wrist, before
    // and after the forearm turns 90 degrees about its z axis.
    const float kQuarter = 1.5707964f;
    auto wrist = [&](bool turned) {
        glm::mat4 m(1.0f);
        std::vector<std::string> chain;
        // The chain is built from the hand upward. Each parent is found by scanning every frame's
        // child list. The chain is inserted at the front, so it runs from the root to the hand.
        for (mesh::Frame* f = mesh::FrameFind(model.base.m_pFrameRoot, "Bip01_L_Hand"); f;) {
            chain.insert(chain.begin(), f->name);
            mesh::Frame* parent = nullptr;
            for (D3DXFRAME_DERIVED* p : model.Frames())
                for (mesh::Frame* k = p->frameFirstChild; k && !parent; k = k->frameSibling)
                    if (k == f) parent = p;
            // The walk ends at the root, which no frame lists as a child. If the hand frame is
            // missing, the chain is empty, `m` stays identity and the distance assertion fails.
            f = parent;
        }
        for (const std::string& name : chain) {
            const mesh::Frame* f = mesh::FrameFind(model.base.m_pFrameRoot, name);
            glm::mat4 local;
            // A GLM mat4 indexes columns first, so each file row becomes a GLM column. This
            // transposes the row-vector matrices into GLM's column-vector form.
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    local[r][c] = f->transformationMatrix.m[r][c]; // column r of GLM = row r of the file
            if (turned && name == "Bip01_L_Forearm")
                local = local * glm::rotate(glm::mat4(1.0f), kQuarter, glm::vec3(0, 0, 1));
            // Each child's local matrix is multiplied after its parent's, giving the hand's
            // model-space transform.
            m = m * local;
        }
        // The translation column is the wrist's origin in model space.
        return glm::vec3(m[3]);
    };
    const glm::vec3 wristBefore = wrist(false), wristAfter = wrist(true);
    // Moving the wrist more than 20 units is meant to take it well clear of its old pixel.
    ASSERT_GT(glm::length(wristAfter - wristBefore), 20.0f);

    mesh::Frame* forearm = mesh::FrameFind(model.base.m_pFrameRoot, "Bip01_L_Forearm");
    ASSERT_TRUE(forearm);
    // In row-vector order, the rotation placed first acts in the forearm's local space, matching
    // GLM's local * rotation above.
    forearm->transformationMatrix = math::MatrixRotationZ(kQuarter) * forearm->transformationMatrix;
    // The model is posed again so that the palettes follow the turned frame.
    model.Pose();
    const std::vector<uint32_t> after = DrawSkinned(model, false);

    // Lit by the ambient alone, the white character is one grey.
    const uint32_t grey = before[size_t(kH / 2) * kW + kW / 2];
    ASSERT_NE(grey, 0u) << "the body in the middle of the view";
    const glm::ivec2 was = Project(wristBefore), is = Project(wristAfter);
    auto at = [&](const std::vector<uint32_t>& px, glm::ivec2 p) {
        return px[size_t(p.y) * kW + size_t(p.x)];
    };
    // The wrist must be covered where GLM projects it in each pose, and background at the other
    // pose's spot. This shows that the hand moved with the forearm.
    EXPECT_EQ(at(before, was), grey) << "the wrist before";
    EXPECT_EQ(at(after, is), grey) << "the wrist after";
    EXPECT_EQ(at(after, was), 0u) << "background where the wrist was";
    EXPECT_EQ(at(before, is), 0u) << "background where it goes";
}

// A quad before the camera (normal -z), u along +x and v down, drawn skinned
// (a rigid mesh: one bone on its own frame) and static under one sky light
// from before and to the right, with a flat normal map and one bent toward
// +u: both shade as the light and the bent normal say.
const std::string kQuad = "xof 0303txt 0032\n"
                          "Frame Holder {\n"
                          " Mesh Quad { 4; -40;50;0;, -40;130;0;, 40;130;0;, 40;50;0;;\n"
                          "  2; 3;0,1,2;, 3;0,2,3;;\n"
                          "  MeshNormals { 1; 0;0;-1;; 2; 3;0,0,0;, 3;0,0,0;; }\n"
                          "  MeshTextureCoords { 4; 0;1;, 0;0;, 1;0;, 1;1;; }\n"
                          " }\n"
                          "}\n";

TEST_F(ContainerReadBack, ANormalMappedQuadShadesAsItsStaticTwin) {
    // The process id keeps parallel runs from sharing a file.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("zt_quad_" + std::to_string(::getpid()) + ".x")).string();
    // The temporary stream is flushed and closed at the end of this statement, before the file is
    // read.
    std::ofstream(path, std::ios::binary) << kQuad;
    effect::Effect* skinnedSky = LoadEffect(dev_, "SkyLightSkinmesh");
    effect::Effect* staticSky = LoadEffect(dev_, "skylight");
    ASSERT_TRUE(skinnedSky && staticSky);
    // Normal maps of one texel: tangent-space (0, 0, 1) and (0.6, 0, 0.8).
    gfx::Texture* maps[2] = {};
    const uint32_t texels[2] = {0x008080FF, 0x00CC80E6};
    for (int i = 0; i < 2; ++i) {
        dev_->CreateTexture(1, 1, 1, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed, &maps[i]);
        gfx::LockedRect r;
        maps[i]->LockRect(0, &r, nullptr, 0);
        *static_cast<uint32_t*>(r.pBits) = texels[i];
        maps[i]->UnlockRect(0);
    }

    // No ambient (the two effects weigh it differently), one sky light.
    auto light = [&](effect::Effect* e) {
        Light(e, 0.0f, 0.5f, {-0.6f, 0.0f, 0.8f, 0.0f});
        e->SetMatrix(e->GetParameterByName({}, "g_mView"), View());
        e->SetMatrix(e->GetParameterByName({}, "g_mProj"), Proj());
    };
    auto centre = [&](const std::vector<uint32_t>& px) { return px[size_t(kH / 2) * kW + kW / 2]; };
    std::vector<uint32_t> skinnedPx[2], staticPx[2];
    for (int mapped = 0; mapped < 2; ++mapped) {
        {
            SkinModel model(path, dev_);
            ASSERT_EQ(model.loaded, mesh::HResult::Ok) << model.error;
            model.Pose();
            light(skinnedSky);
            EffectRecord pass;
            pass.pEffect = skinnedSky;
            // The normal map goes to stage 1, while stage 0 keeps the white texture that Frame
            // binds.
            skinnedPx[mapped] = Frame(skinnedSky, "RenderScene20_0", [&] {
                dev_->SetTexture(1, maps[mapped]);
                for (auto [frame, c] : model.Containers())
                    model.base.DrawMeshContainer(c, 0, 0, &pass);
            });
        }
        mesh::XFile x;
        mesh::MeshData data;
        std::string error;
        ASSERT_TRUE(mesh::ReadXFile(path, &x, &error) && mesh::BuildMeshData(x, path, &data, &error))
            << error;
        // The static mesh gets its tangent frames explicitly before it is created.
        mesh::ComputeTangentFrames(&data);
        std::unique_ptr<mesh::Mesh> m = mesh::Mesh::Create(data, dev_, &error);
        ASSERT_TRUE(m) << error;
        light(staticSky);
        staticSky->SetMatrix(staticSky->GetParameterByName({}, "g_mWorld"), math::Matrix());
        staticSky->SetMatrix(staticSky->GetParameterByName({}, "g_mWorldView"), View());
        staticSky->SetMatrix(staticSky->GetParameterByName({}, "g_mWorldViewProjection"), View() * Proj());
        staticPx[mapped] = Frame(staticSky, "RenderScene20_0", [&] {
            dev_->SetTexture(1, maps[mapped]);
            m->DrawSubset(0);
        });
    }
    // Stage 1 is unbound before the maps are released.
    std::remove(path.c_str());
    skinnedSky->Release();
    staticSky->Release();
    dev_->SetTexture(1, nullptr);
    for (gfx::Texture* t : maps)
        t->Release();

    // The light's 0.5 times N . -L: 0.8 for the surface's own normal, 1 for
    // the bent one (0.6 along u, which runs +x, toward the light).
    const float lit[2] = {0.5f * 0.8f, 0.5f * 1.0f};
    for (int mapped = 0; mapped < 2; ++mapped) {
        SCOPED_TRACE(mapped ? "bent" : "flat");
        const uint32_t a = centre(skinnedPx[mapped]), b = centre(staticPx[mapped]);
        for (int c = 0; c < 3; ++c) {
            // Both draws are checked against the computed light, not against each other, within 2
            // per channel.
            EXPECT_NEAR(Channel(a, c), lit[mapped] * 255.0f, 2.0f) << "skinned, channel " << c;
            EXPECT_NEAR(Channel(b, c), lit[mapped] * 255.0f, 2.0f) << "static, channel " << c;
        }
    }
}

} // namespace
