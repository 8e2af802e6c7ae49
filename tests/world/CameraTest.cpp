// The camera: projection and orthographic matrices, the view, gamma clamps
// and ramp, the screen shakes, the look modes and the save block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <vector>

#include "WorldFixture.h"
#include "app/Options.h"
#include "game/scripts/GameAI.h"
#include "platform/math/Math.h"
#include "platform/os/Os.h"
#include "tests/support/FileBytes.h"
#include "world/Camera.h"

namespace {

void ExpectMatrixNear(const math::Matrix& m, const glm::mat4& g, float eps) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(m.m[r][c], g[r][c], eps) << r << "," << c;
}

// Options snapshots the global FOV, CurrentFOV, screenwidth and screenheight when it is built and
// writes them back in its destructor, so a test that changes these globals leaves them as it found
// them; the member defaults are always overwritten by the constructor.
struct Options {
    float fov = 1.1f, currentFov = 1.1f;
    uint32_t width = 640, height = 480;
    Options() : fov(FOV), currentFov(CurrentFOV), width(screenwidth), height(screenheight) {}
    ~Options() {
        FOV = fov;
        CurrentFOV = currentFov;
        screenwidth = width;
        screenheight = height;
    }
};

// Returns the largest absolute offset over the three axes, so a single comparison checks a shake's
// size and it is exactly 0 only when every axis is 0.
float MaxOffset(const ECamera::Shake& s) {
    return std::fmax(std::fabs(s.fOffset[0]), std::fmax(std::fabs(s.fOffset[1]), std::fabs(s.fOffset[2])));
}

} // namespace

// Each test gets a fresh ECamera, built after the world fixture is set up and deleted before it is
// torn down.
class CameraTest : public WorldTest {
  protected:
    void SetUp() override {
        WorldTest::SetUp();
        camera_ = new ECamera;
    }
    void TearDown() override {
        delete camera_;
        WorldTest::TearDown();
    }
    ECamera* camera_ = nullptr;
    // Built with the fixture, before SetUp, so it records the globals as they were before the test
    // body changes them; its destructor restores them after TearDown.
    Options options_;
};

TEST_F(CameraTest, PerspectiveHasNoFarPlaneAndFollowsFieldOfViewAndAspect) {
    // Case 1 traced: CurrentFOV 1 is pi/4 and 640/480 is 4/3, so m22 = 1/tan(pi/8) = 2.4142 and
    // m11 = 1/tan(pi/6) = 1.7321; case 2 at pi/2 gives 1/tan(pi/4) = 1 and 1/tan(pi/3) = 0.5774;
    // case 4 is 0.5 times factor 2, the same fov and aspect as case 1.
    struct Case {
        float currentFov, factor;
        uint32_t width, height;
        float m11, m22; // hand values: 1 / tan(fov a / 2), 1 / tan(fov / 2)
    } cases[] = {
        {1.0f, 1.0f, 640, 480, 1.7320508f, 2.4142136f}, // fov pi/4, a 4/3
        {2.0f, 1.0f, 1024, 768, 0.5773503f, 1.0f},      // fov pi/2
        {1.0f, 1.0f, 512, 512, 2.4142136f, 2.4142136f}, // square screen
        {0.5f, 2.0f, 800, 600, 1.7320508f, 2.4142136f}, // the factor scales the fov
    };
    for (const Case& c : cases) {
        CurrentFOV = c.currentFov;
        camera_->m_fFovFactor = c.factor;
        screenwidth = c.width;
        screenheight = c.height;
        camera_->SetProjection();
        const math::Matrix& m = camera_->Projection();
        EXPECT_NEAR(m.m[0][0], c.m11, 1e-5);
        EXPECT_NEAR(m.m[1][1], c.m22, 1e-5);
        // These three entries make depth (z - 1) / z: near plane at 1 and no far plane, so z = 1
        // gives 0 and z = 1e6 gives 0.999999.
        EXPECT_EQ(m.m[2][2], 1.0f);
        EXPECT_EQ(m.m[2][3], 1.0f);
        EXPECT_EQ(m.m[3][2], -1.0f);
        int nonZero = 0;
        for (auto& row : m.m)
            for (float v : row)
                nonZero += v != 0.0f;
        // Five nonzero entries means the two scales and the three depth terms only, with no
        // off-centre or translation terms.
        EXPECT_EQ(nonZero, 5);
        // A point at the near plane (z = 1) lands at depth 0, far points tend to 1.
        const math::Vec4 near = math::Vec3Transform({0, 0, 1}, m);
        const math::Vec4 far = math::Vec3Transform({0, 0, 1e6f}, m);
        EXPECT_NEAR(near.z / near.w, 0.0f, 1e-6);
        EXPECT_NEAR(far.z / far.w, 1.0f, 1e-5);
    }
}

