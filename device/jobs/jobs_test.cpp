// The backup and restore jobs on a real message store: which folders a backup takes
// and in which order, the texts a job ends with, and what a restore leaves behind.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "device/jobs/backup_job.h"
#include "device/jobs/job_texts.h"
#include "device/jobs/restore_job.h"
#include "device/messaging/fault_injecting_platform.h"
#include "device/messaging/messaging_test_support.h"
#include "device/messaging/sqlite_platform.h"
#include "device/store/device_folder.h"
#include "device/store/device_message.h"
#include "device/store/folder_path.h"
#include "formats/test_support.h"
#include "formats/usms_io.h"
#include "platform/file_time.h"
#include "platform/wide_text.h"

namespace device_jobs {
namespace {

using formats::testing::SampleMessage;
using formats::testing::StoredMessage;

// The .usms format, passed through; tests override the call they spoil.
class UsmsThrough : public formats::CSmsIoBase {
 public:
  bool BeginRestore(std::u16string p, platform::File& f, std::u16string& e) override { return io_.BeginRestore(p, f, e); }
  bool ReadSms(platform::File& f, formats::SmsMessage& m, formats::RecipientList& r, std::u16string& e) override {
    return io_.ReadSms(f, m, r, e);
  }
  bool ReadValidate(platform::File& f, std::u16string& e) override { return io_.ReadValidate(f, e); }
  bool ReadTotal(platform::File& f, uint32_t& t, std::u16string& e) override { return io_.ReadTotal(f, t, e); }
  bool EndRestore(platform::File& f, std::u16string& e) override { return io_.EndRestore(f, e); }
  bool BeginBackup(std::u16string p, platform::File& f, std::u16string& e) override { return io_.BeginBackup(p, f, e); }
  bool ReserveHeader(platform::File& f, std::u16string& e) override { return io_.ReserveHeader(f, e); }
  bool WriteTotal(platform::File& f, uint32_t t, std::u16string& e) override { return io_.WriteTotal(f, t, e); }
  bool WriteSms(platform::File& f, const formats::OutgoingMessage& m, std::u16string& e) override {
    return io_.WriteSms(f, m, e);
  }
  bool WriteValidate(platform::File& f, std::u16string& e) override { return io_.WriteValidate(f, e); }
  bool PublishBackup(platform::File& f, std::u16string& e) override { return io_.PublishBackup(f, e); }
  bool EndBackup(platform::File& f, std::u16string& e) override { return io_.EndBackup(f, e); }

 private:
  formats::CUSmsIo io_{formats::DeviceTexts()};
};

// A .usms writer that fails its |fail_at|-th message with the formats' own text.
class FailingWriter final : public UsmsThrough {
 public:
  explicit FailingWriter(int fail_at) : fail_at_(fail_at) {}
  bool WriteSms(platform::File& f, const formats::OutgoingMessage& m, std::u16string& e) override {
    if (++calls_ == fail_at_) {
      e = u"Write to file failed.";
      return false;
    }
    return UsmsThrough::WriteSms(f, m, e);
  }

 private:
  int fail_at_;
  int calls_ = 0;
};

// A .usms reader whose process is killed as it starts on its |kill_at|-th message.
class KilledReader final : public UsmsThrough {
 public:
  explicit KilledReader(int kill_at) : kill_at_(kill_at) {}
  bool ReadSms(platform::File& f, formats::SmsMessage& m, formats::RecipientList& r, std::u16string& e) override {
    if (++calls_ == kill_at_) std::raise(SIGKILL);
    return UsmsThrough::ReadSms(f, m, r, e);
  }

 private:
  int kill_at_;
  int calls_ = 0;
};

StoredMessage Record(std::u16string folder, std::u16string text, uint64_t delivery) {
  StoredMessage m = SampleMessage(1);
  m.record.Folder = std::move(folder);
  m.record.Subject = std::move(text);
  m.record.LWDTime = platform::FileTimeLow(delivery);
  m.record.HWDTime = platform::FileTimeHigh(delivery);
  return m;
}

class JobsTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_TRUE(platform_.AllReturned()); }

