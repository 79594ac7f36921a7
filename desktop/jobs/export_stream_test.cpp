// The export as it streams rows in batches and holds the writer's bytes, against the
// export as it was: the store's statements loaded whole, each message's recipients
// asked for on their own, every message written before the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "desktop/jobs/export_job.h"
#include "desktop/store/message_queries.h"
#include "desktop/store/query_plans.h"
#include "desktop/store/store_file.h"
#include "desktop/store/store_indexes.h"
#include "desktop/store/store_recipient_source.h"
#include "formats/message_file.h"
#include "formats/test_support.h"
#include "platform/wide_text.h"

namespace desktop_jobs {
namespace {

using formats::FileFormat;
using formats::MessageFile;

std::u16string Decimal(size_t n) { return platform::DecimalText(static_cast<int32_t>(n)); }

// Where the store has the index on MsgRec's MsgID, a .csv UTF-8 export reads its rows
// straight from the statements (ExportReader::NextUtf8); the tests run without the
// indexes first, then with them, so that both paths meet the reference.
bool AddIndexes(korr::CSqliteDatabase& db) {
  return desktop_store::CreateStoreIndexes(db) && desktop_store::ExportReader::ReadsRecipientsByIndex(db);
}

// The export without batches or held bytes, over rows loaded whole.
std::u16string ReferenceExport(korr::CSqliteDatabase& db, const korr::CSqliteVector& rows, FileFormat format,
                               const std::u16string& path) {
  MessageFile file(format);
  formats::CSmsIoBase& io = file.io();
  desktop_store::StoreRecipientSource recipients(db);
  platform::File handle;
  std::u16string result, ignored;
  if (!io.BeginBackup(path, handle, result)) return result;
  bool ok = io.ReserveHeader(handle, result) && io.WriteTotal(handle, static_cast<uint32_t>(rows.size()), result);
  for (size_t i = 0; ok && i < rows.size(); ++i) {
    const formats::SmsMessage record = desktop_store::ReadMessageRow(rows[i]);
    std::u16string error;
    if (!io.WriteSms(handle, formats::RecordMessage(record, recipients), error)) {
      result = u"NO." + Decimal(i + 1) + u":, " + error;
      ok = false;
    }
  }
  ok = ok && io.WriteValidate(handle, result) && io.PublishBackup(handle, result);
  io.EndBackup(handle, ignored);
  return ok ? u"Export Completed." : result;
}

class ExportStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::u16string error;
    ASSERT_TRUE(desktop_store::OpenMessageStore(db_, dir_.File("db2.smsdb2"), error));
  }

