// The search file's tests share one store, made to trip the file: letter case in and
// out of ASCII, numbers, blobs, NULL, embedded NULs, broken UTF-8, emoji, quotes and
// wildcards, at delivery times full of ties. Every answer is held to the statement
// `subject like '%k%'` on a plain copy of the store without indexes, whose order of
// ties is the table's own.
//
// search_test.cpp: the answers, and the file never believed when stale or damaged;
// build_test.cpp: a build, and what killed builds leave behind; update_test.cpp: the
// file brought up to date after our own import exactly as a build would have it;
// builder_test.cpp: the worker that keeps the file current.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "desktop/store/import.h"
#include "desktop/store/message_queries.h"
#include "desktop/store/query_plans.h"
#include "desktop/store/search_file/build.h"
#include "desktop/store/search_file/format.h"
#include "desktop/store/search_file/search.h"
#include "desktop/store/search_file/update.h"
#include "desktop/store/store_indexes.h"
#include "desktop/store/store_test_support.h"
#include "formats/usms_io.h"
#include "platform/wide_text.h"

namespace desktop_store::testing {

// Subjects as SQL expressions, so that the store holds what the import never writes.
inline const char* const kSubjects[] = {
    "'Hello World'", "'HELLO'", "'hello'", "'héllo'", "'HÉLLO'", "'Éclair'", "'éclair'", "'ÉCLAIR'",
    "NULL", "''", "12345", "12.5", "x'68656c6c6f'",               // a blob holding "hello"
    "'abc' || char(0) || 'hello'",                                 // LIKE reads up to the NUL
    "cast(x'68656c6cff6f20776f726c64' as text)",                   // a stray byte
    "cast(x'c0af68656c6c6f' as text)",                             // an overlong form
    "'😀 party 😀'", "'smile😀😀😀'", "'50% off'", "'a_b_c'", "'don''t'", "'say \"hi\" now'",
    "'line' || char(10) || 'break'", "'x' || char(65535) || 'yz'", "'aaaa'", "'ABCabc'", "'hello'",
};
inline const char* const kTimes[] = {"NULL", "'2024-01-01 10:00:00'", "'2023-05-05 00:00:00'", "5", "'2024-01-01 10:00:00'"};

inline const std::u16string kKeywords[] = {
    u"hello", u"HeLLo", u"héllo", u"HÉLLO", u"éclair", u"ÉCLAIR", u"Éclair", u"123", u"234", u"2.5",
    u"12.5",  u"abc",   u"ell",   u"lo",    u"l",      u"50%",    u"a_b",    u"%",   u"_",   u"don't",
    u"😀😀",  u"😀 p",  u"e\nb",  u"aaa",   u"aaaa",   u"\uFFFD", u"x\uFFFFy", u"zqzq", u"\"hi\"", u"y\"",
    u"o w",   u"world", u"WORLD", u"cab",
};

// What an import adds after the build: the same kinds of text, at times before, between
// and after the stored ones, so that the list order changes throughout.
inline const char* const kImported[] = {
    "'HELLO from the import'", "'abc' || char(0) || 'HeLLo'", "cast(x'68656c6cff6f' as text)", "123456", "2.5",
    "NULL", "x'68656c6c6f'", "'x' || char(65535) || 'yz'", "'ÉCLAIR new'", "'😀😀 new'", "'hello'",
};

// Whether the search file must answer for |keyword| (else the scan does).
inline bool IndexTakes(std::u16string_view keyword) {
  if (keyword.find_first_of(u"%_") != std::u16string_view::npos) return false;
  if (keyword.find_first_of(u"\uFFFD\uFFFE\uFFFF") != std::u16string_view::npos) return false;
  size_t characters = 0;
  for (char16_t c : keyword) characters += (c & 0xFC00) != 0xDC00;
  return characters >= 3;
}

inline std::vector<int64_t> Ids(const korr::CSqliteVector& rows) {
  std::vector<int64_t> ids;
  for (size_t i = 0; i < rows.size(); ++i) ids.push_back(rows[i].GetInt(u"msgid"));
  return ids;
}

class SearchFileTest : public ::testing::Test {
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

}  // namespace desktop_store::testing
