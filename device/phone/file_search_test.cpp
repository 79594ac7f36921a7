/*
 * Tests FindFiles against a real folder tree in a temporary directory. Each test builds entries
 * below a "files" root that holds "My Documents", runs a device pattern search, and checks the
 * names, the attributes, the sort order and which patterns find nothing.
 */
#include "device/phone/file_search.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "formats/test_support.h"

namespace device {
namespace {

class FileSearchTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(root() / "My Documents"); }
  // The host folder standing for the phone's "\". The temporary directory above it holds a file
  // that no search may reach.
  std::filesystem::path root() const { return dir_.path() / "files"; }
  void MakeFile(const std::filesystem::path& relative) { std::ofstream(root() / relative) << "x"; }
  void MakeFolder(const std::filesystem::path& relative) { std::filesystem::create_directories(root() / relative); }

  formats::testing::TempDir dir_;
};

TEST_F(FileSearchTest, ReportsNamesAndAttributesSortedByName) {
  MakeFile("My Documents/b.usms");
  MakeFile("My Documents/A.txt");
  MakeFolder("My Documents/Sub");
  MakeFolder("My Documents/.old");
  MakeFile("My Documents/.secret.usms");
  MakeFolder("My Documents/locked");
  ::chmod((root() / "My Documents/locked").c_str(), 0555);

  // The search runs while "locked" has mode 0555, so the missing owner write bit adds 0x01 to its
  // 0x10. The mode is set back to 0755 right after the search, before any check runs.
  const std::vector<FoundFile> found = FindFiles(root(), u"\\My Documents\\*.*");
  ::chmod((root() / "My Documents/locked").c_str(), 0755);

  std::vector<std::pair<std::u16string, uint32_t>> got;
  for (const FoundFile& f : found) got.emplace_back(f.name, f.attributes);
  // The order ignores ASCII case. ".old" and ".secret.usms" come first because "." sorts before
  // letters. "locked" comes before "Sub" because "l" < "s" once case is folded, although "S" < "l"
  // exactly.
  const std::vector<std::pair<std::u16string, uint32_t>> expected = {
      {u".old", 0x12}, {u".secret.usms", 0x22}, {u"A.txt", 0x20},
      {u"b.usms", 0x20}, {u"locked", 0x11}, {u"Sub", 0x10},
  };
  EXPECT_EQ(got, expected);
}

TEST_F(FileSearchTest, FiltersByPatternInTheNamedFolder) {
  MakeFolder("My Documents/Sub");
  MakeFile("My Documents/Sub/x.usms");
  MakeFile("My Documents/Sub/x.sms");
  MakeFile("My Documents/top.usms");

  const std::vector<FoundFile> found = FindFiles(root(), u"\\My Documents\\Sub\\*.usms");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, u"x.usms");
  // A doubled separator, as root + "\*.*" gives for a root ending in "\".
  EXPECT_EQ(FindFiles(root(), u"\\My Documents\\\\*.*").size(), 2u);
}

TEST_F(FileSearchTest, FindsNothingOutsideOrInMissingFolders) {
  std::ofstream(dir_.path() / "outside.usms") << "x";
  EXPECT_TRUE(FindFiles(root(), u"\\Storage Card\\*.*").empty());
  EXPECT_TRUE(FindFiles(root(), u"\\..\\*.*").empty());
  EXPECT_TRUE(FindFiles(root(), u"*.*").empty());
  EXPECT_TRUE(FindFiles(root(), u"\\My Documents\\").empty());
  // "\" itself maps inside the file system and holds "My Documents" from SetUp, so this search is
  // not empty.
  EXPECT_FALSE(FindFiles(root(), u"\\*.*").empty());
}

}  // namespace
}  // namespace device
