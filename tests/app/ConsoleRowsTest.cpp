// The console's row table: every row in the dispatcher's order with its kind,
// registered by its owner at start-up, reached by the dispatcher, and re-sent
// at world start and device reset only when it holds a setting.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "app/Console.h"
#include "app/ConsoleRows.h"
#include "app/Options.h"
#include "platform/os/Os.h"
#include "tests/TestDir.h"

namespace fs = std::filesystem;

namespace {

using K = ConsoleRowKind;

// One expected row: the name the dispatcher matches and the kind the table must report, which
// decides in the reapply test whether the handler runs again and how its stored value is written.
struct RowCase {
    const char* name;
    ConsoleRowKind kind;
};

// Every row, in the dispatcher's order.
const RowCase kRowCases[] = {
    {"credits", K::FloatSetting},
    {"Intro", K::Command},
    {"SaveGame", K::Command},
    {"LoadGame", K::Command},
    {"SaveList", K::Command},
    {"CombatMode", K::IntSetting},
    {"Teleport", K::Command},
    {"WipeOut", K::Command},
    {"Gimme", K::Command},
    {"Health", K::Command},
    {"SectorShow", K::Command},
    {"SectorHide", K::Command},
    {"SectorShowAll", K::Command},
    {"AODepth", K::FloatSetting},
    {"AOIntensity", K::FloatSetting},
    {"HDRTargetLuminance", K::FloatSetting},
    {"BloomCone", K::FloatSetting},
    {"BloomPower", K::FloatSetting},
    {"CutScene", K::Command},
    {"BezierCamera", K::Command},
    {"DeleteDead", K::Command},
    {"Action", K::Command},
    {"BronX", K::FloatSetting},
    {"BronY", K::FloatSetting},
    {"BronZ", K::FloatSetting},
    {"BronAX", K::FloatSetting},
    {"BronAY", K::FloatSetting},
    {"BronAZ", K::FloatSetting},
    {"BronRX", K::FloatSetting},
    {"BronRY", K::FloatSetting},
    {"BronRAX", K::FloatSetting},
    {"BronRAY", K::FloatSetting},
    {"FOV", K::FloatSetting},
    {"screenwidth", K::IntSetting},
    {"screenheight", K::IntSetting},
    {"runworld", K::Command},
    {"DrawFog", K::IntSetting},
    {"numconsolelines", K::IntSetting},
    {"farz", K::FloatSetting},
    {"fogfar", K::FloatSetting},
    {"fognear", K::FloatSetting},
    {"fogr", K::FloatSetting},
    {"fogg", K::FloatSetting},
    {"fogb", K::FloatSetting},
    {"Fog", K::Command},
    {"ambientr", K::FloatSetting},
    {"ambientg", K::FloatSetting},
    {"ambientb", K::FloatSetting},
    {"ambient", K::Command},
    {"skylightr", K::FloatSetting},
    {"skylightg", K::FloatSetting},
    {"skylightb", K::FloatSetting},
    {"SkyLight", K::Command},
    {"SkyLightRotation", K::FloatSetting},
    {"SkyLightPitch", K::FloatSetting},
    {"LensFlareRotation", K::FloatSetting},
    {"LensFlarePitch", K::FloatSetting},
    {"Gamma", K::FloatSetting},
    {"GammaR", K::FloatSetting},
    {"GammaG", K::FloatSetting},
    {"GammaB", K::FloatSetting},
};

// What the spy handler saw.
struct Seen {
    int calls = 0;
    std::string name, value;
    bool fromConfig = false;
};
// Global because Spy is passed as a plain function pointer and has nowhere else to leave what it
// saw; each SetUp clears it, so counts never carry from one row's test to the next.
Seen g_Seen;

// Counts every call but keeps only the latest call's arguments, so a test reads how many calls
// came from calls and what the last one carried from the other fields.
bool Spy(EConsole&, const char* name, const char* value, bool fromConfig) {
    ++g_Seen.calls;
    g_Seen.name = name;
    g_Seen.value = value;
    g_Seen.fromConfig = fromConfig;
    return false;
}

// The parameter is an index into kRowCases. SetUp gives each test a fresh start directory and its
// own console; TearDown destroys the console before restoring the directory and removing the
// folder, so the console's files are closed before their directory goes.
class ConsoleRowTest : public ::testing::TestWithParam<size_t> {
  protected:
    void SetUp() override {
        saved_ = os::StartDirectory();
        root_ = FreshTestDir("zt_consrows_");
        os::SetStartDirectory(root_.string());
        console_ = std::make_unique<EConsole>();
        g_Seen = Seen();
    }
    void TearDown() override {
        console_.reset();
        os::SetStartDirectory(saved_);
        fs::remove_all(root_);
    }
    std::string saved_;
    fs::path root_;
    std::unique_ptr<EConsole> console_;
};

// Puts the spy in a row's place for one test and the owner's handler back.
class SpyOnRow {
  public:
    // The owner's handler is read before Spy replaces it; the name must be a row of the table,
    // since the find result is dereferenced.
    explicit SpyOnRow(const char* name) : name_(name), handler_(FindConsoleRow(name)->handler) {
        RegisterConsoleRow(name, &Spy);
    }
    // Restoring the owner's handler keeps later tests, such as the check that every row has a
    // handler, independent of which row was spied on.
    ~SpyOnRow() { RegisterConsoleRow(name_, handler_); }

