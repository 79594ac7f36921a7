/*
 * Builds the SQL behind the message list and runs it on |db|. KindOf turns a MessageQuery into an
 * address, folder or keyword condition, and both the count and the page use that same choice, so a
 * caller that counts and then loads pages with one query gets totals that match the rows. Count
 * turns count(*) into a total and a number of pages. Page appends a limit clause after
 * kStatementOrder. The user's text goes into the statements through korr::QuoteSqlText; only the
 * limit values are bound. Rows read back become SmsMessage and SmsRecipient values, and recipients
 * become one display line.
 */
#include "desktop/store/message_queries.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "desktop/store/list_order.h"

namespace desktop_store {
namespace {

std::string Join(std::string_view a, std::string_view b) {
  std::string out(a);
  out.append(b);
  return out;
}

bool Count(korr::CSqliteDatabase& db, const std::string& sql, int32_t page_size, int32_t& count,
           int32_t& pages) {
  int64_t n = 0;
  // A negative result from QueryInt is the failure signal, and it leaves |count| and |pages|
  // untouched.
  if (db.QueryInt(&n, sql) < 0) return false;
  // The list counts in 32 bits; no store holds more messages than that.
  count = static_cast<int32_t>(std::clamp<int64_t>(n, 0, INT32_MAX));
  pages = PageCount(count, page_size);
  return true;
}

bool Page(korr::CSqliteDatabase& db, korr::CSqliteVector& rows, std::string sql, int32_t page,
          int32_t page_size) {
  // Pages are numbered from 1. Page 3 of 50 binds offset 100 and limit 50. A zero page or page
  // size loads every row the condition matches.
  if (page != 0 && page_size != 0) {
    sql += " limit ?, ?";
    return db.Query(rows, sql, {korr::MakeInt((page - 1) * page_size), korr::MakeInt(page_size)});
  }
  return db.Query(rows, sql);
}

std::string KeywordStatement(std::string_view head, std::u16string_view keyword, std::u16string_view address) {
  // The keyword condition comes first. An address adds its own parenthesised groups with "and", so
  // the address narrows the keyword match and does not widen it.
  std::string sql = Join(head, KeywordCondition(keyword));
  if (!address.empty()) sql += " and " + AddressCondition(address);
  return sql;
}

}  // namespace

// A count of zero or less is zero pages. A page size of zero or less puts everything on one page.
// Otherwise it rounds up: 101 messages at 50 per page give 3 pages.
int32_t PageCount(int32_t count, int32_t page_size) {
  if (count <= 0) return 0;
  if (page_size <= 0) return 1;
  return static_cast<int32_t>(std::ceil(static_cast<double>(count) / static_cast<double>(page_size)));
}

// Matches messages sent from |address|, messages with a recipient at that address, and messages
// with a recipient whose stored address equals a nametable name for it. Only folders starting with
// Inbox or Sentedbox are kept.
std::string AddressCondition(std::u16string_view address) {
  const std::string q = korr::QuoteSqlText(address);
  return " (sendaddress = '" + q + "' or (msgid in (select msgid from msgrec where recaddress = '" + q +
         "' or recaddress in (select name from nametable where address = '" + q +
         "') ))) and (folder like 'Inbox%' or folder like 'Sentedbox%')";
}

std::string FolderCondition(std::u16string_view folder) {
  // This is a prefix match, so a folder name also picks up every folder whose name begins with it.
  return " (folder like '" + korr::QuoteSqlText(folder) + "%')";
}

std::string KeywordCondition(std::u16string_view keyword) {
  // Wrapping the keyword in % makes this a substring match on the subject. An empty keyword gives
  // "%%", which matches every non-null subject.
  std::u16string pattern = u"%";
  pattern.append(keyword);
  pattern += u'%';
  return " (subject like '" + korr::QuoteSqlText(pattern) + "')";
}

bool CountByAddress(korr::CSqliteDatabase& db, std::u16string_view address, int32_t page_size, int32_t& count,
                    int32_t& pages) {
  return Count(db, Join("select count(*) from SMSMsg where", AddressCondition(address)), page_size, count, pages);
}

bool CountByFolder(korr::CSqliteDatabase& db, std::u16string_view folder, int32_t page_size, int32_t& count,
                   int32_t& pages) {
  return Count(db, Join("select count(*) from smsmsg where", FolderCondition(folder)), page_size, count, pages);
}

bool CountByKeyword(korr::CSqliteDatabase& db, std::u16string_view keyword, std::u16string_view address,
                    int32_t page_size, int32_t& count, int32_t& pages) {
  return Count(db, KeywordStatement("select count(*) from smsmsg where", keyword, address), page_size, count,
               pages);
}

bool QueryByAddress(korr::CSqliteDatabase& db, korr::CSqliteVector& rows, std::u16string_view address,
                    int32_t page, int32_t page_size) {
  return Page(db, rows, Join("select * from SMSMsg where", AddressCondition(address)) + kStatementOrder, page,
              page_size);
}

bool QueryByFolder(korr::CSqliteDatabase& db, korr::CSqliteVector& rows, std::u16string_view folder,
                   int32_t page, int32_t page_size) {
  return Page(db, rows, Join("select * from smsmsg where", FolderCondition(folder)) + kStatementOrder, page,
              page_size);
}

bool QueryByKeyword(korr::CSqliteDatabase& db, korr::CSqliteVector& rows, std::u16string_view keyword,
                    std::u16string_view address, int32_t page, int32_t page_size) {
  return Page(db, rows, KeywordStatement("select * from smsmsg where", keyword, address) + kStatementOrder, page,
              page_size);
}

// The statement is built once, during static initialisation.
const std::string kAllMessagesStatement = std::string("select * from smsmsg") + kStatementOrder;

bool QueryAllMessages(korr::CSqliteDatabase& db, korr::CSqliteVector& rows) {
  return db.Query(rows, kAllMessagesStatement);
}

// Order decides the kind. An address without a keyword is a contact query even when a folder is
// set, so the folder is then ignored. A folder comes next. Everything else, a keyword alone or
// with an address, is a keyword query.
QueryKind KindOf(const MessageQuery& query) {
  if (query.address.empty() && query.folder.empty() && query.keyword.empty()) return QueryKind::kNone;
  if (!query.address.empty() && query.keyword.empty()) return QueryKind::kContact;
  if (!query.folder.empty()) return QueryKind::kFolder;
  return QueryKind::kKeyword;
}

bool StatementCountQuery(korr::CSqliteDatabase& db, const MessageQuery& query, int32_t page_size, int32_t& count,
                         int32_t& pages) {
  switch (KindOf(query)) {
    case QueryKind::kContact:
      return CountByAddress(db, query.address, page_size, count, pages);
    case QueryKind::kFolder:
      return CountByFolder(db, query.folder, page_size, count, pages);
    // kNone also lands here. It counts or loads with an empty keyword, which matches every message
    // with a non-null subject.
    default:
      return CountByKeyword(db, query.keyword, query.address, page_size, count, pages);
  }
}

bool StatementLoadQueryPage(korr::CSqliteDatabase& db, korr::CSqliteVector& rows, const MessageQuery& query,
                            int32_t page, int32_t page_size) {
  switch (KindOf(query)) {
    case QueryKind::kContact:
      return QueryByAddress(db, rows, query.address, page, page_size);
    case QueryKind::kFolder:
      return QueryByFolder(db, rows, query.folder, page, page_size);
    default:
      return QueryByKeyword(db, rows, query.keyword, query.address, page, page_size);
  }
}

// Appends to |out| without clearing it. On a failed query nothing is added.
bool LoadRecipients(korr::CSqliteDatabase& db, int64_t msg_id, formats::RecipientList& out) {
  korr::CSqliteVector rows;
  if (!db.Query(rows, "select * from msgrec where msgid = ?", {korr::MakeInt64(msg_id)})) return false;
  for (size_t i = 0; i < rows.size(); ++i) {
    out.push_back(std::make_unique<formats::SmsRecipient>(ReadRecipientRow(rows[i])));
  }
  return true;
}

// Fills only the columns read here; any other field of SmsMessage keeps its default.
formats::SmsMessage ReadMessageRow(const korr::CSqliteMap& row) {
  formats::SmsMessage m;
  m.MsgID = row.GetInt64(u"MsgID");
  m.Sender = korr::FromUtf8(row.GetText(u"Sender"));
  m.SendAddress = korr::FromUtf8(row.GetText(u"SendAddress"));
  m.Subject = korr::FromUtf8(row.GetText(u"Subject"));
  m.MsgClass = korr::FromUtf8(row.GetText(u"MsgClass"));
  m.Folder = korr::FromUtf8(row.GetText(u"Folder"));
  m.LWMTime = static_cast<uint32_t>(row.GetInt(u"LWMTime"));
  m.HWMTime = static_cast<uint32_t>(row.GetInt(u"HWMTime"));
  m.LWDTime = static_cast<uint32_t>(row.GetInt(u"LWDTime"));
  m.HWDTime = static_cast<uint32_t>(row.GetInt(u"HWDTime"));
  m.MsgFlag = static_cast<uint32_t>(row.GetInt(u"MsgFlag"));
  m.MsgSize = static_cast<uint32_t>(row.GetInt(u"MsgSize"));
  return m;
}

formats::SmsRecipient ReadRecipientRow(const korr::CSqliteMap& row) {
  formats::SmsRecipient r;
  r.MsgRecID = row.GetInt64(u"MsgRecID");
  r.RecAddress = korr::FromUtf8(row.GetText(u"RecAddress"));
  r.RecName = korr::FromUtf8(row.GetText(u"RecName"));
  r.RecFlag = static_cast<uint32_t>(row.GetInt(u"RecFlag"));
  r.MsgID = row.GetInt64(u"MsgID");
  return r;
}

// Each entry is a quoted name, then <address> when the address differs from the name. A ';' goes
// before every entry, and the first one is dropped afterwards. Ann at +1 and an unnamed +2 give
// "Ann"<+1>;<+2>. A recipient with neither a name nor an address leaves an empty entry between
// semicolons.
std::u16string RecipientsLineOf(const formats::RecipientList& recipients) {
  std::u16string line;
  for (const auto& r : recipients) {
    line += u';';
    if (!r->RecName.empty()) line += u"\"" + r->RecName + u"\"";
    if (!r->RecAddress.empty() && r->RecAddress != r->RecName) line += u"<" + r->RecAddress + u">";
  }
  if (!line.empty()) line.erase(0, 1);
  return line;
}

}  // namespace desktop_store
