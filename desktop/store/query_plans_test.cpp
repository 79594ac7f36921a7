// The plans against the statements they stand for, over stores made to trip them: ties
// and NULLs in DTime, subfolders and letter case, '%', '_' and quotes in folders and
// keywords, names shared by several addresses, empty texts. Each store is built twice,
// once as the template leaves it and once with the indexes the store gains on open;
// the statements run on the first, the plans on both.
#include "desktop/store/query_plans.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "desktop/store/store_indexes.h"
#include "desktop/store/store_test_support.h"

namespace desktop_store {
namespace {

// Values are SQL literals, so a test can store what the import never writes.
struct Row {
  std::string send_address, sender, subject, folder, dtime;
  std::vector<std::pair<std::string, std::string>> recipients;  // address, name
};


class Stores {
 public:
  Stores() {
    Open(plain_, "plain.smsdb2");
    Open(indexed_, "indexed.smsdb2");
    // Nothing here needs to survive a crash; waiting for the disk would slow the tables down.
    for (korr::CSqliteDatabase* db : {&plain_, &indexed_}) EXPECT_TRUE(db->Execute("pragma synchronous = off"));
    EXPECT_TRUE(StoreIndexesMissing(indexed_));
    EXPECT_TRUE(CreateStoreIndexes(indexed_)) << korr::ToUtf8(indexed_.LastError());
    EXPECT_FALSE(StoreIndexesMissing(indexed_));
  }
  void Add(const Row& r) {
    for (korr::CSqliteDatabase* db : {&plain_, &indexed_}) {
      ASSERT_TRUE(db->Execute("insert into SMSMsg(SendAddress, Sender, Subject, Folder, DTime) values(" +
                              r.send_address + ", " + r.sender + ", " + r.subject + ", " + r.folder + ", " + r.dtime +
                              ")"))
          << korr::ToUtf8(db->LastError());
      for (const auto& [address, name] : r.recipients) {
        ASSERT_TRUE(db->Execute("insert into MsgRec(RecAddress, RecName, MsgID) values(" + address + ", " + name +
                                ", (select max(MsgID) from SMSMsg))"));
      }
    }
  }
  korr::CSqliteDatabase& plain() { return plain_; }
  korr::CSqliteDatabase& indexed() { return indexed_; }

 private:
  void Open(korr::CSqliteDatabase& db, const std::string& name) {
    std::u16string error;
    ASSERT_TRUE(OpenMessageStore(db, dir_.File(name), error)) << korr::ToUtf8(error);
  }
  formats::testing::TempDir dir_;
  korr::CSqliteDatabase plain_, indexed_;
};

std::vector<int64_t> Ids(const korr::CSqliteVector& rows) {
  std::vector<int64_t> ids;
  for (size_t i = 0; i < rows.size(); ++i) ids.push_back(rows[i].GetInt64(u"msgid"));
  return ids;
}

std::string Describe(const MessageQuery& q) {
  return "address=" + korr::ToUtf8(q.address) + " folder=" + korr::ToUtf8(q.folder) +
         " keyword=" + korr::ToUtf8(q.keyword);
}

// Every answer the window can ask of |stores| agrees with the statements.
void ExpectSameAnswers(Stores& stores, const std::vector<MessageQuery>& queries,
                       const std::vector<std::u16string>& folders) {
  korr::CSqliteDatabase& plain = stores.plain();
  for (korr::CSqliteDatabase* fast : {&stores.indexed(), &plain}) {
    const char* which = fast == &plain ? "without indexes" : "with indexes";
    QueryPlans plans(*fast);
    for (const MessageQuery& q : queries) {
      SCOPED_TRACE(Describe(q) + " " + which);
      int32_t want_count = -1, want_pages = -1, count = -2, pages = -2;
      ASSERT_TRUE(StatementCountQuery(plain, q, 3, want_count, want_pages));
      ASSERT_TRUE(PlannedCountQuery(plans, q, 3, count, pages)) << korr::ToUtf8(fast->LastError());
      EXPECT_EQ(count, want_count);
      EXPECT_EQ(pages, want_pages);
      // Every page, one past the end, and everything at once (the export's request).
      for (int32_t page = 0; page <= want_pages + 1; ++page) {
        korr::CSqliteVector want, got;
        ASSERT_TRUE(StatementLoadQueryPage(plain, want, q, page, 3));
        ASSERT_TRUE(PlannedLoadQueryPage(plans, got, q, page, 3));
        EXPECT_EQ(Ids(got), Ids(want)) << "page " << page;
        if (want.size() == got.size()) {
          for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i].GetText(u"subject"), want[i].GetText(u"subject"));
        }
      }
      // The ids an export streams, in the order of everything at once.
      korr::CSqliteVector want;
      std::vector<int64_t> ids;
      ASSERT_TRUE(StatementLoadQueryPage(plain, want, q, 0, 0));
      ASSERT_TRUE(PlannedQueryIds(plans, q, ids)) << korr::ToUtf8(fast->LastError());
      EXPECT_EQ(ids, Ids(want));
    }
    korr::CSqliteVector all;
    std::vector<int64_t> all_ids;
    ASSERT_TRUE(QueryAllMessages(plain, all));
    ASSERT_TRUE(PlannedAllMessageIds(plans, all_ids)) << korr::ToUtf8(fast->LastError());
    EXPECT_EQ(all_ids, Ids(all)) << which;
    for (const std::u16string& folder : folders) {
      int32_t want = -1, pages = 0, got = -2;
      ASSERT_TRUE(CountByFolder(plain, folder, 3, want, pages));
      ASSERT_TRUE(PlannedCountByFolder(plans, folder, 3, got, pages));
      EXPECT_EQ(got, want) << korr::ToUtf8(folder) << " " << which;
    }
    ContactNames want, got;
    ASSERT_TRUE(LoadContacts(plain, want));
    ASSERT_TRUE(PlannedLoadContacts(plans, got)) << korr::ToUtf8(fast->LastError());
    EXPECT_EQ(got, want) << which;
  }
}