TEST_F(CameraTest, FarCornersSpanTheViewAtTheFarDistance) {
    CurrentFOV = 1.0f;
    screenwidth = 640;
    screenheight = 480;
    camera_->SetFarZ(1000.0f);
    // CurrentFOV 1 is pi/4, so at distance 1000 the height is 2 tan(pi/8) 1000, about 828.43, and
    // the width, with the 4:3 aspect, is about 1104.57; each corner sits at half of these.
    const float h = 2.0f * std::tan(0.5f * 0.7853982f) * 1000.0f, w = h * 4.0f / 3.0f;
    const math::Vec3* corners = camera_->FarCorners();
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(std::fabs(corners[i].x), w / 2, 1e-2);
        EXPECT_NEAR(std::fabs(corners[i].y), h / 2, 1e-2);
        EXPECT_EQ(corners[i].z, 1000.0f);
    }
    // Corner order matters to callers: corner 0 lies left of corner 1, and corner 1 lies above
    // corner 2.
    EXPECT_LT(corners[0].x, corners[1].x);
    EXPECT_GT(corners[1].y, corners[2].y);
}

TEST_F(CameraTest, OrthographicMatchesAnIndependentLeftHandedOrtho) {
    for (float size : {480.0f, 1000.0f}) {
        // The far plane is set first because the orthographic matrix takes its depth range from
        // it, near 1 to far 3000, mapped to 0..1.
        camera_->SetFarZ(3000.0f);
        camera_->SetOrthographic(true, size);
        // The width is the size scaled by the 4:3 aspect of the screen the fixture starts with.
        const float w = size * 4.0f / 3.0f;
        ExpectMatrixNear(camera_->Projection(),
                         glm::orthoLH_ZO(-w / 2, w / 2, -size / 2, size / 2, 1.0f, 3000.0f), 1e-6f);
    }
}

// The view is checked against glm's left-handed look-at from the eye towards eye plus forward,
// with the orientation's own up vector.
TEST_F(CameraTest, TheViewLooksAlongTheOrientationFromTheEye) {
    orientation o;
    o.SetDirection(math::Vec3Normalize({1, -0.5f, 2}));
    camera_->SetPosition({10, 20, 30});
    camera_->SetOrientation(o);
    const glm::vec3 eye(10, 20, 30), f(o.forward.x, o.forward.y, o.forward.z), up(o.up.x, o.up.y, o.up.z);
    ExpectMatrixNear(camera_->View(), glm::lookAtLH(eye, eye + f, up), 1e-5f);
    // The camera transform puts the eye at its translation.
    EXPECT_NEAR(camera_->CameraTransform().m[3][0], 10, 1e-5);
    EXPECT_NEAR(camera_->CameraTransform().m[3][2], 30, 1e-5);
}

TEST_F(CameraTest, GammaIsClampedForGammaButNotForSingleFactors) {
    struct Case {
        float in, out;
    } cases[] = {{5.0f, 3.0f}, {0.2f, 0.5f}, {1.7f, 1.7f}, {3.0f, 3.0f}, {0.5f, 0.5f}};
    for (const Case& c : cases) {
        camera_->SetGamma(c.in);
        EXPECT_EQ(camera_->GetGamma(), c.out) << c.in;
        EXPECT_EQ(camera_->GammaR(), c.out);
        EXPECT_EQ(camera_->GammaG(), c.out);
        EXPECT_EQ(camera_->GammaB(), c.out);
    }
    // A single channel factor is not clamped, and GetGamma still reports 0.5, the value left by
    // the last SetGamma case.
    camera_->SetGammaG(0.0f);
    EXPECT_EQ(camera_->GammaG(), 0.0f);
    EXPECT_EQ(camera_->GetGamma(), 0.5f);
}

