/*
 * Tests PhoneFolder on temporary folders. Prepare must build the file system and the registry, and
 * running it again must keep a user's files and card name. It must make no card folder outside the
 * file system and must report a folder it cannot make. Mapping and searching must stay inside
 * "files", and the root must come from the environment or from the data home.
 */
#include "device/phone/phone_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>

#include "formats/test_support.h"
#include "platform/wide_text.h"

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
  // After the card is renamed to "SD", the second Prepare reads "SD", keeps it and makes a folder
  // for it. It does not write the default back.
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
  // A card name that climbs out of "\" leaves Prepare succeeding, but nothing may appear in the
  // temporary folder above the phone root.
  ASSERT_TRUE(phone.SetRegistryValue(kStorageCardKey, kStorageCardValueName, u"..\\..\\escaped", error));
  ASSERT_TRUE(phone.Prepare(error));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "escaped"));
}

TEST(PhoneFolderTest, PrepareReportsAFolderThatCannotBeMade) {
  formats::testing::TempDir dir;
  std::ofstream(dir.path() / "file") << "x";
  std::u16string error;
  // The root's path runs through a regular file, so making it fails. The error then starts with
  // the fixed prefix, followed by the system's message.
  EXPECT_FALSE(PhoneFolder(dir.path() / "file" / "phone").Prepare(error));
  EXPECT_EQ(error.rfind(u"Cannot prepare the phone folder, ", 0), 0u);
}

TEST(PhoneFolderTest, MapsAndSearchesInsideItsFileSystem) {
  formats::testing::TempDir dir;
  const PhoneFolder phone(dir.path());
  std::filesystem::path host;
  ASSERT_TRUE(phone.MapDevicePath(u"\\My Documents\\x.usms", host));
  EXPECT_EQ(host, dir.path() / "files" / "My Documents" / "x.usms");
  // "\.." would reach the phone root, which holds the message store, so the mapping refuses it.
  EXPECT_FALSE(phone.MapDevicePath(u"\\..\\message-store.db", host));

  std::u16string error;
  ASSERT_TRUE(phone.Prepare(error));
  // Prepare made only "My Documents" and the default card folder under "\", and the search lists
  // them in name order.
  const std::vector<FoundFile> found = phone.FindFiles(u"\\*.*");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].name, u"My Documents");
  EXPECT_EQ(found[1].name, u"Storage Card");
}

// A test does not run from the build tree's bin/, so without the variable it finds the
// place an installed program uses: the data home, made private when first prepared.
TEST(PhoneFolderTest, RootComesFromTheEnvironmentOrTheDataHome) {
  formats::testing::TempDir dir;
  // Both variables are saved as text, together with whether they were set at all, so that the end
  // of the test can restore them or unset them.
  const char* saved = ::getenv(kPhoneDirVariable);
  const std::string restore = saved ? saved : "";
  const char* saved_data = ::getenv("XDG_DATA_HOME");
  const std::string restore_data = saved_data ? saved_data : "";
  ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
  ::setenv(kPhoneDirVariable, "/tmp/some-phone", 1);
  EXPECT_EQ(PhoneFolder::FromEnvironment().Root(), "/tmp/some-phone");
  ::setenv(kPhoneDirVariable, "", 1);
  const PhoneFolder phone = PhoneFolder::FromEnvironment();
  EXPECT_EQ(phone.Root(), dir.path() / "Parcelkeep" / "phone");
  std::u16string error;
  ASSERT_TRUE(phone.Prepare(error)) << platform::Utf16ToUtf8(error);
  // The program's data folder and the phone root below it were both missing, so Prepare must
  // create both with mode 0700.
  for (const std::filesystem::path& made : {dir.path() / "Parcelkeep", phone.Root()}) {
    struct stat st {};
    ASSERT_EQ(::stat(made.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << made;
  }
  EXPECT_TRUE(std::filesystem::is_directory(phone.FileSystemRoot() / "My Documents"));

  if (saved) {
    ::setenv(kPhoneDirVariable, restore.c_str(), 1);
  } else {
    ::unsetenv(kPhoneDirVariable);
  }
  if (saved_data) {
    ::setenv("XDG_DATA_HOME", restore_data.c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
}

}  // namespace
}  // namespace device