const std::vector<std::u16string> kFolders = {u"Inbox",     u"inbox", u"INBOX\\", u"Inbox\\Work", u"Sentedbox",
                                              u"Draft",     u"In%",   u"In_ox",   u"O'Brien",     u"x",
                                              u"50%",       u"_"};
const std::vector<std::u16string> kKeywords = {u"%", u"_", u"don't", u"a", u"50%", u"zq", u"b_c", u"HELLO"};

std::vector<MessageQuery> QueriesFor(const std::vector<std::u16string>& addresses) {
  std::vector<MessageQuery> queries;
  for (const std::u16string& folder : kFolders) queries.push_back({u"", folder, u""});
  for (const std::u16string& keyword : kKeywords) queries.push_back({u"", u"", keyword});
  for (const std::u16string& address : addresses) {
    queries.push_back({address, u"", u""});
    queries.push_back({address, u"", u"a"});
    queries.push_back({address, u"Inbox", u""});  // a folder wins over the contact
  }
  return queries;
}

TEST(QueryPlansTest, AgreeWithTheStatementsOnAHandMadeStore) {
  Stores stores;
  const std::string t1 = "'2024-01-01 10:00:00'", t0 = "'2023-12-31 23:59:59'";
  const Row rows[] = {
      // Delivery times tied, missing, out of insertion order, and one of another form.
      {"'+1'", "'Ann'", "'hello'", "'Inbox'", t1, {{"'+9'", "'Me'"}}},
      {"'+2'", "'Bob'", "'don''t'", "'inbox\\Work'", "NULL", {}},
      {"'+1'", "'Ann'", "NULL", "'Inbox2'", t1, {}},
      {"'+9'", "'Me'", "'50% off'", "'Sentedbox'", t0, {{"'+1'", "'Ann'"}, {"'+3'", "'Ann'"}}},
      {"'+9'", "NULL", "''", "'SENTEDBOX\\old'", t1, {{"'Ann'", "'Ann'"}, {"'+2'", "NULL"}}},
      {"'+3'", "'Ann'", "'a_b_c'", "'Draft'", "NULL", {{"'+9'", "'Me'"}}},
      {"'+3'", "'Cy'", "'HELLO zqzq'", "'In%box'", "'2024-1-1'", {}},
      {"'+4'", "'O''Brien'", "'x'", "'O''Brien'", t0, {{"'+1'", "'Dee'"}}},
      {"'+1'", "'Dee'", "'late'", "NULL", t1, {}},
      {"NULL", "'Ann'", "'no sender'", "'Inbox'", "5", {{"NULL", "'Eve'"}}},
      {"'Ann'", "'Ann'", "'by name'", "'Inbox\\Work'", t0, {{"'Eve'", "'+5'"}}},
      {"'+5'", "'Eve'", "'In_ox'", "'In_ox'", t1, {}},
  };
  for (const Row& r : rows) stores.Add(r);
  ExpectSameAnswers(stores, QueriesFor({u"+1", u"+2", u"+3", u"+4", u"+5", u"+9", u"Ann", u"Eve", u"O'Brien", u"+7"}),
                    kFolders);
}

