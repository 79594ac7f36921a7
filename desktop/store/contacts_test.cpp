#include "desktop/store/contacts.h"

#include <gtest/gtest.h>

#include "desktop/store/message_queries.h"
#include "desktop/store/store_test_support.h"
#include "platform/wide_text.h"

namespace desktop_store {
namespace {

using testing::Message;
using testing::StoredMessage;
using testing::WithRecipient;

class ContactsTest : public testing::StoreTest {
 protected:
  int64_t IdOf(const std::string& text) { return Count("select MsgID from SMSMsg where Subject = '" + text + "'"); }
  std::vector<std::u16string> Texts() {
    korr::CSqliteVector rows;
    EXPECT_TRUE(db_.Query(rows, "select * from SMSMsg order by MsgID"));
    std::vector<std::u16string> out;
    for (size_t i = 0; i < rows.size(); ++i) out.push_back(ReadMessageRow(rows[i]).Subject);
    return out;
  }
};

TEST_F(ContactsTest, LoadsContactsWithoutThePhonesOwnAddress) {
  ASSERT_TRUE(Import({
      Message(u"+1", u"a", u"Inbox", u"Ann"),
      Message(u"+1", u"b", u"Inbox", u"Annie"),
      WithRecipient(Message(u"+me", u"c", u"Sentedbox\\Old", u"Me"), u"Bob", u"+2"),
      Message(u"+3", u"d", u"Draft", u""),
      Message(u"+5", u"e", u"Inbox", u"Dan"),
      Message(u"+6", u"f", u"Inbox", u"Dan"),
      Message(u"", u"g", u"Inbox", u"Nobody"),
  }));
  ContactNames contacts;
  ASSERT_TRUE(LoadContacts(db_, contacts));
  EXPECT_EQ(contacts.count(u"+me"), 0u);
  EXPECT_EQ(contacts[u"+1"], (std::vector<std::u16string>{u"Ann", u"Annie"}));
  EXPECT_EQ(contacts[u"+2"], (std::vector<std::u16string>{u"Bob"}));
  EXPECT_EQ(contacts[u"+3"], (std::vector<std::u16string>{u""}));
  // The names view keeps one address per name, so a shared name is listed once.
  EXPECT_EQ(contacts.count(u"+5") + contacts.count(u"+6"), 1u);
  EXPECT_EQ(contacts.count(u""), 0u);
  EXPECT_EQ(contacts.size(), 4u);

  ASSERT_TRUE(db_.Execute("drop view NameTable"));
  ContactNames untouched;
  EXPECT_FALSE(LoadContacts(db_, untouched));
  EXPECT_TRUE(untouched.empty());
}

TEST(ContactLabelTest, ListsTheNamesThatDifferFromTheAddress) {
  const ContactNames contacts = {
      {u"+1", {u"Ann", u"Annie"}}, {u"+2", {u"+2"}}, {u"+3", {u""}}, {u"+4", {u"+4", u"Bob"}}};
  const struct {
    std::u16string address, label;
  } cases[] = {{u"+1", u"+1(Ann, Annie)"}, {u"+2", u"+2"}, {u"+3", u"+3()"}, {u"+4", u"+4(Bob)"}, {u"+9", u"+9"}};
  for (const auto& c : cases) EXPECT_EQ(ContactLabel(contacts, c.address), c.label) << korr::ToUtf8(c.address);
}

TEST_F(ContactsTest, DeleteContactRemovesTheConversationOnly) {
  ASSERT_TRUE(Import({
      Message(u"+1", u"inbox"),
      Message(u"+1", u"draft", u"Draft"),
      WithRecipient(WithRecipient(Message(u"+me", u"sent", u"Sentedbox", u"Me"), u"One", u"+1"), u"Two", u"+2"),
      WithRecipient(Message(u"+me", u"draft to one", u"Draft", u"Me"), u"One", u"+1"),
      WithRecipient(Message(u"+me", u"bin to one", u"Wastebox", u"Me"), u"One", u"+1"),
      Message(u"+2", u"other"),
  }));
  // A recipient row of no message, which no deletion of a conversation may touch.
  ASSERT_TRUE(db_.Execute("insert into MsgRec(RecAddress, MsgID) values('+1', 999)"));
  ASSERT_TRUE(db_.Execute("CREATE TEMP TRIGGER stop BEFORE DELETE ON MsgRec BEGIN SELECT RAISE(ABORT, 'stop'); END"));
  EXPECT_FALSE(DeleteContact(db_, u"+1"));
  EXPECT_EQ(db_.LastError(), u"stop");
  EXPECT_EQ(Count("select count(*) from SMSMsg"), 6);
  EXPECT_EQ(db_.TransactionDepth(), 0);

  ASSERT_TRUE(db_.Execute("DROP TRIGGER stop"));
  int32_t deleted = 0;
  ASSERT_TRUE(DeleteContact(db_, u"+1", &deleted));
  EXPECT_EQ(deleted, 2);
  EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"draft", u"draft to one", u"bin to one", u"other"}));
  // The kept messages keep their recipients; the deleted one takes all of its own along.
  EXPECT_EQ(Count("select count(*) from MsgRec where MsgID = " + std::to_string(IdOf("draft to one"))), 1);
  EXPECT_EQ(Count("select count(*) from MsgRec where MsgID = " + std::to_string(IdOf("bin to one"))), 1);
  EXPECT_EQ(Count("select count(*) from MsgRec where MsgID not in (select MsgID from SMSMsg)"), 1);
  EXPECT_EQ(Count("select count(*) from MsgRec"), 3);
  EXPECT_EQ(Count("select count(*) from sqlite_temp_master"), 0);
}

