/*
 * Exercises DeviceFolder against the StoreTest fixture, whose platform_ can be made to fail chosen
 * platform calls and counts how often each is made. The tests cover the cached subfolder listing
 * and its paths, a listed subfolder without a handle, the delivery-time search with and without
 * the table's FindRow, the zero and failure cases of that search, and the flags of a new message.
 * Messages go in through PutMessage or PutRawMessage and are read back by folder path through
 * ReadBack.
 */
#include "device/store/device_folder.h"

#include <gtest/gtest.h>

#include "device/store/device_message.h"
#include "device/store/device_message_list.h"
#include "device/store/folder_path.h"
#include "device/store/store_test_support.h"
#include "platform/wide_text.h"

namespace device {
namespace {

using messaging::MAPI_E_FAILURE;
using testing::Int32Value;
using testing::StoreTest;

class FolderTest : public StoreTest {};

TEST_F(FolderTest, SubfoldersAreListedInOrderWithTheirParentsPath) {
  ASSERT_TRUE(Inbox().CreateSubfolder(u"Work"));
  ASSERT_TRUE(Inbox().CreateSubfolder(u"Family"));
  {
    // Asking for an existing name opens that folder instead of making a second Work, so the inbox
    // still lists two subfolders below; a created folder has no parent link, unlike the listed
    // copy checked below.
    std::unique_ptr<DeviceFolder> work = Inbox().CreateSubfolder(u"Work");  // opened, not duplicated
    ASSERT_TRUE(work);
    EXPECT_EQ(work->Parent(), nullptr);
    ASSERT_TRUE(work->CreateSubfolder(u"2009"));
  }
  const DeviceFolder::FolderList* list = Inbox().Subfolders();
  ASSERT_TRUE(list);
  // 2009 lives under Work, so only the two direct subfolders appear, in creation order.
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0]->Name(), u"Work");
  EXPECT_EQ((*list)[1]->Name(), u"Family");
  EXPECT_EQ((*list)[0]->Parent(), &Inbox());
  // The second call returns the same pointer: the list is built once and kept.
  EXPECT_EQ(Inbox().Subfolders(), list);  // kept

  const DeviceFolder::FolderList* nested = (*list)[0]->Subfolders();
  ASSERT_TRUE(nested);
  ASSERT_EQ(nested->size(), 1u);
  // The path follows parent links of listed folders: 2009's parent is the listed Work, whose
  // parent is the inbox.
  EXPECT_EQ((*nested)[0]->Path(), u"Inbox\\Work\\2009");
  EXPECT_TRUE((*nested)[0]->Subfolders()->empty());
}

TEST_F(FolderTest, ASubfolderThatCannotBeOpenedIsListedButNeverReachesThePlatform) {
  ASSERT_TRUE(Inbox().CreateSubfolder(u"Work"));
  // Opening the one subfolder entry fails while the list is built, so Work is listed by name with
  // a null handle.
  platform_.FailOnCall("IMsgStore::OpenEntry", 1, MAPI_E_FAILURE);
  const DeviceFolder::FolderList* list = Inbox().Subfolders();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  DeviceFolder& work = *(*list)[0];
  EXPECT_EQ(work.Name(), u"Work");
  EXPECT_EQ(work.Handle(), nullptr);
  EXPECT_EQ(work.Messages(10), nullptr);
  EXPECT_EQ(work.Subfolders(), nullptr);
  EXPECT_EQ(work.CreateSubfolder(u"x"), nullptr);
  EXPECT_EQ(work.NewMessage(), nullptr);
}

TEST_F(FolderTest, SubfoldersFailWhenTheHierarchyCannotBeRead) {
  // Each operation fails once; a failed listing is not cached, so the call after the loop builds
  // it.
  for (const char* operation : {"IMAPIFolder::GetHierarchyTable", "IMAPITable::SetColumns"}) {
    platform_.FailOnCall(operation, 1, MAPI_E_FAILURE);
    EXPECT_EQ(Inbox().Subfolders(), nullptr) << operation;
  }
  EXPECT_NE(Inbox().Subfolders(), nullptr);
}

