// The sky of the demo world drawn on a real headless device: the colours
// read back are those of the sky mesh's subsets that a ray through each
// pixel meets first (the translucent cloud layer blended over what lies
// behind it), the picture does not depend on where the eye is, the drawer
// writes no depth and leaves the device's sampler and blend states as the
// passes after it expect, and it draws nothing when it must not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/FocusMgr.h"
#include "app/Options.h"
#include "app/Orientation.h"
#include "app/VideoConfig.h"
#include "platform/gfx/Draw.h"
#include "platform/math/Math.h"
#include "render/EnvironmentSettings.h"
#include "render/Mesh.h"
#include "render/MeshMgr.h"
#include "render/Renderer.h"
#include "tests/app/ScratchDir.h"
#include "tests/support/EngineStart.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/ObjectRecord.h"

namespace sky_render_test {

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kW = 128, kH = 96;
// The clear colour: no subset of the sky has it.
constexpr uint32_t kMarker = 0x00FF00FFu;

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// An uncompressed 32-bit TGA, top-down, as colour and alpha per texel.
struct Image {
    int width = 0, height = 0;
    std::vector<Rgb> colour;
    std::vector<float> alpha;

    // Bilinear between the texels' middles, repeating at the edges, as the
    // sharpest mip level is filtered.
    void Sample(float u, float v, float out[4]) const {
        const float x = u * float(width) - 0.5f, y = v * float(height) - 0.5f;
        const float fx = std::floor(x), fy = std::floor(y);
        const float tx = x - fx, ty = y - fy;
        for (int k = 0; k < 4; ++k)
            out[k] = 0;
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i) {
                const int cx = ((int(fx) + i) % width + width) % width;
                const int cy = ((int(fy) + j) % height + height) % height;
                const float w = (i ? tx : 1 - tx) * (j ? ty : 1 - ty);
                const size_t at = size_t(cy) * width + cx;
                out[0] += w * float(colour[at].r);
                out[1] += w * float(colour[at].g);
                out[2] += w * float(colour[at].b);
                out[3] += w * alpha[at];
            }
    }
};

bool ReadTga(const fs::path& file, Image* image) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 18 || bytes[2] != 2 || uint8_t(bytes[16]) != 32) return false;
    image->width = uint8_t(bytes[12]) | uint8_t(bytes[13]) << 8;
    image->height = uint8_t(bytes[14]) | uint8_t(bytes[15]) << 8;
    const bool topDown = (uint8_t(bytes[17]) & 0x20) != 0;
    const size_t start = 18 + uint8_t(bytes[0]);
    if (bytes.size() < start + size_t(image->width) * image->height * 4) return false;
    for (int y = 0; y < image->height; ++y) {
        const int row = topDown ? y : image->height - 1 - y;
        for (int x = 0; x < image->width; ++x) {
            const size_t at = start + (size_t(row) * image->width + x) * 4;
            image->colour.push_back({uint8_t(bytes[at + 2]), uint8_t(bytes[at + 1]), uint8_t(bytes[at])});
            image->alpha.push_back(float(uint8_t(bytes[at + 3])) / 255.0f);
        }
    }
    return true;
}

// What the sky mesh holds, read from the mesh manager's geometry and the
// texture files themselves, independent of the drawer.
struct SkyModel {
    struct Triangle {
        math::Vec3 a, b, c;
        math::Vec2 ta, tb, tc;
        uint32_t subset;
        // The cone of directions from the eye that can meet it: its middle's
        // direction and the cosine of the widest corner's angle from it.
        math::Vec3 axis;
        float cosine;
    };
    struct Hit {
        int subset = -1;
        math::Vec2 uv;
    };
    std::vector<Triangle> triangles;
    std::vector<Image> texture;    // per subset
    std::vector<bool> translucent; // its texture is marked "translucent"

    // The subset a ray from the origin meets first among the opaque ones, or
    // among the translucent ones, and the texture coordinates where it meets it.
    Hit First(const math::Vec3& dir, bool translucentOnes) const {
        float best = 1e30f;
        Hit found;
        for (const Triangle& t : triangles) {
            if (translucentOnes != translucent[t.subset]) continue;
            if (math::Vec3Dot(dir, t.axis) < t.cosine) continue;
            float u = 0, v = 0;
            const float d = Intersect(dir, t, &u, &v);
            if (d > 0 && d < best) {
                best = d;
                found.subset = int(t.subset);
                found.uv = {t.ta.x * (1 - u - v) + t.tb.x * u + t.tc.x * v,
                            t.ta.y * (1 - u - v) + t.tb.y * u + t.tc.y * v};
            }
        }
        return found;
    }

