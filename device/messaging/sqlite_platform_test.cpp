/*
 * Exercises SqliteMessagingPlatform through its MAPI-style interface against a real SQLite file in
 * a temporary directory, with raw sqlite3 connections and second platforms acting as other
 * programs on the same file. The fixture builds the platform and wraps it in
 * FaultInjectingPlatform with no fault set. At teardown it requires every object, buffer and row
 * set the wrapper counted to have been given back. Helper methods log on, find a store by display
 * name, open a special folder through its store property, add messages and read one text column of
 * a table. The tests cover a new file's layout, reading back after a reopen, paging, seeking and
 * FindRow, deletion, threads, lock waits and write batches, including a full disk.
 */
#include "device/messaging/sqlite_platform.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "device/messaging/fault_injecting_platform.h"
#include "device/messaging/messaging_test_support.h"
#include "formats/test_support.h"

namespace messaging {
namespace {

using testing::AsEntryId;
using testing::Bytes;
using testing::Int32Value;
using testing::Props;
using testing::Rows;
using testing::TextValue;
using testing::TimeValue;

// The five store properties a new file's "SMS" store gets, one per special folder; the first test
// opens each and checks that all five entry identifiers differ.
constexpr PropTag kSpecialTags[] = {PR_CE_IPM_DRAFTS_ENTRYID, PR_CE_IPM_INBOX_ENTRYID, PR_IPM_OUTBOX_ENTRYID,
                                    PR_IPM_SENTMAIL_ENTRYID, PR_IPM_WASTEBASKET_ENTRYID};

// Every test runs through the fault-injecting wrapper with no fault set, so that each
// one also checks that everything handed out was given back.
class SqlitePlatformTest : public ::testing::Test {
 protected:
  void SetUp() override { Open(); }
  void TearDown() override { Close(); }

  // The file name is the same on every call, so a test that calls Close and then Open reads back
  // the file it wrote, as a new program run would. If the file fails to open, the ASSERT returns
  // before faults_ is set.
  void Open() {
    sqlite_ = std::make_unique<SqliteMessagingPlatform>(dir_.File("store.db"));
    ASSERT_TRUE(sqlite_->IsOpen());
    faults_ = std::make_unique<FaultInjectingPlatform>(*sqlite_);
  }
  void Close() {
    // The fixture's own references go first: the wrapper handed them out, and while held they
    // would count as outstanding.
    inbox_.reset();
    store_.reset();
    session_.reset();
    // faults_ is null after a failed Open or after an earlier Close, so the leak checks run once
    // for each opened platform and never on a missing wrapper.
    if (!faults_) return;
    EXPECT_EQ(faults_->OutstandingObjects(), 0u);
    EXPECT_EQ(faults_->OutstandingBuffers(), 0u);
    EXPECT_EQ(faults_->OutstandingRowSets(), 0u);
    EXPECT_EQ(faults_->BadFrees(), 0u);
    // The wrapper was built on *sqlite_, so it goes before the platform.
    faults_.reset();
    sqlite_.reset();
  }
  // Helpers and tests call through the wrapper so that its counts include every object they get.
  MessagingPlatform& platform() { return *faults_; }

  Ref<IMAPISession> Logon() {
    Ref<IMAPISession> session;
    EXPECT_EQ(platform().MAPILogonEx(0, nullptr, nullptr, 0, session.put()), MAPI_OK);
    return session;
  }

  // The display names of the stores and their entry identifiers, in table order.
  std::vector<std::pair<std::u16string, std::vector<uint8_t>>> Stores(IMAPISession& session) {
    std::vector<std::pair<std::u16string, std::vector<uint8_t>>> stores;
    Ref<IMAPITable> table;
    EXPECT_EQ(session.GetMsgStoresTable(0, table.put()), MAPI_OK);
    const PropTag columns[] = {PR_ENTRYID, PR_DISPLAY_NAME_W};
    EXPECT_EQ(table->SetColumns(columns, 0), MAPI_OK);
    Rows rows(platform());
    // One row per query until a query returns none; column 0 is PR_ENTRYID and column 1 the
    // display name, in the order SetColumns gave.
    while (rows.Query(*table, 1) == MAPI_OK && rows.size() == 1) {
      stores.emplace_back(rows[0].values[1].value.text, Bytes(rows[0].values[0].value.binary));
    }
    return stores;
  }

  Ref<IMsgStore> OpenStore(IMAPISession& session, const std::u16string& name) {
    Ref<IMsgStore> store;
    // Only the first store whose name matches exactly is opened; with no match the returned Ref is
    // empty, which callers check with ASSERT_TRUE.
    for (const auto& [display_name, entry_id] : Stores(session)) {
      if (display_name == name) {
        EXPECT_EQ(session.OpenEntry(AsEntryId(entry_id), MAPI_BEST_ACCESS, store.put()), MAPI_OK);
        break;
      }
    }
    return store;
  }

  Ref<IMAPIFolder> Special(IMsgStore& store, PropTag tag) {
    Props props(platform());
    const PropTag tags[] = {tag};
    Ref<IMAPIFolder> folder;
    // An absent property makes Read answer MAPI_W_VALUES_MISSING rather than MAPI_OK, so no folder
    // is opened and the Ref stays empty; the removed-outbox check relies on this.
    if (props.Read(store, tags) == MAPI_OK) {
      EXPECT_EQ(store.OpenEntry(props[0].value.binary, 0, folder.put()), MAPI_OK);
    }
    return folder;
  }

  // The inbox of the "SMS" store, with the session and store kept open by the fixture.
  IMAPIFolder& Inbox() {
    // Opened once and cached in the fixture; a test that needs a fresh snapshot resets inbox_,
    // store_ and session_, and the next call logs on again.
    if (!inbox_) {
      session_ = Logon();
      store_ = OpenStore(*session_, u"SMS");
      inbox_ = Special(*store_, PR_CE_IPM_INBOX_ENTRYID);
    }
    return *inbox_;
  }

  std::vector<uint8_t> EntryIdOf(IMAPIProp& object) {
    Props props(platform());
    const PropTag tags[] = {PR_ENTRYID};
    EXPECT_EQ(props.Read(object, tags), MAPI_OK);
    return Bytes(props[0].value.binary);
  }

  Ref<IMessage> AddMessage(IMAPIFolder& folder, const std::u16string& subject, uint32_t delivery = 0) {
    Ref<IMessage> message;
    EXPECT_EQ(folder.CreateMessage(0, message.put()), MAPI_OK);
    // The delivery time gets 7 as its high word and |delivery| as its low word, so a delivery of 5
    // is stored as (7 << 32) + 5, the value the FindRow test calls base + 5.
    const PropValue values[] = {TextValue(PR_SUBJECT_W, subject), TimeValue(PR_MESSAGE_DELIVERY_TIME, delivery, 7)};
    // This SetProps is the message's first write, so it is the call that stores the message in the
    // folder.
    EXPECT_EQ(message->SetProps(values, nullptr), MAPI_OK);
    return message;
  }

  // One text column of every row from the current position, read |batch| rows at a
  // time; "-" for a row that lacks it.
  std::vector<std::u16string> Texts(IMAPITable& table, PropTag tag, int32_t batch = 10) {
    const PropTag columns[] = {tag};
    EXPECT_EQ(table.SetColumns(columns, 0), MAPI_OK);
    std::vector<std::u16string> texts;
    Rows rows(platform());
    while (rows.Query(table, batch) == MAPI_OK && rows.size() > 0) {
      // A query must never hand out more rows than it was asked for.
      EXPECT_LE(rows.size(), static_cast<uint32_t>(batch));
      for (uint32_t i = 0; i < rows.size(); ++i) {
        const PropValue& value = rows[i].values[0];
        // A row that lacks the column carries an error-tagged value in its place, and this turns
        // it into "-".
        texts.push_back(value.tag == tag ? value.value.text : u"-");
      }
    }
    return texts;
  }