  // Messages with what the import never writes: NULLs, ties and odd types in DTime,
  // quotes, commas and line breaks in texts; recipients stored out of message order.
  void FillTrickyStore(int messages) {
    std::mt19937 rng(20240611);
    const auto pick = [&](std::vector<std::string> values) { return values[rng() % values.size()]; };
    ASSERT_TRUE(db_.Execute("begin"));
    std::vector<std::string> recipients;
    for (int i = 1; i <= messages; ++i) {
      const std::string sql =
          "insert into SMSMsg(SendAddress, Sender, Subject, MsgClass, Folder, DTime, MsgFlag, LWDTime, HWDTime, "
          "LWMTime, HWMTime, MsgSize) values(" +
          pick({"'+4915100001'", "NULL", "''", "'+44 20 7946'"}) + ", " +
          pick({"'Anna'", "NULL", "'O''Brien'", "'\"Q\", Ltd'"}) + ", " +
          pick({"'hi, \"you\"\nthere'", "NULL", "''", "'50% off_now'", "'Grüße 中文 😀'", "'a\r\nb'"}) + ", " +
          pick({"'IPM.SMStext'", "NULL"}) + ", " +
          pick({"'Inbox'", "'Inbox\\Work'", "'Sentedbox'", "NULL", "'Draft'"}) + ", " +
          pick({"NULL", "'2015-01-01 08:00:00'", "'2015-01-01 08:00:00'", "'2014-12-31 23:59:59'", "5", "'x'",
                "2.5", "'2016-02-29 12:00:00'"}) +
          ", " + pick({"1", "NULL", "33"}) + ", " + std::to_string(rng()) + ", " +
          pick({"30418329", "NULL", "0"}) + ", " + std::to_string(rng()) + ", 30418329, " +
          pick({"12", "NULL"}) + ")";
      ASSERT_TRUE(db_.Execute(sql)) << platform::Utf16ToUtf8(db_.LastError());
      for (unsigned r = rng() % 4; r > 0; --r) {
        recipients.push_back("insert into MsgRec(RecAddress, RecName, RecFlag, MsgID) values(" +
                             pick({"'+4930100003'", "NULL", "'+1 (555) 0100'", "''"}) + ", " +
                             pick({"'Bob'", "NULL", "'Cleo; \"C\"'", "''"}) + ", " + pick({"1", "NULL"}) + ", " +
                             std::to_string(i) + ")");
      }
    }
    std::shuffle(recipients.begin(), recipients.end(), rng);
    for (const std::string& sql : recipients) ASSERT_TRUE(db_.Execute(sql));
    ASSERT_TRUE(db_.Execute("commit"));
  }

  // Values the rows convert: bytes that are not UTF-8, numbers and blobs in text
  // columns, texts and fractions in number columns, a zero byte inside a text.
  void AddOddValues() {
    const std::string texts[] = {"cast(X'E4B822' as text)", "cast(X'EDA080F09F9880' as text)", "42", "2.5",
                                 "X'0102'", "'a' || char(0) || 'b'", "cast(X'C0AFF4908080FF' as text)"};
    const std::string numbers[] = {"'17abc'", "3.9", "X'01'", "' -5'", "4294967297", "NULL", "-1"};
    ASSERT_TRUE(db_.Execute("begin"));
    for (size_t i = 0; i < std::size(texts); ++i) {
      const std::string& t = texts[i];
      const std::string& n = numbers[i];
      ASSERT_TRUE(db_.Execute("insert into SMSMsg(SendAddress, Sender, Subject, MsgClass, Folder, DTime, MsgFlag, "
                              "LWDTime, HWDTime, LWMTime, HWMTime, MsgSize) values(" +
                              t + ", " + t + ", " + t + ", " + t + ", " + t + ", '2015-01-01 08:00:00', " + n +
                              ", " + n + ", 30418329, 12345, " + n + ", " + n + ")"))
          << platform::Utf16ToUtf8(db_.LastError());
      ASSERT_TRUE(db_.Execute("insert into MsgRec(RecAddress, RecName, RecFlag, MsgID) values(" + t + ", " +
                              texts[(i + 1) % std::size(texts)] + ", 1, last_insert_rowid())"));
    }
    ASSERT_TRUE(db_.Execute("commit"));
  }

  // Ids past 32 bits and past what a double holds exactly, each with a recipient, and a
  // recipient whose MsgID is a fraction: the streamed lookup must tell them apart as the
  // statement does.
  void AddFarIds() {
    const std::string ids[] = {"3000000000", "9007199254740992", "9007199254740993"};
    for (const std::string& id : ids) {
      ASSERT_TRUE(db_.Execute("insert into SMSMsg(MsgID, SendAddress, Subject, Folder, DTime) values(" + id +
                              ", '+4930100003', 'far " + id + "', 'Inbox', '2030-01-01 00:00:0" +
                              std::to_string(&id - ids) + "')"));
      ASSERT_TRUE(db_.Execute("insert into MsgRec(RecAddress, RecName, MsgID) values('+4930100003', 'to " + id +
                              "', " + id + ")"));
    }
    ASSERT_TRUE(db_.Execute("insert into MsgRec(RecAddress, RecName, MsgID) values('+1', 'half', 2.5)"));
  }

