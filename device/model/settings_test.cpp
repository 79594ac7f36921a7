/*
 * Exercises the settings file in a temporary folder, reading it back raw to check the exact bytes
 * each load and save leaves behind. It covers defaults and recreation; short, long and odd-valued
 * files; and saves that fail at the directory, at the size limit and while writing.
 */
#include "device/model/settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "formats/test_support.h"
#include "platform/system_message.h"

namespace device_model {
namespace {

class SettingsTest : public ::testing::Test {
 protected:
  std::filesystem::path file() const { return dir_.path() / "settings.dat"; }
  void Write(const std::string& bytes) { std::ofstream(file(), std::ios::binary) << bytes; }
  std::string Bytes() const {
    std::ifstream in(file(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  formats::testing::TempDir dir_;
};

TEST_F(SettingsTest, MissingFileGivesAllOnAndIsRecreated) {
  FolderSelection selection;
  // All folders are set off beforehand, so the check shows that the load reset every one.
  selection.folders.fill(false);
  EXPECT_FALSE(LoadSettings(file(), selection));
  EXPECT_EQ(selection, FolderSelection{});
  // The missing file is written back with five on bytes.
  EXPECT_EQ(Bytes(), std::string("\x01\x01\x01\x01\x01", 5));
}

TEST_F(SettingsTest, ReadsEachByteAndTakesMissingOnesAsOn) {
  const struct {
    std::string bytes;
    std::array<bool, kFolderCount> expected;
  } cases[] = {
      {std::string("\x00\x00", 2), {false, false, true, true, true}},
      {std::string("\x02\x00\x00\x00\xff", 5), {true, false, false, false, true}},
      {std::string("\x00\x00\x00\x00\x00\x00\x07", 7), {false, false, false, false, false}},
      {"", {true, true, true, true, true}},
  };
  // The cases cover a short file, values other than 1 counted as on, extra bytes ignored and an
  // empty file.
  for (const auto& c : cases) {
    Write(c.bytes);
    FolderSelection selection;
    EXPECT_TRUE(LoadSettings(file(), selection));
    EXPECT_EQ(selection.folders, c.expected);
    EXPECT_EQ(Bytes(), c.bytes) << "reading must not rewrite the file";
  }
}

TEST_F(SettingsTest, SaveWritesOnesAndZerosReplacingTheFile) {
  Write("longer old contents");
  FolderSelection selection;
  selection.folders = {false, true, false, true, false};
  ASSERT_TRUE(SaveSettings(file(), selection));
  // Exactly five bytes remain: the longer old contents are gone, not overwritten in place.
  EXPECT_EQ(Bytes(), std::string("\x00\x01\x00\x01\x00", 5));
  FolderSelection back;
  ASSERT_TRUE(LoadSettings(file(), back));
  EXPECT_EQ(back, selection);
}

TEST_F(SettingsTest, FailedSaveLeavesTheReason) {
  const std::filesystem::path missing_dir = dir_.path() / "missing" / "settings.dat";
  platform::SetLastErrorCode(0);
  // The "missing" folder is not part of the default path, so SaveSettings does not create it and
  // the save fails.
  EXPECT_FALSE(SaveSettings(missing_dir, FolderSelection{}));
  EXPECT_NE(platform::LastErrorCode(), 0);
  EXPECT_FALSE(platform::SystemMessage().empty());

  // A load that cannot recreate the file still gives the defaults.
  FolderSelection selection;
  selection.folders.fill(false);
  EXPECT_FALSE(LoadSettings(missing_dir, selection));
  EXPECT_EQ(selection, FolderSelection{});
}

// A save that fails part-way (here: the disk refuses to let the file grow) keeps the
// choice from before, and nothing beside it.
TEST_F(SettingsTest, FailedSaveKeepsTheOldFile) {
  Write(std::string("\x00\x00\x00", 3));
  {
    // A three-byte size limit lets the old file stand but stops the five-byte write.
    formats::testing::ScopedFileSizeLimit full(3);
    EXPECT_FALSE(SaveSettings(file(), FolderSelection{}));
  }
  EXPECT_EQ(platform::SystemMessage(), u"File too large");
  EXPECT_EQ(Bytes(), std::string("\x00\x00\x00", 3));
  // The folder holds one entry, the settings file itself, with no leftover replacement file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 1);
}

#ifdef __linux__
TEST_F(SettingsTest, WriteFailureMidwayReportsFalse) {
  // /dev/full accepts the open and refuses every byte.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP();
  // A write failure must make the whole save report false.
  EXPECT_FALSE(SaveSettings("/dev/full", FolderSelection{}));
}
#endif

}  // namespace
}  // namespace device_model