  std::vector<std::u16string> Subjects(IMAPIFolder& folder) {
    Ref<IMAPITable> table;
    EXPECT_EQ(folder.GetContentsTable(0, table.put()), MAPI_OK);
    // Three rows per query, so any folder with more than three messages is read over several
    // pages.
    return Texts(*table, PR_SUBJECT_W, 3);
  }

  std::vector<std::u16string> Subfolders(IMAPIFolder& folder) {
    Ref<IMAPITable> table;
    EXPECT_EQ(folder.GetHierarchyTable(0, table.put()), MAPI_OK);
    return Texts(*table, PR_DISPLAY_NAME_W);
  }

  Ref<IMAPIFolder> CreateFolder(IMAPIFolder& parent, const std::u16string& name, uint32_t flags,
                                Status expected = MAPI_OK) {
    Ref<IMAPIFolder> folder;
    // The status is checked against |expected|, so collisions go through the same helper as
    // successful creations.
    EXPECT_EQ(parent.CreateFolder(FOLDER_GENERIC, name.c_str(), nullptr, flags, folder.put()), expected);
    return folder;
  }

  formats::testing::TempDir dir_;
  std::unique_ptr<SqliteMessagingPlatform> sqlite_;
  std::unique_ptr<FaultInjectingPlatform> faults_;
  // Held for Inbox(); released by Close before the platforms go.
  Ref<IMAPISession> session_;
  Ref<IMsgStore> store_;
  Ref<IMAPIFolder> inbox_;
};

TEST_F(SqlitePlatformTest, NewFileHasOneSmsStoreWithFiveDistinctSpecialFolders) {
  Ref<IMAPISession> session = Logon();
  // A new file holds exactly one store, and its name is "SMS".
  ASSERT_EQ(Stores(*session).size(), 1u);
  EXPECT_EQ(Stores(*session)[0].first, u"SMS");
  Ref<IMsgStore> store = OpenStore(*session, u"SMS");
  ASSERT_TRUE(store);

  std::vector<std::vector<uint8_t>> seen;
  // Each special folder must open, must have an entry identifier that no earlier one had, and must
  // start with no messages.
  for (const PropTag tag : kSpecialTags) {
    Ref<IMAPIFolder> folder = Special(*store, tag);
    ASSERT_TRUE(folder) << std::hex << tag;
    const std::vector<uint8_t> entry_id = EntryIdOf(*folder);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), entry_id), 0);
    seen.push_back(entry_id);
    EXPECT_TRUE(Subjects(*folder).empty());
  }
}

TEST_F(SqlitePlatformTest, StoresAreListedInCreationOrderAndLackingPropertiesWarn) {
  // Mail gets no special folders; "sms" differs from "SMS" only in case, so it is a third store of
  // its own.
  ASSERT_TRUE(sqlite_->CreateStore(u"Mail", false));
  ASSERT_TRUE(sqlite_->CreateStore(u"sms", true));
  // Removal by name acts on the first store named exactly "SMS", the file's own one, and not on
  // the lower-case store.
  ASSERT_TRUE(sqlite_->RemoveStoreProperty(u"SMS", PR_IPM_OUTBOX_ENTRYID));
  Ref<IMAPISession> session = Logon();
  std::vector<std::u16string> names;
  for (const auto& store : Stores(*session)) names.push_back(store.first);
  // Table order is creation order: the file's own store, then the two stores in the order they
  // were made.
  EXPECT_EQ(names, (std::vector<std::u16string>{u"SMS", u"Mail", u"sms"}));

  // The store without special folders answers with error values and the warning,
  // and still hands the values out (freed by Props).
  Ref<IMsgStore> mail = OpenStore(*session, u"Mail");
  Props props(platform());
  const PropTag tags[] = {PR_DISPLAY_NAME_W, PR_CE_IPM_INBOX_ENTRYID};
  // One present and one absent property give MAPI_W_VALUES_MISSING, and both entries are still
  // filled in.
  ASSERT_EQ(props.Read(*mail, tags), MAPI_W_VALUES_MISSING);
  ASSERT_EQ(props.count(), 2u);
  EXPECT_EQ(std::u16string(props[0].value.text), u"Mail");
  // The absent value comes back under its error tag, with MAPI_E_NOT_FOUND as its value.
  EXPECT_EQ(props[1].tag, ErrorTagFor(PR_CE_IPM_INBOX_ENTRYID));
  EXPECT_EQ(props[1].value.error, MAPI_E_NOT_FOUND);

  Ref<IMsgStore> sms = OpenStore(*session, u"SMS");
  // With its property removed the outbox cannot be reached, while the Sent Items folder of the
  // same store still opens.
  EXPECT_FALSE(Special(*sms, PR_IPM_OUTBOX_ENTRYID));
  EXPECT_TRUE(Special(*sms, PR_IPM_SENTMAIL_ENTRYID));

  // A store opens only its own folders.
  Ref<IMsgStore> other = OpenStore(*session, u"sms");
  Ref<IMAPIFolder> inbox = Special(*sms, PR_CE_IPM_INBOX_ENTRYID);
  const std::vector<uint8_t> inbox_id = EntryIdOf(*inbox);
  Ref<IMAPIFolder> wrong;
  // The "SMS" inbox's identifier given to the "sms" store is not found there, and no folder object
  // is handed out.
  EXPECT_EQ(other->OpenEntry(AsEntryId(inbox_id), 0, wrong.put()), MAPI_E_NOT_FOUND);
  EXPECT_FALSE(wrong);
}

