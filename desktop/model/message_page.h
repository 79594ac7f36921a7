// Loading the message pane's page: the query choice, the recount that opens a new
// query on its last page, and the error texts of a failed load. The window shows the
// rows; the command line prints them.
#pragma once

#include <string>

#include "desktop/model/paging.h"
#include "desktop/store/message_queries.h"
#include "desktop/store/query_plans.h"
#include "desktop/store/recipient_batch.h"
#include "desktop/store/sqlite_database.h"

namespace desktop_model {

enum class TranscriptStyle { kConversation = 1, kDetailed = 2 };

// Empties |rows|, then, for a query that is not empty: with |recount| counts its rows
// and moves |paging| to the last page; loads the current page. False with |error|
// set to the failing step's prefix and the store's text. |counted|, when given, tells
// whether a count moved |paging|. Through |plans|, on their connection.
bool LoadMessagePage(desktop_store::QueryPlans& plans, const desktop_store::MessageQuery& query, bool recount,
                     PagingState& paging, korr::CSqliteVector& rows, TranscriptStyle& style,
                     std::u16string& error, bool* counted = nullptr);

// The four list columns of a row: sender, recipients, time, content.
struct ListRowText {
  int64_t msg_id = 0;
  std::u16string sender, recipients, time, content;
};
// |recipients| must hold the row's message (see RecipientBatch).
ListRowText ListRow(const desktop_store::RecipientBatch& recipients, const korr::CSqliteMap& row);
// Loads the recipients of every row of a page at once.
bool LoadPageRecipients(korr::CSqliteDatabase& db, const korr::CSqliteVector& rows,
                        desktop_store::RecipientBatch& recipients);

// A search from the search bar: the keyword without leading and trailing spaces.
std::u16string TrimSpaces(std::u16string_view text);

}  // namespace desktop_model
