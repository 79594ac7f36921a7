// The whole road of a message: a phone store filled with demo messages, backed up to
// .usms by Parcelkeep's job, imported into Chatledger's store, exported again as .usms,
// restored into a second, empty phone store, and backed up once more.
//
// What a message loses on that road is only what the programs give away on purpose:
// a restore keeps one message per folder and delivery time (the later record replaces
// the earlier), and the sender is split through the ANSI code page when the phone
// reads it back (the demo's first backup has already done that, so the second one
// must not change it again). Everything else (texts in any script, folders and
// subfolders, both times, flags, sizes, senders and recipients) arrives unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "desktop/jobs/export_job.h"
#include "desktop/jobs/import_job.h"
#include "desktop/store/message_queries.h"
#include "desktop/store/store_file.h"
#include "device/cli/demo_store.h"
#include "device/jobs/backup_job.h"
#include "device/jobs/restore_job.h"
#include "device/messaging/sqlite_platform.h"
#include "formats/test_support.h"
#include "formats/usms_io.h"
#include "platform/wide_text.h"

namespace {

using formats::testing::StoredMessage;

class RoundTripTest : public ::testing::Test {
 protected:
  static std::u16string Backup(messaging::MessagingPlatform& phone, const std::u16string& file) {
    formats::CUSmsIo io(formats::DeviceTexts());
    std::u16string result;
    device_jobs::BackupJob job(phone, file, io, {}, result);
    std::thread worker([&job] { device_jobs::BackupWorker(job); });
    worker.join();
    return result;
  }
  static std::u16string Restore(messaging::MessagingPlatform& phone, const std::u16string& file) {
    formats::CUSmsIo io(formats::DeviceTexts());
    std::u16string result;
    device_jobs::RestoreJob job(phone, file, io, result);
    std::thread worker([&job] { device_jobs::RestoreWorker(job); });
    worker.join();
    return result;
  }
  static std::vector<StoredMessage> Read(const std::u16string& file) {
    formats::CUSmsIo io(formats::DeviceTexts());
    formats::testing::ReadResult read = formats::testing::ReadAll(io, file);
    EXPECT_EQ(read.error, u"") << "reading " << platform::Utf16ToUtf8(file);
    return std::move(read.messages);
  }
  // Whole messages, one line each, in a fixed order: the road does not keep the
  // order of folders or of messages between folders.
  static std::vector<std::string> Lines(const std::vector<StoredMessage>& messages) {
    std::vector<std::string> lines;
    for (const StoredMessage& m : messages) lines.push_back(formats::testing::Describe(m));
    std::sort(lines.begin(), lines.end());
    return lines;
  }

  // Imports |file| into the desktop store at |store|; the store's message count after.
  static size_t Import(const std::u16string& store, const std::u16string& file) {
    korr::CSqliteDatabase db;
    std::u16string error;
    EXPECT_TRUE(desktop_store::OpenMessageStore(db, store, error)) << platform::Utf16ToUtf8(error);
    formats::CUSmsIo reader;
    desktop_store::ImportProgress imported;
    desktop_jobs::RunImportWorker(db, file, reader, imported);
    EXPECT_EQ(imported.result.substr(0, 17), u"Import Completed.");
    korr::CSqliteVector rows;
    EXPECT_TRUE(desktop_store::QueryAllMessages(db, rows));
    return rows.size();
  }
  static void Export(const std::u16string& store, const std::u16string& file) {
    korr::CSqliteDatabase db;
    std::u16string error;
    ASSERT_TRUE(desktop_store::OpenMessageStore(db, store, error)) << platform::Utf16ToUtf8(error);
    korr::CSqliteVector rows;
    ASSERT_TRUE(desktop_store::QueryAllMessages(db, rows));
    formats::CUSmsIo writer;
    desktop_jobs::ExportProgress progress;
    desktop_jobs::RunExportWorker(db, file, writer, rows, progress);
    ASSERT_EQ(progress.result, u"Export Completed.");
  }

