// The log reader the real-game tests poll with: it reads only what was
// appended, yet must never hand back a stale or mixed text when the file was
// replaced, removed or cut shorter between two reads.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/integration/GameProcess.h"

namespace {

namespace fs = std::filesystem;

class GrowingFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("zt_growing_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    void Append(const std::string& text) { std::ofstream(file(), std::ios::app | std::ios::binary) << text; }
    void Write(const fs::path& to, const std::string& text) { std::ofstream(to, std::ios::binary) << text; }
    fs::path file() const { return dir_ / "log.txt"; }

    fs::path dir_;
};

TEST_F(GrowingFileTest, FollowsAppendsAcrossChunksAndPartialLines) {
    gamerun::GrowingFile log(file());
    EXPECT_EQ(log.Read(), "") << "no file yet";
    Append("first li");
    EXPECT_EQ(log.Read(), "first li");
    Append("ne\nsecond\n");
    EXPECT_EQ(log.Read(), "first line\nsecond\n");
    // More than one read's chunk at once.
    const std::string big(200000, 'x');
    Append(big);
    EXPECT_EQ(log.Read(), "first line\nsecond\n" + big);
    EXPECT_EQ(log.Read(), "first line\nsecond\n" + big) << "nothing new";
}

TEST_F(GrowingFileTest, ReadsAnewAReplacedRemovedOrShortenedFile) {
    gamerun::GrowingFile log(file());
    Append("old run's line\n");
    ASSERT_EQ(log.Read(), "old run's line\n");

    // Replaced by a longer file: an offset kept from the old one would skip
    // the new file's start.
    Write(dir_ / "new.txt", "a new file, longer than the old one\n");
    fs::rename(dir_ / "new.txt", file());
    EXPECT_EQ(log.Read(), "a new file, longer than the old one\n");

    fs::remove(file());
    EXPECT_EQ(log.Read(), "");
    Append("after the removal, longer than what was read before it\n");
    EXPECT_EQ(log.Read(), "after the removal, longer than what was read before it\n");

    fs::resize_file(file(), 5);
    EXPECT_EQ(log.Read(), "after");
}

TEST_F(GrowingFileTest, KeepsOneReaderPerPath) {
    gamerun::GrowingFiles files;
    Append("one\n");
    Write(dir_ / "other.txt", "two\n");
    EXPECT_EQ(files.Read(file()), "one\n");
    EXPECT_EQ(files.Read(dir_ / "other.txt"), "two\n");
    Append("three\n");
    EXPECT_EQ(files.Read(file()), "one\nthree\n");
}

} // namespace
