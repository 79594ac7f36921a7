/*
 * Tests DeviceStoreSession against an in-memory SQLite messaging store wrapped by a
 * fault-injecting platform that counts calls and outstanding objects. Each test opens the SMS
 * store and checks the special folders it gets, how stores are chosen by name, and how injected
 * failures leave the session. TearDown closes the session and checks that every object and buffer
 * the platform handed out was given back.
 */
#include "device/store/device_store_session.h"

#include <gtest/gtest.h>

#include "device/messaging/fault_injecting_platform.h"
#include "device/messaging/sqlite_platform.h"
#include "device/store/device_folder.h"

namespace device {
namespace {

using messaging::MAPI_E_FAILURE;

class SessionTest : public ::testing::Test {
 protected:
  void TearDown() override {
    session_.Close();
    EXPECT_TRUE(platform_.AllReturned());
  }
  DeviceFolder* Folder(SpecialFolderKind kind) { return session_.SpecialFolder(kind); }

  // Members are built in this order, each on the one above it, and destroyed in reverse, so the
  // session is gone before the platforms it uses.
  messaging::SqliteMessagingPlatform store_{u":memory:"};
  messaging::FaultInjectingPlatform platform_{store_};
  DeviceStoreSession session_{platform_};
};

TEST_F(SessionTest, OpensTheSmsStoreAndNamesTheSpecialFoldersItsOwnWay) {
  session_.Open(kSmsStoreName);
  ASSERT_TRUE(session_.IsReady());
  const char16_t* names[] = {u"Draft", u"Inbox", u"Outbox", u"Sentedbox", u"Wastebox"};
  for (size_t k = 0; k < kSpecialFolderCount; ++k) {
    DeviceFolder* folder = Folder(static_cast<SpecialFolderKind>(k));
    ASSERT_TRUE(folder) << k;
    EXPECT_EQ(folder->Name(), names[k]);
    EXPECT_EQ(folder->Parent(), nullptr);
  }
}

TEST_F(SessionTest, WithoutAStoreNamedSmsTheSessionIsNotReady) {
  ASSERT_TRUE(store_.RenameStore(u"SMS", u"SMS2"));
  ASSERT_TRUE(store_.CreateStore(u"Mail", true));
  session_.Open(kSmsStoreName);
  EXPECT_FALSE(session_.IsReady());
  EXPECT_EQ(Folder(SpecialFolderKind::kInbox), nullptr);
  // A session that is not ready asks the store for no folder properties.
  EXPECT_EQ(platform_.CallCount("IMsgStore::GetProps"), 0u);
}

TEST_F(SessionTest, TheFirstStoreMatchingInAnyCaseWins) {
  ASSERT_TRUE(store_.RenameStore(u"SMS", u"sms"));
  // The lowercase store comes first in the stores table, so it is the one opened, and its special
  // folders open.
  ASSERT_TRUE(store_.CreateStore(u"SMS", false));  // no special folders: chosen, it would fail below
  session_.Open(kSmsStoreName);
  ASSERT_TRUE(session_.IsReady());
  EXPECT_NE(Folder(SpecialFolderKind::kInbox), nullptr);
}

TEST_F(SessionTest, FailedLogonOrStoreOpenLeavesItNotReady) {
  for (const char* operation : {"MAPILogonEx", "IMAPISession::GetMsgStoresTable", "IMAPITable::SetColumns",
                                "IMAPITable::QueryRows", "IMAPISession::OpenEntry"}) {
    // A failure at any step of Open leaves the session not ready and, after Close, nothing held;
    // the clean Open after the loop still works.
    platform_.FailOnCall(operation, 1, MAPI_E_FAILURE);
    session_.Open(kSmsStoreName);
    EXPECT_FALSE(session_.IsReady()) << operation;
    session_.Close();
    EXPECT_TRUE(platform_.AllReturned()) << operation;
  }
  session_.Open(kSmsStoreName);
  EXPECT_TRUE(session_.IsReady());
}

TEST_F(SessionTest, AMissingFolderPropertyLosesOnlyThatFolder) {
  // Only the inbox's entry identifier is removed, so the other four folders still open.
  ASSERT_TRUE(store_.RemoveStoreProperty(u"SMS", messaging::PR_CE_IPM_INBOX_ENTRYID));
  session_.Open(kSmsStoreName);
  ASSERT_TRUE(session_.IsReady());
  EXPECT_EQ(Folder(SpecialFolderKind::kInbox), nullptr);
  for (auto kind : {SpecialFolderKind::kDraft, SpecialFolderKind::kOutbox, SpecialFolderKind::kSent,
                    SpecialFolderKind::kDeleted}) {
    EXPECT_NE(Folder(kind), nullptr);
  }
}

TEST_F(SessionTest, AFolderIsKeptOnceOpenedButAFailureIsTriedAgain) {
  session_.Open(kSmsStoreName);
  platform_.FailOnCall("IMsgStore::OpenEntry", 1, MAPI_E_FAILURE);
  EXPECT_EQ(Folder(SpecialFolderKind::kSent), nullptr);
  DeviceFolder* sent = Folder(SpecialFolderKind::kSent);
  ASSERT_NE(sent, nullptr);
  // Once the folder is cached, asking again reads no property from the store.
  const uint64_t reads = platform_.CallCount("IMsgStore::GetProps");
  EXPECT_EQ(Folder(SpecialFolderKind::kSent), sent);
  EXPECT_EQ(platform_.CallCount("IMsgStore::GetProps"), reads);
}

TEST_F(SessionTest, CloseLogsOffAndReleasesEverything) {
  session_.Open(kSmsStoreName);
  for (size_t k = 0; k < kSpecialFolderCount; ++k) ASSERT_TRUE(Folder(static_cast<SpecialFolderKind>(k)));
  // The messages list and subfolders opened under the inbox are released by Close as well.
  ASSERT_TRUE(Folder(SpecialFolderKind::kInbox)->Messages(10));
  ASSERT_TRUE(Folder(SpecialFolderKind::kInbox)->Subfolders());
  EXPECT_GT(platform_.OutstandingObjects(), 0u);
  session_.Close();
  EXPECT_EQ(platform_.CallCount("IMAPISession::Logoff"), 1u);
  EXPECT_FALSE(session_.IsReady());
  EXPECT_TRUE(platform_.AllReturned());
}

}  // namespace
}  // namespace device