  formats::testing::TempDir dir_;
};

// Senders the phone has no name for travel desktop -> phone -> desktop unchanged, so
// the message coming back is known and not imported a second time.
TEST_F(RoundTripTest, ASenderWithoutANameComesBackAsTheSameMessage) {
  std::vector<StoredMessage> messages;
  const std::pair<const char16_t*, const char16_t*> senders[] = {
      {u"", u"+4915112345"}, {u"", u""}, {u"Anna", u""}, {u"Anna", u"+4915112345"}};
  for (const auto& [name, address] : senders) {
    StoredMessage m = formats::testing::SampleMessage(static_cast<int32_t>(messages.size()) + 1);
    m.record.Folder = u"Sentedbox";
    m.record.Sender = name;
    m.record.SendAddress = address;
    messages.push_back(m);
  }
  const std::u16string store = dir_.File("db2.smsdb2"), file = dir_.File("sent.usms"),
                       exported = dir_.File("exported.usms"), backup = dir_.File("backup.usms");
  formats::CUSmsIo io(formats::DeviceTexts());
  ASSERT_EQ(formats::testing::WriteAll(io, file, messages), u"");
  ASSERT_EQ(Import(store, file), messages.size());
  Export(store, exported);

  messaging::SqliteMessagingPlatform phone(dir_.File("phone.db"));
  ASSERT_EQ(Restore(phone, exported), u"Restore Completed.");
  ASSERT_EQ(Backup(phone, backup), u"Backup Completed.");
  EXPECT_EQ(Lines(Read(backup)), Lines(Read(exported)));
  EXPECT_EQ(Import(store, backup), messages.size());
}

TEST_F(RoundTripTest, PhoneToDesktopAndBackKeepsEveryMessage) {
  const std::u16string first = dir_.File("first.usms"), exported = dir_.File("exported.usms"),
                       second = dir_.File("second.usms"), third = dir_.File("third.usms");

  messaging::SqliteMessagingPlatform phone(dir_.File("phone.db"));
  {
    device::DeviceStoreSession session(phone);
    session.Open(device::kSmsStoreName);
    ASSERT_TRUE(session.IsReady());
    std::u16string error;
    ASSERT_TRUE(device_cli::FillDemoStore(session, 400, error)) << platform::Utf16ToUtf8(error);
  }
  ASSERT_EQ(Backup(phone, first), u"Backup Completed.");

  {
    korr::CSqliteDatabase db;
    std::u16string error;
    ASSERT_TRUE(desktop_store::OpenMessageStore(db, dir_.File("db2.smsdb2"), error));
    formats::CUSmsIo reader;
    desktop_store::ImportProgress imported;
    ASSERT_TRUE(desktop_jobs::RunImportWorker(db, first, reader, imported)) << platform::Utf16ToUtf8(imported.result);
    korr::CSqliteVector rows;
    ASSERT_TRUE(desktop_store::QueryAllMessages(db, rows));
    formats::CUSmsIo writer;
    desktop_jobs::ExportProgress progress;
    desktop_jobs::RunExportWorker(db, exported, writer, rows, progress);
    ASSERT_EQ(progress.result, u"Export Completed.");
  }

  messaging::SqliteMessagingPlatform empty_phone(dir_.File("empty-phone.db"));
  ASSERT_EQ(Restore(empty_phone, exported), u"Restore Completed.");
  ASSERT_EQ(Backup(empty_phone, second), u"Backup Completed.");

  // The demo has messages that share a delivery time; in one folder only the later
  // survives the restore.
  const std::vector<StoredMessage> original = Read(first);
  std::map<std::pair<std::u16string, uint64_t>, const StoredMessage*> last_of;
  for (const StoredMessage& m : original) {
    last_of[{m.record.Folder, (uint64_t{m.record.HWDTime} << 32) | m.record.LWDTime}] = &m;
  }
  std::vector<StoredMessage> expected;
  for (const auto& [key, m] : last_of) expected.push_back(*m);
  ASSERT_GT(expected.size(), 300u);
  ASSERT_LT(expected.size(), original.size()) << "the demo should hold shared delivery times";
  EXPECT_EQ(Lines(Read(second)), Lines(expected));

  // Restoring the same file again replaces every message by its delivery time.
  ASSERT_EQ(Restore(empty_phone, exported), u"Restore Completed.");
  ASSERT_EQ(Backup(empty_phone, third), u"Backup Completed.");
  EXPECT_EQ(Lines(Read(third)), Lines(expected));
}

}  // namespace