TEST_F(SqlitePlatformTest, EverythingWrittenIsReadBackByTheNextProgramRun) {
  {
    // MAPI_UNICODE | OPEN_IF_EXISTS creates Work on the first run and opens the existing one after
    // the reopen.
    Ref<IMAPIFolder> work = CreateFolder(Inbox(), u"Work", MAPI_UNICODE | OPEN_IF_EXISTS);
    Ref<IMessage> message;
    ASSERT_EQ(work->CreateMessage(0, message.put()), MAPI_OK);
    // A character outside the basic plane and a lone high surrogate must both come back unchanged.
    const std::u16string text = u"Hello \U0001F600 \xD800 end";  // a lone surrogate survives too
    const std::u16string sender = u"\"Anna\" <+123>";
    // Among the values are all-ones 32-bit fields and a time whose high word has its top bit set,
    // so any narrowing or sign change on the way through the file shows.
    const PropValue values[] = {Int32Value(PR_MESSAGE_FLAGS, 0x28),
                                TextValue(PR_SUBJECT_W, text),
                                TimeValue(PR_LAST_MODIFICATION_TIME, 0xFFFFFFFF, 0x01D00000),
                                TimeValue(PR_MESSAGE_DELIVERY_TIME, 5, 0x80000000),
                                TextValue(PR_MESSAGE_CLASS_W, u"IPM.SMStext"),
                                TextValue(PR_SENDER_EMAIL_ADDRESS_W, sender),
                                Int32Value(PR_MESSAGE_SIZE, 0xFFFFFFFF)};
    ASSERT_EQ(message->SetProps(values, nullptr), MAPI_OK);
    // The recipients are written with the address first; the recipient table below lists type,
    // display name and address in that order instead.
    PropValue first[] = {TextValue(PR_EMAIL_ADDRESS_W, u"+1"), Int32Value(PR_RECIPIENT_TYPE, 1),
                         TextValue(PR_DISPLAY_NAME_W, u"Bob")};
    PropValue second[] = {TextValue(PR_EMAIL_ADDRESS_W, u"+2"), Int32Value(PR_RECIPIENT_TYPE, 2),
                          TextValue(PR_DISPLAY_NAME_W, u"")};
    AddressEntry entries[] = {{3, first}, {3, second}};
    const AddressList list{2, entries};
    ASSERT_EQ(message->ModifyRecipients(MODRECIP_ADD, &list), MAPI_OK);
  }
  // Close runs the leak checks and drops every connection, so the reads after Open come from the
  // file alone.
  Close();
  Open();

  EXPECT_EQ(Subfolders(Inbox()), std::vector<std::u16string>{u"Work"});
  Ref<IMAPIFolder> work = CreateFolder(Inbox(), u"Work", MAPI_UNICODE | OPEN_IF_EXISTS);
  Ref<IMAPITable> contents;
  ASSERT_EQ(work->GetContentsTable(0, contents.put()), MAPI_OK);
  Rows rows(platform());
  ASSERT_EQ(rows.Query(*contents, 10), MAPI_OK);
  ASSERT_EQ(rows.size(), 1u);
  Ref<IMessage> message;
  // The query set no columns; the first column of each row is the message's entry identifier, and
  // that identifier opens the message.
  ASSERT_EQ(work->OpenEntry(rows[0].values[0].value.binary, 0, message.put()), MAPI_OK);

  Props props(platform());
  const PropTag tags[] = {PR_ENTRYID,        PR_MESSAGE_FLAGS, PR_SUBJECT_W,     PR_LAST_MODIFICATION_TIME,
                          PR_MESSAGE_DELIVERY_TIME, PR_SENDER_EMAIL_ADDRESS_W, PR_SENDER_NAME_W, PR_MESSAGE_SIZE};
  // No sender name was written and none is made up from the sender text.
  ASSERT_EQ(props.Read(*message, tags), MAPI_W_VALUES_MISSING);
  // All eight asked tags get an entry, in the asked order, including the error entry for the
  // sender name.
  ASSERT_EQ(props.count(), 8u);
  // The identifier read from the message equals the one the contents table listed for it.
  EXPECT_EQ(Bytes(props[0].value.binary), Bytes(rows[0].values[0].value.binary));
  EXPECT_EQ(props[1].value.u32, 0x28u);
  EXPECT_EQ(std::u16string(props[2].value.text), u"Hello \U0001F600 \xD800 end");
  EXPECT_EQ(props[3].value.time.low, 0xFFFFFFFFu);
  EXPECT_EQ(props[3].value.time.high, 0x01D00000u);
  EXPECT_EQ(props[4].value.time.low, 5u);
  EXPECT_EQ(props[4].value.time.high, 0x80000000u);
  EXPECT_EQ(std::u16string(props[5].value.text), u"\"Anna\" <+123>");
  EXPECT_EQ(props[6].tag, ErrorTagFor(PR_SENDER_NAME_W));
  EXPECT_EQ(props[7].value.u32, 0xFFFFFFFFu);

  Ref<IMAPITable> recipients;
  ASSERT_EQ(message->GetRecipientTable(0, recipients.put()), MAPI_OK);
  Rows rrows(platform());
  ASSERT_EQ(rrows.Query(*recipients, 10), MAPI_OK);
  ASSERT_EQ(rrows.size(), 2u);
  // Recipients come back in the order they were written: Bob first, then the one with the empty
  // name.
  const Row& bob = rrows[0];
  ASSERT_EQ(bob.value_count, 3u);
  EXPECT_EQ(bob.values[0].tag, PR_RECIPIENT_TYPE);
  EXPECT_EQ(bob.values[0].value.u32, 1u);
  EXPECT_EQ(std::u16string(bob.values[1].value.text), u"Bob");
  EXPECT_EQ(std::u16string(bob.values[2].value.text), u"+1");
  EXPECT_EQ(rrows[1].values[0].value.u32, 2u);
  EXPECT_EQ(std::u16string(rrows[1].values[1].value.text), u"");
  EXPECT_EQ(std::u16string(rrows[1].values[2].value.text), u"+2");
}

// Reads share a snapshot of the file; a new session starts from what is in it now.
TEST_F(SqlitePlatformTest, ANewSessionSeesWhatAnotherProgramWrote) {
  // Written through this platform and seen by the fixture's own session.
  AddMessage(Inbox(), u"mine");
  EXPECT_EQ(Subjects(Inbox()), std::vector<std::u16string>{u"mine"});
  {
    // A second platform on the same file, with its own connection, logs on, opens the first
    // store's inbox and adds a message there.
    SqliteMessagingPlatform other(dir_.File("store.db"));
    Ref<IMAPISession> session;
    ASSERT_EQ(other.MAPILogonEx(0, nullptr, nullptr, 0, session.put()), MAPI_OK);
    Ref<IMAPITable> stores;
    ASSERT_EQ(session->GetMsgStoresTable(0, stores.put()), MAPI_OK);
    const PropTag columns[] = {PR_ENTRYID};
    ASSERT_EQ(stores->SetColumns(columns, 0), MAPI_OK);
    Rows rows(other);
    ASSERT_EQ(rows.Query(*stores, 1), MAPI_OK);
    Ref<IMsgStore> store;
    ASSERT_EQ(session->OpenEntry(rows[0].values[0].value.binary, MAPI_BEST_ACCESS, store.put()), MAPI_OK);
    Props props(other);
    const PropTag inbox_tag[] = {PR_CE_IPM_INBOX_ENTRYID};
    ASSERT_EQ(props.Read(*store, inbox_tag), MAPI_OK);
    Ref<IMAPIFolder> inbox;
    ASSERT_EQ(store->OpenEntry(props[0].value.binary, 0, inbox.put()), MAPI_OK);
    Ref<IMessage> message;
    ASSERT_EQ(inbox->CreateMessage(0, message.put()), MAPI_OK);
    const PropValue values[] = {TextValue(PR_SUBJECT_W, u"theirs")};
    ASSERT_EQ(message->SetProps(values, nullptr), MAPI_OK);
    EXPECT_EQ(session->Logoff(0, 0, 0), MAPI_OK);
  }
  // Dropping the cached session, store and inbox makes Inbox() log on again, so the next read
  // starts from what the file holds now and lists both messages.
  inbox_.reset();
  store_.reset();
  session_.reset();
  EXPECT_EQ(Subjects(Inbox()), (std::vector<std::u16string>{u"mine", u"theirs"}));
}

TEST_F(SqlitePlatformTest, SubfoldersAreListedInCreationOrderAndOpenIfExistsReusesExactNames) {
  const uint32_t open = MAPI_UNICODE | OPEN_IF_EXISTS;
  // Counted first, so the five special folders of the new file do not matter to the check of the
  // total.
  const int64_t before = sqlite_->CountFolders();
  Ref<IMAPIFolder> b = CreateFolder(Inbox(), u"B", open);
  // A name with dots and a backslash is stored and listed exactly as given.
  Ref<IMAPIFolder> a = CreateFolder(Inbox(), u"..\\A", open);  // names are data, never paths
  Ref<IMAPIFolder> b_again = CreateFolder(Inbox(), u"B", open);
  EXPECT_EQ(EntryIdOf(*b), EntryIdOf(*b_again));
  // Without OPEN_IF_EXISTS an existing name fails with MAPI_E_COLLISION.
  CreateFolder(Inbox(), u"B", MAPI_UNICODE, MAPI_E_COLLISION);
  Ref<IMAPIFolder> lower = CreateFolder(Inbox(), u"b", open);  // exact: case counts
  Ref<IMAPIFolder> nested = CreateFolder(*b, u"B", open);      // same name, other parent
  EXPECT_NE(EntryIdOf(*nested), EntryIdOf(*b));
  // Four new folders: B, ..\A, b and the B inside B; the second OPEN_IF_EXISTS call for B added
  // none.
  EXPECT_EQ(sqlite_->CountFolders(), before + 4);

  // Listed in creation order and not sorted, so B comes before ..\A.
  EXPECT_EQ(Subfolders(Inbox()), (std::vector<std::u16string>{u"B", u"..\\A", u"b"}));
  EXPECT_EQ(Subfolders(*b), std::vector<std::u16string>{u"B"});
  EXPECT_TRUE(Subfolders(*a).empty());

  // The subfolder's own entry identifier, as the hierarchy lists it, opens it.
  Ref<IMAPITable> table;
  ASSERT_EQ(b->GetHierarchyTable(0, table.put()), MAPI_OK);
  Rows rows(platform());
  ASSERT_EQ(rows.Query(*table, 1), MAPI_OK);
  Ref<IMAPIFolder> reopened;
  // The fixture's store opens the folder from the identifier the hierarchy table listed, and it is
  // the nested B.
  ASSERT_EQ(store_->OpenEntry(rows[0].values[0].value.binary, 0, reopened.put()), MAPI_OK);
  EXPECT_EQ(EntryIdOf(*reopened), EntryIdOf(*nested));
}