  // A message saved through the store layer, as a restore saves one.
  void Put(std::u16string_view path, std::u16string text, uint64_t delivery) {
    device::DeviceStoreSession session(platform_);
    session.Open(device::kSmsStoreName);
    const device::ResolvedFolder folder = device::ResolveFolderPath(session, path);
    ASSERT_TRUE(folder);
    std::unique_ptr<device::DeviceMessage> message = folder.folder->NewMessage();
    ASSERT_NE(message, nullptr);
    message->SetDeliveryTime(delivery);
    message->SetText(std::move(text));
    message->SetSenderName(u"Anna");
    message->SetSenderAddress(u"+4915112345");
    ASSERT_NE(message->Recipients(), nullptr);
    ASSERT_TRUE(message->Save());
  }

  std::u16string Backup(formats::CSmsIoBase& io, const std::u16string& path,
                        const device_model::FolderSelection& folders = {}) {
    std::u16string result;
    BackupJob job(platform_, path, io, folders, result);
    std::thread worker([&job] { BackupWorker(job); });
    worker.join();
    EXPECT_TRUE(job.done.load(std::memory_order_acquire));
    total_ = job.total;
    written_ = job.written;
    return result;
  }

  std::u16string Restore(const std::u16string& path, device::BatchLimits limits = {}) {
    formats::CUSmsIo io(formats::DeviceTexts());
    std::u16string result;
    RestoreJob job(platform_, path, io, result, limits);
    std::thread worker([&job] { RestoreWorker(job); });
    worker.join();
    EXPECT_TRUE(job.done.load(std::memory_order_acquire));
    return result;
  }

  // Every message of the store as "folder|text", in backup order.
  std::vector<std::string> Stored() { return Stored(platform_); }
  std::vector<std::string> Stored(messaging::MessagingPlatform& store) {
    std::vector<std::string> lines;
    for (const StoredMessage& m : BackedUp(store)) {
      lines.push_back(platform::Utf16ToUtf8(m.record.Folder + u"|" + m.record.Subject));
    }
    return lines;
  }

  // Every message of |folder| as formats::testing::Describe gives it, sorted.
  std::vector<std::string> Whole(std::u16string_view folder) {
    std::vector<std::string> described;
    for (const StoredMessage& m : BackedUp(platform_)) {
      if (m.record.Folder == folder) described.push_back(formats::testing::Describe(m));
    }
    std::sort(described.begin(), described.end());
    return described;
  }

  // Every message of |store| as a backup gives it.
  std::vector<StoredMessage> BackedUp(messaging::MessagingPlatform& store) {
    formats::CUSmsIo io(formats::DeviceTexts());
    const std::u16string file = dir_.File("stored.usms");
    std::u16string result;
    BackupJob job(store, file, io, {}, result);
    BackupWorker(job);
    EXPECT_EQ(result, u"Backup Completed.");
    const formats::testing::ReadResult read = formats::testing::ReadAll(io, file);
    EXPECT_EQ(read.error, u"");
    return read.messages;
  }

  // |count| records for the inbox, "m1", "m2", ..., each with its own delivery time.
  std::vector<StoredMessage> Numbered(int count) {
    std::vector<StoredMessage> records;
    for (int i = 1; i <= count; ++i) {
      records.push_back(Record(u"Inbox", u"m" + platform::DecimalText(i), 100 + i));
      records.back().record.MsgID = i;  // each with its own recipients in the file
    }
    return records;
  }
  static std::vector<std::string> NumberedLines(int count) {
    std::vector<std::string> lines;
    for (int i = 1; i <= count; ++i) lines.push_back("Inbox|m" + std::to_string(i));
    return lines;
  }

  std::u16string WriteFile(const std::vector<StoredMessage>& records) {
    formats::CUSmsIo io(formats::DeviceTexts());
    const std::u16string file = dir_.File("restore.usms");
    EXPECT_EQ(formats::testing::WriteAll(io, file, records), u"");
    return file;
  }

  formats::testing::TempDir dir_;
  messaging::SqliteMessagingPlatform store_{u":memory:"};
  messaging::FaultInjectingPlatform platform_{store_};
  uint32_t total_ = 0, written_ = 0;
};

