/*
 * Loads one page of messages and turns its rows into list text. LoadMessagePage picks error
 * prefixes by query kind, optionally recounts and jumps to the last page, then loads the page
 * paging points at. LoadPageRecipients then fetches recipients for those rows in one batch, which
 * ListRow needs before formatting each row.
 */
#include "desktop/model/message_page.h"

#include "formats/address_lines.h"
#include "formats/time_text.h"

namespace desktop_model {

bool LoadMessagePage(desktop_store::QueryPlans& plans, const desktop_store::MessageQuery& q, bool recount,
                     PagingState& paging, korr::CSqliteVector& rows, TranscriptStyle& style,
                     std::u16string& error, bool* counted) {
  using desktop_store::QueryKind;
  korr::CSqliteDatabase& db = plans.db();
  // Reset first, so an empty query or any failure leaves no rows and no count reported.
  if (counted) *counted = false;
  rows.Clear();
  const QueryKind kind = desktop_store::KindOf(q);
  // An empty query succeeds with no rows and leaves |paging| and |style| untouched.
  if (kind == QueryKind::kNone) return true;
  const char16_t* count_prefix = kind == QueryKind::kContact  ? u"query sms count by address error, "
                                 : kind == QueryKind::kFolder ? u"query sms count by folder error, "
                                                              : u"query sms count by keyword error, ";
  const char16_t* page_prefix = kind == QueryKind::kContact  ? u"query sms by address error, "
                                : kind == QueryKind::kFolder ? u"query sms by folder error, "
                                                             : u"query sms by keyword error, ";
  if (recount) {
    int32_t count = 0, pages = 0;
    if (!desktop_store::PlannedCountQuery(plans, q, kPageSize, count, pages)) {
      error = count_prefix + db.LastError();
      return false;
    }
    // For example, 250 rows at 100 per page set page 1 of 3, and LastPage moves to page 3. With 0
    // rows the page stays at 0, and the page load below receives 0.
    paging.SetTotal(kPageSize, count);
    paging.LastPage();
    if (counted) *counted = true;
  }
  if (!desktop_store::PlannedLoadQueryPage(plans, rows, q, paging.current_page(), kPageSize)) {
    error = page_prefix + db.LastError();
    return false;
  }
  // Set only after a successful load: contact queries read as a conversation, folder and keyword
  // queries as detailed.
  style = kind == QueryKind::kContact ? TranscriptStyle::kConversation : TranscriptStyle::kDetailed;
  return true;
}

bool LoadPageRecipients(korr::CSqliteDatabase& db, const korr::CSqliteVector& rows,
                        desktop_store::RecipientBatch& recipients) {
  std::vector<int64_t> ids;
  // Ids are collected in row order.
  for (size_t i = 0; i < rows.size(); ++i) ids.push_back(rows[i].GetInt64(u"msgid"));
  return recipients.Load(db, ids);
}

ListRowText ListRow(const desktop_store::RecipientBatch& recipients, const korr::CSqliteMap& row) {
  const formats::SmsMessage m = desktop_store::ReadMessageRow(row);
  ListRowText text;
  text.msg_id = m.MsgID;
  text.sender = formats::SenderLine(m);
  formats::RecipientList list;
  recipients.Append(m.MsgID, list);
  text.recipients = desktop_store::RecipientsLineOf(list);
  text.time = formats::TimeText(m.LWDTime, m.HWDTime);
  text.content = m.Subject;
  return text;
}

std::u16string TrimSpaces(std::u16string_view text) {
  // Only U+0020 counts as a space. "  ab " keeps "ab" (first 2, last 3), and a text of spaces
  // alone gives an empty result.
  const size_t first = text.find_first_not_of(u' ');
  if (first == std::u16string_view::npos) return {};
  const size_t last = text.find_last_not_of(u' ');
  return std::u16string(text.substr(first, last - first + 1));
}

}  // namespace desktop_model