    // Ray (origin 0) against a triangle: the distance along dir, or -1, and
    // the hit's barycentric weights of b and c.
    static float Intersect(const math::Vec3& dir, const Triangle& t, float* bu, float* bv) {
        const math::Vec3 e1 = t.b - t.a, e2 = t.c - t.a;
        const math::Vec3 p = math::Vec3Cross(dir, e2);
        const float det = math::Vec3Dot(e1, p);
        if (std::fabs(det) < 1e-9f) return -1;
        const math::Vec3 s = -t.a;
        const float u = math::Vec3Dot(s, p) / det;
        if (u < 0 || u > 1) return -1;
        const math::Vec3 q = math::Vec3Cross(s, e1);
        const float v = math::Vec3Dot(dir, q) / det;
        if (v < 0 || u + v > 1) return -1;
        *bu = u, *bv = v;
        return math::Vec3Dot(e2, q) / det;
    }

    // The colour a ray shows: the opaque subset's texel, with the
    // translucent layer blended over it by its alpha wherever the ray meets
    // it (the sky writes no depth: every subset is drawn over the last,
    // however far).
    bool Colour(const math::Vec3& dir, Rgb* out, int* subset) const {
        const Hit back = First(dir, false), front = First(dir, true);
        if (back.subset < 0) return false;
        float b[4], f[4];
        texture[size_t(back.subset)].Sample(back.uv.x, back.uv.y, b);
        if (front.subset >= 0) {
            texture[size_t(front.subset)].Sample(front.uv.x, front.uv.y, f);
            for (int k = 0; k < 3; ++k)
                b[k] = f[k] * f[3] + b[k] * (1 - f[3]);
        }
        *out = {int(std::lround(b[0])), int(std::lround(b[1])), int(std::lround(b[2]))};
        *subset = front.subset >= 0 ? front.subset : back.subset;
        return true;
    }
};

class SkyRender : public ScratchDirTest {
  protected:
    void SetUp() override {
        ScratchDirTest::SetUp();
        fs::copy(fs::path(ZT_SOURCE_DIR) / "data", root_, fs::copy_options::recursive);
        engine_.emplace("sky test", kW, kH);
        ASSERT_TRUE(engine_->Started()) << engine_->Error();
        ASSERT_TRUE(g_Engine.StartWorld("worlds\\test.w"));
        ASSERT_NE(g_EnvironmentSettings.SkyObject(), nullptr);
        g_Engine.m_bWorldShown = 1;
        DrawSky = true;
        WireFrame = false;
        d_ = g_pD3DInterface;
    }

    void TearDown() override {
        DrawSky = true;
        WireFrame = false;
        g_Engine.m_bWorldShown = 0;
        engine_.reset();
        g_Renderer.ReleaseTexturePaths();
        ScratchDirTest::TearDown();
    }

    static void Look(const math::Vec3& eye, const math::Vec3& direction) {
        orientation o;
        o.SetDirection(math::Vec3Normalize(direction));
        g_Camera.SetPosition(eye);
        g_Camera.SetOrientation(o);
        g_Camera.UpdateViewMatrix();
    }

    // Clears to the marker, draws the sky alone and reads the picture back.
    std::vector<uint32_t> Draw() {
        d_->Clear(0, nullptr, gfx::clear::Target | gfx::clear::ZBuffer, kMarker, 1.0f, 0);
        d_->BeginScene();
        g_EnvironmentSettings.RenderSky();
        d_->EndScene();
        std::vector<uint32_t> px(kW * kH, 0xDEADBEEF);
        EXPECT_EQ(d_->ReadPixels(g_pBackBufferSurface, px.data(), kW), gfx::Result::Ok);
        for (uint32_t& c : px)
            c &= 0xFFFFFF;
        return px;
    }