TEST_F(JobsTest, BackupTakesTheChosenFoldersEachBeforeItsSubfolders) {
  Put(u"Inbox", u"a", 1);
  Put(u"Inbox\\Work", u"b", 2);
  Put(u"Inbox\\Work\\Deep", u"c", 3);
  Put(u"Inbox\\Home", u"d", 4);
  Put(u"Inbox", u"e", 5);
  Put(u"Sentedbox", u"f", 6);
  Put(u"Draft", u"g", 7);
  device_model::FolderSelection folders;
  folders.folders[device_model::kDraft] = false;
  formats::CUSmsIo io(formats::DeviceTexts());
  const std::u16string file = dir_.File("backup.usms");
  EXPECT_EQ(Backup(io, file, folders), u"Backup Completed.");
  EXPECT_EQ(total_, 6u);
  EXPECT_EQ(written_, 6u);
  const formats::testing::ReadResult read = formats::testing::ReadAll(io, file);
  std::vector<std::string> lines;
  for (const StoredMessage& m : read.messages) lines.push_back(platform::Utf16ToUtf8(m.record.Folder + u"|" + m.record.Subject));
  EXPECT_EQ(lines, (std::vector<std::string>{"Inbox|a", "Inbox|e", "Inbox\\Work|b", "Inbox\\Work\\Deep|c",
                                             "Inbox\\Home|d", "Sentedbox|f"}));
}

TEST_F(JobsTest, BackupOfNoFolderIsAnEmptyFile) {
  Put(u"Inbox", u"a", 1);
  device_model::FolderSelection none;
  none.folders.fill(false);
  formats::CUSmsIo io(formats::DeviceTexts());
  const std::u16string file = dir_.File("empty.usms");
  EXPECT_EQ(Backup(io, file, none), u"Backup Completed.");
  const formats::testing::ReadResult read = formats::testing::ReadAll(io, file);
  EXPECT_EQ(read.error, u"");
  EXPECT_EQ(read.total, 0);
}

// The prefix is the count when the failing folder's pass began, not the message's number.
TEST_F(JobsTest, WriteFailureIsPrefixedWithTheCountAtTheFoldersStart) {
  for (int i = 0; i < 5; ++i) Put(u"Inbox", u"in", 10 + i);
  for (int i = 0; i < 4; ++i) Put(u"Sentedbox", u"out", 20 + i);
  FailingWriter writer(8);
  EXPECT_EQ(Backup(writer, dir_.File("failed.usms")), u"No.5:Write to file failed.");
  EXPECT_EQ(written_, 8u);
  EXPECT_EQ(total_, 9u);
}

// The target changes only when a backup completes: a failure of the writer or of the
// store, or a kill part-way, leaves the old file byte for byte and nothing beside it.
TEST_F(JobsTest, BackupReplacesTheTargetOnlyWhenComplete) {
  Put(u"Inbox", u"a", 1);
  Put(u"Inbox", u"b", 2);
  const std::u16string target = dir_.File("backup.usms");
  formats::testing::WriteFileBytes(target, "old backup");
  auto names = [this] {
    std::set<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      found.insert(entry.path().filename().string());
    }
    return found;
  };
  const std::set<std::string> before = names();
  auto unchanged = [&](const char* what) {
    EXPECT_EQ(formats::testing::ReadFileBytes(target), "old backup") << what;
    EXPECT_EQ(names(), before) << what;
  };

  FailingWriter writer(2);
  EXPECT_NE(Backup(writer, target), u"Backup Completed.");
  unchanged("writer failure");

  platform_.FailAlways("IMAPIFolder::GetHierarchyTable", messaging::MAPI_E_FAILURE);
  EXPECT_NE(Backup(writer, target), u"Backup Completed.");
  unchanged("store failure after the messages were written");
  platform_.ClearFaults();

  formats::CUSmsIo io(formats::DeviceTexts());
  EXPECT_EXIT(
      {
        formats::testing::DieWhenAFileGrowsPast(40);  // inside the first message
        Backup(io, target);
      },
      ::testing::KilledBySignal(SIGXFSZ), "");
  unchanged("killed");

  EXPECT_EQ(Backup(io, target), u"Backup Completed.");
  EXPECT_EQ(formats::testing::ReadAll(io, target).messages.size(), 2u);
  EXPECT_EQ(names(), before);
}

