/*
 * Runs CSqliteDatabase and the row classes against a fresh file in a temporary directory. The
 * tests cover binding every parameter kind, reading values back by column names in any case,
 * 64-bit and 32-bit integer reads, QueryInt's three results, how long LastError keeps its text,
 * nested transactions, failures raised while stepping, and waiting for another connection's lock.
 * Each fixture test starts from an empty table t with one column for each of the engine's storage
 * kinds.
 */
#include "desktop/store/sqlite_database.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "desktop/store/damaged_store_test_support.h"
#include "formats/test_support.h"

namespace korr {
namespace {

// Every test gets its own TempDir and file, so counts and row ids start from an empty t.
class SqliteDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db_.Open(dir_.File("test.db")));
    ASSERT_TRUE(db_.Execute("create table t(id integer primary key, n integer, s text, f real, b blob)"));
  }
  // n starts at -1 so that a failed QueryInt shows as -1 rather than as an empty table. EXPECT is
  // used because gtest's ASSERT macros cannot appear in a function that returns a value.
  int32_t Count() {
    int64_t n = -1;
    EXPECT_EQ(db_.QueryInt(&n, "select count(*) from t"), 0);
    return n;
  }

  formats::testing::TempDir dir_;
  // Members are destroyed in reverse order, so the connection closes before dir_ is destroyed.
  CSqliteDatabase db_;
};

TEST_F(SqliteDatabaseTest, BindsEveryKindAndReadsRowsByAnyCase) {
  const std::string text = "O'Neil \xc3\xa9";
  const std::u16string wide = u"wide \u4e2d";
  const char blob[] = {1, 0, 2};
  CSqliteParam wide_param;
  wide_param.kind = CSqliteParamKind::kWideText;
  wide_param.value.data = wide.c_str();
  CSqliteParam blob_param;
  blob_param.kind = CSqliteParamKind::kBlob;
  blob_param.value.data = blob;
  blob_param.length = 3;
  CSqliteParam float_param;
  float_param.kind = CSqliteParamKind::kFloat;
  float_param.value.f64 = -2.75;
  ASSERT_TRUE(db_.Execute("insert into t(n, s, f, b) values(?, ?, ?, ?)",
                          {MakeInt64(static_cast<int32_t>(0x80000000u)), MakeText(text), float_param, blob_param}));
  ASSERT_TRUE(db_.Execute("insert into t(n, s) values(?, ?)", {MakeNull(), wide_param}));

  CSqliteVector rows;
  ASSERT_TRUE(db_.Query(rows, "select * from t order by id"));
  ASSERT_EQ(rows.size(), 2u);
  // "N" finds column n: Find folds A-Z in the requested name before comparing.
  EXPECT_EQ(rows[0].GetInt(u"N"), static_cast<int32_t>(0x80000000u));  // the same 32-bit pattern
  EXPECT_EQ(rows[0].GetText(u"s"), text);
  // -2.75 truncated toward zero gives -2, not -3.
  EXPECT_EQ(rows[0].GetInt(u"F"), -2);  // truncated toward zero
  EXPECT_EQ(rows[0].GetText(u"b"), "");
  EXPECT_EQ(rows[0].GetText(u"N"), "-2147483648");
  EXPECT_EQ(rows[1].GetInt(u"n"), 0);
  // A NULL reads as 0 through GetInt and as "" through GetText.
  EXPECT_EQ(rows[1].GetText(u"n"), "");
  EXPECT_EQ(FromUtf8(rows[1].GetText(u"S")), wide);
  EXPECT_EQ(rows[1].GetInt(u"missing"), 0);
  // The shared name table keeps the statement's column order.
  EXPECT_EQ(rows[0].columns(), (CSqliteColumns{u"id", u"n", u"s", u"f", u"b"}));
}

// Ids may be any of the engine's integers: rows and QueryInt keep all 64 bits, while
// GetInt keeps a word's low 32 as before.
TEST_F(SqliteDatabaseTest, IntegersKeepAll64Bits) {
  const struct {
    const char* value;
    int64_t whole;
  } cases[] = {{"3000000000", 3000000000}, {"-3000000000", -3000000000}, {"9223372036854775807", INT64_MAX},
               {"'9223372036854775807x'", INT64_MAX}, {"3000000000.9", 3000000000}, {"1e300", 0}};
  for (const auto& c : cases) {
    CSqliteVector rows;
    ASSERT_TRUE(db_.Query(rows, std::string("select ") + c.value + " as v"));
    EXPECT_EQ(rows[0].GetInt64(u"v"), c.whole) << c.value;
  }
  int64_t out = 0;
  ASSERT_EQ(db_.QueryInt(&out, "select -3000000000"), 0);
  EXPECT_EQ(out, -3000000000);
  CSqliteVector rows;
  ASSERT_TRUE(db_.Query(rows, "select 3000000000 as v"));
  // GetInt keeps the low 32 bits: 3000000000 - 4294967296 = -1294967296. GetText still gives the
  // whole value.
  EXPECT_EQ(rows[0].GetInt(u"v"), static_cast<int32_t>(3000000000u));
  EXPECT_EQ(rows[0].GetText(u"v"), "3000000000");
}