TEST_F(FolderTest, FindByDeliveryTimeFindsTheFirstMatchOfThisFolderOnly) {
  // Two inbox messages share time 1000 and the first put in must win; 2000 exists only in Sent.
  PutMessage(Inbox(), u"other time", 500);
  PutMessage(Inbox(), u"first", 1000);
  PutMessage(Inbox(), u"second", 1000);
  PutMessage(Sent(), u"elsewhere", 2000);

  std::unique_ptr<DeviceMessage> found = Inbox().FindByDeliveryTime(1000);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->Text(), u"first");
  EXPECT_EQ(&found->OwnerFolder(), &Inbox());
  EXPECT_EQ(Inbox().FindByDeliveryTime(2000), nullptr);
  EXPECT_EQ(Inbox().FindByDeliveryTime(1001), nullptr);

  // Deleting the first lets the search find the second; the table is kept, and the
  // table finds the row, which is the only one read.
  EXPECT_TRUE(found->DeleteFromFolder());
  // One more QueryRows for the second search shows FindRow positions the table on the match, and a
  // single GetContentsTable shows one table serves both searches.
  const uint64_t reads = platform_.CallCount("IMAPITable::QueryRows");
  found = Inbox().FindByDeliveryTime(1000);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->Text(), u"second");
  EXPECT_EQ(platform_.CallCount("IMAPITable::QueryRows"), reads + 1);
  EXPECT_EQ(platform_.CallCount("IMAPIFolder::GetContentsTable"), 1u);
  EXPECT_EQ(ReadBack(u"Inbox").size(), 2u);
}

// The walk of the folder is what a platform without FindRow gets, and the rule the
// table's search must keep: ties, messages without a delivery time or with it under
// another type, the same times in a subfolder and another folder, many read-ahead
// batches, and messages deleted and added between searches.
TEST_F(FolderTest, FindByDeliveryTimeFindsWhatAWalkOfTheFolderFinds) {
  // high lifts every bulk time above 32 bits, so the message at plain 42 differs from high + 42
  // only in the upper word, and the int32-typed delivery time must not match either.
  const uint64_t high = uint64_t{3} << 32;
  const messaging::PropTag time_as_int32 =
      messaging::MakePropTag(messaging::kTypeInt32, messaging::PropId(messaging::PR_MESSAGE_DELIVERY_TIME));
  std::unique_ptr<DeviceFolder> work = Inbox().CreateSubfolder(u"Work");
  ASSERT_TRUE(work);
  PutRawMessage(Inbox(), {testing::TextValue(messaging::PR_SUBJECT_W, u"no time")});
  PutRawMessage(Inbox(), {testing::TextValue(messaging::PR_SUBJECT_W, u"as int32"), Int32Value(time_as_int32, 42)});
  PutMessage(Inbox(), u"low word only", 42);
  for (int i = 0; i < 700; ++i) {
    // Every ninth message gets high + 42 (78 of the 700); the rest cycle through high + 100 to
    // high + 139, giving ties spread over many row batches.
    const uint64_t time = high + (i % 9 == 0 ? 42 : 100 + i % 40);
    PutMessage(Inbox(), u"inbox " + platform::Utf8ToUtf16(std::to_string(i)), time);
    // At i of 0, 100, ..., 600 the time also goes to Work and Sent, seven each: high + 42 once,
    // high + 100 and high + 120 three times each.
    if (i % 100 == 0) {
      PutMessage(*work, u"work", time);
      PutMessage(Sent(), u"sent", time);
    }
  }
  PutMessage(*work, u"only in work", high + 7);

  const auto text = [](const std::unique_ptr<DeviceMessage>& m) { return m ? m->Text() : u"(none)"; };
  // high + 7 exists only in Work and high + 999 nowhere, so both must find nothing in the inbox.
  for (const uint64_t time : {high + 42, uint64_t{42}, high + 100, high + 139, high + 7, high + 999}) {
    // Each round compares the FindRow search with the walk, deletes the match and repeats until
    // none is left; the fourth round adds one more match.
    for (int round = 0;; ++round) {
      std::unique_ptr<DeviceMessage> fast = Inbox().FindByDeliveryTime(time);
      platform_.FailAlways("IMAPITable::FindRow", messaging::MAPI_E_NO_SUPPORT);
      const std::unique_ptr<DeviceMessage> walked = Inbox().FindByDeliveryTime(time);
      platform_.ClearFaults();
      ASSERT_EQ(text(fast), text(walked)) << time << " round " << round;
      if (!fast) break;
      ASSERT_TRUE(fast->DeleteFromFolder());
      if (round == 3) PutMessage(Inbox(), u"added later", time);
    }
  }
  // More than 200 searches went through FindRow, so the table's own search was compared and not
  // only the walk.
  EXPECT_GT(platform_.CallCount("IMAPITable::FindRow"), 200u);
  // Only the messages searched for are gone.
  EXPECT_EQ(ReadBack(u"Inbox\\Work").size(), 8u);
  EXPECT_EQ(ReadBack(u"Sentedbox").size(), 7u);
}