TEST_F(JobsTest, WithoutAnSmsStoreNeitherJobRuns) {
  ASSERT_TRUE(store_.RenameStore(u"SMS", u"Mail"));
  formats::CUSmsIo io(formats::DeviceTexts());
  EXPECT_EQ(Backup(io, dir_.File("none.usms")), u"SMS Account Initialization Failed.");
  EXPECT_EQ(Restore(WriteFile({Record(u"Inbox", u"a", 1)})), u"SMS Account Initialization Failed.");
}

TEST_F(JobsTest, RestoreCreatesSubfoldersAndReplacesByDeliveryTime) {
  const std::u16string file = WriteFile({Record(u"Outbox\\Archive", u"kept", 10), Record(u"Inbox", u"first", 20),
                                         Record(u"Inbox", u"second", 20), Record(u"Inbox", u"zero", 0)});
  EXPECT_EQ(Restore(file), u"Restore Completed.");
  const std::vector<std::string> once = {"Inbox|second", "Inbox|zero", "Outbox\\Archive|kept"};
  EXPECT_EQ(Stored(), once);
  // Again: every message with a delivery time replaces its copy; one without cannot be found.
  EXPECT_EQ(Restore(file), u"Restore Completed.");
  EXPECT_EQ(Stored(), (std::vector<std::string>{"Inbox|zero", "Inbox|second", "Inbox|zero", "Outbox\\Archive|kept"}));
}

// Whatever makes a message fail before it is saved, the message it was to replace is
// still there (a failure while saving: see the next test).
TEST_F(JobsTest, AMessageThatCannotBeRestoredLeavesItsOldCopy) {
  struct Case {
    std::u16string folder;
    const char16_t* message_class;
    const char* fault;
    std::u16string result;
    std::vector<std::string> stored;
  };
  const std::vector<Case> cases = {
      {u"Inbox", u"IPM.Note", nullptr, u"No.2:unknown message class name!", {"Inbox|old", "Inbox|new"}},
      {u"Draft", u"IPM.SMStext", "IMAPIFolder::CreateMessage", u"No.2:Create message error!",
       {"Draft|old", "Draft|new"}},
  };
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    Put(c.folder, u"old", 30);
    StoredMessage replacement = Record(c.folder, u"replacement", 30);
    replacement.record.MsgClass = c.message_class;
    const std::u16string file = WriteFile({Record(c.folder, u"new", 40), replacement, Record(c.folder, u"never", 50)});
    // The first record goes through; the fault hits the second.
    if (c.fault != nullptr) platform_.FailOnCall(c.fault, 2, messaging::MAPI_E_FAILURE);
    EXPECT_EQ(Restore(file), c.result) << platform::Utf16ToUtf8(c.folder);
    platform_.ClearFaults();
    expected.insert(expected.end(), c.stored.begin(), c.stored.end());
  }
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> stored = Stored();
  std::sort(stored.begin(), stored.end());
  EXPECT_EQ(stored, expected);
}