TEST_F(SqlitePlatformTest, ContentsTablePagesSeeksAndCountsInCreationOrder) {
  std::vector<std::u16string> expected;
  for (int i = 0; i < 25; ++i) {
    // Subjects mA, mB and so on up to mY, each different, so creation order can be checked row by
    // row.
    expected.push_back(u"m" + std::u16string(1, static_cast<char16_t>(u'A' + i)));
    AddMessage(Inbox(), expected.back());
  }
  Ref<IMAPITable> table;
  ASSERT_EQ(Inbox().GetContentsTable(0, table.put()), MAPI_OK);
  uint32_t count = 0;
  ASSERT_EQ(table->GetRowCount(0, &count), MAPI_OK);
  EXPECT_EQ(count, 25u);

  // Batches of 10, 10, 5, then an empty row set at the end (which is still freed).
  std::vector<uint32_t> batches;
  {
    Rows rows(platform());
    do {
      // 25 rows read 10 at a time give 10, 10 and 5, then an empty set that ends the loop.
      ASSERT_EQ(rows.Query(*table, 10), MAPI_OK);
      batches.push_back(rows.size());
    } while (rows.size() > 0);
  }
  EXPECT_EQ(batches, (std::vector<uint32_t>{10, 10, 5, 0}));

  ASSERT_EQ(table->SeekRow(BOOKMARK_BEGINNING, 0, nullptr), MAPI_OK);
  // After the seek back, 25 rows in pages of 7 (7, 7, 7 and 4) must give every subject in creation
  // order.
  EXPECT_EQ(Texts(*table, PR_SUBJECT_W, 7), expected);

  struct Seek {
    Bookmark bookmark;
    int32_t rows;
    int32_t moved;
    std::u16string next;
  };
  // Traced with the step back after each read: BEGINNING+3 lands on row 3 (mD); CURRENT-2 from
  // there lands on row 1 (mB); END-1 on row 24 (mY); BEGINNING+100 stops after the last row,
  // reports 25 and reads nothing; END-100 stops at row 0, reports -25 and reads mA; CURRENT+0
  // stays on mA.
  const Seek seeks[] = {
      {BOOKMARK_BEGINNING, 3, 3, u"mD"},    {BOOKMARK_CURRENT, -2, -2, u"mB"}, {BOOKMARK_END, -1, -1, u"mY"},
      {BOOKMARK_BEGINNING, 100, 25, u"-"},  {BOOKMARK_END, -100, -25, u"mA"},  {BOOKMARK_CURRENT, 0, 0, u"mA"},
  };
  for (const Seek& seek : seeks) {
    // 99 is never a correct answer here, so a SeekRow that leaves |moved| untouched fails the
    // check.
    int32_t moved = 99;
    ASSERT_EQ(table->SeekRow(seek.bookmark, seek.rows, &moved), MAPI_OK);
    EXPECT_EQ(moved, seek.moved) << seek.bookmark << " " << seek.rows;
    Rows rows(platform());
    ASSERT_EQ(rows.Query(*table, 1), MAPI_OK);
    const std::u16string next = rows.size() == 0 ? u"-" : rows[0].values[0].value.text;
    EXPECT_EQ(next, seek.next) << seek.bookmark << " " << seek.rows;
    // Step back over the row just read, so that the next CURRENT seek starts here.
    if (rows.size() > 0) {
      ASSERT_EQ(table->SeekRow(BOOKMARK_CURRENT, -1, nullptr), MAPI_OK);
    }
  }

  // The table follows changes made while it is open.
  ASSERT_EQ(table->SeekRow(BOOKMARK_BEGINNING, 24, nullptr), MAPI_OK);
  // Made after the cursor was put on the last row, mY; the new message is added after that row.
  Ref<IMessage> late;
  ASSERT_EQ(Inbox().CreateMessage(0, late.put()), MAPI_OK);
  const PropValue size[] = {Int32Value(PR_MESSAGE_SIZE, 1)};  // no subject: an error value
  ASSERT_EQ(late->SetProps(size, nullptr), MAPI_OK);
  // Reading on from mY gives mY and then the new row, whose missing subject reads as "-".
  EXPECT_EQ(Texts(*table, PR_SUBJECT_W), (std::vector<std::u16string>{u"mY", u"-"}));
  ASSERT_EQ(table->GetRowCount(0, &count), MAPI_OK);
  // The count also follows the change: 25 plus the late message.
  EXPECT_EQ(count, 26u);

  Rows rows(platform());
  // A query for zero rows and an empty column list are both refused with MAPI_E_BAD_ARGUMENT.
  EXPECT_EQ(rows.Query(*table, 0), MAPI_E_BAD_ARGUMENT);
  EXPECT_EQ(table->SetColumns({}, 0), MAPI_E_BAD_ARGUMENT);
}

TEST_F(SqlitePlatformTest, GetPropsAnswersInTheAskedOrderAndSetPropsIsAllOrNothing) {
  // The message starts with subject "first" and a delivery time whose low word is 9.
  Ref<IMessage> message = AddMessage(Inbox(), u"first", 9);
  const PropValue replace[] = {TextValue(PR_SUBJECT_W, u"second"), Int32Value(PR_MESSAGE_SIZE, 6)};
  // SetProps replaces the subject and adds a size; the delivery time stays.
  ASSERT_EQ(message->SetProps(replace, nullptr), MAPI_OK);

  Props props(platform());
  const PropTag tags[] = {PR_MESSAGE_SIZE, PR_MESSAGE_FLAGS, PR_SUBJECT_W};
  // The answer follows the asked order: size 6, the flags under their error tag, then the new
  // subject.
  ASSERT_EQ(props.Read(*message, tags), MAPI_W_VALUES_MISSING);
  EXPECT_EQ(props[0].tag, PR_MESSAGE_SIZE);
  EXPECT_EQ(props[0].value.u32, 6u);
  EXPECT_EQ(props[1].tag, ErrorTagFor(PR_MESSAGE_FLAGS));
  EXPECT_EQ(std::u16string(props[2].value.text), u"second");

  // No value of a refused call is written.
  const PropValue refused[][2] = {
      {Int32Value(PR_MESSAGE_FLAGS, 1), TextValue(PR_ENTRYID, u"x")},
      {Int32Value(PR_MESSAGE_FLAGS, 1), Int32Value(ErrorTagFor(PR_SUBJECT_W), 0)},
      {Int32Value(PR_MESSAGE_FLAGS, 1), TextValue(PR_SUBJECT_W, u"")},
  };
  // Each pair holds a valid flags value and one value the call refuses: PR_ENTRYID given as text,
  // a value tagged as an error, or a subject whose text is null.
  for (const auto& values : refused) {
    // A writable copy is needed to null the subject text of the third pair.
    PropValue copy[2] = {values[0], values[1]};
    if (copy[1].tag == PR_SUBJECT_W) copy[1].value.text = nullptr;
    EXPECT_EQ(message->SetProps(copy, nullptr), MAPI_E_BAD_ARGUMENT);
  }
  const PropTag flags[] = {PR_MESSAGE_FLAGS};
  // Flags still read as missing, so the valid first value of each refused call was not written
  // either.
  EXPECT_EQ(props.Read(*message, flags), MAPI_W_VALUES_MISSING);

  // An empty tag list reads every stored property.
  ASSERT_EQ(props.Read(*message, {}), MAPI_OK);
  // The three stored properties are subject, delivery time and size; flags were never written.
  EXPECT_EQ(props.count(), 3u);
}

