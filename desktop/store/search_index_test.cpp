// The search file against the statement `subject like '%k%'` it stands for, over a
// store of texts made to trip it: letter case in and out of ASCII, numbers, blobs, NULL,
// embedded NULs, broken UTF-8, emoji, quotes and wildcards; and the file's life beside
// the store: stale after another program's write, deleted, cut or changed byte by byte,
// checked whole before a builder trusts it, brought up to date after our own import
// exactly as a build would have it, one for a store reached through a link, and what
// killed builds leave behind.
#include "desktop/store/search_index.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "desktop/store/message_queries.h"
#include "desktop/store/query_plans.h"
#include "desktop/store/store_indexes.h"
#include "desktop/store/store_test_support.h"
#include "formats/usms_io.h"
#include "platform/wide_text.h"

namespace desktop_store {
namespace {

// Subjects as SQL expressions, so that the store holds what the import never writes.
const char* const kSubjects[] = {
    "'Hello World'", "'HELLO'", "'hello'", "'héllo'", "'HÉLLO'", "'Éclair'", "'éclair'", "'ÉCLAIR'",
    "NULL", "''", "12345", "12.5", "x'68656c6c6f'",               // a blob holding "hello"
    "'abc' || char(0) || 'hello'",                                 // LIKE reads up to the NUL
    "cast(x'68656c6cff6f20776f726c64' as text)",                   // a stray byte
    "cast(x'c0af68656c6c6f' as text)",                             // an overlong form
    "'😀 party 😀'", "'smile😀😀😀'", "'50% off'", "'a_b_c'", "'don''t'", "'say \"hi\" now'",
    "'line' || char(10) || 'break'", "'x' || char(65535) || 'yz'", "'aaaa'", "'ABCabc'", "'hello'",
};
const char* const kTimes[] = {"NULL", "'2024-01-01 10:00:00'", "'2023-05-05 00:00:00'", "5", "'2024-01-01 10:00:00'"};

const std::u16string kKeywords[] = {
    u"hello", u"HeLLo", u"héllo", u"HÉLLO", u"éclair", u"ÉCLAIR", u"Éclair", u"123", u"234", u"2.5",
    u"12.5",  u"abc",   u"ell",   u"lo",    u"l",      u"50%",    u"a_b",    u"%",   u"_",   u"don't",
    u"😀😀",  u"😀 p",  u"e\nb",  u"aaa",   u"aaaa",   u"\uFFFD", u"x\uFFFFy", u"zqzq", u"\"hi\"", u"y\"",
    u"o w",   u"world", u"WORLD", u"cab",
};

// What an import adds after the build: the same kinds of text, at times before, between
// and after the stored ones, so that the list order changes throughout.
const char* const kImported[] = {
    "'HELLO from the import'", "'abc' || char(0) || 'HeLLo'", "cast(x'68656c6cff6f' as text)", "123456", "2.5",
    "NULL", "x'68656c6c6f'", "'x' || char(65535) || 'yz'", "'ÉCLAIR new'", "'😀😀 new'", "'hello'",
};

// Whether the search file must answer for |keyword| (else the scan does).
bool IndexTakes(std::u16string_view keyword) {
  if (keyword.find_first_of(u"%_") != std::u16string_view::npos) return false;
  if (keyword.find_first_of(u"\uFFFD\uFFFE\uFFFF") != std::u16string_view::npos) return false;
  size_t characters = 0;
  for (char16_t c : keyword) characters += (c & 0xFC00) != 0xDC00;
  return characters >= 3;
}

std::vector<int64_t> Ids(const korr::CSqliteVector& rows) {
  std::vector<int64_t> ids;
  for (size_t i = 0; i < rows.size(); ++i) ids.push_back(rows[i].GetInt(u"msgid"));
  return ids;
}

class SearchIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.File("store.smsdb2");
    std::u16string error;
    ASSERT_TRUE(OpenMessageStore(db_, path_, error)) << korr::ToUtf8(error);
    ASSERT_TRUE(CreateStoreIndexes(db_));
    int n = 0;
    for (const char* subject : kSubjects) {
      const std::string address = n % 3 ? "'+1'" : "'+2'";
      const std::string folder = n % 4 ? "'Inbox'" : "'Sentedbox'";
      ASSERT_TRUE(db_.Execute(std::string("insert into SMSMsg(SendAddress, Sender, Subject, Folder, DTime) values(") +
                              address + ", 'Ann', " + subject + ", " + folder + ", " +
                              kTimes[n % std::size(kTimes)] + ")"))
          << subject << ": " << korr::ToUtf8(db_.LastError());
      ++n;
    }
    // The statements' order of ties is the table's own, which holds where no index
    // takes part: they run on a copy without the indexes.
    db_.Close();
    std::filesystem::copy_file(platform::Utf16ToUtf8(path_), platform::Utf16ToUtf8(dir_.File("plain.smsdb2")));
    ASSERT_TRUE(OpenMessageStore(db_, path_, error));
    ASSERT_TRUE(OpenMessageStore(plain_, dir_.File("plain.smsdb2"), error));
    korr::CSqliteVector indexes;
    ASSERT_TRUE(plain_.Query(indexes, "select name from sqlite_master where type = 'index' and sql is not null"));
    for (size_t i = 0; i < indexes.size(); ++i) {
      ASSERT_TRUE(plain_.Execute("drop index \"" + indexes[i].GetText(u"name") + "\""));
    }
  }