  // The streamed export of |ids| in batches of |batch| rows, holding |held| bytes.
  std::u16string Streamed(std::vector<int64_t> ids, FileFormat format, const std::u16string& path, size_t batch,
                          size_t held, ExportProgress& progress, bool read_ahead = false) {
    StoredRows rows(db_, std::move(ids), batch);
    if (read_ahead) EXPECT_TRUE(rows.ReadAhead());
    MessageFile file(format);
    RunExportWorker(db_, path, file.io(), rows, progress, held);
    EXPECT_TRUE(progress.done.load(std::memory_order_acquire));
    return progress.result;
  }

  formats::testing::TempDir dir_;
  korr::CSqliteDatabase db_;
};

// Every format, everything and a few queries: the same bytes, in the same order.
TEST_F(ExportStreamTest, StreamedExportWritesTheBytesOfTheWholeRowExport) {
  FillTrickyStore(60);
  AddOddValues();
  AddFarIds();
  struct Case {
    std::string name;
    desktop_store::MessageQuery query;  // empty: every message
  };
  const std::vector<Case> cases = {
      {"all", {}}, {"folder Inbox", {u"", u"Inbox", u""}}, {"keyword o", {u"", u"", u"o"}},
      {"contact", {u"+4930100003", u"", u""}}};
  size_t count = 0;
  const formats::FileFormatInfo* all = formats::AllFormats(count);
  for (const bool indexed : {false, true}) {
    if (indexed) ASSERT_TRUE(AddIndexes(db_));
    for (const Case& c : cases) {
      korr::CSqliteVector whole;
      std::vector<int64_t> ids;
      desktop_store::QueryPlans plans(db_);
      if (desktop_store::KindOf(c.query) == desktop_store::QueryKind::kNone) {
        ASSERT_TRUE(desktop_store::QueryAllMessages(db_, whole));
        ASSERT_TRUE(desktop_store::PlannedAllMessageIds(plans, ids));
      } else {
        ASSERT_TRUE(desktop_store::StatementLoadQueryPage(db_, whole, c.query, 0, 0));
        ASSERT_TRUE(desktop_store::PlannedQueryIds(plans, c.query, ids));
      }
      ASSERT_GT(whole.size(), 3u) << c.name;
      for (size_t i = 0; i < count; ++i) {
        for (const bool read_ahead : {false, true}) {
          SCOPED_TRACE(c.name + " as " + all[i].cli_name + (indexed ? ", indexed" : "") +
                       (read_ahead ? ", read ahead" : ""));
          const std::u16string want = dir_.File("want"), got = dir_.File("got");
          ASSERT_EQ(ReferenceExport(db_, whole, all[i].format, want), u"Export Completed.");
          ExportProgress progress;
          ASSERT_EQ(Streamed(ids, all[i].format, got, 7, 300, progress, read_ahead), u"Export Completed.");
          EXPECT_EQ(progress.total.load(), static_cast<int32_t>(whole.size()));
          EXPECT_EQ(progress.current.load(), static_cast<int32_t>(whole.size()));
          EXPECT_EQ(formats::testing::ReadFileBytes(got), formats::testing::ReadFileBytes(want));
        }
      }
    }
  }
}