TEST_F(SqlitePlatformTest, ANewMessageIsStoredByItsFirstWrite) {
  {
    // A message created and released without any write leaves nothing in the folder or the file.
    Ref<IMessage> unwritten;
    ASSERT_EQ(Inbox().CreateMessage(0, unwritten.put()), MAPI_OK);
  }
  Ref<IMessage> message;
  ASSERT_EQ(Inbox().CreateMessage(0, message.put()), MAPI_OK);
  Props props(platform());
  const PropTag entry_id[] = {PR_ENTRYID};
  // Before its first write a message has no entry identifier.
  ASSERT_EQ(props.Read(*message, entry_id), MAPI_W_VALUES_MISSING);
  EXPECT_EQ(props[0].tag, ErrorTagFor(PR_ENTRYID));
  EXPECT_TRUE(Subjects(Inbox()).empty());
  // CountMessages counts over every store, and it is still zero.
  EXPECT_EQ(sqlite_->CountMessages(), 0);

  // An empty recipient write stores it too.
  const AddressList none{0, nullptr};
  // An empty recipient list is still a write: it stores the message, which then lists with no
  // subject.
  ASSERT_EQ(message->ModifyRecipients(MODRECIP_ADD, &none), MAPI_OK);
  EXPECT_EQ(Subjects(Inbox()), std::vector<std::u16string>{u"-"});
  Ref<IMessage> reopened;
  // The identifier read after that write opens the stored message.
  ASSERT_EQ(Inbox().OpenEntry(AsEntryId(EntryIdOf(*message)), 0, reopened.put()), MAPI_OK);
  EXPECT_EQ(sqlite_->CountMessages(), 1);
}

TEST_F(SqlitePlatformTest, RecipientTablesListRecipientsInOrderAndNoneIsNoRecipients) {
  Ref<IMessage> message = AddMessage(Inbox(), u"x");
  Ref<IMAPITable> table;
  // With no recipient ever added the table call fails and no table is handed out.
  EXPECT_EQ(message->GetRecipientTable(0, table.put()), MAPI_E_NO_RECIPIENTS);
  EXPECT_FALSE(table);

  const AddressList empty{0, nullptr};
  ASSERT_EQ(message->ModifyRecipients(MODRECIP_ADD, &empty), MAPI_OK);
  // The empty add stores no recipient, so the call still fails the same way.
  EXPECT_EQ(message->GetRecipientTable(0, table.put()), MAPI_E_NO_RECIPIENTS);
  // Only MODRECIP_ADD is handled; flags of 0 give MAPI_E_NO_SUPPORT.
  EXPECT_EQ(message->ModifyRecipients(0, &empty), MAPI_E_NO_SUPPORT);

  // Two calls append; an entry without a type shows an error value in that column.
  PropValue one[] = {TextValue(PR_DISPLAY_NAME_W, u"one"), Int32Value(PR_RECIPIENT_TYPE, 1)};
  PropValue two[] = {TextValue(PR_DISPLAY_NAME_W, u"two")};
  PropValue three[] = {Int32Value(PR_RECIPIENT_TYPE, 3), TextValue(PR_DISPLAY_NAME_W, u"three")};
  AddressEntry first_call[] = {{2, one}, {1, two}};
  AddressEntry second_call[] = {{2, three}};
  const AddressList first{2, first_call}, second{1, second_call};
  // The two calls append: one and two from the first, then three from the second.
  ASSERT_EQ(message->ModifyRecipients(MODRECIP_ADD, &first), MAPI_OK);
  ASSERT_EQ(message->ModifyRecipients(MODRECIP_ADD, &second), MAPI_OK);
  ASSERT_EQ(message->GetRecipientTable(0, table.put()), MAPI_OK);
  Rows rows(platform());
  ASSERT_EQ(rows.Query(*table, 10), MAPI_OK);
  ASSERT_EQ(rows.size(), 3u);
  std::vector<std::pair<uint32_t, std::u16string>> got;
  for (uint32_t i = 0; i < rows.size(); ++i) {
    const PropValue* v = rows[i].values;
    // No entry had an address, so column 2 is an error value in every row.
    EXPECT_EQ(v[2].tag, ErrorTagFor(PR_EMAIL_ADDRESS_W));
    // Column 0 is the recipient type where one was written; "two" had none, so 0 is used here.
    got.emplace_back(v[0].tag == PR_RECIPIENT_TYPE ? v[0].value.u32 : 0, v[1].value.text);
  }
  EXPECT_EQ(got, (std::vector<std::pair<uint32_t, std::u16string>>{{1, u"one"}, {0, u"two"}, {3, u"three"}}));
}

// A table reads rows ahead of its caller; a change in between is still seen.
TEST_F(SqlitePlatformTest, RowsReadAheadGiveWayToChangesMadeInBetween) {
  AddMessage(Inbox(), u"a");
  Ref<IMessage> b = AddMessage(Inbox(), u"b");
  AddMessage(Inbox(), u"c");
  Ref<IMAPITable> table;
  ASSERT_EQ(Inbox().GetContentsTable(0, table.put()), MAPI_OK);
  const PropTag columns[] = {PR_SUBJECT_W};
  ASSERT_EQ(table->SetColumns(columns, 0), MAPI_OK);
  {
    Rows first(platform());
    // One row is read; the table may have fetched more rows behind it already.
    ASSERT_EQ(first.Query(*table, 1), MAPI_OK);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(std::u16string(first[0].values[0].value.text), u"a");
  }
  const std::vector<uint8_t> b_id = EntryIdOf(*b);
  const EntryId one[] = {AsEntryId(b_id)};
  // Deleting b and adding d after that read must both show in what the table reads next.
  ASSERT_EQ(Inbox().DeleteMessages({1, one}, 0, nullptr, 0), MAPI_OK);
  AddMessage(Inbox(), u"d");
  // So the rest of the table is c and then d, read one row per query.
  EXPECT_EQ(Texts(*table, PR_SUBJECT_W, 1), (std::vector<std::u16string>{u"c", u"d"}));
}