  // |sql| on the store and on its plain copy.
  void Write(const std::string& sql) {
    ASSERT_TRUE(db_.Execute(sql)) << korr::ToUtf8(db_.LastError());
    ASSERT_TRUE(plain_.Execute(sql)) << korr::ToUtf8(plain_.LastError());
  }

  bool Build() {
    std::u16string error;
    const bool ok = BuildSearchFile(path_, nullptr, error);
    EXPECT_TRUE(ok) << korr::ToUtf8(error);
    return ok;
  }

  std::vector<int64_t> Statement(const MessageQuery& q) {
    korr::CSqliteVector rows;
    EXPECT_TRUE(StatementLoadQueryPage(plain_, rows, q, 0, 0)) << korr::ToUtf8(plain_.LastError());
    return Ids(rows);
  }

  std::vector<int64_t> Planned(const MessageQuery& q) {
    korr::CSqliteVector rows;
    int32_t count = -1, pages = -1;
    QueryPlans plans(db_);
    EXPECT_TRUE(PlannedCountQuery(plans, q, 3, count, pages)) << korr::ToUtf8(db_.LastError());
    EXPECT_TRUE(PlannedLoadQueryPage(plans, rows, q, 0, 0)) << korr::ToUtf8(db_.LastError());
    EXPECT_EQ(static_cast<size_t>(count), rows.size());
    return Ids(rows);
  }

  // Every keyword, alone and within each contact, agrees with the statement; the
  // search file answers exactly those it should when |current|, and puts any scan's
  // hits in order.
  void ExpectSameAnswers(bool current) {
    SearchFile file;
    for (const std::u16string& keyword : kKeywords) {
      SCOPED_TRACE(korr::ToUtf8(keyword));
      const MessageQuery all{u"", u"", keyword};
      std::vector<int64_t> found;
      const bool answered = file.Find(db_, keyword, found);
      EXPECT_EQ(answered, current && IndexTakes(keyword));
      if (answered) {
        EXPECT_EQ(found, Statement(all));
      }
      std::vector<int64_t> scanned;
      EXPECT_EQ(file.Scan(db_, keyword, scanned), current);
      if (current) {
        EXPECT_EQ(scanned, Statement(all));
      }
      EXPECT_EQ(Planned(all), Statement(all));
      for (const std::u16string address : {u"+1", u"+2"}) {
        const MessageQuery within{address, u"", keyword};
        EXPECT_EQ(Planned(within), Statement(within)) << korr::ToUtf8(address);
      }
    }
  }

  std::string SearchPath() const { return platform::Utf16ToUtf8(SearchFilePath(path_)); }

