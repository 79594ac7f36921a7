#include "desktop/store/import.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "desktop/store/duplicate_index.h"
#include "desktop/store/message_queries.h"
#include "desktop/store/statement_cache.h"
#include "desktop/store/store_indexes.h"
#include "desktop/store/store_recipient_source.h"
#include "desktop/store/store_test_support.h"
#include "formats/csv_io.h"
#include "formats/encoding.h"
#include "formats/sms_io.h"
#include "formats/text_io.h"
#include "formats/time_text.h"
#include "platform/wide_text.h"

namespace desktop_store {
namespace {

using formats::testing::SampleMessage;
using testing::Message;
using testing::StoredMessage;
using testing::WithRecipient;

class ImportTest : public testing::StoreTest {};

// Messages whose empty fields are stored as NULL, where a plain comparison would never
// find them again.
std::vector<StoredMessage> AwkwardMessages() {
  StoredMessage no_sender = Message(u"+100", u"no sender", u"Inbox", u"");
  StoredMessage no_text = Message(u"+100", u"");
  StoredMessage no_flag = Message(u"+100", u"no flag");
  no_flag.record.MsgFlag = 0;
  StoredMessage nothing = Message(u"", u"", u"", u"");
  nothing.record.MsgClass.clear();
  nothing.record.MsgFlag = 0;
  return {SampleMessage(1), SampleMessage(2), no_sender, no_text, no_flag, nothing};
}

TEST_F(ImportTest, ImportingTheSameFileAgainAddsNothing) {
  const std::vector<StoredMessage> messages = AwkwardMessages();
  ASSERT_TRUE(Import(messages));
  const std::vector<std::string> first = Stored();
  ASSERT_EQ(first.size(), messages.size());
  EXPECT_EQ(Count("select count(*) from MsgRec"), 2);

  ASSERT_TRUE(Import(messages));
  EXPECT_EQ(Stored(), first);
  EXPECT_EQ(Count("select count(*) from MsgRec"), 2);
}

TEST_F(ImportTest, DuplicatesAreTheEightColumnsWhateverElseDiffers) {
  const StoredMessage base = SampleMessage(1);
  StoredMessage other_mtime = base;
  other_mtime.record.LWMTime += 1;
  StoredMessage other_size = base;
  other_size.record.MsgSize = 7;
  StoredMessage other_recipients = WithRecipient(base, u"Carl", u"+222");
  StoredMessage other_folder = base;
  other_folder.record.Folder = u"Inbox\\Family";
  StoredMessage other_flag = base;
  other_flag.record.MsgFlag = 0;
  StoredMessage other_dtime = base;
  other_dtime.record.HWDTime += 1;

  ASSERT_TRUE(Import({base, base, other_mtime, other_size, other_recipients, other_folder, other_flag, other_dtime}));
  // The repeats inside the file count as stored once the first copy is in.
  EXPECT_EQ(Count("select count(*) from SMSMsg"), 4);
  EXPECT_EQ(Count("select count(*) from SMSMsg where Folder = 'Inbox\\Family'"), 1);
  // Only the first copy's recipients are kept.
  EXPECT_EQ(Count("select count(*) from MsgRec"), 4);
  EXPECT_EQ(Count("select count(*) from MsgRec where RecAddress = '+222'"), 0);
}

// With the indexes a store gains on open, each message is looked up through the index
// on its time words: repeats inside the file and messages stored before are found the
// same way, empty fields included.
TEST_F(ImportTest, WithTheStoreIndexesTheSameMessagesAreSkipped) {
  ASSERT_TRUE(CreateStoreIndexes(db_)) << korr::ToUtf8(db_.LastError());
  std::vector<StoredMessage> messages = AwkwardMessages();
  StoredMessage other_mtime = messages[0];
  other_mtime.record.LWMTime += 1;
  messages.push_back(other_mtime);
  messages.push_back(messages[3]);
  ASSERT_TRUE(Import(messages));
  const std::vector<std::string> first = Stored();
  EXPECT_EQ(first.size(), messages.size() - 2);
  ASSERT_TRUE(Import(messages));
  EXPECT_EQ(Stored(), first);
  EXPECT_EQ(Count("select count(*) from MsgRec"), 2);
}

// The one-message form on its own, as a caller without an index uses it: the plain
// statement decides, and the message comes back with its new id.
TEST_F(ImportTest, ImportMessageAloneSkipsWhatIsStored) {
  ASSERT_TRUE(Import({SampleMessage(1)}));
  formats::CUSmsIo io;
  const std::u16string path = dir_.File("two.usms");
  ASSERT_EQ(formats::testing::WriteAll(io, path, {SampleMessage(1), SampleMessage(2)}), u"");
  platform::File file;
  std::u16string result, ignored;
  ASSERT_TRUE(io.BeginRestore(path, file, result));
  uint32_t total = 0;
  ASSERT_TRUE(io.ReadValidate(file, result) && io.ReadTotal(file, total, result));
  formats::SmsMessage first, second;
  EXPECT_TRUE(ImportMessage(db_, io, file, first, result));
  EXPECT_EQ(first.MsgID, 0);  // already stored: nothing written
  EXPECT_TRUE(ImportMessage(db_, io, file, second, result));
  io.EndRestore(file, ignored);
  EXPECT_EQ(second.MsgID, Count("select max(MsgID) from SMSMsg"));
  EXPECT_EQ(Count("select count(*) from SMSMsg"), 2);
  EXPECT_EQ(Count("select count(*) from MsgRec where MsgID = " + std::to_string(second.MsgID)), 1);
}

TEST_F(ImportTest, AFileWithoutMessagesSucceeds) {
  std::u16string result = u"untouched";
  EXPECT_TRUE(Import({}, &result));
  EXPECT_EQ(result, u"");
  EXPECT_EQ(Count("select count(*) from SMSMsg"), 0);
  EXPECT_EQ(db_.TransactionDepth(), 0);
}

TEST_F(ImportTest, AFailureLeavesTheStoreAsItWasAndNamesTheMessage) {
  ASSERT_TRUE(Import({SampleMessage(1), WithRecipient(Message(u"+1", u"kept"), u"Bob", u"+2")}));
  const std::vector<std::string> before = Stored();
  int64_t sequence_before = Count("select seq from sqlite_sequence where name = 'SMSMsg'");
  ASSERT_TRUE(db_.Execute("CREATE TEMP TRIGGER boom BEFORE INSERT ON SMSMsg WHEN NEW.Subject = 'boom' "
                          "BEGIN SELECT RAISE(ABORT, 'boom'); END"));

  std::vector<StoredMessage> messages;
  for (int32_t i = 10; i < 20; ++i) messages.push_back(SampleMessage(i));
  messages[4].record.Subject = u"boom";
  formats::CUSmsIo io;
  const std::u16string path = dir_.File("failing.usms");
  ASSERT_EQ(formats::testing::WriteAll(io, path, messages), u"");
  ImportProgress progress;
  EXPECT_FALSE(ImportFile(db_, io, path, progress));
  EXPECT_EQ(progress.result, u"No.5:insert sms error, boom");
  EXPECT_EQ(progress.current, 5);
  EXPECT_EQ(progress.total, 10);
  EXPECT_EQ(Stored(), before);
  EXPECT_EQ(Count("select seq from sqlite_sequence where name = 'SMSMsg'"), sequence_before);
  EXPECT_EQ(db_.TransactionDepth(), 0);

  // Nothing of the failed import lingers: the same messages go in once the cause is gone.
  ASSERT_TRUE(db_.Execute("DROP TRIGGER boom"));
  ImportProgress again;
  EXPECT_TRUE(ImportFile(db_, io, path, again)) << korr::ToUtf8(again.result);
  EXPECT_EQ(Count("select count(*) from SMSMsg"), 12);
}

TEST_F(ImportTest, RecipientFailureIsNamedToo) {
  ASSERT_TRUE(db_.Execute("CREATE TEMP TRIGGER boom BEFORE INSERT ON MsgRec "
                          "BEGIN SELECT RAISE(ABORT, 'no recipients'); END"));
  std::u16string result;
  EXPECT_FALSE(Import({Message(u"+1", u"fine"), WithRecipient(Message(u"+1", u"two"), u"B", u"+2")}, &result));
  EXPECT_EQ(result, u"No.2:insert rcp error, no recipients");
  EXPECT_EQ(Count("select count(*) from SMSMsg"), 0);
}

TEST_F(ImportTest, ReaderFailureKeepsTheReadersText) {
  formats::CUSmsIo io;
  const std::u16string path = dir_.File("cut.usms");
  ASSERT_EQ(formats::testing::WriteAll(io, path, {SampleMessage(1), SampleMessage(2)}), u"");
  std::string bytes = formats::testing::ReadFileBytes(path);
  bytes.resize(bytes.size() - 10);
  formats::testing::ResealUsms(bytes);
  formats::testing::WriteFileBytes(path, bytes);
  const formats::testing::ReadResult expected = formats::testing::ReadAll(io, path);
  ASSERT_EQ(expected.failed_at, 2);

  ImportProgress progress;
  EXPECT_FALSE(ImportFile(db_, io, path, progress));
  EXPECT_EQ(progress.result, u"No.2:" + expected.error);
  EXPECT_EQ(Count("select count(*) from SMSMsg"), 0);
}

TEST_F(ImportTest, StoresEmptyValuesAsNullAndKeepsTheWords) {
  StoredMessage bare = Message(u"", u"", u"", u"");
  bare.record.MsgClass.clear();
  bare.record.MsgFlag = 0;
  bare.record.HWDTime = 0xFFFFFFFF;  // no valid date: no delivery text
  bare.record.LWDTime = 0x80000000;
  bare.record.MsgSize = 0xFFFFFFFE;
  StoredMessage full = WithRecipient(WithRecipient(SampleMessage(3), u"", u"+5", 0), u"Dora", u"");
  ASSERT_TRUE(Import({bare, full}));

  korr::CSqliteVector rows;
  ASSERT_TRUE(db_.Query(rows,
                        "select typeof(SendAddress) || typeof(Sender) || typeof(Subject) || typeof(MsgClass) || "
                        "typeof(Folder) || typeof(MsgFlag) || typeof(DTime) as types, LWDTime, HWDTime, MsgSize, "
                        "DTime, MTime from SMSMsg order by MsgID"));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].GetText(u"types"), "nullnullnullnullnullnullnull");
  EXPECT_EQ(rows[0].GetText(u"LWDTime"), "-2147483648");
  EXPECT_EQ(rows[0].GetText(u"HWDTime"), "-1");
  EXPECT_EQ(rows[0].GetText(u"MsgSize"), "-2");
  EXPECT_EQ(rows[1].GetText(u"types"), "texttexttexttexttextintegertext");
  const formats::SmsMessage& r = full.record;
  EXPECT_EQ(korr::FromUtf8(rows[1].GetText(u"DTime")), formats::TimeText(r.LWDTime, r.HWDTime));
  EXPECT_EQ(korr::FromUtf8(rows[1].GetText(u"MTime")), formats::TimeText(r.LWMTime, r.HWMTime));