// A restore that fails at any step of saving a message leaves exactly the messages
// before it, each whole, and the old copy of the one that failed; the same file
// restored again afterwards leaves one copy of each. Messages 1 and 3 replace old
// copies; message 3 fails, in one batch with those before it or in a batch of its own.
TEST_F(JobsTest, ARestoreFailingAtAnySaveStepLeavesWholeMessagesBeforeIt) {
  constexpr uint32_t kOneBatch = 2000, kEach = 1;
  struct Case {
    const char* step;
    const char* call;  // the call that fails
    uint64_t nth;      // its call, counted from the restore's start, that fails: message 3's
    bool onwards;      // and every later one
    uint32_t batch;    // messages per batch
    uint32_t failing;  // the message the restore stops at
  };
  const std::vector<Case> cases = {
      {"properties", "IMessage::SetProps", 3, false, kOneBatch, 3},
      {"properties", "IMessage::SetProps", 3, false, kEach, 3},
      {"recipients", "IMessage::ModifyRecipients", 3, false, kOneBatch, 3},
      {"recipients", "IMessage::ModifyRecipients", 3, false, kEach, 3},
      {"delete of the old copy", "IMAPIFolder::DeleteMessages", 2, false, kOneBatch, 3},
      {"delete of the old copy", "IMAPIFolder::DeleteMessages", 2, false, kEach, 3},
      {"commit", "CommitBatch", 3, true, kEach, 3},
      // The one commit of all four fails; redone one by one, the first fails.
      {"commit", "CommitBatch", 1, true, kOneBatch, 1},
  };
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.step) + " in batches of " + std::to_string(c.batch));
    const std::u16string folder = u"Inbox\\" + platform::DecimalText(++row);
    std::vector<StoredMessage> records;
    for (int i = 1; i <= 4; ++i) {
      records.push_back(Record(folder, u"m" + platform::DecimalText(i), 100 + i));
      records.back().record.MsgID = i;
      records.back().recipients.push_back({0, u"+4940", u"Carol", 2, 0});
    }
    const std::u16string file = WriteFile(records);
    Put(folder, u"old1", 101);
    Put(folder, u"old3", 103);
    const std::vector<std::string> olds = Whole(folder);
    ASSERT_EQ(olds.size(), 2u);

    if (c.onwards) {
      platform_.FailFromCall(c.call, c.nth, messaging::MAPI_E_FAILURE);
    } else {
      platform_.FailOnCall(c.call, c.nth, messaging::MAPI_E_FAILURE);
    }
    EXPECT_EQ(Restore(file, {c.batch, std::chrono::hours(1)}), MessagePrefix(c.failing) + u"save sms error!");
    platform_.ClearFaults();
    std::vector<std::string> expected;
    for (uint32_t i = 1; i < c.failing; ++i) expected.push_back(formats::testing::Describe(records[i - 1]));
    if (c.failing <= 1) expected.push_back(olds[0]);
    expected.push_back(olds[1]);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Whole(folder), expected);

    EXPECT_EQ(Restore(file), u"Restore Completed.");
    expected.clear();
    for (const StoredMessage& record : records) expected.push_back(formats::testing::Describe(record));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Whole(folder), expected);
  }
}

// A count of 2^31 or more is a count like any other: the first missing message fails.
TEST_F(JobsTest, RestoreOfAHugeCountFailsAtTheFirstMissingMessage) {
  for (const uint32_t huge : {0x80000000u, 0xFFFFFFFFu}) {
    std::string bytes = formats::testing::ReadFileBytes(WriteFile({}));
    ASSERT_EQ(bytes.size(), 20u);
    for (int k = 0; k < 4; ++k) bytes[16 + k] = static_cast<char>(huge >> (8 * k));
    formats::testing::WriteFileBytes(dir_.File("huge.usms"), bytes);  // same size: still valid
    EXPECT_TRUE(Restore(dir_.File("huge.usms")).starts_with(u"No.1:read sms error, "));
  }
  EXPECT_TRUE(Stored().empty());
}

TEST_F(JobsTest, RestoreFailuresNameTheMessage) {
  struct Case {
    const char* name;
    std::u16string folder;
    const char* fault;
    std::u16string result;
  };
  const std::vector<Case> cases = {
      {"unknown folder", u"Sent items\\x", nullptr, u"No.1:create folder 'Sent items\\x' error."},
      {"empty path", u"", nullptr, u"No.1:create folder '' error."},
      {"creation", u"Inbox", "IMAPIFolder::CreateMessage", u"No.1:Create message error!"},
      {"save", u"Inbox", "IMessage::SetProps", u"No.1:save sms error!"},
      {"recipients", u"Inbox", "IMessage::ModifyRecipients", u"No.1:save sms error!"},
  };
  for (const Case& c : cases) {
    if (c.fault != nullptr) platform_.FailAlways(c.fault, messaging::MAPI_E_FAILURE);
    EXPECT_EQ(Restore(WriteFile({Record(c.folder, u"x", 5)})), c.result) << c.name;
    platform_.ClearFaults();
  }
  // A file that fails validation is reported without a message number.
  std::string bytes = formats::testing::ReadFileBytes(WriteFile({Record(u"Inbox", u"x", 5)}));
  bytes[0] ^= 1;
  formats::testing::WriteFileBytes(dir_.File("bad.usms"), bytes);
  EXPECT_EQ(Restore(dir_.File("bad.usms")), u"File Validation Failed.");
}