// With the file's size limited anywhere, the held export fails with the text of the
// export that wrote each message at once: the same message, the same field. The
// held bytes reach the system only later, so some failures surface at a later
// message than the one they name.
TEST_F(ExportStreamTest, AHeldWriteThatFailsNamesTheFirstMessageNotTaken) {
  FillTrickyStore(40);
  AddOddValues();
  korr::CSqliteVector whole;
  std::vector<int64_t> ids;
  ASSERT_TRUE(desktop_store::QueryAllMessages(db_, whole));
  desktop_store::QueryPlans plans(db_);
  ASSERT_TRUE(desktop_store::PlannedAllMessageIds(plans, ids));
  size_t count = 0;
  const formats::FileFormatInfo* all = formats::AllFormats(count);
  for (const bool indexed : {false, true}) {
    if (indexed) ASSERT_TRUE(AddIndexes(db_));
    int noticed_later = 0;
    for (size_t i = 0; i < count; ++i) {
      const std::u16string want = dir_.File("want"), got = dir_.File("got");
      ASSERT_EQ(ReferenceExport(db_, whole, all[i].format, want), u"Export Completed.");
      const size_t size = formats::testing::ReadFileBytes(want).size();
      for (size_t limit = 0; limit < size; limit += std::max<size_t>(1, size / 50)) {
        SCOPED_TRACE(std::string(all[i].cli_name) + " limited to " + std::to_string(limit) + " of " +
                     std::to_string(size) + " bytes" + (indexed ? ", indexed" : ""));
        std::u16string expected, actual;
        ExportProgress progress;
        {
          formats::testing::ScopedFileSizeLimit limited(limit);
          expected = ReferenceExport(db_, whole, all[i].format, want);
          actual = Streamed(ids, all[i].format, got, 7, 300, progress);
        }
        EXPECT_NE(actual, u"Export Completed.");
        EXPECT_EQ(actual, expected);
        if (expected.starts_with(u"NO.") &&
            progress.current.load() > std::stoi(platform::Utf16ToUtf8(expected.substr(3)))) {
          ++noticed_later;
        }
      }
    }
    EXPECT_GT(noticed_later, 0);
  }
}

// Rows that went away between listing and writing fail the export at their place, as
// the file's count could not be kept; the count was known before the first row.
TEST_F(ExportStreamTest, AMessageGoneBeforeItsBatchFailsTheExport) {
  FillTrickyStore(20);
  std::vector<int64_t> ids;
  desktop_store::QueryPlans plans(db_);
  ASSERT_TRUE(desktop_store::PlannedAllMessageIds(plans, ids));
  ASSERT_TRUE(db_.Execute("delete from SMSMsg where MsgID = " + std::to_string(ids[9])));
  ASSERT_TRUE(AddIndexes(db_));

  class Watched final : public ExportRows {
   public:
    Watched(ExportRows& rows, ExportProgress& progress) : rows_(rows), progress_(progress) {}
    size_t Total() const override { return rows_.Total(); }
    bool NextBatch(korr::CSqliteVector& batch, std::u16string& error) override {
      if (total_at_first_batch < 0) total_at_first_batch = progress_.total.load();
      return rows_.NextBatch(batch, error);
    }
    void MessageIds(std::vector<int64_t>& ids) const override { rows_.MessageIds(ids); }
    int32_t total_at_first_batch = -1;

   private:
    ExportRows& rows_;
    ExportProgress& progress_;
  };
  for (const FileFormat format : {FileFormat::kUsms, FileFormat::kCsvUtf8}) {
    StoredRows stored(db_, ids, 4);
    ExportProgress progress;
    Watched watched(stored, progress);
    MessageFile file(format);
    RunExportWorker(db_, dir_.File("out"), file.io(), watched, progress);
    EXPECT_EQ(progress.result, u"NO.10:, the message is no longer in the store");
    EXPECT_EQ(progress.current.load(), 9);
    EXPECT_EQ(watched.total_at_first_batch, 20);
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "out"));
  }
  // The same without the wrapper, which leaves the .csv export its direct path.
  StoredRows stored(db_, ids, 4);
  ExportProgress progress;
  MessageFile file(FileFormat::kCsvUtf8);
  RunExportWorker(db_, dir_.File("out"), file.io(), stored, progress);
  EXPECT_EQ(progress.result, u"NO.10:, the message is no longer in the store");
  EXPECT_EQ(progress.current.load(), 9);
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "out"));
}

}  // namespace
}  // namespace desktop_jobs