TEST_F(SqliteDatabaseTest, GetIntReadsTheLeadingNumberOfAText) {
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {{"  42abc", 42}, {"-7", -7}, {"+3", 3}, {"x1", 0}, {"", 0}};
  for (const auto& c : cases) {
    const std::string text = c.text;
    ASSERT_TRUE(db_.Execute("insert into t(s) values(?)", {MakeText(text)}));
  }
  CSqliteVector rows;
  ASSERT_TRUE(db_.Query(rows, "select s from t order by id"));
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].GetInt(u"s"), cases[i].value) << cases[i].text;
  // SetText matches "S" to column s. A name with no column is ignored.
  rows[0].SetText(u"S", "replaced");
  rows[0].SetText(u"absent", "ignored");
  EXPECT_EQ(rows[0].GetText(u"s"), "replaced");
}

TEST_F(SqliteDatabaseTest, QueryIntResults) {
  int64_t out = 99;
  EXPECT_EQ(db_.QueryInt(&out, "select count(*) from t"), 0);
  EXPECT_EQ(out, 0);
  out = 99;
  // t is empty, so there is no row: the result is 1 and out keeps 99.
  EXPECT_EQ(db_.QueryInt(&out, "select n from t"), 1);  // no row
  EXPECT_EQ(db_.QueryInt(&out, "select null"), 1);
  EXPECT_EQ(out, 99);
  // The statement fails to prepare, so the result is -1 and the engine's message is recorded.
  EXPECT_EQ(db_.QueryInt(&out, "select nonsense from nowhere"), -1);
  EXPECT_NE(db_.LastError().find(u"no such table"), std::u16string::npos);
}

TEST_F(SqliteDatabaseTest, FailuresKeepTheirTextUntilTheNext) {
  CSqliteVector rows;
  EXPECT_FALSE(db_.Query(rows, "select * from missing"));
  const std::u16string error = db_.LastError();
  EXPECT_EQ(error, u"no such table: missing");
  // A success leaves the previous failure's text in place.
  EXPECT_TRUE(db_.Execute("insert into t(n) values(1)"));
  EXPECT_EQ(db_.LastError(), error);
  // Row id 1 was taken by the insert just before.
  EXPECT_FALSE(db_.Execute("insert into t(id) values(?)", {MakeInt(1)}));  // the row exists
  EXPECT_EQ(db_.LastError(), u"UNIQUE constraint failed: t.id");
  // One placeholder and two parameters: binding position 2 fails, so Execute returns false.
  EXPECT_FALSE(db_.Execute("insert into t(id) values(?)", {MakeInt(5), MakeInt(6)}));  // too many
}

TEST_F(SqliteDatabaseTest, TransactionsNest) {
  // At depth 0 there is nothing to commit or roll back.
  EXPECT_FALSE(db_.CommitTransaction());
  EXPECT_FALSE(db_.RollbackTransaction());
  ASSERT_TRUE(db_.BeginTransaction());
  ASSERT_TRUE(db_.BeginTransaction());
  EXPECT_EQ(db_.TransactionDepth(), 2);
  ASSERT_TRUE(db_.Execute("insert into t(n) values(1)"));
  // The inner commit only lowers the depth. The rollback at depth 1 then ends the whole
  // transaction and discards the insert, so the count is 0.
  ASSERT_TRUE(db_.CommitTransaction());  // inner: nothing committed yet
  ASSERT_TRUE(db_.RollbackTransaction());
  EXPECT_EQ(db_.TransactionDepth(), 0);
  EXPECT_EQ(Count(), 0);

  ASSERT_TRUE(db_.BeginTransaction());
  ASSERT_TRUE(db_.BeginTransaction());
  ASSERT_TRUE(db_.Execute("insert into t(n) values(1)"));
  ASSERT_TRUE(db_.CommitTransaction());
  // This is the outermost commit, the only one that runs COMMIT.
  ASSERT_TRUE(db_.CommitTransaction());
  EXPECT_EQ(Count(), 1);
}

