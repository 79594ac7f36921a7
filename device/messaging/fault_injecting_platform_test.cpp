/*
 * Tests the fault-injecting wrapper over a real SQLite store kept in memory. SetUp opens a
 * session, the first message store and its inbox through the wrapper, so every call a test makes
 * on them is counted and can be faulted. Each test sets faults or hooks, makes calls and compares
 * statuses, call counts and what the store holds. TearDown releases the three objects and then
 * expects nothing outstanding.
 */
#include "device/messaging/fault_injecting_platform.h"

#include <gtest/gtest.h>

#include "device/messaging/messaging_test_support.h"
#include "device/messaging/sqlite_platform.h"

namespace messaging {
namespace {

using testing::Props;
using testing::Rows;
using testing::TextValue;

class FaultInjectingPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(faults_.MAPILogonEx(0, nullptr, nullptr, 0, session_.put()), MAPI_OK);
    Ref<IMAPITable> table;
    ASSERT_EQ(session_->GetMsgStoresTable(0, table.put()), MAPI_OK);
    Rows rows(faults_);
    ASSERT_EQ(rows.Query(*table, 1), MAPI_OK);
    // Until SetColumns is called, the stores table's first column is PR_ENTRYID, so the first
    // row's first value is the first store's entry identifier.
    ASSERT_EQ(session_->OpenEntry(rows[0].values[0].value.binary, MAPI_BEST_ACCESS, store_.put()), MAPI_OK);
    Props props(faults_);
    const PropTag inbox[] = {PR_CE_IPM_INBOX_ENTRYID};
    // This read counts under "IMAPIProp::GetProps", which is why a later test expects that name's
    // count to include it.
    ASSERT_EQ(props.Read(*store_, inbox), MAPI_OK);
    ASSERT_EQ(store_->OpenEntry(props[0].value.binary, 0, inbox_.put()), MAPI_OK);
  }
  void TearDown() override {
    // The references are dropped before the checks; otherwise the three objects would still count
    // as outstanding.
    inbox_.reset();
    store_.reset();
    session_.reset();
    EXPECT_EQ(faults_.OutstandingObjects(), 0u);
    EXPECT_EQ(faults_.OutstandingBuffers(), 0u);
    EXPECT_EQ(faults_.OutstandingRowSets(), 0u);
  }

  // Declared before faults_, so the wrapped platform is built first and destroyed last, as the
  // wrapper requires; the references are declared after faults_ and are destroyed before it.
  SqliteMessagingPlatform sqlite_{u":memory:"};
  FaultInjectingPlatform faults_{sqlite_};
  Ref<IMAPISession> session_;
  Ref<IMsgStore> store_;
  Ref<IMAPIFolder> inbox_;
};

TEST_F(FaultInjectingPlatformTest, AFailureStopsTheCallBeforeTheStoreSeesIt) {
  faults_.FailAlways("IMAPIFolder::CreateMessage", MAPI_E_NO_MEMORY);
  // Both calls fail, and CallCount still counts both, since faulted calls are counted too.
  for (int i = 0; i < 2; ++i) {
    Ref<IMessage> message;
    EXPECT_EQ(inbox_->CreateMessage(0, message.put()), MAPI_E_NO_MEMORY);
    EXPECT_FALSE(message);
  }
  EXPECT_EQ(sqlite_.CountMessages(), 0);
  EXPECT_EQ(faults_.CallCount("IMAPIFolder::CreateMessage"), 2u);

  faults_.ClearFaults();
  Ref<IMessage> message;
  EXPECT_EQ(inbox_->CreateMessage(0, message.put()), MAPI_OK);
  EXPECT_TRUE(message);
}

