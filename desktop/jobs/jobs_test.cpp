/*
 * Runs the import and export workers end to end on a store opened fresh in a temporary folder for
 * each test. Imports go through RunImportWorker; exports load every stored message with
 * QueryAllMessages and hand them to RunExportWorker, so each export reflects the store at that
 * moment. The tests check the finished result text and the progress counters after done is seen
 * with acquire ordering. They use ScopedFileSizeLimit or DieWhenAFileGrowsPast to make writes fail
 * or kill the process part-way. Import failure texts begin "No.", export failure texts "NO.".
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <set>

#include "desktop/jobs/export_job.h"
#include "desktop/jobs/import_job.h"
#include "formats/message_file.h"
#include "desktop/store/message_queries.h"
#include "desktop/store/store_file.h"
#include "desktop/store/damaged_store_test_support.h"
#include "formats/test_support.h"
#include "formats/usms_io.h"
#include "platform/file_time.h"
#include "platform/wide_text.h"

namespace desktop_jobs {
namespace {

using formats::AllFormats;
using formats::FileFormat;
using formats::FileFormatInfo;
using formats::InfoOf;
using formats::MessageFile;
using formats::testing::SampleMessage;

class JobsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::u16string error;
    ASSERT_TRUE(desktop_store::OpenMessageStore(db_, dir_.File("db2.smsdb2"), error));
  }

  // RunImportWorker's return value is dropped here; callers judge the outcome by the result text,
  // which is only read after done was published.
  std::u16string Import(FileFormat format, const std::u16string& path, desktop_store::ImportProgress& progress) {
    MessageFile file(format);
    RunImportWorker(db_, path, file.io(), progress);
    EXPECT_TRUE(progress.done.load(std::memory_order_acquire));
    return progress.result;
  }

  // Each call queries the rows again, so the export holds whatever the store contains at that
  // moment, in QueryAllMessages' order.
  std::u16string Export(FileFormat format, const std::u16string& path, ExportProgress& progress) {
    ExportMessageSet rows;
    EXPECT_TRUE(desktop_store::QueryAllMessages(db_, rows));
    MessageFile file(format);
    RunExportWorker(db_, path, file.io(), rows, progress);
    EXPECT_TRUE(progress.done.load(std::memory_order_acquire));
    return progress.result;
  }

  // Lists the temporary folder's file names; comparing them before and after an export shows
  // whether it left any stray file behind.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  formats::testing::TempDir dir_;
  korr::CSqliteDatabase db_;
};

TEST_F(JobsTest, ImportThenExportEveryFormatAndBackAgain) {
  formats::CUSmsIo usms;
  // WriteAll returns an empty text on success; the three sample messages become the store's only
  // content.
  ASSERT_EQ(formats::testing::WriteAll(usms, dir_.File("in.usms"), {SampleMessage(1), SampleMessage(2), SampleMessage(3)}), u"");
  desktop_store::ImportProgress imported;
  EXPECT_EQ(Import(FileFormat::kUsms, dir_.File("in.usms"), imported),
            u"Import Completed.\n3 messages read, 3 added, 0 skipped as duplicates.");
  // Total and current both reach 3, the file's count, once the import is done.
  EXPECT_EQ(imported.total.load(), 3);
  EXPECT_EQ(imported.current.load(), 3);

  size_t count = 0;
  const FileFormatInfo* all = AllFormats(count);
  for (size_t i = 0; i < count; ++i) {
    ExportProgress exported;
    const std::u16string path = dir_.File(std::string("out.") + all[i].cli_name);
    // Every format must accept the same three stored messages, and each export counts all three.
    EXPECT_EQ(Export(all[i].format, path, exported), u"Export Completed.") << all[i].cli_name;
    EXPECT_EQ(exported.current.load(), 3);
    EXPECT_EQ(exported.total.load(), 3);
  }
  // Exports of the readable formats import as duplicates of what is stored.
  for (const FileFormat format : {FileFormat::kSms, FileFormat::kUsms}) {
    // Only these two formats are read back here; both imports find all three messages already
    // stored, so none is added.
    desktop_store::ImportProgress again;
    EXPECT_EQ(Import(format, dir_.File(std::string("out.") + InfoOf(format).cli_name), again),
              u"Import Completed.\n3 messages read, 0 added, 3 skipped as duplicates.");
  }
  int64_t stored = 0;
  // The query call must return 0; the count stays at 3 because the re-imports added nothing.
  ASSERT_EQ(db_.QueryInt(&stored, "select count(*) from SMSMsg"), 0);
  EXPECT_EQ(stored, 3);
}

TEST_F(JobsTest, FailuresEndUpInTheResultText) {
  desktop_store::ImportProgress missing;
  // Opening a missing file fails before any message is read, with the system's reason at the end
  // of the text.
  EXPECT_EQ(Import(FileFormat::kSms, dir_.File("missing.sms"), missing),
            u"Write to file failed., No such file or directory");

  formats::CUSmsIo usms;
  ASSERT_EQ(formats::testing::WriteAll(usms, dir_.File("in.usms"), {SampleMessage(1)}), u"");
  desktop_store::ImportProgress imported;
  ASSERT_EQ(Import(FileFormat::kUsms, dir_.File("in.usms"), imported),
            u"Import Completed.\n1 message read, 1 added, 0 skipped as duplicates.");

  ExportProgress exported;
  {
    // A 20-byte cap, lifted at the end of this block, is too small for the first message: the
    // export fails at NO.1, naming the field being written and the system's error.
    formats::testing::ScopedFileSizeLimit limit(20);
    EXPECT_EQ(Export(FileFormat::kSms, dir_.File("full.sms"), exported), u"NO.1:, write msg class error, File too large");
  }
  // The progress counter already stands at the failing message, 1.
  EXPECT_EQ(exported.current.load(), 1);
}

// A store that cannot be read to the end fails both jobs with the engine's text.
TEST_F(JobsTest, ADamagedStoreFailsBothJobs) {
  formats::CUSmsIo usms;
  // The import must report 60 added; these rows are then loaded before the store file is damaged.
  ASSERT_EQ(formats::testing::WriteAll(usms, dir_.File("in.usms"), desktop_store::testing::ManyPagesOfMessages()),
            u"");
  desktop_store::ImportProgress imported;
  ASSERT_NE(Import(FileFormat::kUsms, dir_.File("in.usms"), imported).find(u"60 added"), std::u16string::npos);
  ExportMessageSet rows;
  ASSERT_TRUE(desktop_store::QueryAllMessages(db_, rows));
  // The store is closed so its file can be damaged on disk, then opened again over the damaged
  // pages.
  db_.Close();
  for (const char* table : {"SMSMsg", "MsgRec"}) {
    ASSERT_EQ(desktop_store::testing::DamageLastPageOf(dir_.File("db2.smsdb2"), table), "");
  }
  std::u16string error;
  ASSERT_TRUE(desktop_store::OpenMessageStore(db_, dir_.File("db2.smsdb2"), error));

  // The rows were read before the damage; their recipients are read by the job.
  MessageFile file(FileFormat::kUsms);
  ExportProgress exported;
  RunExportWorker(db_, dir_.File("out.usms"), file.io(), rows, exported);
  // The rows come from before the damage, so the export gets past loading and fails on reading the
  // first message's recipients.
  EXPECT_EQ(exported.result, u"NO.1:, get msg rcps error, database disk image is malformed");

  desktop_store::ImportProgress again;
  // Importing the same file again fails on its first duplicate check, and the added counter stays
  // 0.
  EXPECT_EQ(Import(FileFormat::kUsms, dir_.File("in.usms"), again),
            u"No.1:check isex error, database disk image is malformed");
  EXPECT_EQ(again.added.load(), 0);
}

// The target changes only when an export completes: a failure or a kill part-way
// leaves the old file byte for byte, and nothing else in the folder.
TEST_F(JobsTest, ExportReplacesTheTargetOnlyWhenComplete) {
  formats::CUSmsIo usms;
  ASSERT_EQ(formats::testing::WriteAll(usms, dir_.File("in.usms"), {SampleMessage(1), SampleMessage(2)}), u"");
  desktop_store::ImportProgress imported;
  ASSERT_EQ(Import(FileFormat::kUsms, dir_.File("in.usms"), imported),
            u"Import Completed.\n2 messages read, 2 added, 0 skipped as duplicates.");

  size_t count = 0;
  const FileFormatInfo* all = AllFormats(count);
  for (size_t i = 0; i < count; ++i) {
    const FileFormat format = all[i].format;
    const std::u16string target = dir_.File(std::string("target.") + all[i].cli_name);
    // Known old bytes and the folder's names are recorded, so each later step can prove the target
    // untouched and nothing left over.
    formats::testing::WriteFileBytes(target, "old bytes");
    const std::set<std::string> names = Names();

    ExportProgress failed;
    {
      // A 60-byte cap makes every format fail part-way; the target must still hold its old bytes.
      formats::testing::ScopedFileSizeLimit limit(60);
      EXPECT_NE(Export(format, target, failed), u"Export Completed.") << all[i].cli_name;
    }
    EXPECT_EQ(formats::testing::ReadFileBytes(target), "old bytes") << all[i].cli_name;
    EXPECT_EQ(Names(), names) << all[i].cli_name;

    // EXPECT_EXIT runs the block in a child process, which SIGXFSZ kills once a file passes 60
    // bytes; the parent then checks the target and the folder, as after the ordinary failure.
    EXPECT_EXIT(
        {
          formats::testing::DieWhenAFileGrowsPast(60);
          ExportProgress killed;
          Export(format, target, killed);
        },
        ::testing::KilledBySignal(SIGXFSZ), "");
    EXPECT_EQ(formats::testing::ReadFileBytes(target), "old bytes") << all[i].cli_name;
    EXPECT_EQ(Names(), names) << all[i].cli_name;

    ExportProgress done, fresh;
    const std::u16string fresh_path = dir_.File("fresh");
    // A completed export must replace the target with exactly the bytes a fresh export of the same
    // format writes.
    ASSERT_EQ(Export(format, target, done), u"Export Completed.");
    ASSERT_EQ(Export(format, fresh_path, fresh), u"Export Completed.");
    EXPECT_EQ(formats::testing::ReadFileBytes(target), formats::testing::ReadFileBytes(fresh_path))
        << all[i].cli_name;
    // Removing the fresh file brings the folder back to its recorded names, so the replaced target
    // left no extra file.
    std::filesystem::remove(std::filesystem::path(platform::Utf16ToUtf8(fresh_path)));
    EXPECT_EQ(Names(), names) << all[i].cli_name;
  }
}

TEST_F(JobsTest, EmptySetStillWritesAFile) {
  ExportProgress exported;
  EXPECT_EQ(Export(FileFormat::kUsms, dir_.File("empty.usms"), exported), u"Export Completed.");
  // Even with no messages a file is written: 20 bytes, the size the huge-count test below also
  // starts from.
  EXPECT_EQ(formats::testing::ReadFileBytes(dir_.File("empty.usms")).size(), 20u);
}

// A count of 2^31 or more is a count like any other: the first missing message fails.
TEST_F(JobsTest, ImportOfAHugeCountFailsAtTheFirstMissingMessage) {
  for (const FileFormat format : {FileFormat::kSms, FileFormat::kUsms}) {
    // Both counts exceed INT32_MAX: 0x80000000 is the first value past it, 0xFFFFFFFF the largest
    // a uint32_t holds.
    for (const uint32_t huge : {0x80000000u, 0xFFFFFFFFu}) {
      const std::u16string path = dir_.File(std::string("huge.") + InfoOf(format).cli_name);
      MessageFile writer(format);
      ASSERT_EQ(formats::testing::WriteAll(writer.io(), path, {}), u"");
      std::string bytes = formats::testing::ReadFileBytes(path);
      ASSERT_EQ(bytes.size(), 20u);
      // Writes the count into bytes 16 to 19, low byte first: 0x80000000 becomes 00 00 00 80.
      for (int k = 0; k < 4; ++k) bytes[16 + k] = static_cast<char>(huge >> (8 * k));
      formats::testing::WriteFileBytes(path, bytes);  // same size: the validation block still fits

      desktop_store::ImportProgress progress;
      const std::u16string result = Import(format, path, progress);
      // Whatever the count, the import fails at message 1, the first the file does not hold.
      EXPECT_TRUE(result.starts_with(u"No.1:")) << platform::Utf16ToUtf8(result);
      // The int32 total is capped at INT32_MAX rather than holding the full count.
      EXPECT_EQ(progress.total.load(), INT32_MAX);
    }
  }
  int64_t stored = -1;
  ASSERT_EQ(db_.QueryInt(&stored, "select count(*) from SMSMsg"), 0);
  // The failed imports left the store empty.
  EXPECT_EQ(stored, 0);
}

// What the Android XML format carries comes back whole: a store exported to it and
// imported into a new store holds the same messages, recipients included. The
// messages keep to what the format can say (one time, whole milliseconds, top-level
// folders, the flags it writes, no sender on the owner's messages).
TEST_F(JobsTest, AndroidXmlRoundTripKeepsWhatTheFormatCarries) {
  // Builds a message whose MsgID lets WriteAll find its recipients, with one time used for both
  // time fields.
  const auto message = [](int id, const char16_t* folder, uint32_t flag, std::u16string text) {
    formats::testing::StoredMessage m;
    m.record.MsgID = id;  // WriteAll finds a message's recipients by it
    m.record.MsgClass = u"IPM.SMStext";
    m.record.Folder = folder;
    m.record.MsgFlag = flag;
    // Messages lie id × 60,010,000 time units past a fixed civil time, so each gets a distinct
    // time.
    const uint64_t t = platform::CivilToFileTime({2024, 3, 1, 12, 30, 0}) + uint64_t(id) * 60'010'000;
    m.record.LWMTime = m.record.LWDTime = platform::FileTimeLow(t);
    m.record.HWMTime = m.record.HWDTime = platform::FileTimeHigh(t);
    // MsgSize is two bytes per UTF-16 unit of the text.
    m.record.MsgSize = static_cast<uint32_t>(2 * text.size());
    m.record.Subject = std::move(text);
    return m;
  };
  const auto to = [](formats::testing::StoredMessage& m, const char16_t* name, const char16_t* address) {
    formats::SmsRecipient r;
    r.RecName = name;
    r.RecAddress = address;
    r.RecFlag = 1;
    m.recipients.push_back(r);
  };
  std::vector<formats::testing::StoredMessage> messages;
  // The messages cover an emoji, XML-special characters, quotes, tabs, line breaks, an empty text
  // and a recipient without a name.
  messages.push_back(message(1, u"Inbox", 0x01, u"Dinner at 8? \U0001F600 & <you>\n\"quoted\" 'too'"));
  messages.back().record.Sender = u"Anna";
  messages.back().record.SendAddress = u"+4915100001";
  messages.push_back(message(2, u"Inbox", 0x00, u"unread, from a number without a name"));
  messages.back().record.SendAddress = u"+4915100002";
  messages.push_back(message(3, u"Sentedbox", 0x21, u"to two people\tat once\r\nsecond line"));
  to(messages.back(), u"Bob", u"+4930100003");
  to(messages.back(), u"Cleo", u"+4930100004");
  messages.push_back(message(4, u"Draft", 0x29, u"a draft \u00e9\u4e2d"));
  to(messages.back(), u"Dora", u"+4930100005");
  messages.push_back(message(5, u"Outbox", 0x28, u""));
  to(messages.back(), u"", u"+4930100006");

  formats::CUSmsIo usms;
  ASSERT_EQ(formats::testing::WriteAll(usms, dir_.File("in.usms"), messages), u"");
  desktop_store::ImportProgress imported;
  ASSERT_EQ(Import(FileFormat::kUsms, dir_.File("in.usms"), imported),
            u"Import Completed.\n5 messages read, 5 added, 0 skipped as duplicates.");
  ExportProgress exported;
  ASSERT_EQ(Export(FileFormat::kAndroidXml, dir_.File("out.xml"), exported), u"Export Completed.");

  // A second store receives only what the Android XML file carries.
  korr::CSqliteDatabase second;
  std::u16string error;
  ASSERT_TRUE(desktop_store::OpenMessageStore(second, dir_.File("second.smsdb2"), error));
  MessageFile xml(FileFormat::kAndroidXml);
  desktop_store::ImportProgress progress;
  ASSERT_TRUE(RunImportWorker(second, dir_.File("out.xml"), xml.io(), progress)) << platform::Utf16ToUtf8(progress.result);
  EXPECT_EQ(progress.result, u"Import Completed.\n5 messages read, 5 added, 0 skipped as duplicates.");

  // Both stores as files of our own, message by message.
  const auto stored = [this](korr::CSqliteDatabase& db, const char* name) {
    // Exports a store to .usms and reads it back, describing each message so both stores compare
    // as text.
    ExportMessageSet rows;
    EXPECT_TRUE(desktop_store::QueryAllMessages(db, rows));
    MessageFile file(FileFormat::kUsms);
    ExportProgress progress;
    RunExportWorker(db, dir_.File(name), file.io(), rows, progress);
    EXPECT_EQ(progress.result, u"Export Completed.");
    std::vector<std::string> described;
    for (const auto& m : formats::testing::ReadAll(file.io(), dir_.File(name)).messages) {
      described.push_back(formats::testing::Describe(m));
    }
    return described;
  };
  const std::vector<std::string> before = stored(db_, "before.usms");
  ASSERT_EQ(before.size(), messages.size());
  // The first store must describe each message as it was written to in.usms; the second must match
  // the first.
  for (size_t i = 0; i < messages.size(); ++i) EXPECT_EQ(before[i], formats::testing::Describe(messages[i]));
  EXPECT_EQ(stored(second, "after.usms"), before);
}

// An Android backup's count is only a hint: the file's end decides how many messages
// are read, and the progress follows them. Duplicates inside the file are skipped,
// the attachments kept are reported, and a fault anywhere keeps the store as it
// was, naming the message and the line.
TEST_F(JobsTest, AndroidXmlImportReadsToTheEndAndFailsWhole) {
  // The header claims 9 messages while the body holds 3.
  const std::string start = "<?xml version='1.0' encoding='UTF-8' standalone='yes' ?>\n<smses count=\"9\">\n";
  const std::string sms =
      "<sms protocol=\"0\" address=\"+4915100001\" date=\"1709296200000\" type=\"1\" body=\"hi &amp; bye\" "
      "read=\"1\" contact_name=\"Anna\" />\n";
  // The MMS carries two data parts and one text part; the two data parts match the 2 attachments
  // the result reports as kept.
  const std::string mms =
      "<mms date=\"1709296300000\" msg_box=\"2\" read=\"1\" sub=\"null\"><parts>"
      "<part seq=\"0\" ct=\"image/jpeg\" data=\"/9j/4AAQ\" /><part seq=\"1\" ct=\"text/plain\" text=\"look\" />"
      "<part seq=\"2\" ct=\"audio/amr\" data=\"IyFBTVIK\" /></parts>"
      "<addrs><addr address=\"+4930100002\" type=\"151\" /></addrs></mms>\n";
  // The second copy of the same SMS is the one skipped as a duplicate.
  formats::testing::WriteFileBytes(dir_.File("in.xml"), start + sms + mms + sms + "</smses>\n");
  desktop_store::ImportProgress progress;
  EXPECT_EQ(Import(FileFormat::kAndroidXml, dir_.File("in.xml"), progress),
            u"Import Completed.\n3 messages read, 2 added, 1 skipped as duplicates.\n2 attachments kept (0.0 MB)");
  EXPECT_EQ(progress.current.load(), 3);
  // Total follows the messages read, 3, not the header's 9.
  EXPECT_EQ(progress.total.load(), 3);

  // More messages than the count says: the total grows with them.
  std::string many = "<?xml version='1.0' encoding='UTF-8'?>\n<smses count=\"1\">\n";
  for (int i = 0; i < 4; ++i) {
    // The dates differ in their last digit, so none of the four is a duplicate.
    many += "<sms address=\"+4915100009\" date=\"170929700000" + std::to_string(i) + "\" type=\"1\" body=\"n\" read=\"0\" />\n";
  }
  formats::testing::WriteFileBytes(dir_.File("many.xml"), many + "</smses>\n");
  desktop_store::ImportProgress more;
  EXPECT_EQ(Import(FileFormat::kAndroidXml, dir_.File("many.xml"), more),
            u"Import Completed.\n4 messages read, 4 added, 0 skipped as duplicates.");
  EXPECT_EQ(more.total.load(), 4);

  // An empty backup is imported as nothing at all.
  formats::testing::WriteFileBytes(dir_.File("empty.xml"), "<?xml version='1.0'?>\n<smses count=\"0\">\n</smses>\n");
  desktop_store::ImportProgress empty;
  EXPECT_EQ(Import(FileFormat::kAndroidXml, dir_.File("empty.xml"), empty),
            u"Import Completed.\n0 messages read, 0 added, 0 skipped as duplicates.");

  const std::vector<std::pair<std::string, std::u16string>> broken = {
      {start + "<sms address=\"+1\" date=\"1\" type=\"1\" body=\"new\" />\n<sms body=\"a < b\" />\n</smses>\n",
       u"No.2:read xml error, line 4: not well-formed (invalid token)"},
      {start + "<sms address=\"+1\" date=\"1\" type=\"1\" body=\"new\" />\n<sms body=\"cut", u"No.2:read xml error, line 4: "},
      {"<?xml version='1.0'?>\n<backup>\n</backup>\n", u"File Validation Failed."},
      {start + "<backup>\n" + sms + mms + "</backup>\n</smses>\n",
       u"No.1:read xml error, count=\"9\" but no <sms> or <mms> stands directly inside <smses>; 2 stand deeper"},
  };
  for (const auto& [bytes, failure] : broken) {
    formats::testing::WriteFileBytes(dir_.File("broken.xml"), bytes);
    desktop_store::ImportProgress failed;
    const std::u16string result = Import(FileFormat::kAndroidXml, dir_.File("broken.xml"), failed);
    EXPECT_TRUE(result.starts_with(failure)) << platform::Utf16ToUtf8(result);
  }
  int64_t stored = 0;
  ASSERT_EQ(db_.QueryInt(&stored, "select count(*) from SMSMsg"), 0);
  // Six are stored: 2 from the first file and 4 from the second; the empty and broken files added
  // nothing.
  EXPECT_EQ(stored, 6);
}

}  // namespace
}  // namespace desktop_jobs