TEST(QueryPlansTest, AgreeWithTheStatementsOnRandomStores) {
  // Few values of each kind, so that ties, shared names and subfolders abound.
  const std::vector<std::string> addresses = {"'+1'", "'+2'", "'+3'", "'Ann'", "'a@x'", "'A@x'", "NULL"};
  const std::vector<std::string> names = {"'Ann'", "'ann'", "'Bob'", "'+1'", "NULL", "'O''Neil'", "'a@x'"};
  const std::vector<std::string> folders = {"'Inbox'",   "'inbox\\w'", "'Inbox2'",   "'Sentedbox'",
                                            "'sentedbox\\x'", "'Draft'", "'Outbox'", "'In%box'", "NULL"};
  const std::vector<std::string> subjects = {"NULL", "''", "'don''t'", "'50% off'", "'b_c'", "'hello'", "'a'"};
  const std::vector<std::string> times = {"NULL", "'2024-01-01 10:00:00'", "'2024-01-01 10:00:01'",
                                          "'2023-05-05 00:00:00'"};
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
    Stores stores;
    for (int i = 0; i < 40; ++i) {
      Row r{pick(addresses), pick(names), pick(subjects), pick(folders), pick(times), {}};
      for (unsigned n = random() % 3; n > 0; --n) r.recipients.push_back({pick(addresses), pick(names)});
      stores.Add(r);
    }
    ExpectSameAnswers(stores, QueriesFor({u"+1", u"+2", u"+3", u"Ann", u"a@x", u"A@x"}), kFolders);
    if (::testing::Test::HasFailure()) break;
  }
}

// A conversation busier than one lookup takes at a time, its last batch short, with
// messages outside its folders and texts a keyword keeps or drops throughout.
TEST(QueryPlansTest, AgreeOnAConversationOfSeveralBatches) {
  Stores stores;
  const char* const folders[] = {"'Inbox'", "'Sentedbox'", "'Draft'", "'inbox\\w'"};
  for (int i = 0; i < 1234; ++i) {
    Row r{i % 3 ? "'+1'" : "'+9'", "'Ann'", i % 5 ? "'a" + std::to_string(i) + "'" : "'zz'", folders[i % 4],
          "'2024-01-0" + std::to_string(1 + i % 7) + " 10:00:00'", {}};
    if (i % 3 == 0) r.recipients.push_back({"'+1'", "'Ann'"});
    stores.Add(r);
  }
  for (korr::CSqliteDatabase* fast : {&stores.indexed(), &stores.plain()}) {
    QueryPlans plans(*fast);
    for (const MessageQuery& q : {MessageQuery{u"+1", u"", u""}, MessageQuery{u"+1", u"", u"a"}}) {
      SCOPED_TRACE(Describe(q));
      korr::CSqliteVector want;
      std::vector<int64_t> ids;
      ASSERT_TRUE(StatementLoadQueryPage(stores.plain(), want, q, 0, 0));
      ASSERT_TRUE(PlannedQueryIds(plans, q, ids)) << korr::ToUtf8(fast->LastError());
      EXPECT_GT(want.size(), 500u);
      EXPECT_EQ(ids, Ids(want));
    }
  }
}

// Reading ahead fills the page cache and nothing else: no answer, no error text.
TEST(QueryPlansTest, ReadingAheadLeavesTheLastErrorAlone) {
  Stores stores;
  stores.Add({"'+1'", "'Ann'", "'a'", "'Inbox'", "NULL", {}});
  for (korr::CSqliteDatabase* db : {&stores.indexed(), &stores.plain()}) {
    EXPECT_FALSE(db->Execute("select * from NoSuchTable"));
    const std::u16string before = db->LastError();
    EXPECT_EQ(WarmPlanPages(*db), db == &stores.indexed());
    EXPECT_EQ(db->LastError(), before);
  }
}

// Message ids far apart (another program may store any id), so that a contact's ids
// span more than a bitmap holds, with a contact busy enough to be listed in one pass.
TEST(QueryPlansTest, AgreeOnIdsFarApart) {
  Stores stores;
  const char* const ids[] = {"-5", "1", "2", "3", "1099511627776", "4611686018427387904"};
  int n = 0;
  for (const char* id : ids) {
    for (korr::CSqliteDatabase* db : {&stores.plain(), &stores.indexed()}) {
      ASSERT_TRUE(db->Execute(std::string("insert into SMSMsg(MsgID, SendAddress, Sender, Subject, Folder, DTime) "
                                          "values(") +
                              id + ", '+1', 'Ann', 'a" + std::to_string(n) + "', '" +
                              (n % 2 ? "Inbox" : "Sentedbox\\x") + "', '2024-01-0" + std::to_string(1 + n % 3) +
                              " 10:00:00')"));
      ASSERT_TRUE(db->Execute(std::string("insert into MsgRec(RecAddress, RecName, MsgID) values('+2', 'Bo', ") + id +
                              ")"));
    }
    ++n;
  }
  ExpectSameAnswers(stores, QueriesFor({u"+1", u"+2", u"Bo"}), kFolders);
}

