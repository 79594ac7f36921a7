#include "device/phone/phone_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "formats/test_support.h"
#include "platform/program_dir.h"

namespace device {
namespace {

TEST(PhoneFolderTest, PrepareMakesTheFileSystemAndRegistryOnce) {
  formats::testing::TempDir dir;
  const PhoneFolder phone(dir.path() / "phone");
  std::u16string error;
  ASSERT_TRUE(phone.Prepare(error));
  EXPECT_TRUE(std::filesystem::is_directory(phone.FileSystemRoot() / "My Documents"));
  EXPECT_TRUE(std::filesystem::is_directory(phone.FileSystemRoot() / "Storage Card"));
  std::u16string card;
  ASSERT_TRUE(phone.ReadRegistryValue(kStorageCardKey, kStorageCardValueName, card));
  EXPECT_EQ(card, u"Storage Card");
  EXPECT_EQ(phone.MessageStoreFile(), dir.path() / "phone" / "message-store.db");

  // Again, after the user has put files there and renamed the card: nothing changes.
  std::ofstream(phone.FileSystemRoot() / "My Documents" / "a.usms") << "x";
  ASSERT_TRUE(phone.SetRegistryValue(kStorageCardKey, kStorageCardValueName, u"SD", error));
  ASSERT_TRUE(phone.Prepare(error));
  ASSERT_TRUE(phone.ReadRegistryValue(kStorageCardKey, kStorageCardValueName, card));
  EXPECT_EQ(card, u"SD");
  EXPECT_TRUE(std::filesystem::is_directory(phone.FileSystemRoot() / "SD"));
  EXPECT_TRUE(std::filesystem::exists(phone.FileSystemRoot() / "My Documents" / "a.usms"));
}

TEST(PhoneFolderTest, PrepareMakesNoCardFolderOutsideTheFileSystem) {
  formats::testing::TempDir dir;
  const PhoneFolder phone(dir.path() / "phone");
  std::u16string error;
  ASSERT_TRUE(phone.Prepare(error));
  ASSERT_TRUE(phone.SetRegistryValue(kStorageCardKey, kStorageCardValueName, u"..\\..\\escaped", error));
  ASSERT_TRUE(phone.Prepare(error));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "escaped"));
}

TEST(PhoneFolderTest, PrepareReportsAFolderThatCannotBeMade) {
  formats::testing::TempDir dir;
  std::ofstream(dir.path() / "file") << "x";
  std::u16string error;
  EXPECT_FALSE(PhoneFolder(dir.path() / "file" / "phone").Prepare(error));
  EXPECT_EQ(error.rfind(u"Cannot prepare the phone folder, ", 0), 0u);
}

TEST(PhoneFolderTest, MapsAndSearchesInsideItsFileSystem) {
  formats::testing::TempDir dir;
  const PhoneFolder phone(dir.path());
  std::filesystem::path host;
  ASSERT_TRUE(phone.MapDevicePath(u"\\My Documents\\x.usms", host));
  EXPECT_EQ(host, dir.path() / "files" / "My Documents" / "x.usms");
  EXPECT_FALSE(phone.MapDevicePath(u"\\..\\message-store.db", host));

  std::u16string error;
  ASSERT_TRUE(phone.Prepare(error));
  const std::vector<FoundFile> found = phone.FindFiles(u"\\*.*");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].name, u"My Documents");
  EXPECT_EQ(found[1].name, u"Storage Card");
}

TEST(PhoneFolderTest, RootComesFromTheEnvironmentOrBesideTheProgram) {
  const char* saved = ::getenv(kPhoneDirVariable);
  const std::string restore = saved ? saved : "";
  ::setenv(kPhoneDirVariable, "/tmp/some-phone", 1);
  EXPECT_EQ(PhoneFolder::FromEnvironment().Root(), "/tmp/some-phone");
  ::setenv(kPhoneDirVariable, "", 1);
  EXPECT_EQ(PhoneFolder::FromEnvironment().Root(), platform::ProgramDirectory() / "phone");
  if (saved) {
    ::setenv(kPhoneDirVariable, restore.c_str(), 1);
  } else {
    ::unsetenv(kPhoneDirVariable);
  }
}

}  // namespace
}  // namespace device