TEST_F(CameraTest, TheRampRaisesEachChannelToOneOverItsFactor) {
    camera_->SetGamma(1.0f);
    camera_->SetGammaG(2.0f);
    camera_->SetGammaB(0.0f);
    gfx::GammaRamp ramp;
    camera_->BuildGammaRamp(&ramp);
    // Each entry is floor(65535 x^(1/factor)) within 1: red with factor 1 is linear, green with
    // factor 2 is a square root, for example about 46430 at i = 128, and blue with factor 0 uses
    // exponent 100.
    for (int i = 0; i < 256; ++i) {
        const double x = i / 255.0;
        EXPECT_NEAR(ramp.red[i], std::floor(65535.0 * x), 1.0) << i;
        EXPECT_NEAR(ramp.green[i], std::floor(65535.0 * std::sqrt(x)), 1.0) << i;
        EXPECT_NEAR(ramp.blue[i], std::floor(65535.0 * std::pow(x, 100.0)), 1.0) << i;
    }
    EXPECT_EQ(ramp.red[255], 65535);
    EXPECT_EQ(ramp.green[0], 0);
    // A factor of 0 gives the ramp of 0.01.
    gfx::GammaRamp hundredth;
    camera_->SetGammaB(0.01f);
    camera_->BuildGammaRamp(&hundredth);
    // A factor of 0 and a factor of 0.01 give identical blue ramps, so a zero factor never divides
    // by zero.
    EXPECT_TRUE(std::equal(std::begin(ramp.blue), std::end(ramp.blue), std::begin(hundredth.blue)));
}

TEST_F(CameraTest, AShakeFadesOverItsDurationAndEnds) {
    ShakeScreenParams p;
    p.fDistance = 0; // no distance fade
    p.fDuration = 2.0f;
    std::vector<float> first;
    // Two runs on fresh cameras with the same seed must give identical offsets, so the shake
    // depends only on the seed and the time steps.
    for (int run = 0; run < 2; ++run) {
        ECamera c;
        os::Srand(1234);
        c.ShakeScreen(p, {});
        ASSERT_TRUE(c.TimedShake().bOn);
        std::vector<float> offsets;
        for (int frame = 0; frame < 40; ++frame) {
            c.Update(0.05f);
            const ECamera::Shake& s = c.TimedShake();
            // Never beyond the largest amplitude scaled by the time left.
            const float bound = 20.0f * 0.0174533f * (s.fRemaining + 0.05f) / 2.0f;
            EXPECT_LE(MaxOffset(s), bound + 1e-5f) << frame;
            offsets.push_back(s.fOffset[0]);
        }
        if (run == 0) {
            first = offsets;
        } else {
            EXPECT_EQ(offsets, first); // the same seed shakes the same way
        }
        // 40 frames of 0.05 s: the 2-second shake has run out.
        c.Update(0.05f);
        EXPECT_FALSE(c.TimedShake().bOn);
        EXPECT_EQ(MaxOffset(c.TimedShake()), 0.0f);
    }
    // A nonzero early offset shows the shake really moved, since a dead shake would pass the bound
    // and equality checks too.
    EXPECT_NE(first[5], 0.0f);
}

TEST_F(CameraTest, AShakeFadesWithDistanceFromItsSource) {
    ShakeScreenParams p; // range 640
    struct Case {
        float distance, scale;
    } cases[] = {{0, 1.0f}, {320, 0.5f}, {480, 0.25f}, {640, 0.0f}, {2000, 0.0f}};
    std::vector<float> atSource;
    for (const Case& c : cases) {
        ECamera cam;
        cam.SetPosition({0, 0, 0});
        // Reseeding before each start means only the distance scale differs between cases.
        os::Srand(99);
        cam.ShakeScreen(p, {c.distance, 0, 0});
        std::vector<float> offsets;
        for (int frame = 0; frame < 10; ++frame) {
            cam.Update(0.1f);
            offsets.push_back(cam.TimedShake().fOffset[1]);
        }
        if (c.distance == 0) atSource = offsets;
        for (size_t i = 0; i < offsets.size(); ++i)
            EXPECT_NEAR(offsets[i], atSource[i] * c.scale, 1e-5) << c.distance;
    }
}