  // Recipients in file order, tied to their message, empty values NULL.
  korr::CSqliteVector recipients;
  ASSERT_TRUE(db_.Query(recipients,
                        "select MsgID, typeof(RecName) || typeof(RecAddress) || typeof(RecFlag) as types "
                        "from MsgRec order by MsgRecID"));
  ASSERT_EQ(recipients.size(), 3u);
  const int64_t full_id = Count("select max(MsgID) from SMSMsg");
  EXPECT_EQ(recipients[0].GetInt(u"MsgID"), full_id);
  EXPECT_EQ(recipients[0].GetText(u"types"), "texttextinteger");   // SampleMessage's own
  EXPECT_EQ(recipients[1].GetText(u"types"), "nulltextnull");
  EXPECT_EQ(recipients[2].GetText(u"types"), "textnullinteger");
  EXPECT_EQ(Count("select count(*) from MsgRec where MsgID <> " + std::to_string(full_id)), 0);
}

// The index must give exactly the answers of the plain statement, including the cases
// where the bound values and not the record's fields decide; also in a store whose ids
// went past 32 bits (another program may number its rows so, and ours continue from it).
TEST_F(ImportTest, DuplicateIndexAgreesWithTheStatement) {
  const auto make = [](std::u16string address, std::u16string sender, std::u16string text,
                       std::u16string folder, uint32_t low, uint32_t high, uint32_t flag) {
    formats::SmsMessage m = SampleMessage(1).record;
    m.MsgID = 0;
    m.SendAddress = std::move(address);
    m.Sender = std::move(sender);
    m.Subject = std::move(text);
    m.Folder = std::move(folder);
    m.LWDTime = low;
    m.HWDTime = high;
    m.MsgFlag = flag;
    return m;
  };
  using namespace std::string_literals;
  const std::vector<formats::SmsMessage> stored = {
      make(u"+1", u"A", u"hello", u"Inbox", 1, 2, 3),
      make(u"+1", u"A", u"hello", u"Inbox", 1, 2, 3),  // a second copy: the first id wins
      make(u"", u"", u"", u"", 0, 0, 0),
      make(u"+1", u"", u"no sender", u"Inbox", 0xFFFFFFFF, 0x80000000, 0),
      make(u"+1", u"A", u"hello", u"Inbox\\Sub", 1, 2, 3),
      make(u"+1", u"A", u"cut\0here"s, u"Inbox", 1, 2, 3),  // bound up to the zero
      make(u"+1", u"A", u"big flag", u"Inbox", 1, 2, 0xFFFFFFFF),
      make(u"+1", u"A", u"hello", u"Inbox", 1, 2, 3),  // a third copy, in the upper half of a split scan
  };
  std::vector<formats::SmsMessage> probes = stored;
  probes.push_back(make(u"+1", u"A", u"hello", u"Inbox", 1, 2, 4));
  probes.push_back(make(u"+1", u"A", u"hello", u"Sentedbox", 1, 2, 3));
  probes.push_back(make(u"+1", u"A", u"hello", u"inbox", 1, 2, 3));
  probes.push_back(make(u"+1", u"", u"no sender", u"Inbox", 0x7FFFFFFF, 0x80000000, 0));
  probes.push_back(make(u"+1", u"", u"no sender", u"Inbox", 0xFFFFFFFF, 0x80000000, 1));
  probes.push_back(make(u"+1", u" ", u"no sender", u"Inbox", 0xFFFFFFFF, 0x80000000, 0));
  probes.push_back(make(u"+1", u"A", u"cut\0elsewhere"s, u"Inbox", 1, 2, 3));
  probes.push_back(make(u"+1", u"A", u"cut", u"Inbox", 1, 2, 3));  // also what was bound
  probes.push_back(make(u"+1", u"A", u"big flag", u"Inbox", 1, 2, 0x7FFFFFFF));
  probes.push_back(make(u"", u"", u"", u"", 0, 0, 1));
  // Which stored message each probe finds (1-based), 0 for none.
  const std::vector<int64_t> found = {1, 1, 3, 4, 5, 6, 7, 1, 0, 0, 0, 0, 0, 0, 6, 6, 0, 0};

  // Read in one scan, split between two connections as a large store is, probed
  // through the store's index, and probed until a crowd of equal time words makes the
  // rest a scan. The ways with the index come last, as it stays.
  struct Way {
    const char* name;
    bool with_index;
    int32_t parallel_from;
    int64_t surplus_steps;
    bool probing_at_end;
  };
  const Way ways[] = {
      {"one scan", false, DuplicateIndex::kParallelScanRows, -1, false},
      {"split scan", false, 1, -1, false},
      {"probes", true, DuplicateIndex::kParallelScanRows, -1, true},
      {"probes, then a scan", true, DuplicateIndex::kParallelScanRows, 0, false},
  };
  for (const int64_t first_id : {int64_t{1}, int64_t{3000000000}}) {
    SCOPED_TRACE(first_id);
    korr::CSqliteDatabase db;
    Open(db, "ids-from-" + std::to_string(first_id) + ".smsdb2");
    ASSERT_TRUE(db.Execute("update sqlite_sequence set seq = ? where name = 'SMSMsg'", {korr::MakeInt64(first_id - 1)}));
    for (const auto& m : stored) ASSERT_TRUE(InsertMessage(db, m)) << korr::ToUtf8(db.LastError());
    std::vector<int64_t> expected;
    for (const int64_t n : found) expected.push_back(n == 0 ? 0 : first_id - 1 + n);

    for (const Way& way : ways) {
      SCOPED_TRACE(way.name);
      if (way.with_index) {
        ASSERT_TRUE(CreateStoreIndexes(db)) << korr::ToUtf8(db.LastError());
      }
      DuplicateIndex index(way.parallel_from, way.surplus_steps);
      StatementCache cache(db);
      std::vector<int64_t> answers;
      for (size_t i = 0; i < probes.size(); ++i) {
        int64_t plain_id = -1, index_id = -1;
        const int plain = FindDuplicate(db, probes[i], plain_id);
        const int indexed = index.Find(db, probes[i], index_id, &cache);
        EXPECT_EQ(indexed, plain) << "probe " << i << ": " << korr::ToUtf8(db.LastError());
        EXPECT_EQ(index_id, plain_id) << "probe " << i;
        answers.push_back(plain == 1 ? plain_id : 0);
      }
      EXPECT_EQ(answers, expected);
      EXPECT_EQ(index.probing(), way.probing_at_end);
    }

    DuplicateIndex index;
    StatementCache cache(db);

    // A row added during the import is found by both, before any copy stored earlier.
    const formats::SmsMessage added = make(u"+1", u"A", u"hello", u"Inbox", 1, 2, 4);
    ASSERT_TRUE(InsertMessage(db, added));
    int64_t id = 0;
    ASSERT_TRUE(ReadNewestMessageId(db, id));
    EXPECT_EQ(id, first_id + static_cast<int64_t>(stored.size()));
    index.Add(added, id);
    int64_t plain_id = -1, index_id = -1;
    EXPECT_EQ(FindDuplicate(db, added, plain_id), 1);
    EXPECT_EQ(index.Find(db, added, index_id, &cache), 1);
    EXPECT_EQ(index_id, id);
    EXPECT_EQ(plain_id, id);
  }
}