TEST_F(FaultInjectingPlatformTest, OnlyTheNthCallFromNowFails) {
  Ref<IMAPITable> table;
  ASSERT_EQ(inbox_->GetHierarchyTable(0, table.put()), MAPI_OK);
  // Counting from now, call 1 succeeds, call 2 fails and call 3 succeeds again.
  faults_.FailOnCall("IMAPITable::SeekRow", 2, MAPI_E_FAILURE);
  std::vector<Status> results;
  for (int i = 0; i < 3; ++i) results.push_back(table->SeekRow(BOOKMARK_BEGINNING, 0, nullptr));
  EXPECT_EQ(results, (std::vector<Status>{MAPI_OK, MAPI_E_FAILURE, MAPI_OK}));
}

TEST_F(FaultInjectingPlatformTest, FromTheNthCallOnEveryCallFailsAndAHookRunsAsACallBegins) {
  Ref<IMAPITable> table;
  ASSERT_EQ(inbox_->GetHierarchyTable(0, table.put()), MAPI_OK);
  faults_.FailFromCall("IMAPITable::SeekRow", 2, MAPI_E_FAILURE);
  std::vector<Status> results;
  size_t seen = 0;
  // The hook runs as call 3 begins, before its status is pushed, so results then holds two entries
  // and seen becomes 2.
  faults_.BeforeCall("IMAPITable::SeekRow", 3, [&] { seen = results.size(); });
  for (int i = 0; i < 4; ++i) results.push_back(table->SeekRow(BOOKMARK_BEGINNING, 0, nullptr));
  EXPECT_EQ(results, (std::vector<Status>{MAPI_OK, MAPI_E_FAILURE, MAPI_E_FAILURE, MAPI_E_FAILURE}));
  EXPECT_EQ(seen, 2u);
}

// A commit made to fail keeps nothing of the batch in the wrapped store, as a failed
// commit of the store would; it has no reason to give.
TEST_F(FaultInjectingPlatformTest, AFailedCommitKeepsNothingOfTheBatch) {
  ASSERT_EQ(faults_.BeginBatch(), MAPI_OK);
  Ref<IMessage> message;
  ASSERT_EQ(inbox_->CreateMessage(0, message.put()), MAPI_OK);
  const PropValue subject[] = {TextValue(PR_SUBJECT_W, u"lost")};
  ASSERT_EQ(message->SetProps(subject, nullptr), MAPI_OK);
  faults_.FailOnCall("CommitBatch", 1, MAPI_E_FAILURE);
  // The injected failure makes the wrapper discard the store's open batch, so the message and its
  // subject are undone.
  EXPECT_EQ(faults_.CommitBatch(), MAPI_E_FAILURE);
  MapiError* error = nullptr;
  // An injected failure has no reason to give, so the call succeeds with a null error.
  EXPECT_EQ(faults_.GetLastBatchError(MAPI_E_FAILURE, MAPI_UNICODE, &error), MAPI_OK);
  EXPECT_EQ(error, nullptr);
  EXPECT_EQ(faults_.EndBatch(), MAPI_OK);
  EXPECT_EQ(sqlite_.CountMessages(), 0);
}

TEST_F(FaultInjectingPlatformTest, PropertyCallsAnswerToTheirOwnAndTheSharedName) {
  Ref<IMessage> message;
  ASSERT_EQ(inbox_->CreateMessage(0, message.put()), MAPI_OK);
  faults_.FailAlways("IMessage::GetProps", MAPI_E_FAILURE);
  Props props(faults_);
  const PropTag name[] = {PR_DISPLAY_NAME_W};
  EXPECT_EQ(props.Read(*message, name), MAPI_E_FAILURE);
  EXPECT_EQ(props.count(), 0u);
  EXPECT_EQ(props.Read(*inbox_, name), MAPI_OK);
  // Three reads under the shared name: the store's in SetUp, the faulted message read and the
  // inbox read.
  EXPECT_EQ(faults_.CallCount("IMAPIProp::GetProps"), 3u);  // the store's in SetUp too
  EXPECT_EQ(faults_.CallCount("IMessage::GetProps"), 1u);

  // A fault on the shared name hits both the folder and the message.
  faults_.FailAlways("IMAPIProp::SetProps", MAPI_E_STORAGE);
  const PropValue subject[] = {TextValue(PR_SUBJECT_W, u"x")};
  EXPECT_EQ(inbox_->SetProps(subject, nullptr), MAPI_E_STORAGE);
  EXPECT_EQ(message->SetProps(subject, nullptr), MAPI_E_STORAGE);
}