// FindRow finds the rows a walk of the table finds, in the same order: the rows whose
// value, as the table reads it, equals the one asked for. The file is one an earlier
// build made (no index), and holds values another program might have left in place
// of numbers.
TEST_F(SqlitePlatformTest, FindRowFindsTheRowsAWalkFinds) {
  // AddMessage stores (7 << 32) + delivery, so a delivery of 5 is base + 5 and one of 11 is base +
  // 11.
  const int64_t base = int64_t{7} << 32;  // AddMessage's high word
  {
    // A message in another folder with time base + 5; the inbox table must never find it.
    Ref<IMAPIFolder> work = CreateFolder(Inbox(), u"Work", 0);
    AddMessage(*work, u"in work", 5);
    AddMessage(Inbox(), u"a", 5);
    Ref<IMessage> no_time;
    ASSERT_EQ(Inbox().CreateMessage(0, no_time.put()), MAPI_OK);
    // This message has flags 3 and no delivery time at all.
    const PropValue values[] = {TextValue(PR_SUBJECT_W, u"no time"), Int32Value(PR_MESSAGE_FLAGS, 3)};
    ASSERT_EQ(no_time->SetProps(values, nullptr), MAPI_OK);
    AddMessage(Inbox(), u"b", 6);
    AddMessage(Inbox(), u"c", 5);
    // Four messages share time base + 11, in this order; the edits below then set each to a
    // different stored value.
    for (const char16_t* odd : {u"text", u"real", u"blob", u"null"}) AddMessage(Inbox(), odd, 11);
  }
  // Closed so that the raw connection below edits the file with no platform open on it.
  Close();
  {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open((dir_.path() / "store.db").c_str(), &raw), SQLITE_OK);
    const std::string time = std::to_string(PR_MESSAGE_DELIVERY_TIME), odd = std::to_string(base + 11);
    // Each edit picks the newest message still holding base + 11, so the four UPDATEs reach null,
    // blob, real and text in turn.
    const std::string where = " WHERE tag = " + time + " AND value = " + odd + " AND object_id = (SELECT max(object_id)"
                              " FROM properties WHERE tag = " + time + " AND value = " + odd + ")";
    const std::string edits[] = {
        "DROP INDEX properties_by_delivery_time",
        // The four odd messages, last first: NULL, bytes, a fraction, digits with text after them.
        "UPDATE properties SET value = NULL" + where,
        "UPDATE properties SET value = CAST('" + std::to_string(base + 13) + "' AS BLOB)" + where,
        "UPDATE properties SET value = " + std::to_string(base + 12) + ".5" + where,
        "UPDATE properties SET value = '" + odd + "abc'" + where,
        // A 32-bit property with more than 32 bits stored: "b" has flags 3 as read.
        "INSERT INTO properties SELECT object_id, " + std::to_string(PR_MESSAGE_FLAGS) + ", 4294967299 "
        "FROM properties WHERE tag = " + time + " AND value = " + std::to_string(base + 6),
    };
    // A failing statement is reported together with its SQL text.
    for (const std::string& sql : edits) EXPECT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close(raw);
  }
  // Reopening must rebuild the dropped index, which the end of the test checks.
  Open();

  Ref<IMAPITable> table;
  ASSERT_EQ(Inbox().GetContentsTable(0, table.put()), MAPI_OK);
  const PropTag columns[] = {PR_SUBJECT_W, PR_MESSAGE_DELIVERY_TIME, PR_MESSAGE_FLAGS};
  ASSERT_EQ(table->SetColumns(columns, 0), MAPI_OK);
  // The walk: every row's subject with the two numbers as read, where present.
  struct Walked {
    std::u16string subject;
    std::optional<int64_t> time, flags;
  };
  std::vector<Walked> walk;
  {
    Rows rows(platform());
    // Walks the inbox one row per query, noting each subject with the time and flags as this table
    // reads them.
    while (rows.Query(*table, 1) == MAPI_OK && rows.size() == 1) {
      const PropValue* v = rows[0].values;
      Walked& w = walk.emplace_back();
      w.subject = v[0].value.text;
      if (v[1].tag == PR_MESSAGE_DELIVERY_TIME) {
        // Joins the high and low words into one 64-bit time, the same split that found() makes.
        w.time = static_cast<int64_t>((uint64_t{v[1].value.time.high} << 32) | v[1].value.time.low);
      }
      if (v[2].tag == PR_MESSAGE_FLAGS) w.flags = v[2].value.u32;
    }
  }
  // Eight rows: a, no time, b, c and the four odd ones; "in work" is in another folder.
  ASSERT_EQ(walk.size(), 8u);

  // Every match of |value| in |tag| that FindRow gives, from the beginning on.
  const auto found = [&](PropTag tag, int64_t value) {
    PropValue wanted;
    wanted.tag = tag;
    if (tag == PR_MESSAGE_FLAGS) {
      // Flags compare as 32 bits; a time is split into its low and high words.
      wanted.value.u32 = static_cast<uint32_t>(value);
    } else {
      wanted.value.time = FileTime{static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32)};
    }
    Restriction restriction;
    restriction.property = PropertyRestriction{RELOP_EQ, tag, &wanted};
    std::vector<std::u16string> subjects;
    Bookmark origin = BOOKMARK_BEGINNING;
    Status status;
    // Each FindRow puts the cursor on the next match from |origin|; reading that row moves past
    // it, so the next search from CURRENT goes on after it. MAPI_E_NOT_FOUND must end the loop.
    while ((status = table->FindRow(restriction, origin, 0)) == MAPI_OK) {
      Rows rows(platform());
      EXPECT_EQ(rows.Query(*table, 1), MAPI_OK);
      if (rows.size() != 1) break;
      subjects.push_back(rows[0].values[0].value.text);
      origin = BOOKMARK_CURRENT;
    }
    EXPECT_EQ(status, MAPI_E_NOT_FOUND);
    return subjects;
  };
  const auto walked = [&](std::optional<int64_t> Walked::*field, int64_t value) {
    std::vector<std::u16string> subjects;
    for (const Walked& w : walk) {
      if (w.*field == value) subjects.push_back(w.subject);
    }
    return subjects;
  };
  // For every value the walk read, FindRow must give the same rows in the same order as the walk.
  for (const Walked& w : walk) {
    if (w.time) {
      EXPECT_EQ(found(PR_MESSAGE_DELIVERY_TIME, *w.time), walked(&Walked::time, *w.time)) << *w.time;
    }
    if (w.flags) {
      EXPECT_EQ(found(PR_MESSAGE_FLAGS, *w.flags), walked(&Walked::flags, *w.flags)) << *w.flags;
    }
  }
  // Both inbox messages at base + 5, and not the one in Work.
  EXPECT_EQ(found(PR_MESSAGE_DELIVERY_TIME, base + 5), (std::vector<std::u16string>{u"a", u"c"}));
  // As read by the table, the digits with trailing text match base + 11, the fraction base + 12.5
  // matches base + 12, the bytes match base + 13 and NULL matches 0.
  EXPECT_EQ(found(PR_MESSAGE_DELIVERY_TIME, base + 11), std::vector<std::u16string>{u"text"});
  EXPECT_EQ(found(PR_MESSAGE_DELIVERY_TIME, base + 12), std::vector<std::u16string>{u"real"});
  EXPECT_EQ(found(PR_MESSAGE_DELIVERY_TIME, base + 13), std::vector<std::u16string>{u"blob"});
  EXPECT_EQ(found(PR_MESSAGE_DELIVERY_TIME, 0), std::vector<std::u16string>{u"null"});
  // The stored 4294967299 is 2^32 + 3, which reads as 3 in 32 bits, so "b" matches flags 3 along
  // with "no time".
  EXPECT_EQ(found(PR_MESSAGE_FLAGS, 3), (std::vector<std::u16string>{u"no time", u"b"}));
  EXPECT_EQ(found(PR_MESSAGE_DELIVERY_TIME, base + 99), std::vector<std::u16string>{});

  // Nothing found leaves the cursor where it was; what cannot be evaluated is refused.
  ASSERT_EQ(table->SeekRow(BOOKMARK_BEGINNING, 1, nullptr), MAPI_OK);
  // A text restriction cannot be evaluated here and is refused as too complex.
  const PropValue text = TextValue(PR_SUBJECT_W, u"a");
  Restriction by_text;
  by_text.property = PropertyRestriction{RELOP_EQ, PR_SUBJECT_W, &text};
  EXPECT_EQ(table->FindRow(by_text, BOOKMARK_BEGINNING, 0), MAPI_E_TOO_COMPLEX);
  const PropValue time = TimeValue(PR_MESSAGE_DELIVERY_TIME, 5, 7);
  Restriction by_time;
  by_time.property = PropertyRestriction{RELOP_EQ, PR_MESSAGE_DELIVERY_TIME, &time};
  // Non-zero FindRow flags are not handled.
  EXPECT_EQ(table->FindRow(by_time, BOOKMARK_BEGINNING, 1), MAPI_E_NO_SUPPORT);
  // From the end there is nothing left to find; the cursor must stay on row 1 from the seek above,
  // which the next read shows as "no time".
  EXPECT_EQ(table->FindRow(by_time, BOOKMARK_END, 0), MAPI_E_NOT_FOUND);
  Rows rows(platform());
  ASSERT_EQ(rows.Query(*table, 1), MAPI_OK);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(std::u16string(rows[0].values[0].value.text), u"no time");

  // Opening the file gave it its index back.
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open((dir_.path() / "store.db").c_str(), &raw), SQLITE_OK);
  sqlite3_stmt* query = nullptr;
  // Counts the schema entries with the index's name; exactly one must exist.
  ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT count(*) FROM sqlite_master WHERE name = 'properties_by_delivery_time'",
                               -1, &query, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(query), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(query, 0), 1);
  sqlite3_finalize(query);
  sqlite3_close(raw);
}

