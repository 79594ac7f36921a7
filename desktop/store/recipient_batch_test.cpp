#include "desktop/store/recipient_batch.h"

#include <gtest/gtest.h>

#include "desktop/store/store_test_support.h"

namespace desktop_store {
namespace {

using testing::Message;
using testing::WithRecipient;

std::string Describe(const formats::RecipientList& list) {
  std::string out;
  for (const auto& r : list) {
    out += korr::ToUtf8(r->RecName) + "<" + korr::ToUtf8(r->RecAddress) + ">" + std::to_string(r->RecFlag) + "#" +
           std::to_string(r->MsgRecID) + ";";
  }
  return out;
}

class RecipientBatchTest : public testing::StoreTest {};

// Whatever the chunk size and the order of the questions, the answers are those of the
// one-message query.
TEST_F(RecipientBatchTest, AnswersAsTheOneMessageQueryDoes) {
  std::vector<formats::testing::StoredMessage> messages;
  for (int i = 0; i < 7; ++i) {
    auto m = Message(u"+" + std::u16string(1, static_cast<char16_t>(u'0' + i)), u"text " + std::u16string(1, u'a' + i));
    for (int k = 0; k < i % 3; ++k) m = WithRecipient(m, u"R" + std::u16string(1, u'0' + k), u"+9" + std::u16string(1, u'0' + i));
    messages.push_back(m);
  }
  ASSERT_TRUE(Import(messages));
  const std::vector<int64_t> ids = {7, 3, 1, 2, 6, 4, 5};
  // More messages than a page: the batch is read by a scan of the whole table.
  std::vector<int64_t> many = ids;
  for (int64_t absent = 1000; absent < 2100; ++absent) many.push_back(absent);
  for (const auto& [order, chunk] : {std::pair(ids, size_t{1}), std::pair(ids, size_t{2}),
                                      std::pair(ids, size_t{100}), std::pair(many, size_t{5000})}) {
    BatchedRecipientSource source(db_, order, chunk);
    for (const int64_t id : {7, 3, 1, 2, 6, 4, 5, 42, 3}) {  // in order, then outside and behind it
      formats::RecipientList batched, single;
      std::u16string error;
      ASSERT_TRUE(source.LoadRecipients(id, batched, error));
      ASSERT_TRUE(LoadRecipients(db_, id, single));
      EXPECT_EQ(Describe(batched), Describe(single)) << "message " << id << ", chunk " << chunk;
    }
  }
}

TEST_F(RecipientBatchTest, FailureGivesTheStoresText) {
  ASSERT_TRUE(db_.Execute("drop table MsgRec"));
  BatchedRecipientSource source(db_, {1});
  formats::RecipientList out;
  std::u16string error;
  EXPECT_FALSE(source.LoadRecipients(1, out, error));
  EXPECT_EQ(error, u"no such table: msgrec");
}

}  // namespace
}  // namespace desktop_store
