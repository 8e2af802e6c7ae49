// The load's check walks each block as its load reads it: a block the check
// takes is read whole and to the byte where the walk stopped, and a block
// whose load would stop elsewhere (a name it refuses, references it reads
// past) is refused by the check, before anything is reset. Otherwise the
// blocks after it are read from the wrong place once the game is reset.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/SaveCheck.h"
#include "game/save/SaveMgr.h"
#include "render/PostProcess.h"
#include "tests/game/SaveFiles.h"
#include "world/EngineObject.h"

namespace save_block_walk_test {

namespace {

using savefiles::Bytes;

void PutU32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

void PutF32(Bytes& b, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    PutU32(b, bits);
}

// The behaviour layer's block: two counted sound names, two volumes.
Bytes AmbientBlock(size_t next, size_t current) {
    Bytes b;
    for (size_t n : {next, current}) {
        PutU32(b, uint32_t(n));
        b.insert(b.end(), n, 'a');
    }
    PutF32(b, 1.0f);
    PutF32(b, 0.5f);
    return b;
}

// The post-processing block: five flags, the reference count, four floats,
// then `written` references of 12 bytes (nameless: none found on load).
Bytes PostProcessBlock(uint32_t count, uint32_t written) {
    Bytes b(5, 0);
    PutU32(b, count);
    for (int i = 0; i < 4; ++i)
        PutF32(b, 0.0f);
    b.insert(b.end(), size_t(written) * 12, 0);
    return b;
}

struct Walked {
    const char* name;
    const char* block;
    Bytes bytes;
    const char* problem; // null: taken
};

const Walked kWalks[] = {
    {"EmptyAmbientNames", "engine-object", AmbientBlock(0, 0), nullptr},
    {"AmbientNameFillingItsField", "engine-object", AmbientBlock(EEngineObject::AMBIENT_NAME_LEN - 1, 0),
     nullptr},
    {"NextAmbientNameLongerThanItsField", "engine-object", AmbientBlock(EEngineObject::AMBIENT_NAME_LEN, 0),
     savecheck::kNameTooLong},
    {"CurrentAmbientNameLongerThanItsField", "engine-object", AmbientBlock(0, 300), savecheck::kNameTooLong},
    {"ReferencesWithinTheList", "post-processing", PostProcessBlock(3, 3), nullptr},
    {"ReferencesBeyondTheList", "post-processing",
     PostProcessBlock(EPostProcess::MAX_BW_OBJECTS + 4, EPostProcess::MAX_BW_OBJECTS + 4), nullptr},
    {"ReferencesBeyondTheListCut", "post-processing",
     PostProcessBlock(EPostProcess::MAX_BW_OBJECTS + 4, EPostProcess::MAX_BW_OBJECTS + 1),
     savecheck::kEndsEarly},
    {"ReferenceCountNoFileHolds", "post-processing", PostProcessBlock(0x6172675f, 2), savecheck::kEndsEarly},
};

class SaveBlockWalk : public ::testing::TestWithParam<Walked> {
  protected:
    // The block as the running game has it comes back after each case.
    void SetUp() override {
        first_ = savefiles::Written([](std::FILE* f) { CSaveMgr::WriteBlock(GetParam().block, f); });
    }
    void TearDown() override {
        os::File back = savefiles::Stream(first_);
        EXPECT_TRUE(CSaveMgr::ReadBlock(GetParam().block, back.get()));
    }
    Bytes first_;
};

TEST_P(SaveBlockWalk, TheLoadReadsWhatTheCheckTook) {
    const Walked& c = GetParam();
    Bytes file = c.bytes;
    // The next block's first bytes, which the load must not reach.
    file.insert(file.end(), 16, 0x7f);
    os::File in = savefiles::Stream(file);
    savecheck::Walk walk(in.get());
    const bool taken = CSaveMgr::CheckBlock(c.block, walk);
    if (c.problem) {
        EXPECT_FALSE(taken);
        EXPECT_STREQ(walk.Problem(), c.problem);
        return;
    }
    ASSERT_TRUE(taken) << walk.Problem();
    EXPECT_EQ(std::ftell(in.get()), long(c.bytes.size()));
    std::rewind(in.get());
    EXPECT_TRUE(CSaveMgr::ReadBlock(c.block, in.get()));
    EXPECT_EQ(std::ftell(in.get()), long(c.bytes.size()));
}

INSTANTIATE_TEST_SUITE_P(Blocks, SaveBlockWalk, ::testing::ValuesIn(kWalks),
                         [](const ::testing::TestParamInfo<Walked>& i) { return std::string(i.param.name); });

TEST(SaveBlockByName, ANameThatIsNoBlockIsRefused) {
    os::File in = savefiles::Stream(Bytes(16, 0));
    savecheck::Walk walk(in.get());
    EXPECT_FALSE(CSaveMgr::CheckBlock("nothing", walk));
    EXPECT_FALSE(CSaveMgr::ReadBlock("nothing", in.get()));
    EXPECT_EQ(std::ftell(in.get()), 0);
}

} // namespace

} // namespace save_block_walk_test