TEST_F(SqlitePlatformTest, DeleteMessagesRemovesOnlyMessagesOfThisFolder) {
  Ref<IMessage> first = AddMessage(Inbox(), u"1");
  Ref<IMessage> second = AddMessage(Inbox(), u"2");
  Ref<IMessage> third = AddMessage(Inbox(), u"3");
  PropValue recipient[] = {TextValue(PR_EMAIL_ADDRESS_W, u"+1")};
  AddressEntry entry{1, recipient};
  const AddressList list{1, &entry};
  // The message about to be deleted also has a recipient, so the delete covers a message that has
  // recipient rows.
  ASSERT_EQ(second->ModifyRecipients(MODRECIP_ADD, &list), MAPI_OK);
  Ref<IMAPIFolder> sent = Special(*store_, PR_IPM_SENTMAIL_ENTRYID);
  // A message in Sent Items, for the identifiers aimed at the wrong folder below.
  Ref<IMessage> elsewhere = AddMessage(*sent, u"s");

  const std::vector<uint8_t> second_id = EntryIdOf(*second);
  const EntryId one[] = {AsEntryId(second_id)};
  ASSERT_EQ(Inbox().DeleteMessages({1, one}, 0, nullptr, 0), MAPI_OK);
  EXPECT_EQ(Subjects(Inbox()), (std::vector<std::u16string>{u"1", u"3"}));
  // Three are left over all stores: 1 and 3 in the inbox and s in Sent Items.
  EXPECT_EQ(sqlite_->CountMessages(), 3);

  Ref<IMessage> gone;
  EXPECT_EQ(Inbox().OpenEntry(AsEntryId(second_id), 0, gone.put()), MAPI_E_NOT_FOUND);
  Props props(platform());
  const PropTag subject[] = {PR_SUBJECT_W};
  // A still-held object of the deleted message answers MAPI_E_NOT_FOUND to reads and writes.
  EXPECT_EQ(props.Read(*second, subject), MAPI_E_NOT_FOUND);
  const AddressList none{};
  EXPECT_EQ(second->ModifyRecipients(MODRECIP_ADD, &none), MAPI_E_NOT_FOUND);

  // Deleted again, in another folder, or not an identifier at all: partial.
  const std::vector<uint8_t> elsewhere_id = EntryIdOf(*elsewhere);
  const std::vector<uint8_t> junk = {1, 2, 3};
  const std::vector<uint8_t> third_id = EntryIdOf(*third);
  const EntryId mixed[] = {AsEntryId(second_id), AsEntryId(elsewhere_id), AsEntryId(junk), AsEntryId(third_id)};
  // Of the four identifiers only the last is deleted: the first is gone already, the second is in
  // Sent Items and the third is not an identifier; such leftovers make the call answer
  // MAPI_W_PARTIAL_COMPLETION.
  EXPECT_EQ(Inbox().DeleteMessages({4, mixed}, 0, nullptr, 0), MAPI_W_PARTIAL_COMPLETION);
  EXPECT_EQ(Subjects(Inbox()), std::vector<std::u16string>{u"1"});
  EXPECT_EQ(Subjects(*sent), std::vector<std::u16string>{u"s"});
  // Bytes that are not an identifier give MAPI_E_BAD_ENTRYID, while a well-formed unknown
  // identifier gives MAPI_E_NOT_FOUND.
  EXPECT_EQ(Inbox().OpenEntry(AsEntryId(junk), 0, gone.put()), MAPI_E_BAD_ENTRYID);

  // The identifier of the newest message, once deleted, is not given to the next one.
  const std::vector<uint8_t> newest = EntryIdOf(*AddMessage(Inbox(), u"newest"));
  const EntryId last[] = {AsEntryId(newest)};
  ASSERT_EQ(Inbox().DeleteMessages({1, last}, 0, nullptr, 0), MAPI_OK);
  // Even when the deleted message was the newest, the next message gets another identifier, and
  // the old identifier still opens nothing.
  EXPECT_NE(EntryIdOf(*AddMessage(Inbox(), u"next")), newest);
  EXPECT_EQ(Inbox().OpenEntry(AsEntryId(newest), 0, gone.put()), MAPI_E_NOT_FOUND);
}

TEST_F(SqlitePlatformTest, SessionOpenedOnOneThreadWorksOnAnother) {
  Ref<IMAPISession> session = Logon();
  Ref<IMsgStore> store = OpenStore(*session, u"SMS");
  std::vector<std::u16string> subjects;
  // Opening the folder, writing and reading the table all happen on a second thread with objects
  // made on this one; join orders them before the check.
  std::thread worker([&] {
    Ref<IMAPIFolder> inbox = Special(*store, PR_CE_IPM_INBOX_ENTRYID);
    AddMessage(*inbox, u"from the worker");
    subjects = Subjects(*inbox);
  });
  worker.join();
  EXPECT_EQ(subjects, std::vector<std::u16string>{u"from the worker"});
  ASSERT_EQ(session->Logoff(0, 0, 0), MAPI_OK);
  Ref<IMAPITable> table;
  // After Logoff the session refuses further calls with MAPI_E_LOGGED_OFF.
  EXPECT_EQ(session->GetMsgStoresTable(0, table.put()), MAPI_E_LOGGED_OFF);
}