    SkyModel Model() const {
        SkyModel model;
        const EMesh* sky = g_EnvironmentSettings.SkyObject()->Mesh();
        const EMeshMgr::strmesh* entry = g_MeshMgr.GetEntry(sky->m_iMeshId);
        EXPECT_TRUE(entry && entry->pMesh);
        if (!entry || !entry->pMesh) return model;
        const mesh::Mesh& m = *entry->pMesh;
        for (uint32_t f = 0; f < m.NumFaces(); ++f) {
            const auto& v = m.Vertices();
            const auto& i = m.Indices();
            const auto &a = v[i[3 * f]], &b = v[i[3 * f + 1]], &c = v[i[3 * f + 2]];
            SkyModel::Triangle t{a.position, b.position,        c.position, a.uv, b.uv,
                                 c.uv,       m.Attributes()[f], {},         1};
            t.axis = math::Vec3Normalize(t.a + t.b + t.c);
            for (const math::Vec3& corner : {t.a, t.b, t.c})
                t.cosine = std::min(t.cosine, math::Vec3Dot(t.axis, math::Vec3Normalize(corner)) - 1e-3f);
            // A wide triangle's directions need not keep within its corners'
            // cone: it is always tried.
            if (t.cosine < 0.9f) t.cosine = -2.0f;
            model.triangles.push_back(t);
        }
        for (uint32_t s = 0; s < sky->m_dwNumSubsets; ++s) {
            std::string file = entry->MaterialBuffer[s].textureFile;
            std::replace(file.begin(), file.end(), '\\', '/');
            Image image;
            EXPECT_TRUE(ReadTga(root_ / file, &image)) << file;
            model.texture.push_back(image);
            const strtexture* t = g_Renderer.GetTexture(sky->m_dwTextureId[s]);
            model.translucent.push_back(t && t->desc.bTranslucent);
        }
        return model;
    }

    // The direction from the eye through the centre of a pixel, in the
    // eye-centred frame the sky is drawn in.
    static math::Vec3 PixelRay(const math::Matrix& inverseViewProj, float x, float y) {
        const math::Vec3 ndc{(x + 0.5f) / float(kW) * 2 - 1, 1 - (y + 0.5f) / float(kH) * 2, 0.5f};
        return math::Vec3Normalize(math::Vec3TransformCoord(ndc, inverseViewProj));
    }

    std::optional<support::EngineOnDevice> engine_;
    gfx::Device* d_ = nullptr;
};

bool Near(uint32_t pixel, const Rgb& c, int tolerance) {
    return std::abs(int((pixel >> 16) & 0xFF) - c.r) <= tolerance &&
           std::abs(int((pixel >> 8) & 0xFF) - c.g) <= tolerance &&
           std::abs(int(pixel & 0xFF) - c.b) <= tolerance;
}

std::string Hex(uint32_t c) {
    char s[16];
    std::snprintf(s, sizeof s, "%06X", c);
    return s;
}

