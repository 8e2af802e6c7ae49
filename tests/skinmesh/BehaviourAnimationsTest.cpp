// The test character's behaviour animations, played on the real loader: each
// family shows the pose its name promises, measured on the nodes' world
// positions after a blend-free start (the character faces +z, its right side
// is +x). A sign error in the generator (a peek leaning the wrong way, a
// throw that lowers the arm) fails here.
#include <gtest/gtest.h>

#include <string>

#include "tests/skinmesh/CharacterDir.h"

namespace {

struct Body {
    math::Vec3 pelvis, head, brows, rightHand, rightArm;
};

enum class Shows {
    LeanLeft,    // the head well left of the pelvis
    LeanRight,   // and right
    Crouched,    // the pelvis far below the idle's
    AimsForward, // the right hand well in front of its shoulder
    ArmOverHead, // the right hand above the head
    LooksLeft,   // the brows turned towards -x
    LooksRight,
    BendsForward, // the head in front of the pelvis
    BendsBack,
    KneeGives, // the pelvis sinks a little
};

struct Case {
    const char* animation;
    float seconds; // into the animation
    Shows shows;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.animation << " at " << c.seconds;
}

class BehaviourAnimation : public CharacterDir, public ::testing::WithParamInterface<Case> {
  protected:
    static math::Vec3 At(const ESkinMesh& skin, const char* node) {
        const SkinMeshNode* n = skin.FindNode(node);
        EXPECT_NE(n, nullptr) << node;
        if (!n) return {};
        return {n->mWorld.m[3][0], n->mWorld.m[3][1], n->mWorld.m[3][2]};
    }
    static Body Measure(const ESkinMesh& skin) {
        return {At(skin, "Bip01_Pelvis"), At(skin, "Bip01_Head"), At(skin, "Bone_brwi"),
                At(skin, "Bip01_R_Hand"), At(skin, "Bip01_R_UpperArm")};
    }
    static Body Played(ESkinMesh& skin, const char* animation, float seconds) {
        EXPECT_GE(skin.FindAnimationAndLoadIfNotPresent(animation), 0) << animation;
        skin.SetAnimation(animation, false, 0.0, 1.0);
        Frame(skin, 0.0f);
        Frame(skin, seconds);
        return Measure(skin);
    }
};

TEST_P(BehaviourAnimation, ShowsThePoseItsNameGives) {
    const Case& c = GetParam();
    ESkinMesh& skin = Start();
    const Body idle = Played(skin, "stoi", 0.5f);
    const Body b = Played(skin, c.animation, c.seconds);
    switch (c.shows) {
    case Shows::LeanLeft:
        EXPECT_LT(b.head.x - b.pelvis.x, -15.0f);
        break;
    case Shows::LeanRight:
        EXPECT_GT(b.head.x - b.pelvis.x, 15.0f);
        break;
    case Shows::Crouched:
        EXPECT_LT(b.pelvis.y, idle.pelvis.y - 20.0f);
        break;
    case Shows::AimsForward:
        EXPECT_GT(b.rightHand.z - b.rightArm.z, 35.0f);
        break;
    case Shows::ArmOverHead:
        EXPECT_GT(b.rightHand.y, b.head.y + 10.0f);
        break;
    case Shows::LooksLeft:
        EXPECT_LT(b.brows.x - b.head.x, -5.0f);
        break;
    case Shows::LooksRight:
        EXPECT_GT(b.brows.x - b.head.x, 5.0f);
        break;
    case Shows::BendsForward:
        EXPECT_GT(b.head.z - b.pelvis.z, 12.0f);
        break;
    case Shows::BendsBack:
        EXPECT_LT(b.head.z - b.pelvis.z, -5.0f);
        break;
    case Shows::KneeGives:
        EXPECT_LT(b.pelvis.y, idle.pelvis.y - 5.0f);
        break;
    }
    // No family leaves the body where the idle has it by accident: every
    // measured pose differs from the idle's somewhere by a clear margin.
    const float moved =
        std::max({math::Vec3Length(b.head - idle.head), math::Vec3Length(b.brows - idle.brows),
                  math::Vec3Length(b.rightHand - idle.rightHand)});
    EXPECT_GT(moved, 4.0f);
}

INSTANTIATE_TEST_SUITE_P(Families, BehaviourAnimation,
                         ::testing::Values(Case{"wychyl_zza_sciany_gora_lewa", 0.5f, Shows::LeanLeft},
                                           Case{"wychyl_zza_sciany_gora_prawa", 0.5f, Shows::LeanRight},
                                           Case{"wychyl_zza_sciany_dol_lewa", 0.5f, Shows::LeanLeft},
                                           Case{"wychyl_zza_sciany_dol_lewa", 0.5f, Shows::Crouched},
                                           Case{"wychyl_zza_sciany_dol_prawa", 0.5f, Shows::LeanRight},
                                           Case{"wychyl_zza_sciany_gora_lewa_strzela", 0.5f,
                                                Shows::AimsForward},
                                           Case{"wychyl_zza_sciany_dol_prawa_strzela", 0.5f, Shows::Crouched},
                                           Case{"strzela_wychyl_dol", 0.5f, Shows::Crouched},
                                           Case{"strzela_wychyl_gora", 0.5f, Shows::AimsForward},
                                           Case{"rzut_granatem_01", 0.5f, Shows::ArmOverHead},
                                           Case{"rzut_granatem_z_lewej", 0.5f, Shows::ArmOverHead},
                                           Case{"rzut_granatem_z_lewej", 0.5f, Shows::LeanLeft},
                                           Case{"rzut_granatem_z_prawej", 0.5f, Shows::LeanRight},
                                           Case{"rozglada_sie_ze_stania_lewa", 1.0f, Shows::LooksLeft},
                                           Case{"rozglada_sie_ze_stania_prawa", 1.0f, Shows::LooksRight},
                                           Case{"rozglada_sie_z_kucania_lewa", 1.0f, Shows::Crouched},
                                           Case{"rozglada_sie_z_kucania_prawa", 1.0f, Shows::LooksRight},
                                           Case{"postrzal_przod_brzuch_01", 0.4f, Shows::BendsForward},
                                           Case{"postrzal_tyl_lewy_bark_01", 0.4f, Shows::BendsForward},
                                           Case{"postrzal_przod_lewy_bark_02", 0.4f, Shows::BendsBack},
                                           Case{"postrzal_przod_prawe_udo_01", 0.4f, Shows::KneeGives},
                                           Case{"postrzal_tyl_lewe_udo_01", 0.4f, Shows::KneeGives},
                                           Case{"biegnie_bron_celujac", 0.3f, Shows::AimsForward},
                                           Case{"czujny_idzie", 0.3f, Shows::AimsForward},
                                           Case{"idzie_nisko", 0.3f, Shows::BendsForward}));

} // namespace