TEST_F(CameraTest, ShakeStartsStopsAndChoosesItsSign) {
    ShakeScreenParams p;
    p.bNegativeStart = 1;
    camera_->ShakeScreen(p, {});
    EXPECT_TRUE(camera_->TimedShake().bOn);
    // bNegativeStart forces sign -1, and the test expects the phase to start at 2 pi and the
    // remaining time at 4 with default parameters.
    EXPECT_EQ(camera_->TimedShake().fSign, -1.0f);
    EXPECT_EQ(camera_->TimedShake().fPhase[0], 6.2831855f);
    EXPECT_EQ(camera_->TimedShake().fPeriod[2], 1.0f);
    EXPECT_EQ(camera_->TimedShake().fRemaining, 4.0f);
    // All amplitudes 0 stop a running shake.
    ShakeScreenParams none;
    none.fAmplitude1 = none.fAmplitude2 = none.fAmplitude3 = 0;
    camera_->ShakeScreen(none, {});
    EXPECT_FALSE(camera_->TimedShake().bOn);
    // A shake without a positive duration does not start.
    ShakeScreenParams brief;
    brief.fDuration = 0;
    // The camera is already stopped here, so this shows only that a zero duration does not start
    // it.
    camera_->ShakeScreen(brief, {});
    EXPECT_FALSE(camera_->TimedShake().bOn);
    // Random signs: both appear over a few starts.
    bool seen[2] = {};
    p.bNegativeStart = 0;
    os::Srand(7);
    for (int i = 0; i < 20; ++i) {
        camera_->ShakeScreen(p, {});
        // The seed makes the 20 random sign draws repeatable, so both signs are known to appear.
        seen[camera_->TimedShake().fSign > 0] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1]);
}

TEST_F(CameraTest, AShakeTurnsTheViewAboutItsAxes) {
    ShakeScreenParams p;
    p.fDistance = 0;
    camera_->SetPosition({});
    os::Srand(5);
    camera_->ShakeScreen(p, {});
    camera_->Update(0.3f);
    // UpdateViewMatrix is called after Update so the shake offsets reach the view orientation.
    camera_->UpdateViewMatrix();
    const orientation& o = camera_->ViewOrientation();
    // The forward vector leaves +z but stays unit length, so the shake rotates the view rather
    // than scaling it.
    EXPECT_GT(math::Vec3Length(o.forward - math::Vec3(0, 0, 1)), 1e-4f);
    EXPECT_NEAR(math::Vec3Length(o.forward), 1.0f, 1e-5);
}

TEST_F(CameraTest, TheConstantShakeFollowsItsObject) {
    ObjectRecord* h = Make(OT_MESH, {0, 0, 0}, "engine_room");
    ShakeScreenParams p;
    MarkConsole();
    // Setting the constant shake prints the name of the object it is tied to.
    camera_->SetConstantShakeScreen(p, h);
    EXPECT_TRUE(Printed("ConstantShakeScreen set by engine_room"));
    EXPECT_TRUE(camera_->ConstantShake().bOn);
    camera_->SetPosition({0, 0, 0});
    camera_->Update(0.3f);
    EXPECT_GT(MaxOffset(camera_->ConstantShake()), 0.0f);
    // Moved beyond its range: nothing is felt.
    SetObjectPosition(h, {5000, 0, 0});
    camera_->Update(0.3f);
    EXPECT_EQ(MaxOffset(camera_->ConstantShake()), 0.0f);
    // It has no duration: it keeps running.
    for (int i = 0; i < 50; ++i)
        camera_->Update(0.1f);
    EXPECT_TRUE(camera_->ConstantShake().bOn);
    // Only StopShakes ends the constant shake, since without a duration 50 updates of 0.1 s leave
    // it running.
    camera_->StopShakes();
    EXPECT_FALSE(camera_->ConstantShake().bOn);
}

TEST_F(CameraTest, LookingFromAnObjectCapsItsFieldOfView) {
    Make(OT_MESH, {1, 2, 3}, "tower");
    struct Case {
        const char* name;
        float fov;
        bool on;
        float used;
    } cases[] = {{"tower", 120, true, 88}, {"TOWER", 60, true, 60}, {"missing", 60, false, 0}};
    for (const Case& c : cases) {
        camera_->LookFromObject(c.name, c.fov);
        EXPECT_EQ(camera_->IsLookingFromObject(), c.on) << c.name;
        if (c.on) {
            EXPECT_EQ(camera_->LookFromObjectFov(), c.used);
        }
    }
    camera_->LookFromObject("tower", 10);
    // ApplyLookModes moves the camera to the object's position.
    camera_->ApplyLookModes();
    EXPECT_EQ(camera_->GetPosition(), math::Vec3(1, 2, 3));
}