TEST_F(SkyRender, EachPixelShowsTheSubsetItsRayMeetsWithTheCloudsBlended) {
    const SkyModel model = Model();
    ASSERT_EQ(model.texture.size(), 2u) << "the dome and its cloud layer";
    ASSERT_FALSE(model.triangles.empty());
    ASSERT_TRUE(model.translucent[1]);
    // Pixels of each subset (the translucent one counted wherever it is
    // drawn over the dome), over four looks that between them see the sky
    // from the ground up to the zenith.
    std::map<int, int> seen;
    int cloudy = 0; // pixels where the clouds show
    const math::Vec3 looks[] = {{0, 0.35f, 1}, {0.2f, 3, 1}, {1, -0.6f, 0.3f}, {-1, 0.9f, -0.2f}};
    for (const math::Vec3& look : looks) {
        SCOPED_TRACE(testing::Message() << "look " << look.x << " " << look.y << " " << look.z);
        Look({40, 130, -70}, look);
        const std::vector<uint32_t> px = Draw();

        math::Matrix view = g_Camera.View();
        view.m[3][0] = view.m[3][1] = view.m[3][2] = 0;
        math::Matrix projection, inverse;
        ASSERT_EQ(d_->GetTransform(gfx::TransformState::Projection, &projection), gfx::Result::Ok);
        ASSERT_TRUE(math::MatrixInverse(math::MatrixMultiply(view, projection), &inverse));

        for (uint32_t y = 1; y + 1 < kH; y += 2) {
            for (uint32_t x = 1; x + 1 < kW; x += 2) {
                // Only pixels well inside one subset: the rays through the
                // pixel's corners meet the same subsets as through its centre.
                auto trace = [&](float fx, float fy) {
                    const math::Vec3 dir = PixelRay(inverse, fx, fy);
                    return std::make_pair(model.First(dir, false).subset, model.First(dir, true).subset);
                };
                const auto hit = trace(float(x), float(y));
                bool inside = true;
                for (float dy : {-1.0f, 1.0f})
                    for (float dx : {-1.0f, 1.0f})
                        inside = inside && trace(float(x) + dx, float(y) + dy) == hit;
                if (!inside) continue;
                Rgb expected;
                int subset = -1;
                ASSERT_TRUE(model.Colour(PixelRay(inverse, float(x), float(y)), &expected, &subset))
                    << "the sky surrounds the eye";
                const uint32_t pixel = px[y * kW + x];
                EXPECT_TRUE(Near(pixel, expected, 3))
                    << "pixel " << x << "," << y << " subset " << subset << " is " << Hex(pixel) << ", not "
                    << expected.r << "," << expected.g << "," << expected.b;
                ++seen[subset];
                if (subset == 1) {
                    // Where the layer's texels are not clear, the dome shows through changed.
                    const SkyModel::Hit back = model.First(PixelRay(inverse, float(x), float(y)), false);
                    float b[4];
                    model.texture[size_t(back.subset)].Sample(back.uv.x, back.uv.y, b);
                    cloudy += !Near(
                        pixel, {int(std::lround(b[0])), int(std::lround(b[1])), int(std::lround(b[2]))}, 8);
                }
            }
        }
    }
    for (int subset = 0; subset < 2; ++subset)
        EXPECT_GE(seen[subset], 8) << "subset " << subset << " was hardly seen";
    EXPECT_GE(cloudy, 8) << "the clouds show over the dome";
}

// The looks are along axes, so that the camera's own view matrix, whose
// look-at point is eye + forward, is exact at every eye.
TEST_F(SkyRender, TheSkyStaysCentredOnTheEye) {
    for (const math::Vec3& look : {math::Vec3(0, 0, 1), math::Vec3(0, 1, 0), math::Vec3(-1, 0, 0)}) {
        SCOPED_TRACE(testing::Message() << "look " << look.x << " " << look.y << " " << look.z);
        Look({0, 0, 0}, look);
        const std::vector<uint32_t> first = Draw();
        EXPECT_EQ(std::count(first.begin(), first.end(), kMarker), 0) << "the sky covers the whole screen";
        for (const math::Vec3& eye : {math::Vec3(5000, -300, 12345), math::Vec3(-70000, 20000, 3)}) {
            Look(eye, look);
            EXPECT_TRUE(Draw() == first) << "eye " << eye.x << " " << eye.y << " " << eye.z;
        }
    }
}

TEST_F(SkyRender, LeavesTheStatesThePassesAfterItExpect) {
    Look({10, 20, 30}, {1, 0.2f, 0});
    for (uint32_t s = 0; s < 10; ++s)
        d_->SetSamplerState(s, gfx::SamplerState::MipMapLodBias, gfx::FloatState(0.5f));
    math::Matrix view;
    d_->GetTransform(gfx::TransformState::View, &view);
    Draw();
    for (uint32_t s = 0; s < 10; ++s) {
        uint32_t bias = 0;
        d_->GetSamplerState(s, gfx::SamplerState::MipMapLodBias, &bias);
        EXPECT_FLOAT_EQ(gfx::StateFloat(bias), s < 8 ? -1.0f : 0.5f) << "sampler " << s;
    }
    auto state = [&](gfx::RenderState r) {
        uint32_t v = 0;
        d_->GetRenderState(r, &v);
        return v;
    };
    EXPECT_EQ(state(gfx::RenderState::AlphaBlendEnable), 0u);
    EXPECT_EQ(state(gfx::RenderState::AlphaTestEnable), 0u);
    EXPECT_EQ(state(gfx::RenderState::ZEnable), 1u);
    EXPECT_EQ(state(gfx::RenderState::ZWriteEnable), 1u);
    math::Matrix after;
    d_->GetTransform(gfx::TransformState::View, &after);
    EXPECT_EQ(after, view);
    EXPECT_EQ(view, g_Camera.View());
}

