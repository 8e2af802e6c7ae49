/*
 * Tests the fixed-size byte image of an ObjectAction record and the key lines that fill it. The
 * record tests build images with ImageOf and check them against offset-tagged expectations with
 * CheckImage. They cover the defaults, a round trip through ReadImage that must zero the padding,
 * and a file write and read whose byte counters must match IMAGE_SIZE. The ActionKeys fixture
 * gives each case a fresh light object, feeds lines to ParseActionKeys and ParseLoopMusicKey, and
 * reads the object's action back as an image. Those cases pin down line order, number parsing,
 * text length limits and the labels logged for texts that are too long.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/FileHelpers.h"
#include "app/Records.h"
#include "platform/os/Os.h"
#include "tests/world/WorldFileFixture.h"
#include "world/ObjectAction.h"
#include "world/ObjectApi.h"
#include "world/WorldMgr.h"

namespace object_action_test {

using namespace wftest;

namespace {

// Every default of the block that is not zero, at its offset.
const std::vector<Expect> kNonZeroDefaults = {
    I32At(940, 1),          TextAt(948, "estimate"), TextAt(980, "estimate"), U32At(2144, 1),
    F32At(2148, 80.0),      F32At(2152, 80.0),       F32At(2228, 45.0),       F32At(2232, 45.0),
    TextAt(2340, "ColtM4"), I32At(2372, 10),         I32At(2376, 5),          F32At(3104, 1.1),
    F32At(3112, 1.0),       F32At(3124, 6.0),        F32At(3484, 0.3),        F32At(3488, 0.1),
    F32At(3492, 0.1),       F32At(3496, 0.2),        F32At(3500, 0.3),        F32At(3504, 1.0),
    F32At(3516, 20.0),      F32At(3520, 1.0),        F32At(3524, 12.0),       F32At(3528, 1.4),
    F32At(3532, 8.0),       F32At(3536, 1.4),        F32At(3540, 640.0),      F32At(3544, 4.0),
    F32At(3632, 1.0),       TextAt(3892, "idzie"),   F32At(4688, 1.0),        F32At(5712, 1.0),
    F32At(5720, 1.0),       F32At(5728, 0.3),        F32At(5872, 60.0),       I32At(6200, 25),
};

// The unused bytes of the image: (offset, count).
const std::vector<std::pair<int, int>> kPadding = {
    {3101, 3}, {3130, 2}, {3481, 3}, {3513, 3}, {3549, 3}, {3630, 2}, {4285, 3},
    {4421, 3}, {4684, 4}, {4826, 2}, {5351, 1}, {5358, 2}, {5498, 2}, {5634, 2},
    {5711, 1}, {5717, 3}, {5727, 1}, {5869, 3}, {6198, 2}, {6205, 3},
};

// Scans every (start, count) run in order. For example, 3102 falls in {3101, 3} and returns true,
// while 3104 is past that run and in no other, so it returns false.
bool IsPadding(int offset) {
    for (auto [start, count] : kPadding)
        if (offset >= start && offset < start + count) return true;
    return false;
}

// The default image must hold exactly the values in kNonZeroDefaults and zero in every other byte.
TEST(ObjectActionRecord, DefaultImageHoldsTheDefaultsAndZeroElsewhere) {
    ObjectAction action;
    std::vector<uint8_t> image = ImageOf(action);
    // The last padding run {6205, 3} ends exactly at 6208, so the image size and the padding table
    // agree.
    ASSERT_EQ(image.size(), 6208u);
    CheckImage(image, kNonZeroDefaults, "default");

    // Every byte not covered by a non-zero default (text terminators and
    // the rest of the text fields included) is zero.
    std::vector<bool> covered(image.size());
    // Marks the bytes that each expectation owns.
    for (const Expect& e : kNonZeroDefaults) {
        // A text covers only its strlen characters, so its terminator and the unused tail of its
        // field stay unmarked and must be zero. U8 covers one byte, and every other kind (I32,
        // U32, F32) covers four.
        int width = e.type == Expect::Text ? static_cast<int>(std::strlen(e.text))
                    : e.type == Expect::U8 ? 1
                                           : 4;
        for (int i = 0; i < width; ++i)
            covered[e.offset + i] = true;
    }
    // Any byte left unmarked must be zero; the first one that is not stops the test and reports
    // its offset.
    for (size_t i = 0; i < image.size(); ++i)
        if (!covered[i]) {
            ASSERT_EQ(image[i], 0) << "byte " << i;
        }
}

// Every byte read through ReadImage must come back unchanged in ImageOf, except the padding, which
// must come back as zero.
TEST(ObjectActionRecord, ImageRoundTripKeepsEveryFieldAndZeroesPadding) {
    std::vector<uint8_t> noise(ObjectAction::IMAGE_SIZE);
    // The pattern is i * 131 + 7, cut to 8 bits: byte 0 is 7, byte 1 is 138 and byte 2 is 269 -
    // 256 = 13. Neighbouring bytes differ, so a field written at a shifted offset would show up as
    // a mismatch.
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<uint8_t>(i * 131 + 7);
    ObjectAction action;
    action.ReadImage(noise.data());
    std::vector<uint8_t> image = ImageOf(action);
    // Padding held non-zero noise on input, so a zero there shows that the writer clears it rather
    // than copying it through.
    for (size_t i = 0; i < image.size(); ++i) {
        if (IsPadding(static_cast<int>(i)))
            ASSERT_EQ(image[i], 0) << "padding byte " << i;
        else
            ASSERT_EQ(image[i], noise[i]) << "field byte " << i;
    }
}

// Writing and reading through a real file must each move exactly IMAGE_SIZE bytes and give back an
// identical image.
TEST(ObjectActionRecord, FileImageIsCountedAndReadsBack) {
    TempDataDir dir;
    ObjectAction written;
    // The changed fields are spread out: a flag word, a text, the last entry of an array and a
    // field of an embedded record. A misplaced or shortened stretch of the file would therefore
    // lose one of them.
    written.dwGeneralOpt1 = 1;
    std::strcpy(written.szIfset, "door_open");
    written.iRenderParamsHideSectors[31] = -7;
    written.ShortShake.fDuration = 2.5f;

    // The tmpfile is owned by os::File, and the ASSERT stops the test if it could not be created.
    os::File fOwner(std::tmpfile());
    std::FILE* f = fOwner.get();
    ASSERT_TRUE(f);
    // The global counter is reset so that it reflects only this one write.
    g_BytesWritten = 0;
    FileWriteObjectAction(f, written);
    EXPECT_EQ(g_BytesWritten, ObjectAction::IMAGE_SIZE);
    // The file position must go back to the start before the same bytes can be read.
    std::rewind(f);
    g_BytesRead = 0;
    ObjectAction read;
    FileReadObjectAction(f, read);
    EXPECT_EQ(g_BytesRead, ObjectAction::IMAGE_SIZE);
    fOwner.Close();
    // Comparing whole images checks every field and the padding at once, not just the four fields
    // that were set.
    EXPECT_EQ(ImageOf(read), ImageOf(written));
}

// ---- Action keys -------------------------------------------------------------

class ActionKeys : public ::testing::Test {
  protected:
    // Runs once for the fixture and again for each table case, each time clearing all objects and
    // adding one light. m_h is the object that every applied line targets.
    void SetUp() override {
        ClearObjects();
        AddObjectParams p;
        p.dwType = OT_LIGHT;
        m_h = g_Engine.AddObject(p);
        ASSERT_TRUE(m_h);
    }
    void TearDown() override { ClearObjects(); }

    // Each line goes to both parsers because ParseActionKeys does not handle action_loop_music,
    // which only ParseLoopMusicKey stores.
    void Apply(const std::vector<std::string>& lines) {
        for (const std::string& line : lines) {
            g_WorldMgr.ParseActionKeys(line.c_str(), m_h);
            g_WorldMgr.ParseLoopMusicKey(line.c_str(), m_h);
        }
    }
    // Copies the object's current action into a local record and returns its byte image for
    // CheckImage.
    std::vector<uint8_t> Image() {
        ObjectAction a;
        GetObjectAction(m_h, &a);
        return ImageOf(a);
    }

    TempDataDir m_Dir;
    ObjectRecord* m_h = nullptr;
};

// One table case: a description used as the trace label, lines applied in order, and the bytes
// expected afterwards.
struct ActionCase {
    const char* what;
    std::vector<std::string> lines;
    std::vector<Expect> expects;
};

// The table expects k31 to be stored in full and k32 to leave the field empty, so these two
// lengths sit on either side of the limit.
const std::string k31(31, 'v');
const std::string k32(32, 'v');

// Nearly every case begins with action_general_opt 1 1 because a line seen before it is dropped,
// as the third case shows. Numbers are truncated toward zero: "5 2.9" stores 5.0 at 944 and 2 at
// 940, and -2.9 gives -2. Sector indexes outside 0 to 31 (32 and -1) leave the array as it was.
const std::vector<ActionCase> kActionCases = {
    {"general_opt keeps value 2 off", {"action_general_opt 1 0"}, {U32At(0, 1), U32At(4, 0)}},
    {"rest texts keep inner blanks and lose trailing ones",
     {"action_general_opt 1 1", "action_ifset   door_open  ",
      "action_sounds_activate sounds\\a.wav sounds\\b.wav  "},
     {TextAt(12, "door_open"), TextAt(172, "sounds\\a.wav sounds\\b.wav")}},
    {"a line before general_opt is dropped",
     {"action_ifset early", "action_general_opt 1 1"},
     {TextAt(12, ""), U32At(0, 1), U32At(4, 1)}},
    {"the later of two keys sharing a field wins",
     {"action_general_opt 1 1", "action_voice_hawke first", "action_voice_hero0 second",
      "action_voice_hero1 third", "action_voice_fletch fourth"},
     {TextAt(2896, "second"), TextAt(2960, "fourth")}},
    {"respawn params keep the integer part toward zero",
     {"action_general_opt 1 1", "action_respawn_params 5 2.9"},
     {F32At(944, 5.0), I32At(940, 2)}},
    {"negative respawn count truncates toward zero",
     {"action_general_opt 1 1", "action_respawn_params 1 -2.9"},
     {I32At(940, -2)}},
    {"missing values write 0, not the defaults",
     {"action_general_opt 1 1", "action_shoot_general 1", "action_door 1"},
     {U32At(2304, 1), I32At(2372, 0), I32At(2376, 0), U32At(2140, 1), U32At(2144, 0), F32At(2148, 0),
      F32At(2152, 0)}},
    {"untouched fields keep their defaults",
     {"action_general_opt 1 1", "action_door 1 1 10 20 30"},
     {U32At(2144, 1), F32At(2148, 10), F32At(2152, 20), F32At(2156, 30), TextAt(2340, "ColtM4"),
      I32At(6200, 25)}},
    {"a 31-character variable fits, a 32-character one empties the field",
     {"action_general_opt 1 1", "action_ifset " + k31, "action_dest_set x", "action_dest_set " + k32},
     {TextAt(12, k31.c_str()), TextAt(108, "")}},
    {"a flag read from the rest is 1 for any non-zero number",
     {"action_general_opt 1 1", "action_switch_light 5", "action_hide_icon_if_action_invalid -3"},
     {U32At(1160, 1), U8At(3476, 1)}},
    {"a non-number reads as 0",
     {"action_general_opt 1 1", "action_take_health_away lots", "action_num_cockroaches x"},
     {F32At(1088, 0), I32At(6200, 0)}},
    {"camera positioning replaces the embedded record; motion blur must come after it",
     {"action_general_opt 1 1", "action_camera1_positioning_motion_blur 1",
      "action_camera_positioning 1 2 3 4 5 6 7 1"},
     {U8At(3100, 1), F32At(3104, 2), F32At(3108, 3), F32At(3112, 4), F32At(3116, 5), F32At(3120, 6),
      F32At(3124, 7), U8At(3128, 1), U8At(3129, 0)}},
    {"motion blur after camera positioning stays",
     {"action_general_opt 1 1", "action_camera_positioning 1", "action_camera1_positioning_motion_blur 1"},
     {U8At(3100, 1), F32At(3104, 0), U8At(3129, 1)}},
    {"render states fill eight bytes in order",
     {"action_general_opt 1 1", "action_render_params_states 1 0 1 0 0 1 1 0"},
     {U8At(3556, 1), U8At(3557, 0), U8At(3558, 1), U8At(3559, 0), U8At(3560, 0), U8At(3561, 1), U8At(3562, 1),
      U8At(3563, 0)}},
    {"sector lists take entries 0 to 31 and keep the others",
     {"action_general_opt 1 1", "action_render_params_show_sectors 0 5",
      "action_render_params_show_sectors 31 9", "action_render_params_show_sectors 32 7",
      "action_render_params_show_sectors -1 7", "action_render_params_hide_sectors 3 -4"},
     {I32At(4024, 5), I32At(4024 + 31 * 4, 9), I32At(4152, 0), I32At(4152 + 3 * 4, -4),
      I32At(4152 + 31 * 4, 0)}},
    {"short shake fills the embedded shake record",
     {"action_general_opt 1 1", "action_short_shake_screen 1", "action_short_shake_params 1 2 3 4 5 6 7 8"},
     {U8At(3512, 1), F32At(3516, 1), F32At(3544, 8), U8At(3548, 0)}},
    {"loop music has its own key", {"action_general_opt 1 1", "action_loop_music 1"}, {U8At(6204, 1)}},
    {"keywords match case-sensitively",
     {"action_general_opt 1 1", "Action_door 1 0 5 5 5", "ACTION_IFSET x"},
     {U32At(2140, 0), U32At(2144, 1), TextAt(12, "")}},
    {"texts from value 1 stop at the first blank",
     {"action_general_opt 1 1", "action_kill_character bob and more",
      "action_camera_position_mesh 1 cam_target x"},
     {TextAt(3132, "bob"), U32At(688, 1), TextAt(692, "cam_target")}},
    {"the last fields of the block",
     {"action_general_opt 1 1", "action_respawn_force_skinmesh models\\guy 2.x", "action_add_cockroaches 1",
      "action_num_cockroaches 12"},
     {TextAt(5941, "models\\guy 2.x"), U8At(6197, 1), I32At(6200, 12)}},
};

// The fixture's SetUp runs only once per TEST_F, so the loop clears objects and calls SetUp itself
// to give each case a fresh light and a fresh action.
TEST_F(ActionKeys, EachKeyWritesItsFields) {
    for (const ActionCase& c : kActionCases) {
        SCOPED_TRACE(c.what);
        ClearObjects();
        SetUp();
        Apply(c.lines);
        CheckImage(Image(), c.expects, c.what);
    }
}

// Value 2 of general_opt set to 0 frees the whole action block. The later ifset line then finds no
// action and stores nothing.
TEST_F(ActionKeys, GeneralOptZeroRemovesTheWholeAction) {
    Apply({"action_general_opt 1 1", "action_ifset x"});
    ASSERT_TRUE(m_h->pAction);
    Apply({"action_general_opt 0 1"});
    EXPECT_EQ(m_h->pAction, nullptr);
    // A line while the object has no action and value 1 is 0 is not kept.
    Apply({"action_ifset y"});
    EXPECT_EQ(m_h->pAction, nullptr);
}

// Lines with a near-miss keyword, an unknown keyword, no content, only blanks, or a keyword that
// is not the first word must leave the image unchanged. So must a null object or a null line.
TEST_F(ActionKeys, NonActionLinesAndNullsChangeNothing) {
    Apply({"action_general_opt 1 1"});
    std::vector<uint8_t> before = Image();
    Apply({"action_loop_musicx 1", "action_unknown 1", "", "   ", "name action_door 1"});
    g_WorldMgr.ParseActionKeys("action_door 1 0 1 1 1", nullptr);
    g_WorldMgr.ParseActionKeys(nullptr, m_h);
    // ParseActionKeys itself does not know action_loop_music.
    g_WorldMgr.ParseActionKeys("action_loop_music 1", m_h);
    EXPECT_EQ(Image(), before);
}

// Pairs a key with the label that is expected to be logged when its text is too long.
struct LabelCase {
    const char* line;
    const char* label;
};

// A text too long for its field logs the message and the field's label.
TEST_F(ActionKeys, TooLongTextsLogTheirLabel) {
    // 300 characters is longer than any of the text fields tested here, so every case overflows.
    const std::string long300(300, 'x');
    // The label does not always match the key. action_voice_hawke logs the hero0 label,
    // action_knob_object logs the knob_prefab label, and action_ifset logs an empty label.
    const std::vector<LabelCase> cases = {
        {"action_ifset", ""},
        {"action_sounds_activate", "sound activate"},
        {"action_sounds_deactivate", "deactivate sound"},
        {"action_play_music", "play music"},
        {"action_start_world", "start_world"},
        {"action_run_script", "run_script"},
        {"action_console_print", "console_print"},
        {"action_respawn_force_weapon", "action_respawn_force_weapon"},
        {"action_knob_object", "action_knob_prefab"},
        {"action_set_anim_for_object_name", "set_anim_for_object_name"},
        {"action_voice_hawke", "action_voice_hero0"},
        {"action_voice_fletch", "action_voice_hero1"},
        {"action_radio_radio", "action_radio_radio"},
    };
    Apply({"action_general_opt 1 1"});
    for (const LabelCase& c : cases) {
        SCOPED_TRACE(c.line);
        MarkConsole();
        Apply({std::string(c.line) + " " + long300});
        EXPECT_EQ(ConsoleLine(1), "ERROR: safe_string_copy() Source String Too Long!");
        EXPECT_EQ(ConsoleLine(0), c.label);
    }
}

// On one line, the value 1 before a 40-character mesh name is still stored at 688, while the name
// that does not fit leaves the text at 692 empty.
TEST_F(ActionKeys, OtherValuesOfALineWithATooLongTextAreStillStored) {
    Apply({"action_general_opt 1 1", "action_camera_position_mesh 1 " + std::string(40, 'n')});
    CheckImage(Image(), {U32At(688, 1), TextAt(692, "")}, "camera position mesh");
}

} // namespace

} // namespace object_action_test