// A folder chain far deeper than any call stack would hold, walked by both jobs.
TEST_F(JobsTest, AFolderTenThousandLevelsDeepIsRestoredAndBackedUp) {
  std::u16string deep = u"Inbox";
  for (int i = 0; i < 10000; ++i) deep += u"\\a";
  ASSERT_EQ(Restore(WriteFile({Record(deep, u"deep", 1), Record(u"Inbox", u"top", 2)})), u"Restore Completed.");
  formats::CUSmsIo io(formats::DeviceTexts());
  const std::u16string file = dir_.File("deep.usms");
  ASSERT_EQ(Backup(io, file), u"Backup Completed.");
  EXPECT_EQ(total_, 2u);
  const formats::testing::ReadResult read = formats::testing::ReadAll(io, file);
  ASSERT_EQ(read.messages.size(), 2u);
  EXPECT_EQ(read.messages[0].record.Folder, u"Inbox");
  EXPECT_EQ(read.messages[1].record.Folder, deep);
}

// On a full phone the texts stay as they are and the store's reason follows them.
TEST_F(JobsTest, ARestoreOnAFullPhoneSaysWhy) {
  Put(u"Inbox", u"old", 30);
  ASSERT_TRUE(store_.StopGrowing());
  const std::u16string long_name(3000, u'f');
  StoredMessage big = Record(u"Inbox", std::u16string(20000, u'x'), 30);
  EXPECT_EQ(Restore(WriteFile({big})), u"No.1:save sms error! database or disk is full");
  EXPECT_EQ(Restore(WriteFile({Record(u"Inbox\\" + long_name, u"x", 40)})),
            u"No.1:create folder 'Inbox\\" + long_name + u"' error. database or disk is full");
  EXPECT_EQ(Stored(), (std::vector<std::string>{"Inbox|old"}));
}

// Batches are committed between messages: a failure part-way through one keeps every
// message before it, and says what it said without batches.
TEST_F(JobsTest, AFailureInsideABatchKeepsTheMessagesBeforeIt) {
  const device::BatchLimits ten{10, std::chrono::hours(1)};
  platform_.FailOnCall("IMessage::SetProps", 15, messaging::MAPI_E_FAILURE);
  EXPECT_EQ(Restore(WriteFile(Numbered(25)), ten), u"No.15:save sms error!");
  platform_.ClearFaults();
  // After the 10th; then 11 to 14, undone with the 15th, each again on its own.
  EXPECT_EQ(platform_.CallCount("CommitBatch"), 5u);
  EXPECT_EQ(Stored(), NumberedLines(14));

  EXPECT_EQ(Restore(WriteFile(Numbered(25)), ten), u"Restore Completed.");
  EXPECT_EQ(Stored(), NumberedLines(25));
}

// A full phone makes the store drop the open batch; its messages are redone one by one
// and the restore ends where it would have without batches. The message that fills it
// is not kept in part, and the copy it was to replace stays.
TEST_F(JobsTest, ARestoreThatFillsThePhoneKeepsTheMessagesBeforeTheFullOne) {
  // Room for small messages and none for a big one: a big message replaced by a small one.
  ASSERT_EQ(Restore(WriteFile({Record(u"Inbox", std::u16string(8000, u'r'), 99)})), u"Restore Completed.");
  ASSERT_EQ(Restore(WriteFile({Record(u"Inbox", u"small", 99)})), u"Restore Completed.");
  ASSERT_TRUE(store_.StopGrowing());
  // The folder made in the dropped batch is made again. The third message, which
  // replaces the small one, has room for its properties and none for its recipient.
  StoredMessage full = Record(u"Inbox", u"c", 99);
  full.record.MsgID = 3;  // the recipient is its own
  full.recipients.push_back({0, u"+4930", std::u16string(40000, u'x'), 2, 0});
  const std::u16string file = WriteFile({Record(u"Inbox\\New", u"a", 1), Record(u"Inbox\\New", u"b", 2), full});
  EXPECT_EQ(Restore(file), u"No.3:save sms error! database or disk is full");
  EXPECT_EQ(Stored(), (std::vector<std::string>{"Inbox|small", "Inbox\\New|a", "Inbox\\New|b"}));
}