TEST_F(FaultInjectingPlatformTest, AWarningLetsTheCallRunAndKeepsItsOutputs) {
  Ref<IMessage> message;
  ASSERT_EQ(inbox_->CreateMessage(0, message.put()), MAPI_OK);
  faults_.FailOnCall("IMAPIProp::SetProps", 1, MAPI_W_VALUES_MISSING);
  const PropValue subject[] = {TextValue(PR_SUBJECT_W, u"kept")};
  // A warning lets the write run, so the subject is stored and read back below.
  EXPECT_EQ(message->SetProps(subject, nullptr), MAPI_W_VALUES_MISSING);

  faults_.FailOnCall("IMAPIProp::GetProps", 1, MAPI_W_VALUES_MISSING);
  {
    Props props(faults_);
    const PropTag tags[] = {PR_SUBJECT_W};
    EXPECT_EQ(props.Read(*message, tags), MAPI_W_VALUES_MISSING);
    ASSERT_EQ(props.count(), 1u);
    EXPECT_EQ(std::u16string(props[0].value.text), u"kept");
    // Props gives the buffer back when it goes out of scope, as the next check shows.
    EXPECT_EQ(faults_.OutstandingBuffers(), 1u);  // a warning's values must be freed too
  }
  EXPECT_EQ(faults_.OutstandingBuffers(), 0u);
}

TEST_F(FaultInjectingPlatformTest, CountsWhatWasNotGivenBackAndRefusesForeignFrees) {
  // Raw pointers let the test release the table and free the row set at chosen points.
  IMAPITable* table = nullptr;
  ASSERT_EQ(inbox_->GetContentsTable(0, &table), MAPI_OK);
  RowSet* rows = nullptr;
  ASSERT_EQ(table->QueryRows(10, 0, &rows), MAPI_OK);
  void* buffer = nullptr;
  ASSERT_EQ(faults_.MAPIAllocateBuffer(16, &buffer), MAPI_OK);
  EXPECT_EQ(faults_.OutstandingObjects(), 4u);  // session, store, inbox, table
  EXPECT_EQ(faults_.OutstandingRowSets(), 1u);
  EXPECT_EQ(faults_.OutstandingBuffers(), 1u);
  EXPECT_FALSE(faults_.AllReturned());

  int foreign = 0;
  EXPECT_EQ(faults_.MAPIFreeBuffer(&foreign), MAPI_E_BAD_ARGUMENT);
  EXPECT_EQ(faults_.BadFrees(), 1u);
  faults_.MAPIFreeBuffer(buffer);
  faults_.FreeProws(rows);
  // TearDown does not check BadFrees, so these two bad frees do not fail it.
  faults_.FreeProws(rows);  // twice: counted, not passed on
  EXPECT_EQ(faults_.BadFrees(), 2u);
  table->Release();
  // The table's release leaves the session, store and inbox, which TearDown releases.
  EXPECT_EQ(faults_.OutstandingObjects(), 3u);
  EXPECT_EQ(faults_.OutstandingRowSets(), 0u);
  EXPECT_EQ(faults_.OutstandingBuffers(), 0u);

  faults_.FailOnCall("MAPIAllocateBuffer", 1, MAPI_E_NO_MEMORY);
  EXPECT_EQ(faults_.MAPIAllocateBuffer(16, &buffer), MAPI_E_NO_MEMORY);
  // The failure nulls the output even though it still held the pointer freed above.
  EXPECT_EQ(buffer, nullptr);
}

}  // namespace
}  // namespace messaging
