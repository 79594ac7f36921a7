/*
 * Exercises the message queries on a store built by the StoreTest fixture, which provides |db_|,
 * Import, Count, Open and the store's directory. The cases check page counting, a folder's pages
 * in delivery order, and which rows each kind of query takes. Counts go through the plans of
 * query_plans.h and are checked against a full load. Further tests check that failures keep the
 * outputs and the engine's text, that rows read back into the records that were imported, and how
 * recipients become the list's column. Every read of a damaged store must fail rather than return
 * fewer rows.
 */
#include "desktop/store/message_queries.h"

#include <gtest/gtest.h>

#include <functional>

#include "desktop/store/contacts.h"
#include "desktop/store/query_plans.h"

#include "desktop/store/recipient_batch.h"
#include "desktop/store/store_recipient_source.h"
#include "desktop/store/store_test_support.h"
#include "platform/wide_text.h"

namespace desktop_store {
namespace {

using testing::Message;
using testing::StoredMessage;
using testing::WithRecipient;

class MessageQueriesTest : public testing::StoreTest {
 protected:
  // The texts of |rows| in order.
  static std::vector<std::u16string> Texts(const korr::CSqliteVector& rows) {
    std::vector<std::u16string> out;
    for (size_t i = 0; i < rows.size(); ++i) out.push_back(ReadMessageRow(rows[i]).Subject);
    return out;
  }
  // Counts through the plans and then loads every row (page 0, size 0), so each case checks that
  // counting and loading agree. The -1 starting values show up in the result when the count fails
  // without setting them.
  int32_t CountOf(const MessageQuery& query) {
    int32_t count = -1, pages = -1;
    QueryPlans plans(db_);
    EXPECT_TRUE(PlannedCountQuery(plans, query, PageSize, count, pages)) << korr::ToUtf8(db_.LastError());
    korr::CSqliteVector rows;
    EXPECT_TRUE(PlannedLoadQueryPage(plans, rows, query, 0, 0));
    EXPECT_EQ(rows.size(), static_cast<size_t>(count)) << "count and page disagree";
    return count;
  }
};

TEST_F(MessageQueriesTest, PageCountRoundsUp) {
  const struct {
    int32_t count, size, pages;
  } cases[] = {{0, 100, 0}, {1, 100, 1}, {100, 100, 1}, {101, 100, 2}, {250, 100, 3}, {7, 0, 1}, {0, 0, 0}};
  for (const auto& c : cases) EXPECT_EQ(PageCount(c.count, c.size), c.pages) << c.count << "/" << c.size;
}

TEST_F(MessageQueriesTest, PagesAFolderInDeliveryOrder) {
  std::vector<StoredMessage> messages;
  // Stored in reverse delivery order, so that only the ORDER BY gives the expected order.
  for (int32_t i = 249; i >= 0; --i) {
    StoredMessage m = formats::testing::SampleMessage(i);
    m.record.Folder = u"Inbox\\Work";
    messages.push_back(m);
  }
  // A message outside the folder, so the count of 250 shows that the folder condition leaves it
  // out.
  messages.push_back(Message(u"+9", u"elsewhere", u"Draft"));
  ASSERT_TRUE(Import(messages));

  int32_t count = -1, pages = -1;
  ASSERT_TRUE(CountByFolder(db_, u"Inbox\\Work", PageSize, count, pages));
  EXPECT_EQ(count, 250);
  EXPECT_EQ(pages, 3);
  korr::CSqliteVector page3;
  // Page 3 holds rows 201 to 250, which is 50 rows, the first with index 200.
  ASSERT_TRUE(QueryByFolder(db_, page3, u"Inbox\\Work", 3, PageSize));
  ASSERT_EQ(page3.size(), 50u);
  EXPECT_EQ(ReadMessageRow(page3[0]).Subject, u"Message number 200");
  EXPECT_EQ(ReadMessageRow(page3[49]).Subject, u"Message number 249");
  korr::CSqliteVector page1;
  ASSERT_TRUE(QueryByFolder(db_, page1, u"Inbox\\Work", 1, PageSize));
  ASSERT_EQ(page1.size(), 100u);
  EXPECT_EQ(ReadMessageRow(page1[0]).Subject, u"Message number 0");
  korr::CSqliteVector all;
  // Page 0 returns every row even though a page size is given.
  ASSERT_TRUE(QueryByFolder(db_, all, u"Inbox\\Work", 0, PageSize));
  EXPECT_EQ(all.size(), 250u);
}

TEST_F(MessageQueriesTest, ChoosesTheRowsOfEachKindOfQuery) {
  StoredMessage null_time = Message(u"+1", u"no date");
  null_time.record.HWDTime = 0xFFFFFFFF;  // DTime NULL: sorts first
  ASSERT_TRUE(Import({
      Message(u"+1", u"one in inbox"),
      Message(u"+1", u"one in sub", u"Inbox\\Sub"),
      Message(u"+1", u"one in lower case", u"inbox"),
      Message(u"+1", u"one in Inbox2", u"Inbox2"),
      Message(u"+1", u"one in draft", u"Draft"),
      Message(u"+1", u"one deleted", u"Wastebox"),
      WithRecipient(Message(u"+me", u"sent to one", u"Sentedbox\\Old", u"Me"), u"One", u"+1"),
      // Sent to the name under which +1 is known: part of the conversation.
      WithRecipient(Message(u"+me", u"sent to a name", u"Sentedbox", u"Me"), u"", u"Anna"),
      Message(u"+2", u"don't forget", u"Inbox\\Bob's"),
      Message(u"+2", u"", u"Inbox"),
      null_time,
  }));

  // Each case names its query's kind by KindOf's rule. For example, {+1, Draft, draft} has a
  // keyword, so it is not a contact query. It has a folder, so only "one in draft" counts. The
  // conversation with +1 counts 7: the messages in Inbox, Inbox\Sub, inbox and Inbox2, the two in
  // Sentedbox folders (one by address, one by name), and "no date". The quoted address matches
  // nothing, because the text reaches the statement only as a value.
  const struct {
    MessageQuery query;
    int32_t count;
  } cases[] = {
      {{u"+1", u"", u""}, 7},                // Inbox*, Sentedbox*, by address or by name
      {{u"+1", u"Draft", u""}, 7},           // the contact wins over the folder
      {{u"", u"Inbox", u""}, 7},             // LIKE: Inbox2 and inbox too
      {{u"", u"Inbox\\", u""}, 2},
      {{u"", u"Inbox\\Bob's", u""}, 1},
      {{u"", u"Wastebox", u"one"}, 1},       // the folder wins over the keyword
      {{u"", u"", u"don't"}, 1},
      {{u"", u"", u"%"}, 10},                // every text but the empty one (NULL)
      {{u"", u"", u"ONE"}, 7},               // LIKE ignores the case of A-Z
      {{u"+1", u"", u"sent"}, 2},            // a keyword within the conversation
      {{u"+1", u"", u"draft"}, 0},           // ... which leaves Draft out
      {{u"+1", u"Draft", u"draft"}, 1},      // a folder wins over contact and keyword
      {{u"+2", u"", u""}, 2},
      {{u"'; drop table SMSMsg; --", u"", u""}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CountOf(c.query), c.count) << korr::ToUtf8(c.query.address) << "|" << korr::ToUtf8(c.query.folder)
                                         << "|" << korr::ToUtf8(c.query.keyword);
  }
  EXPECT_EQ(KindOf({}), QueryKind::kNone);
  EXPECT_NE(KindOf({u"", u"", u"x"}), QueryKind::kNone);

  korr::CSqliteVector rows;
  // Page 0 with size 0 gives the whole conversation, and the row with a NULL DTime comes before
  // all the dated ones.
  ASSERT_TRUE(QueryByAddress(db_, rows, u"+1", 0, 0));
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(ReadMessageRow(rows[0]).Subject, u"no date");
  korr::CSqliteVector all;
  // Every one of the 11 messages, Draft and Wastebox included, with the same NULL-first order.
  ASSERT_TRUE(QueryAllMessages(db_, all));
  EXPECT_EQ(all.size(), 11u);
  EXPECT_EQ(ReadMessageRow(all[0]).Subject, u"no date");
}

TEST_F(MessageQueriesTest, FailedCountLeavesTheOutputs) {
  // The address condition needs this view, as both failures below show; the outputs must keep 5
  // and 6.
  ASSERT_TRUE(db_.Execute("drop view NameTable"));
  int32_t count = 5, pages = 6;
  EXPECT_FALSE(CountByAddress(db_, u"+1", PageSize, count, pages));
  EXPECT_EQ(count, 5);
  EXPECT_EQ(pages, 6);
  korr::CSqliteVector rows;
  EXPECT_FALSE(QueryByKeyword(db_, rows, u"x", u"+1", 1, PageSize));
}

TEST_F(MessageQueriesTest, ReadsRowsBackIntoRecords) {
  StoredMessage m = formats::testing::SampleMessage(4);
  // Values at the 32-bit edges, a CRLF and a non-ASCII character must all come back unchanged
  // through the store.
  m.record.LWDTime = 0x80000000;
  m.record.MsgFlag = 0xFFFFFFFF;
  m.record.Subject = u"line one\r\nline two \u4e2d";
  m.recipients.clear();
  m = WithRecipient(WithRecipient(m, u"Bob", u"+2", 0xFFFFFFFF), u"", u"+3", 0);
  ASSERT_TRUE(Import({m}));
  korr::CSqliteVector rows;
  ASSERT_TRUE(QueryAllMessages(db_, rows));
  ASSERT_EQ(rows.size(), 1u);
  StoredMessage back;
  back.record = ReadMessageRow(rows[0]);
  EXPECT_EQ(back.record.MsgID, Count("select MsgID from SMSMsg"));

  formats::RecipientList recipients;
  // The placeholder shows that LoadRecipients appends: the two stored recipients follow it, so the
  // check starts at index 1.
  recipients.push_back(std::make_unique<formats::SmsRecipient>());  // appended after what is there
  ASSERT_TRUE(LoadRecipients(db_, back.record.MsgID, recipients));
  ASSERT_EQ(recipients.size(), 3u);
  for (size_t i = 1; i < recipients.size(); ++i) {
    EXPECT_EQ(recipients[i]->MsgID, back.record.MsgID);
    EXPECT_NE(recipients[i]->MsgRecID, 0);
    back.recipients.push_back(*recipients[i]);
  }
  EXPECT_EQ(formats::testing::Describe(back), formats::testing::Describe(m));
}

TEST_F(MessageQueriesTest, RecipientsLineAndSource) {
  ASSERT_TRUE(Import({
      WithRecipient(WithRecipient(WithRecipient(Message(u"+1", u"many"), u"Bob", u"+2"), u"", u"+3"), u"Cy", u""),
      WithRecipient(Message(u"+1", u"same"), u"+4", u"+4"),
      Message(u"+1", u"none"),
  }));
  const auto id_of = [&](const std::string& text) {
    return Count("select MsgID from SMSMsg where Subject = '" + text + "'");
  };
  // As the window shows a message's recipients: read with its page, empty when that fails.
  const auto line = [&](int32_t id) {
    RecipientBatch batch;
    formats::RecipientList list;
    if (batch.Load(db_, {id})) batch.Append(id, list);
    return RecipientsLineOf(list);
  };
  // Bob with +2 gives both parts, the empty name gives only <+3>, and the empty address gives only
  // "Cy". A name equal to its address gives the name alone.
  EXPECT_EQ(line(id_of("many")), u"\"Bob\"<+2>;<+3>;\"Cy\"");
  EXPECT_EQ(line(id_of("same")), u"\"+4\"");
  EXPECT_EQ(line(id_of("none")), u"");

  StoreRecipientSource source(db_);
  formats::RecipientList out;
  std::u16string error;
  ASSERT_TRUE(source.LoadRecipients(id_of("many"), out, error));
  EXPECT_EQ(out.size(), 3u);
  // With MsgRec renamed, the source fails, keeps the 3 entries already in |out|, and passes on the
  // engine's text, which names the missing table.
  ASSERT_TRUE(db_.Execute("alter table MsgRec rename to Gone"));
  EXPECT_FALSE(source.LoadRecipients(id_of("many"), out, error));
  EXPECT_EQ(out.size(), 3u);
  EXPECT_EQ(error, db_.LastError());
  EXPECT_NE(error.find(u"msgrec"), std::u16string::npos) << korr::ToUtf8(error);
  EXPECT_EQ(line(id_of("many")), u"");
}

// Every read of a damaged store, or of a keyword the engine refuses, fails with the
// engine's text instead of passing for fewer rows.
TEST_F(MessageQueriesTest, ReadsThatCannotFinishFail) {
  ASSERT_TRUE(Import(testing::ManyPagesOfMessages()));
  // SQLite refuses LIKE patterns beyond its length limit, and that limit is below 60000
  // characters. Both reads must report it, and |count| must keep -1.
  const std::u16string too_long(60000, u'x');
  int32_t count = -1, pages = -1;
  korr::CSqliteVector rows;
  EXPECT_FALSE(CountByKeyword(db_, too_long, u"", PageSize, count, pages));
  EXPECT_FALSE(QueryByKeyword(db_, rows, too_long, u"", 0, 0));
  EXPECT_EQ(db_.LastError(), u"LIKE or GLOB pattern too complex");
  EXPECT_EQ(count, -1);

  // Several pages of messages are damaged only at their last page, so a read meets good rows
  // before the bad page. Each read below must fail with the engine's text instead of returning the
  // rows before it.
  db_.Close();
  for (const char* table : {"SMSMsg", "MsgRec"}) {
    ASSERT_EQ(testing::DamageLastPageOf(dir_.File("store.smsdb2"), table), "");
  }
  Open(db_, "store.smsdb2");
  const std::vector<std::pair<const char*, std::function<bool()>>> reads = {
      {"all messages", [&] { return QueryAllMessages(db_, rows); }},
      {"folder page", [&] { return QueryByFolder(db_, rows, u"Inbox", 1, PageSize); }},
      {"folder count", [&] { return CountByFolder(db_, u"Inbox", PageSize, count, pages); }},
      {"contacts", [&] {
         ContactNames names;
         return LoadContacts(db_, names);
       }},
      {"recipients", [&] {
         formats::RecipientList out;
         return LoadRecipients(db_, 1, out);
       }},
      {"recipient batch", [&] {
         RecipientBatch batch;
         return batch.Load(db_, {1, 2});
       }},
  };
  for (const auto& [name, read] : reads) {
    EXPECT_FALSE(read()) << name;
    EXPECT_EQ(db_.LastError(), u"database disk image is malformed") << name;
  }
}

}  // namespace
}  // namespace desktop_store
