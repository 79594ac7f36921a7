/*
 * Checks the dialog helpers against a simulated phone prepared in a temporary folder. Files and
 * folders are created on the host under the phone's file-system root and then found through device
 * paths. The filter and name tests need no phone.
 */
#include "device/model/file_locations.h"

#include <gtest/gtest.h>

#include <fstream>

#include "formats/test_support.h"

namespace device_model {
namespace {

using Names = std::vector<std::u16string>;

class FileLocationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::u16string error;
    // Every test depends on the prepared phone folder and its registry, so a failed preparation
    // stops the test.
    ASSERT_TRUE(phone_.Prepare(error));
  }
  // Each file gets one byte of content; only its existence matters here.
  void MakeFile(const std::filesystem::path& relative) { std::ofstream(phone_.FileSystemRoot() / relative) << "x"; }
  void MakeFolder(const std::filesystem::path& relative) {
    std::filesystem::create_directories(phone_.FileSystemRoot() / relative);
  }

  formats::testing::TempDir dir_;
  device::PhoneFolder phone_{dir_.path()};
};

TEST_F(FileLocationsTest, StorageCardRootComesFromTheRegistryAndNeedsEntries) {
  EXPECT_EQ(StorageCardRoot(phone_), u"\\Storage Card\\");
  // The card folder has no entries yet, so the card counts as absent.
  EXPECT_FALSE(StorageCardExists(phone_, u"\\Storage Card\\"));
  MakeFile("Storage Card/a.usms");
  EXPECT_TRUE(StorageCardExists(phone_, u"\\Storage Card\\"));
  // A root without the trailing backslash finds the same entries.
  EXPECT_TRUE(StorageCardExists(phone_, u"\\Storage Card"));

  std::u16string error;
  ASSERT_TRUE(phone_.SetRegistryValue(device::kStorageCardKey, device::kStorageCardValueName, u"SD", error));
  EXPECT_EQ(StorageCardRoot(phone_), u"\\SD\\");
  EXPECT_FALSE(StorageCardExists(phone_, u"\\SD\\"));
  // Without the registry file the value cannot be read, so there is no root.
  std::filesystem::remove(phone_.RegistryFile());
  EXPECT_EQ(StorageCardRoot(phone_), std::nullopt);
}

TEST_F(FileLocationsTest, OnlyPlainDirectoriesAreFolders) {
  MakeFolder("My Documents/Work");
  // The leading dot gives this folder the hidden attribute. It is therefore not a plain folder,
  // but FilesMatching lists it as a match for *.usms.
  MakeFolder("My Documents/.Hidden.usms");
  MakeFolder("My Documents/Archive");
  MakeFile("My Documents/Archive/inside.usms");
  MakeFolder("My Documents/Work/Deeper");
  MakeFile("My Documents/top.usms");
  MakeFile("My Documents/top.txt");

  // Only direct entries are listed, sorted by name; Deeper lies inside Work and does not appear.
  EXPECT_EQ(PlainSubfolders(phone_, kMainMemoryRoot), (Names{u"Archive", u"Work"}));
  EXPECT_EQ(FilesMatching(phone_, kMainMemoryRoot, u"*.usms"), (Names{u".Hidden.usms", u"top.usms"}));
  EXPECT_EQ(FilesMatching(phone_, u"\\My Documents\\Archive\\", u"*.usms"), (Names{u"inside.usms"}));
  EXPECT_TRUE(PlainSubfolders(phone_, u"\\Storage Card\\").empty());
  // A path with ".." is refused by the mapping, which shows up as an empty list.
  EXPECT_TRUE(PlainSubfolders(phone_, u"\\..\\").empty());
}

TEST(FileTypesTest, SplitsFiltersAndPatterns) {
  const std::vector<FileType> types = SplitFilter(u"Text File(*.txt)|*.txt|All|*.*|Odd");
  ASSERT_EQ(types.size(), 3u);
  EXPECT_EQ(types[0].text, u"Text File(*.txt)");
  EXPECT_EQ(types[0].pattern, u"*.txt");
  EXPECT_EQ(types[1].pattern, u"*.*");
  EXPECT_EQ(types[2].text, u"Odd");
  EXPECT_EQ(types[2].pattern, u"");

  EXPECT_EQ(PatternExtension(u"*.usms"), u".usms");
  EXPECT_EQ(PatternExtension(u"*.tar.gz"), u".gz");
  EXPECT_EQ(PatternExtension(u"*"), u"");
  EXPECT_EQ(SplitPatterns(u"*.usms"), (Names{u"*.usms"}));
  EXPECT_EQ(SplitPatterns(u"*.usms;;*.sms;"), (Names{u"*.usms", u"*.sms"}));
}

TEST(FileTypesTest, NamesRefuseTheNineCharacters) {
  // Blanks only, ".." and non-ASCII letters are all accepted; only emptiness and the nine
  // characters are refused.
  for (const std::u16string_view good : {u"   ", u"Parcelkeep_20093397", u"a.usms", u"..", u"\u00e9t\u00e9"}) {
    EXPECT_TRUE(IsUsableFileName(good));
  }
  for (const std::u16string_view bad : {u"", u"a\\b", u"a/b", u"a:b", u"a*", u"a?", u"\"", u"<", u">", u"|"}) {
    EXPECT_FALSE(IsUsableFileName(bad));
  }
}

}  // namespace
}  // namespace device_model
