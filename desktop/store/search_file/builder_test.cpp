// The worker that keeps the search file current: it builds a missing or damaged file,
// checks a file it did not write before it is used, and takes in our own imports.
#include "desktop/store/search_file/builder.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "desktop/store/search_file/search_file_test_support.h"

namespace desktop_store::testing {
namespace {

TEST_F(SearchFileTest, ADeletedFileIsRebuiltByTheBuilder) {
  ASSERT_TRUE(Build());
  SearchFile file;
  std::vector<int64_t> found;
  EXPECT_TRUE(file.Find(db_, u"hello", found));
  std::filesystem::remove(SearchPath());
  // What an update that failed left of the deleted file belongs to no new file.
  std::ofstream(SearchPath() + "-journal") << "left over";
  Write("insert into SMSMsg(Subject, DTime) values('HELLO late', 9)");
  EXPECT_FALSE(file.Find(db_, u"hello", found));
  {
    SearchFileBuilder builder(path_);
    builder.Poke();
    builder.Wait();
  }
  EXPECT_TRUE(SearchFileCurrent(path_));
  EXPECT_FALSE(std::filesystem::exists(SearchPath() + "-journal"));
  found.clear();
  EXPECT_TRUE(file.Find(db_, u"hello", found));
  EXPECT_EQ(found, Statement({u"", u"", u"hello"}));
}

// Damage that only reading every page finds: the builder's check finds it and builds
// the file anew.
TEST_F(SearchFileTest, TheBuilderRebuildsADamagedFile) {
  ASSERT_TRUE(Build());
  std::string bytes = FileBytes();
  bytes.at(size_t(PagesOf("search_text_data").back()) * 4096 - 20) ^= 0x01;
  ReplaceFile(bytes);
  const ino_t damaged = FileInode();
  EXPECT_TRUE(SearchFileCurrent(path_));  // as far as its state and length tell
  {
    SearchFileBuilder builder(path_);
    builder.Poke();
    builder.Wait();
  }
  EXPECT_NE(FileInode(), damaged);
  std::u16string error;
  EXPECT_TRUE(CheckSearchFile(path_, nullptr, error)) << korr::ToUtf8(error);
  ExpectSameAnswers(true);
}

// Where a builder keeps the file, a file this process did not write is used only once
// the builder has read it whole; a sound one is kept as it is.
TEST_F(SearchFileTest, AKeptFileIsUsedOnceChecked) {
  ASSERT_TRUE(Build());
  ReplaceFile(FileBytes());  // as another run of the program leaves it
  const ino_t unchecked = FileInode();
  SearchFileBuilder builder(path_);
  SearchFile file;
  std::vector<int64_t> found;
  EXPECT_FALSE(file.Find(db_, u"hello", found));
  EXPECT_EQ(Planned({u"", u"", u"hello"}), Statement({u"", u"", u"hello"}));
  builder.Poke();
  builder.Wait();
  EXPECT_EQ(FileInode(), unchecked);
  found.clear();
  ASSERT_TRUE(file.Find(db_, u"hello", found));
  EXPECT_EQ(found, Statement({u"", u"", u"hello"}));
}

// The window's and the command line's way: the import notes the file, the builder's
// worker updates it in place, no build replaces it.
TEST_F(SearchFileTest, TheImportHandsTheFileToTheBuilder) {
  ASSERT_TRUE(Build());
  const ino_t built = FileInode();
  std::vector<formats::testing::StoredMessage> messages;
  for (const char16_t* text : {u"HELLO imported", u"an éclair, hello", u"12345", u"nothing"}) {
    messages.push_back(testing::Message(u"+3", text));
    messages.back().record.MsgID = static_cast<int32_t>(messages.size());
    messages.back().record.LWDTime = static_cast<uint32_t>(messages.size() * 977);
  }
  Imported progress = ImportFile(messages);
  EXPECT_EQ(progress.added, 4);
  EXPECT_TRUE(progress.search_file.file_current);
  EXPECT_TRUE(progress.search_file.wrote);
  {
    SearchFileBuilder builder(path_);
    builder.Imported(progress.search_file);
    builder.Wait();
  }
  EXPECT_TRUE(SearchFileCurrent(path_));
  EXPECT_EQ(FileInode(), built);
  ExpectSameAnswers(true);

  // The same file again stores nothing, and the file stays as it is.
  const std::string bytes = FileBytes();
  progress = ImportFile(messages);
  EXPECT_EQ(progress.skipped, 4);
  EXPECT_TRUE(progress.search_file.file_current);
  EXPECT_FALSE(progress.search_file.wrote);
  std::u16string error;
  EXPECT_TRUE(UpdateSearchFile(path_, progress.search_file, nullptr, error)) << korr::ToUtf8(error);
  EXPECT_TRUE(SearchFileCurrent(path_));
  EXPECT_EQ(FileBytes(), bytes);
}

}  // namespace
}  // namespace desktop_store::testing