  // Stores kImported as our import stores messages: in a transaction of its own that
  // notes the search file before its first write. The plain copy gets them too.
  SearchFileBefore ImportRows() {
    EXPECT_TRUE(db_.BeginTransaction());
    SearchFileBefore before = ReadSearchFileBefore(db_);
    int n = 0;
    for (const char* subject : kImported) {
      Write(std::string("insert into SMSMsg(SendAddress, Subject, Folder, DTime) values('+1', ") + subject +
            ", 'Inbox', " + kTimes[n++ % std::size(kTimes)] + ")");
    }
    const bool wrote = db_.TransactionHasWritten();
    EXPECT_TRUE(db_.CommitTransaction());
    ReadSearchFileAfter(db_, wrote, before);
    return before;
  }

  // What an import into the store did.
  struct Imported {
    std::u16string result;
    int32_t added = 0, skipped = 0;
    SearchFileBefore search_file;
  };

  // Imports |messages| through the import itself, into the store and its plain copy.
  Imported ImportFile(const std::vector<formats::testing::StoredMessage>& messages) {
    formats::CUSmsIo io;
    const std::u16string file_path = dir_.File("import.usms");
    EXPECT_EQ(formats::testing::WriteAll(io, file_path, messages), u"");
    Imported imported;
    for (korr::CSqliteDatabase* db : {&plain_, &db_}) {
      platform::File file;
      std::u16string ignored;
      ImportProgress progress;
      EXPECT_TRUE(io.BeginRestore(file_path, file, progress.result));
      ImportMessages(*db, io, file, progress);
      io.EndRestore(file, ignored);
      imported = {progress.result, progress.added.load(), progress.skipped.load(), progress.search_file};
    }
    return imported;
  }