// The sky writes no depth: a screen quad drawn after it at a depth far
// beyond the box (1 - 1/z of the camera's projection at 100000 units) shows
// over the whole screen.
TEST_F(SkyRender, HidesNothingDrawnAfterIt) {
    Look({0, 0, 0}, {0.3f, 0.4f, 1});
    d_->Clear(0, nullptr, gfx::clear::Target | gfx::clear::ZBuffer, kMarker, 1.0f, 0);
    d_->BeginScene();
    g_EnvironmentSettings.RenderSky();
    struct Vertex {
        float x, y, z, rhw;
        uint32_t colour;
    };
    const float z = 1.0f - 1.0f / 100000.0f;
    const Vertex quad[4] = {{0, 0, z, 1, 0xFF102030u},
                            {float(kW), 0, z, 1, 0xFF102030u},
                            {0, float(kH), z, 1, 0xFF102030u},
                            {float(kW), float(kH), z, 1, 0xFF102030u}};
    d_->SetTexture(0, nullptr);
    d_->SetTextureStageState(0, gfx::TextureStageState::ColorOp, gfx::StateValue(gfx::TextureOp::SelectArg1));
    d_->SetTextureStageState(0, gfx::TextureStageState::ColorArg1, gfx::texarg::Diffuse);
    d_->SetTextureStageState(0, gfx::TextureStageState::AlphaOp, gfx::StateValue(gfx::TextureOp::Disable));
    d_->SetFVF(gfx::fvf::XyzRhw | gfx::fvf::Diffuse);
    d_->DrawPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 2, quad, sizeof(Vertex));
    d_->EndScene();
    std::vector<uint32_t> px(kW * kH, 0);
    ASSERT_EQ(d_->ReadPixels(g_pBackBufferSurface, px.data(), kW), gfx::Result::Ok);
    const long covered =
        std::count_if(px.begin(), px.end(), [](uint32_t p) { return (p & 0xFFFFFF) == 0x102030u; });
    EXPECT_EQ(covered, long(px.size()));
}

struct QuietCase {
    const char* name;
    std::function<void()> set;
};

class SkyRenderQuiet : public SkyRender, public ::testing::WithParamInterface<QuietCase> {};

TEST_P(SkyRenderQuiet, DrawsNothing) {
    Look({0, 0, 0}, {0, 0.5f, 1});
    GetParam().set();
    const std::vector<uint32_t> px = Draw();
    EXPECT_EQ(std::count(px.begin(), px.end(), kMarker), long(px.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Sky, SkyRenderQuiet,
    ::testing::Values(QuietCase{"DrawSkyOff", [] { DrawSky = false; }},
                      QuietCase{"NoSkyObject", [] { g_EnvironmentSettings.DeleteSkyObject(); }},
                      QuietCase{"WorldNotShown", [] { g_Engine.m_bWorldShown = 0; }},
                      QuietCase{"WireFrame", [] { WireFrame = true; }}),
    [](const ::testing::TestParamInfo<QuietCase>& info) { return std::string(info.param.name); });

TEST_F(SkyRender, ASkyWhoseGeometryIsGoneSaysSoEachFrame) {
    Look({0, 0, 0}, {0, 0.5f, 1});
    EMesh* sky = g_EnvironmentSettings.SkyObject()->Mesh();
    const int id = sky->m_iMeshId;
    sky->m_iMeshId = -1;
    const std::vector<uint32_t> px = Draw();
    Draw();
    sky->m_iMeshId = id;
    EXPECT_EQ(std::count(px.begin(), px.end(), kMarker), long(px.size()));
    char last[EConsole::LINE_LEN], before[EConsole::LINE_LEN];
    g_Console.CopyLine(EConsole::NUM_LINES - 1, last);
    g_Console.CopyLine(EConsole::NUM_LINES - 2, before);
    EXPECT_STREQ(last, "Nie ma mesha nieba");
    EXPECT_STREQ(before, "Nie ma mesha nieba");
}

} // namespace

} // namespace sky_render_test
