// The search file's answers against the statement they stand for, and a file that is
// stale, damaged or reached through a link.
#include "desktop/store/search_file/search.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "desktop/store/search_file/search_file_test_support.h"

namespace desktop_store::testing {
namespace {

TEST_F(SearchFileTest, AnswersAsLikeDoes) {
  ASSERT_TRUE(Build());
  EXPECT_TRUE(SearchFileCurrent(path_));
  ExpectSameAnswers(true);
}

TEST_F(SearchFileTest, AStoreWithoutMessagesFindsNothing) {
  Write("delete from SMSMsg");
  ASSERT_TRUE(Build());
  SearchFile file;
  std::vector<int64_t> found{7};
  found.clear();
  EXPECT_TRUE(file.Find(db_, u"hello", found));
  EXPECT_TRUE(found.empty());
}

// Any write, by this connection or another program, leaves the file unused until it is
// built again; the answers stay the statement's all along.
TEST_F(SearchFileTest, AStaleFileIsNotUsed) {
  ASSERT_TRUE(Build());
  Write("update SMSMsg set Subject = 'hello again' where Subject = 'ABCabc'");
  EXPECT_FALSE(SearchFileCurrent(path_));
  ExpectSameAnswers(false);
  ASSERT_TRUE(Build());
  ExpectSameAnswers(true);

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(platform::Utf16ToUtf8(path_).c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "delete from SMSMsg where Subject = 'hello'", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  ASSERT_TRUE(plain_.Execute("delete from SMSMsg where Subject = 'hello'"));
  ExpectSameAnswers(false);
}

// The window's own connection keeps the file open between searches; inside a write
// transaction nothing on disk says what the store holds.
TEST_F(SearchFileTest, NotUsedInsideAWriteTransaction) {
  ASSERT_TRUE(Build());
  SearchFile file;
  std::vector<int64_t> found;
  EXPECT_TRUE(file.Find(db_, u"hello", found));
  ASSERT_TRUE(db_.BeginTransaction());
  ASSERT_TRUE(db_.Execute("insert into SMSMsg(Subject) values('hello there')"));
  ASSERT_TRUE(plain_.Execute("insert into SMSMsg(Subject) values('hello there')"));
  found.clear();
  EXPECT_FALSE(file.Find(db_, u"hello", found));
  EXPECT_EQ(Planned({u"", u"", u"hello"}), Statement({u"", u"", u"hello"}));
  ASSERT_TRUE(db_.CommitTransaction());
  EXPECT_FALSE(file.Find(db_, u"hello", found));
}

// Whatever happened to the file's bytes, no answer differs from the statement's: a cut
// file is never used, a changed page fails every search that reads it, and the full
// check finds every one of them, after which the file is not current.
TEST_F(SearchFileTest, ADamagedFileIsNeverBelieved) {
  constexpr size_t kPage = 4096;
  const auto flip = [](std::string& bytes, size_t at) { bytes.at(at) = static_cast<char>(~bytes.at(at)); };
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
    bool never_used;  // the cheap check on opening the file sees it
  };
  std::vector<Case> cases;
  for (const char* cut : {"1", "100", "4094", "4096"}) {
    cases.push_back({cut, [cut](std::string& b) { b.resize(b.size() - std::stoul(cut)); }, true});
  }
  cases.push_back({"cut to nothing", [](std::string& b) { b.clear(); }, true});
  cases.push_back({"text in its place", [](std::string& b) { b = "not a database"; }, true});
  cases.push_back({"a byte of the header", [&](std::string& b) { flip(b, 60); }, true});
  cases.push_back({"a byte of the first page", [&](std::string& b) { flip(b, 1000); }, true});
  cases.push_back({"a byte of a page in the middle", [&](std::string& b) { flip(b, b.size() / kPage / 2 * kPage + 2000); },
                   false});
  cases.push_back({"a byte of the last page", [&](std::string& b) { flip(b, b.size() - kPage + 100); }, false});
  cases.push_back({"a byte of the list order", [&](std::string& b) { flip(b, size_t(PagesOf("search_order").back()) * kPage - 20); },
                   false});
  cases.push_back({"a byte of the index's data", [&](std::string& b) {
                     flip(b, size_t(PagesOf("search_text_data").back()) * kPage - 20);
                   },
                   false});
  cases.push_back({"two pages swapped", [&](std::string& b) {
                     const size_t x = size_t(PagesOf("search_text_data").back() - 1) * kPage;
                     const size_t y = size_t(PagesOf("search_order").back() - 1) * kPage;
                     std::swap_ranges(b.begin() + std::ptrdiff_t(x), b.begin() + std::ptrdiff_t(x + kPage),
                                      b.begin() + std::ptrdiff_t(y));
                   },
                   false});
  // Enough messages for an index of many pages.
  Write("with recursive n(i) as (select 1 union all select i + 1 from n where i < 1500) "
        "insert into SMSMsg(SendAddress, Subject, Folder, DTime) "
        "select '+1', 'hello ' || i || ' world ' || (i * 7919 % 1000), 'Inbox', i % 400 from n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Build());
    ASSERT_TRUE(SearchFileCurrent(path_));
    std::string bytes = FileBytes();
    ASSERT_EQ(bytes.size() % kPage, 0u);
    c.damage(bytes);
    ReplaceFile(bytes);
    SearchFile file;
    for (const std::u16string& keyword : kKeywords) {
      SCOPED_TRACE(korr::ToUtf8(keyword));
      const MessageQuery all{u"", u"", keyword};
      std::vector<int64_t> found;
      const bool answered = file.Find(db_, keyword, found);
      if (answered) {
        EXPECT_EQ(found, Statement(all));
      }
      EXPECT_FALSE(answered && c.never_used);
      EXPECT_EQ(Planned(all), Statement(all));
    }
    std::u16string error;
    EXPECT_FALSE(CheckSearchFile(path_, nullptr, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(SearchFileCurrent(path_));
  }
}

// A page changed by a program that did not keep its checksum (the engine's own shell) is
// a damaged page like any other, however sound the file looks to the engine.
TEST_F(SearchFileTest, APageWrittenByAnotherProgramIsDamaged) {
  ASSERT_TRUE(Build());
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(SearchPath().c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "pragma user_version = 7", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  SearchFile file;
  std::vector<int64_t> found;
  EXPECT_FALSE(file.Find(db_, u"hello", found));
  EXPECT_FALSE(SearchFileCurrent(path_));
  EXPECT_EQ(Planned({u"", u"", u"hello"}), Statement({u"", u"", u"hello"}));
}

// A store opened through a symbolic link in another folder has one search file, beside
// the file the link leads to, whichever name builds it and whichever looks for it.
TEST_F(SearchFileTest, AStoreReachedThroughALinkHasOneSearchFile) {
  const std::filesystem::path folder = dir_.path() / "elsewhere";
  std::filesystem::create_directory(folder);
  std::filesystem::create_symlink(platform::Utf16ToUtf8(path_), folder / "linked.smsdb2");
  const std::u16string link = platform::Utf8ToUtf16((folder / "linked.smsdb2").string());
  EXPECT_EQ(SearchFilePath(link), SearchFilePath(path_));
  std::u16string error;
  ASSERT_TRUE(BuildSearchFile(link, nullptr, error)) << korr::ToUtf8(error);
  EXPECT_TRUE(std::filesystem::exists(SearchPath()));
  EXPECT_FALSE(std::filesystem::exists(folder / "linked.smsdb2-search"));
  EXPECT_TRUE(SearchFileCurrent(link));

  korr::CSqliteDatabase through_link;
  ASSERT_TRUE(OpenMessageStore(through_link, link, error));
  SearchFile file;
  std::vector<int64_t> found;
  ASSERT_TRUE(file.Find(through_link, u"hello", found));
  EXPECT_EQ(found, Statement({u"", u"", u"hello"}));
}

// Ids at both ends of the range and far apart, as another program may store them.
TEST_F(SearchFileTest, IdsFarApart) {
  for (const char* id : {"-9223372036854775808", "9223372036854775807", "1099511627776", "-5"}) {
    Write(std::string("insert into SMSMsg(MsgID, Subject, DTime) values(") + id + ", 'Hello " + id + "', 7)");
  }
  ASSERT_TRUE(Build());
  SearchFile file;
  std::vector<int64_t> found, want;
  ASSERT_TRUE(file.Find(db_, u"hello", found));
  sqlite3_stmt* s = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(plain_.handle(), "select MsgID from SMSMsg where Subject like '%hello%' order by DTime",
                               -1, &s, nullptr),
            SQLITE_OK);
  while (sqlite3_step(s) == SQLITE_ROW) want.push_back(sqlite3_column_int64(s, 0));
  sqlite3_finalize(s);
  EXPECT_EQ(found, want);
  EXPECT_GE(want.size(), 4u);
}

}  // namespace
}  // namespace desktop_store::testing