// A step that fails is a failed query, whether the file is damaged or the engine
// refuses the statement only once it runs; the rows delivered before stay.
TEST_F(SqliteDatabaseTest, AnErrorWhileSteppingFailsTheQuery) {
  const std::string text(100, 'x');
  // Sixty rows of 100 bytes fill several pages, so damaging the last page still leaves earlier
  // rows readable.
  for (int i = 0; i < 60; ++i) ASSERT_TRUE(db_.Execute("insert into t(s) values(?)", {MakeText(text)}));

  CSqliteVector rows;
  // The pattern is 60002 bytes, beyond SQLite's default 50000-byte LIKE pattern limit. The
  // statement prepares, and the failure comes only when it steps.
  const std::string pattern = "%" + std::string(60000, 'x') + "%";
  EXPECT_FALSE(db_.Query(rows, "select * from t where s like ?", {MakeText(pattern)}));
  EXPECT_EQ(db_.LastError(), u"LIKE or GLOB pattern too complex");

  // The file is closed before it is damaged and reopened afterwards, so the connection reads the
  // damaged page from the file.
  db_.Close();
  ASSERT_EQ(desktop_store::testing::DamageLastPageOf(dir_.File("test.db"), "t"), "");
  ASSERT_TRUE(db_.Open(dir_.File("test.db")));
  EXPECT_FALSE(db_.Query(rows, "select * from t"));
  EXPECT_EQ(db_.LastError(), u"database disk image is malformed");
  // Rows read before the damaged page reach the sink and stay there after the failure.
  EXPECT_GT(rows.size(), 0u);
  EXPECT_LT(rows.size(), 60u);
}

// Another process's lock is waited for: a reader while a writer commits, and a second
// writer, which must not fail at its first write after it has read.
TEST_F(SqliteDatabaseTest, WaitsForAnotherConnectionsLock) {
  // The helper opens a transaction on other and inserts a row. It returns a thread that commits
  // 300 ms later. The thread holds other by reference, so each thread is joined before other is
  // destroyed.
  const auto hold_briefly = [](CSqliteDatabase& other, const char* begin) {
    EXPECT_TRUE(other.Execute(begin));
    EXPECT_TRUE(other.Execute("insert into t(n) values(1)"));
    return std::thread([&other] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      EXPECT_TRUE(other.Execute("COMMIT"));
    });
  };
  CSqliteDatabase other;
  ASSERT_TRUE(other.Open(dir_.File("test.db")));

  // Count has to wait until this commit before it can read, and then it sees the inserted row.
  std::thread writer = hold_briefly(other, "BEGIN EXCLUSIVE");  // as while committing
  EXPECT_EQ(Count(), 1) << ToUtf8(db_.LastError());
  writer.join();

  writer = hold_briefly(other, "BEGIN IMMEDIATE");
  // BeginTransaction runs BEGIN IMMEDIATE, which waits for the other writer's commit. That is why
  // the count inside it is already 2.
  ASSERT_TRUE(db_.BeginTransaction()) << ToUtf8(db_.LastError());
  EXPECT_EQ(Count(), 2);
  EXPECT_TRUE(db_.Execute("insert into t(n) values(2)")) << ToUtf8(db_.LastError());
  EXPECT_TRUE(db_.CommitTransaction()) << ToUtf8(db_.LastError());
  writer.join();
  // Two rows come from other and one from this connection.
  EXPECT_EQ(Count(), 3);
}

TEST(SqlTextTest, QuoteSqlTextDoublesEveryQuote) {
  EXPECT_EQ(QuoteSqlText(u"O'Neil"), "O''Neil");
  // Each quote is doubled on its own, including adjacent quotes.
  EXPECT_EQ(QuoteSqlText(u"''x'"), "''''x''");
  EXPECT_EQ(QuoteSqlText(u"\u00e9"), "\xc3\xa9");
}

TEST(SqliteRowsTest, BorrowedRowsOutliveTheirOwnersClear) {
  auto columns = std::make_shared<const CSqliteColumns>(CSqliteColumns{u"a"});
  CSqliteVector owner, borrower;
  auto row = std::make_shared<CSqliteMap>(columns);
  row->AddInteger(7);
  owner.AddRow(row);
  borrower.AddRow(owner.Shared(0));
  // After the local pointer and the owner let go, borrower's shared pointer is the only one
  // keeping the row alive.
  row.reset();
  owner.Clear();
  EXPECT_EQ(borrower[0].GetInt(u"A"), 7);
}

}  // namespace
}  // namespace korr