TEST_F(ContactsTest, DeleteMessagesIsAllOrNothing) {
  ASSERT_TRUE(Import({WithRecipient(Message(u"+1", u"a"), u"R", u"+7"), Message(u"+1", u"b"),
                      WithRecipient(Message(u"+1", u"c"), u"S", u"+8")}));
  const int64_t a = IdOf("a"), b = IdOf("b"), c = IdOf("c");
  ASSERT_TRUE(db_.Execute("CREATE TEMP TRIGGER keep BEFORE DELETE ON SMSMsg WHEN OLD.MsgID = " + std::to_string(b) +
                          " BEGIN SELECT RAISE(ABORT, 'kept'); END"));
  EXPECT_FALSE(DeleteMessages(db_, {a, b, c}));
  EXPECT_EQ(db_.LastError(), u"kept");
  EXPECT_EQ(Count("select count(*) from SMSMsg"), 3);
  EXPECT_EQ(Count("select count(*) from MsgRec"), 2);

  // The count is of messages that were there: an id twice or unknown adds nothing.
  int32_t deleted = -1;
  ASSERT_TRUE(DeleteMessages(db_, {c, a, c, 12345}, &deleted));
  EXPECT_EQ(deleted, 2);
  EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"b"}));
  EXPECT_EQ(Count("select count(*) from MsgRec"), 0);
  EXPECT_TRUE(DeleteMessages(db_, {}, &deleted));
  EXPECT_EQ(deleted, 0);
  EXPECT_TRUE(DeleteMessage(db_, 12345, &deleted));  // nothing to delete is no failure
  EXPECT_EQ(deleted, 0);
}

// On a full disk the engine may end the transaction itself; the user must still learn
// that the disk was full, and the store must be as it was.
TEST_F(ContactsTest, DeletingOnAFullDiskNamesTheCause) {
  std::vector<StoredMessage> messages;
  for (int i = 0; i < 40; ++i) {
    messages.push_back(WithRecipient(Message(u"+1", u"text " + std::u16string(100, u'x') + platform::DecimalText(i)),
                                     u"R", u"+7"));
  }
  ASSERT_TRUE(Import(messages));
  std::vector<int64_t> ids;
  for (int64_t id = 1; id <= 40; ++id) ids.push_back(id);
  const std::vector<std::string> before = Stored();
  {
    formats::testing::ScopedFileSizeLimit full(100);
    // The file-size limit stands in for a full disk; the engine calls it an I/O error.
    EXPECT_FALSE(DeleteMessages(db_, ids));
    EXPECT_EQ(db_.LastError(), u"disk I/O error");
    EXPECT_FALSE(DeleteContact(db_, u"+1"));
    EXPECT_EQ(db_.LastError(), u"disk I/O error");
  }
  EXPECT_EQ(db_.TransactionDepth(), 0);
  EXPECT_EQ(Stored(), before);
  EXPECT_TRUE(DeleteMessages(db_, {1}));  // the connection is usable again
}

TEST_F(ContactsTest, EditedTextIsStoredAndMakesTheMessageNew) {
  const std::vector<StoredMessage> file = {Message(u"+1", u"original"), Message(u"+1", u"other")};
  ASSERT_TRUE(Import(file));
  const int64_t id = IdOf("original");
  int32_t changed = -1;
  ASSERT_TRUE(UpdateMessageText(db_, id, u"it's new", &changed));
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(IdOf("it''s new"), id);
  ASSERT_TRUE(UpdateMessageText(db_, 12345, u"nowhere", &changed));
  EXPECT_EQ(changed, 0);

  ASSERT_TRUE(UpdateMessageText(db_, id, u""));
  EXPECT_EQ(Count("select count(*) from SMSMsg where Subject = '' and typeof(Subject) = 'text'"), 1);
  // '' LIKE '%%' holds, so an emptied text still matches the match-all keyword, while
  // an imported empty text (NULL) never does.
  int32_t count = 0, pages = 0;
  ASSERT_TRUE(CountByKeyword(db_, u"%", u"", PageSize, count, pages));
  EXPECT_EQ(count, 2);

  // The edited message no longer matches its file: importing again adds it back.
  ASSERT_TRUE(Import(file));
  EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"", u"other", u"original"}));
}

}  // namespace
}  // namespace desktop_store
