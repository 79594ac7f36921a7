#include "desktop/store/store_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>

#include "desktop/store/store_template.h"
#include "formats/test_support.h"
#include "platform/wide_text.h"

namespace desktop_store {
namespace {

using formats::testing::ReadFileBytes;

// One string per schema object (type, name and creation text joined by spaces), ordered by name so
// that a test can address each object by its index: AddressTable, MsgRec, NameTable, SMSMsg, then
// sqlite_sequence.
std::vector<std::string> Schema(korr::CSqliteDatabase& db) {
  korr::CSqliteVector rows;
  EXPECT_TRUE(db.Query(rows, "select type, name, tbl_name, sql from sqlite_master order by name"));
  std::vector<std::string> out;
  for (size_t i = 0; i < rows.size(); ++i) {
    out.push_back(rows[i].GetText(u"type") + " " + rows[i].GetText(u"name") + " " + rows[i].GetText(u"sql"));
  }
  return out;
}

TEST(StoreFileTest, FirstStartWritesTheTemplateAndLaterStartsWriteNothing) {
  formats::testing::TempDir dir;
  const std::u16string path = dir.File("db2.smsdb2");
  korr::CSqliteDatabase db;
  std::u16string error;
  ASSERT_TRUE(OpenMessageStore(db, path, error)) << platform::Utf16ToUtf8(error);
  db.Close();
  EXPECT_EQ(ReadFileBytes(path), std::string(StoreTemplate()));
  // Ten pages of 1024 bytes, the page size checked in the schema test.
  EXPECT_EQ(StoreTemplate().size(), 10240u);

  // The second open must not write: the same modification time, to the nanosecond, shows the
  // template was not written again over a store that is not empty.
  struct stat before {};
  ASSERT_EQ(::stat(platform::Utf16ToUtf8(path).c_str(), &before), 0);
  ASSERT_TRUE(OpenMessageStore(db, path, error));
  int64_t count = -1;
  // 0 means a row with a value, so SMSMsg exists and holds no messages.
  EXPECT_EQ(db.QueryInt(&count, "select count(*) from SMSMsg"), 0);
  EXPECT_EQ(count, 0);
  db.Close();
  struct stat after {};
  ASSERT_EQ(::stat(platform::Utf16ToUtf8(path).c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(ReadFileBytes(path), std::string(StoreTemplate()));
}

TEST(StoreFileTest, TemplateHoldsExactlyTheSchema) {
  formats::testing::TempDir dir;
  korr::CSqliteDatabase db;
  std::u16string error;
  ASSERT_TRUE(OpenMessageStore(db, dir.File("db2.smsdb2"), error));
  const std::vector<std::string> schema = Schema(db);
  // Two views and two tables, plus sqlite_sequence, which the engine keeps for tables with
  // AUTOINCREMENT keys.
  ASSERT_EQ(schema.size(), 5u);
  EXPECT_EQ(schema[0],
            "view AddressTable CREATE VIEW [AddressTable] AS\r\n"
            "select Address from (\r\n"
            "select recaddress as Address from msgrec\r\n"
            "group by recaddress\r\n"
            "union\r\n"
            "select sendaddress as Address from smsmsg\r\n"
            "group by sendaddress ) tmp\r\n"
            "group by Address");
  // The views are compared whole, CRLF line ends included, because the engine keeps the creation
  // text as it was written.
  EXPECT_EQ(schema[2],
            "view NameTable CREATE VIEW [NameTable] AS\r\n"
            "select address, name\r\n"
            "from(\r\n"
            "select recaddress as [Address], recname as [name] from msgrec\r\n"
            "group by recname\r\n"
            "union\r\n"
            "select sendaddress as [Address], sender as [name] from smsmsg\r\n"
            "group by sender) tmp\r\n"
            "group by address, name");
  EXPECT_EQ(schema[1].substr(0, 13), "table MsgRec ");
  EXPECT_EQ(schema[3].substr(0, 13), "table SMSMsg ");
  EXPECT_EQ(schema[4].substr(0, 22), "table sqlite_sequence ");

  korr::CSqliteVector columns;
  ASSERT_TRUE(db.Query(columns, "select name, type, \"notnull\", pk from pragma_table_info('SMSMsg')"));
  std::string described;
  for (size_t i = 0; i < columns.size(); ++i) {
    described += columns[i].GetText(u"name") + ":" + columns[i].GetText(u"type") + ";";
  }
  EXPECT_EQ(described,
            "MsgID:INTEGER;SendAddress:VARCHAR(50);Sender:VARCHAR(50);Subject:TEXT;MsgClass:VARCHAR(20);"
            "Folder:VARCHAR(50);MTime:TIMESTAMP;DTime:TIMESTAMP;MsgFlag:INTEGER;LWDTime:INTEGER;"
            "HWDTime:INTEGER;LWMTime:INTEGER;HWMTime:INTEGER;MsgSize:INTEGER;");
  // quote() turns NULL into the text NULL, so a sequence that never counted can be told apart from
  // an empty text.
  korr::CSqliteVector sequence;
  ASSERT_TRUE(db.Query(sequence, "select name, quote(seq) as q from sqlite_sequence"));
  ASSERT_EQ(sequence.size(), 1u);
  EXPECT_EQ(sequence[0].GetText(u"name") + " " + sequence[0].GetText(u"q"), "SMSMsg NULL");
  int64_t value = 0;
  ASSERT_EQ(db.QueryInt(&value, "pragma page_size"), 0);
  EXPECT_EQ(value, 1024);
  korr::CSqliteVector encoding;
  ASSERT_TRUE(db.Query(encoding, "pragma encoding"));
  EXPECT_EQ(encoding[0].GetText(u"encoding"), "UTF-8");
}

TEST(StoreFileTest, FailuresGiveTheSystemsOrTheEnginesText) {
  formats::testing::TempDir dir;
  korr::CSqliteDatabase db;
  std::u16string error;
  // The folder "missing" is not the default store's, so it is not made; creating the template
  // fails with the system's text for a missing folder.
  EXPECT_FALSE(OpenMessageStore(db, dir.File("missing/db2.smsdb2"), error));
  EXPECT_EQ(error, u"No such file or directory");

  const std::u16string junk = dir.File("junk.smsdb2");
  formats::testing::WriteFileBytes(junk, std::string(4096, 'j'));
  // A file that is not empty is kept as it is, and the engine only reports it as no database on
  // the first query.
  ASSERT_TRUE(OpenMessageStore(db, junk, error));  // opening reads nothing yet
  int64_t count = 0;
  EXPECT_EQ(db.QueryInt(&count, "select count(*) from SMSMsg"), -1);
  EXPECT_EQ(db.LastError(), u"file is not a database");
}

// A first start on a full disk leaves no store at all, so the next start tries again
// instead of failing on an empty file; an empty file from before is replaced.
TEST(StoreFileTest, TheTemplateLandsWholeOrNotAtAll) {
  formats::testing::TempDir dir;
  const std::u16string path = dir.File("db2.smsdb2");
  korr::CSqliteDatabase db;
  std::u16string error;
  {
    // A limit of 4096 bytes, below the template's 10240, makes the write fail, and the template
    // never appears at the path.
    formats::testing::ScopedFileSizeLimit full(4096);
    EXPECT_FALSE(OpenMessageStore(db, path, error));
  }
  EXPECT_EQ(error, u"File too large");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

  // An empty file stands for a first start that failed part-way; the open replaces it with the
  // template.
  formats::testing::WriteFileBytes(path, "");
  ASSERT_TRUE(OpenMessageStore(db, path, error)) << platform::Utf16ToUtf8(error);
  int64_t count = -1;
  EXPECT_EQ(db.QueryInt(&count, "select count(*) from SMSMsg"), 0) << platform::Utf16ToUtf8(db.LastError());
  db.Close();
  EXPECT_EQ(ReadFileBytes(path), std::string(StoreTemplate()));
  std::vector<std::string> names;
  // Only the store is left in the folder: replacing the empty file left nothing else beside it.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"db2.smsdb2"});
}

// A test does not run from the build tree's bin/, so it finds the place an installed
// program uses: the data home, whose folder the first open makes.
TEST(StoreFileTest, DefaultStoreGoesIntoTheDataHomeWhichTheFirstOpenMakes) {
  formats::testing::TempDir dir;
  // Copied into |restore| because setenv may invalidate the pointer getenv returned.
  const char* saved = ::getenv("XDG_DATA_HOME");
  const std::string restore = saved ? saved : "";
  ::setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
  const std::u16string path = DefaultStorePath();
  EXPECT_EQ(platform::Utf16ToUtf8(path), (dir.path() / "data" / "Chatledger" / "db2.smsdb2").string());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "data"));  // asking makes nothing

  korr::CSqliteDatabase db;
  std::u16string error;
  ASSERT_TRUE(OpenMessageStore(db, path, error)) << platform::Utf16ToUtf8(error);
  db.Close();
  EXPECT_EQ(ReadFileBytes(path), std::string(StoreTemplate()));
  struct stat st {};
  ASSERT_EQ(::stat((dir.path() / "data" / "Chatledger").c_str(), &st), 0);
  // The folder made for the default store is open to its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A folder the user names must exist.
  EXPECT_FALSE(OpenMessageStore(db, dir.File("elsewhere/db2.smsdb2"), error));
  // The open fails, and the folder of a path that is not the default store's is not made.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "elsewhere"));
  // One the default store needs but cannot have is named.
  ::setenv("XDG_DATA_HOME", platform::Utf16ToUtf8(path).c_str(), 1);
  // XDG_DATA_HOME now names the store file itself, so the default store's folder would have to go
  // beneath a regular file and cannot be made.
  EXPECT_FALSE(OpenMessageStore(db, DefaultStorePath(), error));
  EXPECT_TRUE(error.starts_with(u"Cannot make the store's folder " + path)) << platform::Utf16ToUtf8(error);

  // Puts the environment back as it was, so that tests run after this one see the original data
  // home.
  if (saved) {
    ::setenv("XDG_DATA_HOME", restore.c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
}

}  // namespace
}  // namespace desktop_store