// A restore killed part-way leaves the batches committed before, every message whole,
// in a store that works on.
TEST_F(JobsTest, ARestoreKilledPartWayLeavesWholeMessagesOfWholeBatches) {
  const std::vector<StoredMessage> records = Numbered(30);
  const std::u16string file = WriteFile(records);
  const std::u16string phone = dir_.File("phone.db");
  EXPECT_EXIT(
      {
        messaging::SqliteMessagingPlatform store(phone);
        KilledReader reader(26);  // after the 25th message: 21 to 25 are not committed
        std::u16string result;
        RestoreJob job(store, file, reader, result, {10, std::chrono::hours(1)});
        RestoreWorker(job);
      },
      ::testing::KilledBySignal(SIGKILL), "");

  messaging::SqliteMessagingPlatform store(phone);
  ASSERT_TRUE(store.IsOpen());
  const std::vector<StoredMessage> kept = BackedUp(store);
  ASSERT_EQ(kept.size(), 20u);
  for (size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(kept[i].record.Subject, records[i].record.Subject);
    EXPECT_EQ(kept[i].record.SendAddress, records[i].record.SendAddress);
    EXPECT_EQ(kept[i].recipients.size(), records[i].recipients.size());
  }
  EXPECT_EQ(store.CountFolders(), 5);
  formats::CUSmsIo io(formats::DeviceTexts());
  std::u16string result;
  RestoreJob again(store, file, io, result);
  RestoreWorker(again);
  EXPECT_EQ(result, u"Restore Completed.");
  EXPECT_EQ(store.CountMessages(), 30);
}

// Two restores of one file into one phone at once, each through its own connection:
// the second starts just after the first has looked for the message it replaces, and
// before it saves its own. Where that look-up holds the store, the second waits for
// the first; where it did not, the second runs whole in between. Either way each
// message must end up stored once.
TEST_F(JobsTest, TwoRestoresOfOneFileAtOnceLeaveOneCopyOfEachMessage) {
  const std::u16string phone = dir_.File("phone.db");
  const std::u16string file = WriteFile(Numbered(3));
  messaging::SqliteMessagingPlatform first_store(phone);
  messaging::FaultInjectingPlatform first(first_store);
  std::u16string first_result, second_result;
  std::thread second;
  first.BeforeCall("IMessage::SetProps", 1, [&] {
    // Asked before the second can take it.
    const bool held = messaging::testing::WriteLockHeld(platform::Utf16ToUtf8(phone));
    second = std::thread([&] {
      messaging::SqliteMessagingPlatform store(phone);
      formats::CUSmsIo io(formats::DeviceTexts());
      RestoreJob job(store, file, io, second_result);
      RestoreWorker(job);
    });
    if (!held) second.join();
  });
  {
    formats::CUSmsIo io(formats::DeviceTexts());
    RestoreJob job(first, file, io, first_result);
    RestoreWorker(job);
  }
  if (second.joinable()) second.join();
  EXPECT_EQ(first_result, u"Restore Completed.");
  EXPECT_EQ(second_result, u"Restore Completed.");
  EXPECT_EQ(Stored(first_store), NumberedLines(3));
}

// A backup restored into an empty store and backed up again gives the same bytes.
TEST_F(JobsTest, BackupRestoreBackupKeepsEveryByte) {
  Put(u"Inbox", u"a\r\nsecond line", 1);
  Put(u"Inbox\\Work", u"Ελληνικά и кириллица 你好 😀", 2);
  Put(u"Wastebox", u"", 3);
  StoredMessage with_recipients = Record(u"Sentedbox", u"to three", 4);
  for (const char16_t* name : {u"Bob", u"", u"Zoë"}) with_recipients.recipients.push_back({0, u"+4930", name, 2, 0});
  ASSERT_EQ(Restore(WriteFile({with_recipients})), u"Restore Completed.");

  formats::CUSmsIo io(formats::DeviceTexts());
  const std::u16string first = dir_.File("first.usms"), second = dir_.File("second.usms");
  ASSERT_EQ(Backup(io, first), u"Backup Completed.");
  messaging::SqliteMessagingPlatform other_store{u":memory:"};
  messaging::FaultInjectingPlatform other{other_store};
  {
    std::u16string result;
    RestoreJob restore(other, first, io, result);
    RestoreWorker(restore);
    ASSERT_EQ(result, u"Restore Completed.");
    BackupJob backup(other, second, io, {}, result);
    BackupWorker(backup);
    ASSERT_EQ(result, u"Backup Completed.");
  }
  EXPECT_TRUE(other.AllReturned());
  EXPECT_EQ(formats::testing::ReadFileBytes(first), formats::testing::ReadFileBytes(second));
}

}  // namespace
}  // namespace device_jobs