TEST_F(CameraTest, AMoveToAnObjectReachesItInItsDuration) {
    ObjectRecord* h = Make(OT_MESH, {100, 0, 0}, "goal");
    orientation turned;
    turned.SetYawPitchRoll(1.0f, 0, 0);
    SetObjectOrientation(h, turned);
    camera_->SetPosition({});
    camera_->MoveToObject("goal", 2.0f);
    EXPECT_TRUE(camera_->IsMoving());
    camera_->Update(1.0f);
    // The move is linear in time: after 1 s of 2 the camera is halfway, at x 50.
    EXPECT_NEAR(camera_->GetPosition().x, 50.0f, 1e-3);
    // Overshooting to 2.5 s clamps at the target and ends the move.
    camera_->Update(1.5f);
    EXPECT_NEAR(camera_->GetPosition().x, 100.0f, 1e-3);
    EXPECT_FALSE(camera_->IsMoving());
    // The absolute quaternion dot product is used because q and -q are the same rotation.
    EXPECT_NEAR(std::fabs(math::QuatDot(camera_->Orientation().quaternion, turned.quaternion)), 1.0f, 1e-5);
    // A deleted target ends the move.
    camera_->MoveToObject("goal", 2.0f);
    // Forgetting the target object ends a move that is still running.
    camera_->ForgetObject(h);
    EXPECT_FALSE(camera_->IsMoving());
}

TEST_F(CameraTest, SocketLookReportsWhatIsMissing) {
    Make(OT_MESH, {}, "crate");
    struct Case {
        const char* name;
        bool character;
        const char* message;
    } cases[] = {
        {"nobody", true, "Character nobody not found!"},
        {"nothing", false, "No object to look from: nothing"},
        {"crate", false, "Socket to look from read failed: eye"},
    };
    for (const Case& c : cases) {
        MarkConsole();
        camera_->LookFromSocket(c.name, "eye", 1.0f, c.character);
        EXPECT_TRUE(Printed(c.message)) << c.message;
        // Each failure leaves the socket look off and prints a message naming what is missing.
        EXPECT_FALSE(camera_->IsLookingFromSocket());
    }
}

TEST_F(CameraTest, SniperZoomWidensAndNarrowsTheFieldOfView) {
    FOV = 1.0f;
    camera_->SetSniperView();
    camera_->Update(0.5f);
    EXPECT_FLOAT_EQ(CurrentFOV, 1.0f + 0.5f * 0.25f);
    camera_->Update(0.1f); // released: twice as fast back
    // 0.3 is the zoom after 0.5 s less twice the 0.1 s step, since the zoom goes back twice as
    // fast as it grows.
    EXPECT_FLOAT_EQ(camera_->SniperZoom(), 0.3f);
    // Clearing the sniper_view script variable changes what the next update does to the zoom and
    // field of view.
    g_GameAI.SetVariable("sniper_view", nullptr);
    camera_->Update(0.1f);
    EXPECT_FLOAT_EQ(CurrentFOV, 0.35f);
}

TEST_F(CameraTest, TheSaveBlockBringsTheCameraBack) {
    Make(OT_MESH, {4, 5, 6}, "lookout");
    ShakeScreenParams p;
    os::Srand(3);
    camera_->ShakeScreen(p, {1, 2, 3});
    camera_->Update(0.2f);
    camera_->SetPosition({7, 8, 9});
    orientation o;
    o.SetYawPitchRoll(0.3f, 0.2f, 0.1f);
    camera_->SetOrientation(o);
    camera_->SetBackgroundColor(0x00123456);
    camera_->SetFarZ(5000.0f);
    camera_->LookFromObject("lookout", 70);
    const std::string file = (dir_ / "camera.bin").string();
    os::File fOwner(std::fopen(file.c_str(), "wb"));
    std::FILE* f = fOwner.get();
    camera_->Save(f);
    // The file is closed before it is reopened for reading, so every byte Save wrote is on disk
    // for Load.
    fOwner.Close();

    ECamera loaded;
    fOwner = os::File(std::fopen(file.c_str(), "rb"));
    f = fOwner.get();
    loaded.Load(f);
    fOwner.Close();
    uint8_t a[ECamera::SHAKE_IMAGE_SIZE], b[ECamera::SHAKE_IMAGE_SIZE];
    camera_->WriteShakeImage(a);
    loaded.WriteShakeImage(b);
    // The shake state round-trips byte for byte, including the running phase after 0.2 s.
    EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);
    EXPECT_EQ(loaded.GetPosition(), math::Vec3(7, 8, 9));
    EXPECT_EQ(loaded.Orientation().quaternion, o.quaternion);
    EXPECT_EQ(loaded.GetBackgroundColor(), 0x00123456u);
    EXPECT_EQ(loaded.GetFarZ(), 5000.0f);
    EXPECT_TRUE(loaded.IsLookingFromObject());
    EXPECT_EQ(loaded.LookFromObjectFov(), 70.0f);
}

