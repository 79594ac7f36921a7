/*
 * Tests DeviceMessageList as reached through a folder's Messages, on the StoreTest fixture whose
 * platform counts calls and outstanding objects. Messages are put in the inbox with known texts,
 * walked with Next, and the read calls and held objects are counted to check the batching.
 * Injected faults on the table and on opening messages check how Count, Reset and Next fail and
 * recover.
 */
#include "device/store/device_message_list.h"

#include <gtest/gtest.h>

#include "device/store/device_message.h"
#include "device/store/store_test_support.h"
#include "platform/wide_text.h"

namespace device {
namespace {

using messaging::MAPI_E_FAILURE;
using testing::StoreTest;

class MessageListTest : public StoreTest {
 protected:
  void Fill(DeviceFolder& folder, int count) {
    // Message i gets the text "m" followed by i and the delivery time 1000 + i, so texts can be
    // checked in row order.
    for (int i = 1; i <= count; ++i) PutMessage(folder, u"m" + platform::DecimalText(i), 1000 + i);
  }
};

TEST_F(MessageListTest, TwentyFiveMessagesComeInBatchesOfTenTenAndFive) {
  Fill(Inbox(), 25);
  DeviceMessageList* list = Inbox().Messages(0);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->BatchSize(), 10u);
  // A batch size of 0 gave 10, and the list kept from that first call comes back unchanged for a
  // later request of 3.
  EXPECT_EQ(Inbox().Messages(3), list);  // kept, whatever size is asked later
  EXPECT_EQ(list->Count(), 25u);
  EXPECT_EQ(list->Current(), nullptr);

  // Baseline with no batch held, so that each later count measures only the messages of the held
  // batch.
  const size_t idle = platform_.OutstandingObjects();
  std::vector<uint64_t> reads_before_each;
  for (int i = 1; i <= 25; ++i) {
    reads_before_each.push_back(platform_.CallCount("IMAPITable::QueryRows"));
    ASSERT_TRUE(list->Next()) << i;
    EXPECT_EQ(list->Current()->Text(), u"m" + platform::DecimalText(i));
    // One batch is held at a time.
    EXPECT_EQ(platform_.OutstandingObjects(), idle + (i <= 20 ? 10 : 5)) << i;
  }
  EXPECT_FALSE(list->Next());
  EXPECT_EQ(list->Current(), nullptr);
  EXPECT_EQ(platform_.OutstandingObjects(), idle);
  // Rows were read before messages 1, 11 and 21, and once more to find the end.
  const uint64_t first = reads_before_each[0];
  for (int i = 0; i < 25; ++i) {
    // Worked values: i = 0 expects first, i = 1..9 first + 1 (batch one was read before message
    // 1), i = 10 first + 1, i = 11..19 first + 2, i = 20 first + 2, i = 21..24 first + 3.
    EXPECT_EQ(reads_before_each[i], first + static_cast<uint64_t>(i / 10) + (i % 10 ? 1 : 0)) << i;
  }
  // Three reads fetched the batches of 10, 10 and 5, and a fourth returned no rows, which ended
  // the walk.
  EXPECT_EQ(platform_.CallCount("IMAPITable::QueryRows"), first + 4);

  ASSERT_TRUE(list->Reset());
  ASSERT_TRUE(list->Next());
  EXPECT_EQ(list->Current()->Text(), u"m1");
}

TEST_F(MessageListTest, AnEmptyFolderCountsZeroAndAsksAgain) {
  DeviceMessageList* list = Inbox().Messages(10);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->Count(), 0u);
  EXPECT_FALSE(list->Next());
  Fill(Inbox(), 2);
  EXPECT_EQ(list->Count(), 2u);  // a count of 0 is not kept
  Fill(Inbox(), 1);
  EXPECT_EQ(list->Count(), 2u);  // any other count is
  EXPECT_EQ(platform_.CallCount("IMAPITable::GetRowCount"), 2u);
}

TEST_F(MessageListTest, AMessageThatCannotBeOpenedEndsTheFolderWithoutHandingOutItsBatch) {
  Fill(Inbox(), 12);
  DeviceMessageList* list = Inbox().Messages(10);
  ASSERT_TRUE(list);
  // The fourth OpenEntry falls inside the first batch of 10, so that whole batch is dropped and
  // none of m1 to m10 is handed out.
  platform_.FailOnCall("IMAPIFolder::OpenEntry", 4, MAPI_E_FAILURE);
  EXPECT_FALSE(list->Next());
  EXPECT_EQ(list->Current(), nullptr);
  // The rows after the failed batch are still there for a caller that goes on.
  ASSERT_TRUE(list->Next());
  EXPECT_EQ(list->Current()->Text(), u"m11");
}

TEST_F(MessageListTest, FailuresOfTheTable) {
  Fill(Inbox(), 1);
  // After each of these failures Messages gives null and keeps nothing, so the clean call below
  // builds a new list.
  for (const char* operation : {"IMAPIFolder::GetContentsTable", "IMAPITable::SetColumns"}) {
    platform_.FailOnCall(operation, 1, MAPI_E_FAILURE);
    EXPECT_EQ(Inbox().Messages(10), nullptr) << operation;
  }
  DeviceMessageList* list = Inbox().Messages(10);
  ASSERT_TRUE(list);
  ASSERT_TRUE(list->Next());
  DeviceMessage* current = list->Current();

  platform_.FailOnCall("IMAPITable::SeekRow", 1, MAPI_E_FAILURE);
  EXPECT_FALSE(list->Reset());
  EXPECT_EQ(list->Current(), current);  // unchanged
  platform_.FailOnCall("IMAPITable::QueryRows", 1, MAPI_E_FAILURE);
  EXPECT_FALSE(list->Next());
  // A failed row count reads as 0 and, like a real 0, is not kept, so the next Count asks again
  // and gets 1.
  platform_.FailOnCall("IMAPITable::GetRowCount", 1, MAPI_E_FAILURE);
  EXPECT_EQ(list->Count(), 0u);
  EXPECT_EQ(list->Count(), 1u);
}

}  // namespace
}  // namespace device