// A keyword longer than LIKE takes fails the statement as soon as the store holds a
// message, whichever contact it is searched within: one with messages in the searched
// folders, one with messages elsewhere only, one with none. An empty store answers
// nothing either way.
TEST(QueryPlansTest, APatternTooLongFailsWhereTheStatementFails) {
  Stores stores;
  const std::u16string too_long(60000, u'x');
  const std::vector<MessageQuery> queries = {
      {u"", u"", too_long}, {u"+1", u"", too_long}, {u"+3", u"", too_long}, {u"+7", u"", too_long}};
  for (const bool filled : {false, true}) {
    if (filled) {
      stores.Add({"'+1'", "'Ann'", "'hello'", "'Inbox'", "NULL", {}});
      stores.Add({"'+3'", "'Cy'", "'draft'", "'Draft'", "NULL", {}});
    }
    korr::CSqliteDatabase& plain = stores.plain();
    for (korr::CSqliteDatabase* fast : {&stores.indexed(), &plain}) {
      QueryPlans plans(*fast);
      for (const MessageQuery& q : queries) {
        SCOPED_TRACE(korr::ToUtf8(q.address) + (filled ? " filled" : " empty") +
                     (fast == &plain ? " without indexes" : " with indexes"));
        int32_t want_count = -1, want_pages = -1, count = -2, pages = -2;
        korr::CSqliteVector want, got;
        std::vector<int64_t> ids;
        const bool want_ok = StatementCountQuery(plain, q, 3, want_count, want_pages) &&
                             StatementLoadQueryPage(plain, want, q, 0, 0);
        const std::u16string want_error = want_ok ? u"" : plain.LastError();
        EXPECT_EQ(want_ok, !filled);
        EXPECT_EQ(PlannedCountQuery(plans, q, 3, count, pages), want_ok);
        EXPECT_EQ(PlannedLoadQueryPage(plans, got, q, 1, 3), want_ok);
        EXPECT_EQ(PlannedQueryIds(plans, q, ids), want_ok);
        if (want_ok) {
          EXPECT_EQ(count, 0);
          EXPECT_TRUE(got.empty());
          EXPECT_TRUE(ids.empty());
        } else {
          EXPECT_EQ(want_error, u"LIKE or GLOB pattern too complex");
          EXPECT_EQ(fast->LastError(), want_error);
        }
      }
    }
  }
}

TEST(QueryPlansTest, NoticeChangesByThisConnectionAndByAnother) {
  Stores stores;
  korr::CSqliteDatabase& db = stores.indexed();
  stores.Add({"'+1'", "'Ann'", "'one'", "'Inbox'", "'2024-01-01 10:00:00'", {}});
  const MessageQuery inbox{u"", u"Inbox", u""};
  QueryPlans plans(db);
  int32_t count = 0, pages = 0;
  ASSERT_TRUE(PlannedCountQuery(plans, inbox, 100, count, pages));
  EXPECT_EQ(count, 1);
  ASSERT_TRUE(db.Execute("insert into SMSMsg(Folder) values('Inbox')"));
  ASSERT_TRUE(PlannedCountQuery(plans, inbox, 100, count, pages));
  EXPECT_EQ(count, 2);
  ASSERT_TRUE(PlannedCountByFolder(plans, u"Inbox", 100, count, pages));
  EXPECT_EQ(count, 2);

  // Another program's write.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(sqlite3_db_filename(db.handle(), "main"), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "delete from SMSMsg where Subject = 'one'", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  ASSERT_TRUE(PlannedCountQuery(plans, inbox, 100, count, pages));
  EXPECT_EQ(count, 1);
  ASSERT_TRUE(PlannedCountByFolder(plans, u"Inbox", 100, count, pages));
  EXPECT_EQ(count, 1);
}

TEST(QueryPlansTest, FailuresCarryTheEnginesText) {
  Stores stores;
  korr::CSqliteDatabase& db = stores.indexed();
  ASSERT_TRUE(db.Execute("drop view NameTable"));
  ASSERT_TRUE(db.Execute("alter table SMSMsg rename to Gone"));
  QueryPlans plans(db);
  int32_t count = 7, pages = 7;
  EXPECT_FALSE(PlannedCountQuery(plans, {u"", u"Inbox", u""}, 100, count, pages));
  EXPECT_EQ(count, 7);
  EXPECT_NE(korr::ToUtf8(db.LastError()).find("SMSMsg"), std::string::npos) << korr::ToUtf8(db.LastError());
  ContactNames contacts;
  EXPECT_FALSE(PlannedLoadContacts(plans, contacts));
}

}  // namespace
}  // namespace desktop_store