  private:
    const char* name_;
    ConsoleRowHandler handler_;
};

} // namespace

TEST(ConsoleRowTable, HoldsEveryRowInTheDispatchersOrder) {
    const auto rows = ConsoleRows();
    // The size is asserted first so the loop never indexes past either table; names are then
    // compared position by position, so an inserted or reordered row fails with its index.
    ASSERT_EQ(rows.size(), std::size(kRowCases));
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_STREQ(rows[i].name, kRowCases[i].name) << "row " << i;
}

TEST(ConsoleRowTable, AnUnknownNameCannotBeRegistered) {
    // Registration only replaces the handler of an existing row: an unknown name is refused and no
    // row is created for it.
    EXPECT_FALSE(RegisterConsoleRow("NoSuchRow", &Spy));
    EXPECT_EQ(FindConsoleRow("NoSuchRow"), nullptr);
}

TEST_P(ConsoleRowTest, HasItsKindAndItsOwnersHandler) {
    const RowCase& c = kRowCases[GetParam()];
    const ConsoleRow* row = FindConsoleRow(c.name);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->kind, c.kind);
    EXPECT_NE(row->handler, nullptr) << "no subsystem registered " << c.name;
}

TEST_P(ConsoleRowTest, TheDispatcherReachesItsHandler) {
    const RowCase& c = kRowCases[GetParam()];
    SpyOnRow spy(c.name);
    // The trailing " x" checks that the handler gets the value text verbatim while the stored
    // variable keeps only its leading number, 2.5; fromConfig must pass through unchanged.
    console_->SetVariable(c.name, "2.5 x", true);
    EXPECT_EQ(g_Seen.calls, 1);
    EXPECT_EQ(g_Seen.name, c.name);
    EXPECT_EQ(g_Seen.value, "2.5 x");
    EXPECT_TRUE(g_Seen.fromConfig);
    // SetVariable must also have created the variable entry, whatever the handler returned.
    ASSERT_NE(console_->FindVariable(c.name), nullptr);
    // The three-number forms' entries are the placeholders, set to 0 after
    // every row.
    const bool placeholder =
        c.kind == K::Command && (std::strcmp(c.name, "Fog") == 0 || std::strcmp(c.name, "ambient") == 0 ||
                                 std::strcmp(c.name, "SkyLight") == 0);
    EXPECT_FLOAT_EQ(console_->FindVariable(c.name)->fValue, placeholder ? 0.0f : 2.5f);
}

// A setting comes back with its stored value read as its type; a command
// never runs again.
TEST_P(ConsoleRowTest, ReapplyResendsOnlySettingsWithTheirValueAndType) {
    const RowCase& c = kRowCases[GetParam()];
    SpyOnRow spy(c.name);
    console_->SetVariable(c.name, "2.5", true);
    // Clears what the first SetVariable left, so only reapply's calls are counted.
    g_Seen = Seen();
    // An IntSetting stored from "2.5" goes out as "2" and a FloatSetting as "2.5", both flagged as
    // coming from config.
    console_->ReapplyVariables();
    switch (c.kind) {
    case K::Command:
        EXPECT_EQ(g_Seen.calls, 0);
        break;
    case K::IntSetting:
        EXPECT_EQ(g_Seen.calls, 1);
        EXPECT_EQ(g_Seen.value, "2");
        EXPECT_TRUE(g_Seen.fromConfig);
        break;
    case K::FloatSetting:
        EXPECT_EQ(g_Seen.calls, 1);
        EXPECT_EQ(g_Seen.value, "2.5");
        EXPECT_TRUE(g_Seen.fromConfig);
        break;
    }
}

// One test per row, named after the row; gtest needs these names unique and made of letters,
// digits and underscores, so a new row must keep to that.
INSTANTIATE_TEST_SUITE_P(EveryRow, ConsoleRowTest, ::testing::Range(size_t(0), std::size(kRowCases)),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return std::string(kRowCases[info.param].name);
                         });