TEST_F(ImportTest, DuplicateIndexReportsAFailedScan) {
  ASSERT_TRUE(db_.Execute("alter table SMSMsg rename to Other"));
  DuplicateIndex index;
  int64_t id = 0;
  EXPECT_EQ(index.Find(db_, SampleMessage(1).record, id), -1);
  EXPECT_NE(db_.LastError().find(u"SMSMsg"), std::u16string::npos) << korr::ToUtf8(db_.LastError());
  EXPECT_EQ(FindDuplicate(db_, SampleMessage(1).record, id), -1);

  std::u16string result;
  EXPECT_FALSE(Import({SampleMessage(1)}, &result));
  EXPECT_EQ(result.rfind(u"No.1:check isex error, ", 0), 0u) << korr::ToUtf8(result);
}

// Export what the store holds through every writer and import the backups into a
// second store: the same messages come back.
TEST_F(ImportTest, ExportedBackupsImportToTheSameRows) {
  std::vector<StoredMessage> messages = AwkwardMessages();
  messages.push_back(WithRecipient(WithRecipient(SampleMessage(5), u"Eve", u"+77", 2), u"", u"+78", 0));
  StoredMessage sent = SampleMessage(6);
  sent.record.Folder = u"Sentedbox\\Old";
  messages.push_back(sent);
  ASSERT_TRUE(Import(messages));
  // The exports run in delivery order, so the second store numbers them differently.
  std::vector<std::string> original = Stored();
  std::sort(original.begin(), original.end());

  korr::CSqliteVector rows;
  ASSERT_TRUE(QueryAllMessages(db_, rows));
  std::vector<formats::SmsMessage> records;
  for (size_t i = 0; i < rows.size(); ++i) records.push_back(ReadMessageRow(rows[i]));

  StoreRecipientSource source(db_);
  const auto export_to = [&](formats::CSmsIoBase& io, const std::u16string& path) {
    platform::File file;
    std::u16string error, ignored;
    ASSERT_TRUE(io.BeginBackup(path, file, error)) << korr::ToUtf8(error);
    bool ok = io.ReserveHeader(file, error) && io.WriteTotal(file, static_cast<uint32_t>(records.size()), error);
    for (size_t i = 0; ok && i < records.size(); ++i) {
      ok = io.WriteSms(file, formats::RecordMessage(records[i], source), error);
    }
    ok = ok && io.WriteValidate(file, error) && io.PublishBackup(file, error);
    EXPECT_TRUE(io.EndBackup(file, ignored) && ok) << korr::ToUtf8(error);
  };
  formats::CUSmsIo usms;
  formats::CSmsIo sms;
  const formats::UTF8Encoding utf8;
  formats::CTextIO text(utf8);
  formats::CCSVIo csv(utf8);
  export_to(usms, dir_.File("all.usms"));
  export_to(sms, dir_.File("all.sms"));
  export_to(text, dir_.File("all.txt"));
  export_to(csv, dir_.File("all.csv"));
  // The text exports carry every message's text and recipients from the store.
  const std::string txt = formats::testing::ReadFileBytes(dir_.File("all.txt"));
  const std::string csv_bytes = formats::testing::ReadFileBytes(dir_.File("all.csv"));
  for (const char* expected : {"Message number 5", "Eve", "+78"}) {
    EXPECT_NE(txt.find(expected), std::string::npos) << expected;
    EXPECT_NE(csv_bytes.find(expected), std::string::npos) << expected;
  }

  const auto reimport = [&](formats::CSmsIoBase& io, const std::u16string& path, const std::string& store) {
    korr::CSqliteDatabase second;
    Open(second, store);
    ImportProgress progress;
    ASSERT_TRUE(ImportFile(second, io, path, progress)) << korr::ToUtf8(progress.result);
    std::vector<std::string> copied = Stored(second);
    std::sort(copied.begin(), copied.end());
    EXPECT_EQ(copied, original) << store;
  };
  reimport(usms, dir_.File("all.usms"), "from_usms.smsdb2");
  reimport(sms, dir_.File("all.sms"), "from_sms.smsdb2");
}

}  // namespace
}  // namespace desktop_store