  // The search file's bytes; empty when there is none.
  std::string FileBytes() const {
    std::ifstream f(SearchPath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }

  ino_t FileInode() const {
    struct stat st {};
    return ::stat(SearchPath().c_str(), &st) == 0 ? st.st_ino : 0;
  }

  // |bytes| in place of the search file, as another program writes a file whole: a new
  // file renamed over it.
  void ReplaceFile(const std::string& bytes) const {
    const std::string temp = SearchPath() + ".replacing";
    std::ofstream(temp, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
    std::filesystem::rename(temp, SearchPath());
  }

  // The numbers of the search file's pages that hold |table|, in order.
  std::vector<int64_t> PagesOf(const char* table) const {
    sqlite3* f = nullptr;
    EXPECT_EQ(sqlite3_open_v2(SearchPath().c_str(), &f, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(f, "select pageno from dbstat where name = ?1 order by pageno", -1, &s, nullptr),
              SQLITE_OK);
    sqlite3_bind_text(s, 1, table, -1, SQLITE_STATIC);
    std::vector<int64_t> pages;
    while (sqlite3_step(s) == SQLITE_ROW) pages.push_back(sqlite3_column_int64(s, 0));
    sqlite3_finalize(s);
    sqlite3_close(f);
    EXPECT_FALSE(pages.empty()) << table;
    return pages;
  }

  // Everything the file holds: its state, order and odd texts, and every trigram of
  // every text where it stands.
  std::string FileContents() const {
    sqlite3* f = nullptr;
    EXPECT_EQ(sqlite3_open(SearchPath().c_str(), &f), SQLITE_OK);
    std::string all;
    for (const char* sql : {
             "select format, counter, pages, schema_cookie, max_id, messages from search_state",
             "select hex(ids) from search_order",
             "select MsgID from search_odd order by MsgID",
             "create virtual table temp.v using fts5vocab(main, search_text, instance)",
             "select term, doc, offset from temp.v order by doc, offset, term",
         }) {
      sqlite3_stmt* s = nullptr;
      EXPECT_EQ(sqlite3_prepare_v2(f, sql, -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(f);
      while (sqlite3_step(s) == SQLITE_ROW) {
        for (int i = 0; i < sqlite3_column_count(s); ++i) {
          const auto* text = sqlite3_column_text(s, i);
          all.append(text ? reinterpret_cast<const char*>(text) : "NULL", size_t(sqlite3_column_bytes(s, i)));
          all += '|';
        }
        all += '\n';
      }
      sqlite3_finalize(s);
    }
    sqlite3_close(f);
    return all;
  }

  // After the build, an import that the file takes in: current again, answering as the
  // statement does and holding exactly what a build of the store holds.
  void ExpectUpdatedAsBuilt() {
    ASSERT_TRUE(Build());
    const SearchFileBefore before = ImportRows();
    EXPECT_TRUE(before.file_current);
    EXPECT_FALSE(SearchFileCurrent(path_));
    std::u16string error;
    ASSERT_TRUE(UpdateSearchFile(path_, before, nullptr, error)) << korr::ToUtf8(error);
    EXPECT_TRUE(SearchFileCurrent(path_));
    ExpectSameAnswers(true);
    const std::string updated = FileContents();
    ASSERT_TRUE(Build());
    EXPECT_EQ(updated, FileContents());
  }

  formats::testing::TempDir dir_;
  std::u16string path_;
  korr::CSqliteDatabase db_, plain_;
};

TEST_F(SearchIndexTest, AnswersAsLikeDoes) {
  ASSERT_TRUE(Build());
  EXPECT_TRUE(SearchFileCurrent(path_));
  ExpectSameAnswers(true);
}

TEST_F(SearchIndexTest, AStoreWithoutMessagesFindsNothing) {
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
TEST_F(SearchIndexTest, AStaleFileIsNotUsed) {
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
TEST_F(SearchIndexTest, NotUsedInsideAWriteTransaction) {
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

TEST_F(SearchIndexTest, ADeletedFileIsRebuiltByTheBuilder) {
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

// Whatever happened to the file's bytes, no answer differs from the statement's: a cut
// file is never used, a changed page fails every search that reads it, and the full
// check finds every one of them, after which the file is not current.
TEST_F(SearchIndexTest, ADamagedFileIsNeverBelieved) {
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
TEST_F(SearchIndexTest, APageWrittenByAnotherProgramIsDamaged) {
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

// Damage that only reading every page finds: the builder's check finds it and builds
// the file anew.
TEST_F(SearchIndexTest, TheBuilderRebuildsADamagedFile) {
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
TEST_F(SearchIndexTest, AKeptFileIsUsedOnceChecked) {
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

// A store opened through a symbolic link in another folder has one search file, beside
// the file the link leads to, whichever name builds it and whichever looks for it.
TEST_F(SearchIndexTest, AStoreReachedThroughALinkHasOneSearchFile) {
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

// A build removes the temporary files of builds whose process has ended, and only
// those: one still held by a running build stays until that build is over.
TEST_F(SearchIndexTest, ABuildRemovesWhatEndedBuildsLeftBehind) {
  const std::string dead = SearchPath() + ".new-1-1", running = SearchPath() + ".new-2-1";
  // A build killed while it wrote its file.
  const pid_t killed = ::fork();
  ASSERT_GE(killed, 0);
  if (killed == 0) {
    const int fd = ::open(dead.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::write(fd, "partial", 7) != 7) ::_exit(1);
    ::raise(SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(killed, &status, 0), killed);
  ASSERT_TRUE(WIFSIGNALED(status));
  // A build still running in another process, until told to end.
  int ready[2], end[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(end), 0);
  const pid_t builder = ::fork();
  ASSERT_GE(builder, 0);
  if (builder == 0) {
    ::close(end[1]);
    const int fd = ::open(running.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
    const char locked = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
    char ignored;
    if (::write(ready[1], &locked, 1) != 1 || ::read(end[0], &ignored, 1) < 0) ::_exit(1);
    ::_exit(0);
  }
  char locked = 0;
  ASSERT_EQ(::read(ready[0], &locked, 1), 1);
  ASSERT_EQ(locked, 'y');

  ASSERT_TRUE(Build());
  EXPECT_FALSE(std::filesystem::exists(dead));
  EXPECT_TRUE(std::filesystem::exists(running));

  ::close(end[1]);
  ASSERT_EQ(::waitpid(builder, &status, 0), builder);
  ASSERT_TRUE(Build());
  EXPECT_FALSE(std::filesystem::exists(running));
  for (const int fd : {ready[0], ready[1], end[0]}) ::close(fd);
}

// Ids at both ends of the range and far apart, as another program may store them.
TEST_F(SearchIndexTest, IdsFarApart) {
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

// A stopped build leaves nothing behind, not even its unfinished file.
TEST_F(SearchIndexTest, AStoppedBuildLeavesNoFile) {
  const std::atomic<bool> stop{true};
  std::u16string error;
  EXPECT_FALSE(BuildSearchFile(path_, &stop, error));
  EXPECT_FALSE(error.empty());
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(SearchPath()).parent_path())) {
    EXPECT_EQ(entry.path().string().find("-search"), std::string::npos) << entry.path();
  }
}

TEST_F(SearchIndexTest, ABuildIntoAFolderItCannotWriteFails) {
  formats::testing::TempDir elsewhere;
  const std::u16string missing = elsewhere.File("no-such-folder/store.smsdb2");
  std::u16string error;
  EXPECT_FALSE(BuildSearchFile(missing, nullptr, error));
  EXPECT_FALSE(error.empty());
}

TEST_F(SearchIndexTest, AnImportIsAddedAsABuildAddsIt) { ExpectUpdatedAsBuilt(); }

TEST_F(SearchIndexTest, AnImportIntoAStoreWithoutMessagesIsAddedAsABuildAddsIt) {
  Write("delete from SMSMsg");
  ExpectUpdatedAsBuilt();
}

// The window's and the command line's way: the import notes the file, the builder's
// worker updates it in place, no build replaces it.
TEST_F(SearchIndexTest, TheImportHandsTheFileToTheBuilder) {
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

// Whenever the update could differ from a build, it changes nothing: the file stays
// stale for the builder, and the answers stay the statement's.
TEST_F(SearchIndexTest, AnUpdateIsRefusedUnlessTheImportAloneWrote) {
  const auto other_program = [this](const char* file, const char* sql) {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file, &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(other);
    sqlite3_close(other);
  };
  const std::string store = platform::Utf16ToUtf8(path_);
  const std::atomic<bool> stop{true};
  struct Case {
    const char* name;
    std::function<void()> before_import, after_import;
    const std::atomic<bool>* stop = nullptr;
  };
  const Case cases[] = {
      {"stale before the import", [&] { Write("update SMSMsg set Subject = 'hello again' where MsgID = 2"); }, {}},
      {"no file before the import", [&] { std::filesystem::remove(SearchPath()); }, {}},
      {"another program wrote after the import",
       {},
       [&] {
         other_program(store.c_str(), "insert into SMSMsg(Subject, DTime) values('hello other', 3)");
         ASSERT_TRUE(plain_.Execute("insert into SMSMsg(Subject, DTime) values('hello other', 3)"));
       }},
      {"the file's state changed", {}, [&] { other_program(SearchPath().c_str(), "update search_state set pages = pages + 1"); }},
      {"stopped", {}, {}, &stop},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Build());
    if (c.before_import) c.before_import();
    const SearchFileBefore before = ImportRows();
    if (c.after_import) c.after_import();
    const std::string bytes = FileBytes();
    std::u16string error;
    EXPECT_FALSE(UpdateSearchFile(path_, before, c.stop, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(FileBytes(), bytes);
    EXPECT_FALSE(SearchFileCurrent(path_));
  }
  ExpectSameAnswers(false);
}

TEST_F(SearchIndexTest, AFailedImportLeavesTheFileAsItWas) {
  ASSERT_TRUE(Build());
  const std::string bytes = FileBytes();
  ASSERT_TRUE(db_.Execute("create temp trigger boom before insert on SMSMsg when new.Subject = 'boom' "
                          "begin select raise(abort, 'boom'); end"));
  std::vector<formats::testing::StoredMessage> messages = {testing::Message(u"+3", u"hello"),
                                                          testing::Message(u"+3", u"boom")};
  messages[0].record.MsgID = 1;
  messages[1].record.MsgID = 2;
  const Imported progress = ImportFile(messages);
  EXPECT_EQ(progress.result, u"No.2:insert sms error, boom");
  EXPECT_FALSE(progress.search_file.file_current);
  {
    SearchFileBuilder builder(path_);
    builder.Imported(progress.search_file);
    builder.Wait();
  }
  EXPECT_EQ(FileBytes(), bytes);
  EXPECT_TRUE(SearchFileCurrent(path_));
}

}  // namespace
}  // namespace desktop_store