// Another program writing the file holds it for a while: reads go on meanwhile and a
// write waits for it instead of failing with "database is locked".
TEST_F(SqlitePlatformTest, AWriteWaitsForAnotherProgramsWriteAndReadsGoOn) {
  AddMessage(Inbox(), u"before");
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((dir_.path() / "store.db").string().c_str(), &other), SQLITE_OK);
  // BEGIN IMMEDIATE takes the write lock at once and holds it until the COMMIT.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  // Reads go on while the other connection holds the write lock.
  EXPECT_EQ(Subjects(Inbox()), std::vector<std::u16string>{u"before"});
  std::thread commit([other] {
    // 1.5 seconds is well under the ten-second wait budget, so the write below waits for the lock
    // and does not fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  });
  // Blocks until the other connection commits, then succeeds.
  AddMessage(Inbox(), u"after");
  commit.join();
  sqlite3_close(other);
  EXPECT_EQ(Subjects(Inbox()), (std::vector<std::u16string>{u"before", u"after"}));
}

// Messages another program reading the file sees.
int64_t MessagesSeenBy(const formats::testing::TempDir& dir) {
  // A separate platform, and so a separate connection, sees only what has been committed.
  SqliteMessagingPlatform other(dir.File("store.db"));
  return other.CountMessages();
}

// Inside a batch every call is still all or nothing and reads see the batch; another
// program sees nothing of it until it is committed, and then all of it.
TEST_F(SqlitePlatformTest, AWriteBatchIsSeenWholeByOthersOnceCommitted) {
  AddMessage(Inbox(), u"before");
  Ref<IMAPITable> table;
  ASSERT_EQ(Inbox().GetContentsTable(0, table.put()), MAPI_OK);
  // Reading to the end leaves this table's cursor after "before", so its next read shows only rows
  // added later.
  EXPECT_EQ(Texts(*table, PR_SUBJECT_W), std::vector<std::u16string>{u"before"});

  ASSERT_EQ(platform().BeginBatch(), MAPI_OK);
  // A second BeginBatch while one is open is refused.
  EXPECT_EQ(platform().BeginBatch(), MAPI_E_NO_SUPPORT);  // no nesting
  Ref<IMessage> a = AddMessage(Inbox(), u"a");
  CreateFolder(Inbox(), u"Work", 0);
  // Only the collision fails; the batch and the writes before it go on.
  CreateFolder(Inbox(), u"Work", 0, MAPI_E_COLLISION);  // fails alone
  AddMessage(Inbox(), u"b");
  // Reads inside the batch see the batch's own writes.
  EXPECT_EQ(Texts(*table, PR_SUBJECT_W), (std::vector<std::u16string>{u"a", u"b"}));
  const std::vector<uint8_t> a_id = EntryIdOf(*a);
  const EntryId one[] = {AsEntryId(a_id)};
  ASSERT_EQ(Inbox().DeleteMessages({1, one}, 0, nullptr, 0), MAPI_OK);
  // Deleting a inside the batch leaves before and b.
  EXPECT_EQ(Subjects(Inbox()), (std::vector<std::u16string>{u"before", u"b"}));
  // Another connection sees nothing of the batch yet: only "before".
  EXPECT_EQ(MessagesSeenBy(dir_), 1);

  ASSERT_EQ(platform().CommitBatch(), MAPI_OK);
  // The commit makes before and b visible; the batch stays open, so c is not seen until EndBatch.
  EXPECT_EQ(MessagesSeenBy(dir_), 2);
  AddMessage(Inbox(), u"c");
  EXPECT_EQ(MessagesSeenBy(dir_), 2);
  ASSERT_EQ(platform().EndBatch(), MAPI_OK);
  // EndBatch commits c as well, so three are seen.
  EXPECT_EQ(MessagesSeenBy(dir_), 3);
  EXPECT_EQ(Subfolders(Inbox()), std::vector<std::u16string>{u"Work"});
  // Committed call by call again.
  AddMessage(Inbox(), u"d");
  // Outside a batch each write is committed at once again, and CommitBatch and EndBatch still
  // answer MAPI_OK with no batch open.
  EXPECT_EQ(MessagesSeenBy(dir_), 4);
  EXPECT_EQ(platform().CommitBatch(), MAPI_OK);
  EXPECT_EQ(platform().EndBatch(), MAPI_OK);
}

// A batch holds the file for writing from its first read until it is committed or
// undone, so that what it read stays true meanwhile. Undoing takes everything since the
// last commit, and the batch goes on.
TEST_F(SqlitePlatformTest, ABatchHoldsTheFileFromItsFirstReadAndCanBeUndone) {
  const std::string file = (dir_.path() / "store.db").string();
  AddMessage(Inbox(), u"before");
  // DiscardBatch outside a batch is refused.
  EXPECT_EQ(platform().DiscardBatch(), MAPI_E_NO_SUPPORT);  // nothing to undo outside a batch
  ASSERT_EQ(platform().BeginBatch(), MAPI_OK);
  // BeginBatch alone takes no lock on the file; the first read in the batch does.
  EXPECT_FALSE(testing::WriteLockHeld(file));
  EXPECT_EQ(Subjects(Inbox()), std::vector<std::u16string>{u"before"});
  EXPECT_TRUE(testing::WriteLockHeld(file));

  AddMessage(Inbox(), u"undone");
  CreateFolder(Inbox(), u"Undone", 0);
  // Discarding undoes the message and the folder and releases the lock, and the batch stays open.
  ASSERT_EQ(platform().DiscardBatch(), MAPI_OK);
  EXPECT_FALSE(testing::WriteLockHeld(file));
  EXPECT_EQ(Subjects(Inbox()), std::vector<std::u16string>{u"before"});
  EXPECT_TRUE(Subfolders(Inbox()).empty());

  AddMessage(Inbox(), u"kept");
  // The commit releases the lock too; the file then holds before and kept.
  ASSERT_EQ(platform().CommitBatch(), MAPI_OK);
  EXPECT_FALSE(testing::WriteLockHeld(file));
  EXPECT_EQ(MessagesSeenBy(dir_), 2);
  EXPECT_EQ(platform().EndBatch(), MAPI_OK);
  // After EndBatch there is again nothing to discard.
  EXPECT_EQ(platform().DiscardBatch(), MAPI_E_NO_SUPPORT);
}

// A full file makes the engine undo the open batch: the loss is reported by the call,
// by every change after it and by the commit, and nothing of the batch stays. The
// next batch starts afresh.
TEST_F(SqlitePlatformTest, AFullFileLosesTheOpenBatchAndEveryoneIsTold) {
  AddMessage(Inbox(), u"kept");
  {
    // Room for small messages, none for a big one.
    Ref<IMessage> room = AddMessage(Inbox(), std::u16string(8000, u'r'));
    const std::vector<uint8_t> id = EntryIdOf(*room);
    const EntryId one[] = {AsEntryId(id)};
    // The delete is committed at once, outside any batch, so the freed room exists before growth
    // stops.
    ASSERT_EQ(Inbox().DeleteMessages({1, one}, 0, nullptr, 0), MAPI_OK);
  }
  // From here a write that needs a new page fails as it would on a full phone.
  ASSERT_TRUE(sqlite_->StopGrowing());

  ASSERT_EQ(platform().BeginBatch(), MAPI_OK);
  // Fits in the freed room, but is lost together with the batch when a later write fails.
  AddMessage(Inbox(), u"lost");
  Ref<IMessage> big;
  ASSERT_EQ(Inbox().CreateMessage(0, big.put()), MAPI_OK);
  const std::u16string huge_text(40000, u'x');
  const PropValue huge[] = {TextValue(PR_SUBJECT_W, huge_text)};
  // 40000 characters need more room than is free, so the write fails with MAPI_E_STORAGE.
  EXPECT_EQ(big->SetProps(huge, nullptr), MAPI_E_STORAGE);
  // Fetches the engine's text for |status| from the object and frees the buffer through the
  // platform so that the wrapper's counts stay even.
  const auto reason = [this](IMAPIProp& object, Status status) {
    MapiError* error = nullptr;
    EXPECT_EQ(object.GetLastError(status, MAPI_UNICODE, &error), MAPI_OK);
    const std::u16string text = error && error->error ? error->error : u"";
    platform().MAPIFreeBuffer(error);
    return text;
  };
  EXPECT_EQ(reason(*big, MAPI_E_STORAGE), u"database or disk is full");
  Ref<IMessage> after;
  ASSERT_EQ(Inbox().CreateMessage(0, after.put()), MAPI_OK);
  const PropValue small[] = {TextValue(PR_SUBJECT_W, u"after")};
  // Even a small write now fails, because the batch it would join has been undone.
  EXPECT_EQ(after->SetProps(small, nullptr), MAPI_E_STORAGE);
  EXPECT_EQ(reason(*after, MAPI_E_STORAGE), u"database or disk is full");
  // The commit reports the loss too, and GetLastBatchError gives the same engine text.
  EXPECT_EQ(platform().CommitBatch(), MAPI_E_STORAGE);
  MapiError* error = nullptr;
  ASSERT_EQ(platform().GetLastBatchError(MAPI_E_STORAGE, MAPI_UNICODE, &error), MAPI_OK);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(std::u16string(error->error), u"database or disk is full");
  platform().MAPIFreeBuffer(error);
  // Only the message committed before the batch is left.
  EXPECT_EQ(Subjects(Inbox()), std::vector<std::u16string>{u"kept"});

  // After the failed commit the batch starts afresh: this write succeeds and EndBatch commits it,
  // so another connection sees kept and next.
  AddMessage(Inbox(), u"next");
  EXPECT_EQ(platform().EndBatch(), MAPI_OK);
  EXPECT_EQ(MessagesSeenBy(dir_), 2);
}

TEST(SqlitePlatformFileTest, AFileThatIsNoStoreIsReportedAndRefusesLogon) {
  formats::testing::TempDir dir;
  const std::u16string path = dir.File("not-a-store.db");
  // 4096 bytes of text that do not form an SQLite file.
  std::ofstream(dir.path() / "not-a-store.db") << std::string(4096, 'x');
  SqliteMessagingPlatform platform(path);
  // Opening fails, and the failure is kept: IsOpen is false and LastError holds a reason.
  EXPECT_FALSE(platform.IsOpen());
  EXPECT_FALSE(platform.LastError().empty());
  IMAPISession* session = nullptr;
  // Logon then fails with MAPI_E_STORAGE and leaves the session pointer null.
  EXPECT_EQ(platform.MAPILogonEx(0, nullptr, nullptr, 0, &session), MAPI_E_STORAGE);
  EXPECT_EQ(session, nullptr);
}

}  // namespace
}  // namespace messaging