// The block's bytes at the offsets its readers rely on: after the 212-byte
// shake image the sniper byte, zoom and field of view; the move (flag, eye,
// orientation, duration, progress, object name); the socket (mode, object
// name, socket text, time); the look from an object (flag, mode, name, field
// of view); shake cause, orthographic, colour and four floats; five
// orientations with the menu's twice; six vectors.
TEST_F(CameraTest, TheSaveBlockLaysEachFieldAtItsOffset) {
    Make(OT_MESH, {4, 5, 6}, "lookout");
    camera_->SetSniperView();
    camera_->SetPosition({7, 8, 9});
    camera_->SetBackgroundColor(0x00123456);
    camera_->SetFarZ(5000.0f);
    camera_->LookFromObject("lookout", 70);
    // The global field of view is read after the sniper view is set, because the save block stores
    // the current value.
    const float fov = CurrentFOV;
    const std::filesystem::path file = dir_ / "camera.bin";
    {
        os::File out(std::fopen(file.string().c_str(), "wb"));
        camera_->Save(out.get());
    }
    const auto bytes = support::ReadFileBytes<std::vector<uint8_t>>(file);
    constexpr size_t S = ECamera::SHAKE_IMAGE_SIZE;
    // The five 116-byte orientations start at S + 196 and end at S + 776; six 12-byte vectors
    // follow, giving 776 + 72 = 848, with the 7 bytes of "lookout" the only text.
    ASSERT_EQ(bytes.size(), S + 848); // "lookout" is the only text
    // The readers use memcpy because the fields sit at odd offsets, and they read in native byte
    // order.
    auto u32 = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    auto f32 = [&](size_t at) {
        float v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    auto vec = [&](size_t at) { return math::Vec3(f32(at), f32(at + 4), f32(at + 8)); };
    EXPECT_EQ(bytes[S], 1);       // sniper view
    EXPECT_EQ(f32(S + 5), fov);   // field of view
    EXPECT_EQ(bytes[S + 9], 0);   // no move
    EXPECT_EQ(bytes[S + 146], 0); // no move object
    EXPECT_EQ(bytes[S + 147], 0); // socket mode
    EXPECT_EQ(bytes[S + 148], 0); // no socket object
    EXPECT_EQ(u32(S + 149), 0u);  // empty socket text
    EXPECT_EQ(bytes[S + 157], 1); // a look-from object is set
    EXPECT_EQ(bytes[S + 158], 1); // looking from it
    EXPECT_EQ(u32(S + 159), 7u);  // its name's length
    EXPECT_EQ(std::memcmp(bytes.data() + S + 163, "lookout", 7), 0);
    EXPECT_EQ(f32(S + 170), 70.0f);                                                 // its field of view
    EXPECT_EQ(bytes[S + 175], 0);                                                   // not orthographic
    EXPECT_EQ(u32(S + 176), 0x00123456u);                                           // clear colour
    // The colour at S + 176 is followed by four floats, and the far plane is the second of them.
    EXPECT_EQ(f32(S + 184), 5000.0f);                                               // far plane
    // The two consecutive orientation blocks at S + 312 and S + 428 are the menu's, and both must
    // hold the same bytes.
    EXPECT_EQ(std::memcmp(bytes.data() + S + 312, bytes.data() + S + 428, 116), 0); // the menu's twice
    const math::Vec3 eye = camera_->GetPosition();
    // The second of the six vectors is the look target, eye plus forward, and the fourth is the
    // eye itself.
    EXPECT_EQ(vec(S + 788), eye + camera_->Orientation().forward); // the look target
    EXPECT_EQ(vec(S + 812), eye);
}
