// A program in its build tree keeps its files beside itself; any other one in the
// user's data home, made private when first written to.
#include "platform/data_location.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "platform/system_message.h"
#include "platform/wide_text.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

class DataLocationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the folder name keeps test runs in separate processes apart.
    root_ = fs::temp_directory_path() / ("smskeep-data-location-" + std::to_string(::getpid()));
    fs::create_directories(root_ / "build" / "bin");
    // Only the presence of CMakeCache.txt as a regular file matters to InBuildTree; its content is
    // never read.
    std::ofstream(root_ / "build" / "CMakeCache.txt") << "CMAKE_BUILD_TYPE:STRING=Debug\n";
    // prefix/bin is named "bin" but has no CMakeCache.txt beside it, so it is not a build tree.
    fs::create_directories(root_ / "prefix" / "bin");
    fs::create_directories(root_ / "prefix" / "share" / "applications");
    fs::create_directories(root_ / "tools");
    // Looks like the build tree's bin/ but holds no build: a prefix inside a checkout.
    fs::create_directories(root_ / "checkout" / "bin");
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_;
};

TEST_F(DataLocationTest, BesideTheProgramOnlyInAWritableBuildTree) {
  enum Program { kBuildTree, kPrefix, kElsewhere, kCheckoutBin, kUnknown };
  enum Expected { kBeside, kXdg, kHomeShare, kNowhere };
  const struct {
    const char* name;
    Program program;
    bool writable;
    const char* xdg;
    const char* home;
    Expected expected;
  } cases[] = {
      {"build tree, XDG set", kBuildTree, true, "/xdg", "/home/u", kBeside},
      {"build tree, XDG unset", kBuildTree, true, "", "/home/u", kBeside},
      {"build tree, read-only", kBuildTree, false, "/xdg", "/home/u", kXdg},
      {"build tree, read-only, XDG unset", kBuildTree, false, "", "/home/u", kHomeShare},
      {"install prefix, XDG set", kPrefix, true, "/xdg", "/home/u", kXdg},
      {"install prefix, XDG unset", kPrefix, true, "", "/home/u", kHomeShare},
      {"install prefix, XDG relative", kPrefix, true, "xdg", "/home/u", kHomeShare},
      {"install prefix, read-only", kPrefix, false, "/xdg", "/home/u", kXdg},
      {"copied elsewhere", kElsewhere, true, "/xdg", "/home/u", kXdg},
      {"bin without a build", kCheckoutBin, true, "", "/home/u", kHomeShare},
      {"program folder unknown", kUnknown, false, "/xdg", "/home/u", kXdg},
      {"no home, XDG unset", kPrefix, true, "", "", kNowhere},
      {"no home, XDG relative", kPrefix, true, ".", "", kNowhere},
      {"no home, XDG set", kPrefix, true, "/xdg", "", kXdg},
  };
  // Each case builds its facts by hand, so the real environment and program folder play no part.
  for (const auto& c : cases) {
    DataLocationFacts facts;
    switch (c.program) {
      case kBuildTree: facts.program_dir = root_ / "build" / "bin"; break;
      case kPrefix: facts.program_dir = root_ / "prefix" / "bin"; break;
      case kElsewhere: facts.program_dir = root_ / "tools"; break;
      case kCheckoutBin: facts.program_dir = root_ / "checkout" / "bin"; break;
      case kUnknown: break;
    }
    // Writability comes from the case, not from the folder, so the read-only cases hold even
    // though the test created these folders writable.
    facts.program_dir_writable = c.writable;
    facts.xdg_data_home = c.xdg;
    facts.home = c.home;
    // The entries follow the order of Expected: kBeside is the program folder just set, and
    // kNowhere is the empty path.
    const fs::path expected[] = {facts.program_dir, "/xdg/Chatledger", "/home/u/.local/share/Chatledger", ""};
    EXPECT_EQ(DataDirectory(facts, "Chatledger"), expected[c.expected]) << c.name;
  }
}

TEST_F(DataLocationTest, MakesMissingFoldersPrivateAndKeepsExistingOnes) {
  // The existing folder gets 0755 so the test can show that MakeDataDirectory leaves its mode
  // alone.
  fs::create_directories(root_ / "share");
  ::chmod((root_ / "share").c_str(), 0755);
  const fs::path dir = root_ / "share" / "data" / "Chatledger";
  ASSERT_TRUE(MakeDataDirectory(dir)) << Utf16ToUtf8(SystemMessage());
  EXPECT_TRUE(fs::is_directory(dir));
  // Both folders made by the call must have exactly 0700.
  for (const fs::path& made : {root_ / "share" / "data", dir}) {
    struct stat st {};
    ASSERT_EQ(::stat(made.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << made;
  }
  struct stat st {};
  ASSERT_EQ(::stat((root_ / "share").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  // The second call succeeds because stat finds each component already a folder.
  EXPECT_TRUE(MakeDataDirectory(dir));  // again: nothing to do

  std::ofstream(root_ / "share" / "file") << "x";
  // The loop reaches "share/file" before "Chatledger": mkdir fails with EEXIST, stat sees no
  // folder, and the reason becomes ENOTDIR.
  EXPECT_FALSE(MakeDataDirectory(root_ / "share" / "file" / "Chatledger"));
  EXPECT_EQ(LastErrorCode(), ENOTDIR);
  EXPECT_FALSE(MakeDataDirectory(root_ / "share" / "file"));
  EXPECT_EQ(LastErrorCode(), ENOTDIR);
  // An empty path fails at once and sets ENOENT.
  EXPECT_FALSE(MakeDataDirectory(""));
}

}  // namespace
}  // namespace platform
