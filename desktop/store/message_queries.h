// Reading messages and recipients back from the store: the message list's pages for a
// contact, a folder or a keyword, and the rows turned into records.
//
// Every operation runs on |db| on the caller's thread. A failure returns false (the
// engine's text in db.LastError()) and leaves the outputs as they were. User values
// reach the statements only quoted by korr::QuoteSqlText.
#pragma once

#include <cstdint>
#include <string>

#include "desktop/store/sqlite_database.h"
#include "formats/sms_message.h"

namespace desktop_store {

// Messages on one page of the message list.
inline constexpr int32_t PageSize = 100;

// Pages needed for |count| rows: 0 for none. A page size of 0 puts every row on one page.
int32_t PageCount(int32_t count, int32_t page_size);

// The WHERE conditions, each starting with a space.
// The conversation with |address|: messages it sent or received, directly or by a name
// it is known under, in Inbox or Sentedbox (and their subfolders).
std::string AddressCondition(std::u16string_view address);
// The folder and every folder whose path starts with its text (LIKE: no case for A-Z).
std::string FolderCondition(std::u16string_view folder);
// Texts containing |keyword| (LIKE: '%' and '_' in the keyword act as wildcards).
std::string KeywordCondition(std::u16string_view keyword);

// Counting: |count| and |pages| for a page size of |page_size|.
bool CountByAddress(korr::CSqliteDatabase& db, std::u16string_view address, int32_t page_size, int32_t& count,
                    int32_t& pages);
bool CountByFolder(korr::CSqliteDatabase& db, std::u16string_view folder, int32_t page_size, int32_t& count,
                   int32_t& pages);
// An empty |address| counts in every folder.
bool CountByKeyword(korr::CSqliteDatabase& db, std::u16string_view keyword, std::u16string_view address,
                    int32_t page_size, int32_t& count, int32_t& pages);

// One page (numbered from 1) of whole SMSMsg rows in list order (list_order.h), rows
// without a delivery time first; page 0 or size 0 gives every row. Rows are appended to |rows|.
bool QueryByAddress(korr::CSqliteDatabase& db, korr::CSqliteVector& rows, std::u16string_view address,
                    int32_t page, int32_t page_size);
bool QueryByFolder(korr::CSqliteDatabase& db, korr::CSqliteVector& rows, std::u16string_view folder,
                   int32_t page, int32_t page_size);
bool QueryByKeyword(korr::CSqliteDatabase& db, korr::CSqliteVector& rows, std::u16string_view keyword,
                    std::u16string_view address, int32_t page, int32_t page_size);
extern const std::string kAllMessagesStatement;
bool QueryAllMessages(korr::CSqliteDatabase& db, korr::CSqliteVector& rows);

// What the message list shows: a contact's conversation, a folder, or a keyword
// search (within a contact when one is chosen).
struct MessageQuery {
  std::u16string address, folder, keyword;
};
// Which of these a query is, the one rule that the statements, the plans, the list's
// texts and the exports all follow: a contact when an address is set without a
// keyword; else a folder when one is set; else a keyword (within the address, if
// any). kNone, when all three are empty: the list shows nothing.
enum class QueryKind { kNone, kContact, kFolder, kKeyword };
QueryKind KindOf(const MessageQuery& query);

// The statement above that the query's kind names (an empty query: the keyword's, with
// no keyword). These run the statements, which are the rule; the list and the exports
// ask the plans of query_plans.h, which give the same answers (PlannedCountQuery,
// PlannedLoadQueryPage).
bool StatementCountQuery(korr::CSqliteDatabase& db, const MessageQuery& query, int32_t page_size, int32_t& count,
                         int32_t& pages);
bool StatementLoadQueryPage(korr::CSqliteDatabase& db, korr::CSqliteVector& rows, const MessageQuery& query,
                            int32_t page, int32_t page_size);

// Appends message |msg_id|'s recipients in the store's order.
bool LoadRecipients(korr::CSqliteDatabase& db, int64_t msg_id, formats::RecipientList& out);

// An SMSMsg row as a record; the MTime and DTime texts are not read.
formats::SmsMessage ReadMessageRow(const korr::CSqliteMap& row);
formats::SmsRecipient ReadRecipientRow(const korr::CSqliteMap& row);

// The list's recipients column for loaded recipients: "\"name\"<address>" entries
// joined by ";", the name left out when empty, the address when empty or equal to the
// name.
std::u16string RecipientsLineOf(const formats::RecipientList& recipients);

}  // namespace desktop_store