TEST_F(FolderTest, FindByDeliveryTimeOfZeroDoesNotLookAndFailuresFindNothing) {
  PutRawMessage(Inbox(), {});  // no delivery time at all
  PutMessage(Inbox(), u"x", 7);
  // Zero returns before any table is requested.
  EXPECT_EQ(Inbox().FindByDeliveryTime(0), nullptr);
  EXPECT_EQ(platform_.CallCount("IMAPIFolder::GetContentsTable"), 0u);

  platform_.FailOnCall("IMAPITable::SetColumns", 1, MAPI_E_FAILURE);
  // A failed SetColumns fails only this search; the next builds the table again.
  EXPECT_EQ(Inbox().FindByDeliveryTime(7), nullptr);
  ASSERT_NE(Inbox().FindByDeliveryTime(7), nullptr);
  platform_.FailOnCall("IMAPITable::FindRow", 1, MAPI_E_FAILURE);
  // FindRow failing with MAPI_E_FAILURE gives nothing rather than a walk.
  EXPECT_EQ(Inbox().FindByDeliveryTime(7), nullptr);
  // Without FindRow the folder is walked from its start.
  platform_.FailAlways("IMAPITable::FindRow", messaging::MAPI_E_TOO_COMPLEX);
  EXPECT_NE(Inbox().FindByDeliveryTime(7), nullptr);
  // A failed seek to the start ends the walk with nothing.
  platform_.FailOnCall("IMAPITable::SeekRow", 1, MAPI_E_FAILURE);
  EXPECT_EQ(Inbox().FindByDeliveryTime(7), nullptr);
  platform_.ClearFaults();
  // Failing to open the matched entry yields null; the next search opens it.
  platform_.FailOnCall("IMAPIFolder::OpenEntry", 1, MAPI_E_FAILURE);
  EXPECT_EQ(Inbox().FindByDeliveryTime(7), nullptr);
  EXPECT_NE(Inbox().FindByDeliveryTime(7), nullptr);
}

TEST_F(FolderTest, NewMessageStartsWithItsFlags) {
  std::unique_ptr<DeviceMessage> message = Inbox().NewMessage();
  ASSERT_TRUE(message);
  EXPECT_EQ(message->Flags(), 0x28u);
  EXPECT_EQ(message->Text(), u"");
  platform_.FailOnCall("IMAPIFolder::CreateMessage", 1, MAPI_E_FAILURE);
  EXPECT_EQ(Inbox().NewMessage(), nullptr);
}

}  // namespace
}  // namespace device
