#include "desktop/store/recipient_batch.h"

#include <algorithm>
#include <string>

#include "desktop/store/message_queries.h"

namespace desktop_store {
namespace {

constexpr size_t kFilteredScanLimit = 1000;

// Keeps the rows of the wanted messages as they stream past; the others are dropped
// at once, so memory follows the batch, not the table.
class WantedRecipients final : public korr::CSqliteListStruct {
 public:
  WantedRecipients(const std::unordered_set<int64_t>& wanted,
                   std::unordered_map<int64_t, std::vector<formats::SmsRecipient>>& out)
      : wanted_(wanted), out_(out) {}
  void AddRow(std::shared_ptr<korr::CSqliteMap> row) override {
    const int64_t msg_id = row->GetInt64(u"msgid");
    if (wanted_.count(msg_id)) out_[msg_id].push_back(ReadRecipientRow(*row));
  }
  void Clear() override {}

 private:
  const std::unordered_set<int64_t>& wanted_;
  std::unordered_map<int64_t, std::vector<formats::SmsRecipient>>& out_;
};

}  // namespace

bool RecipientBatch::Load(korr::CSqliteDatabase& db, const std::vector<int64_t>& ids) {
  ids_.clear();
  by_message_.clear();
  std::unordered_set<int64_t> wanted(ids.begin(), ids.end());
  std::unordered_map<int64_t, std::vector<formats::SmsRecipient>> found;
  WantedRecipients sink(wanted, found);
  // A plain scan yields rows in row id order, the order the one-message query gives.
  // For a page's worth of messages the engine filters the scan itself, so only their
  // rows become maps; a larger batch is filtered here, past the engine's limit on
  // parameters.
  if (!wanted.empty()) {
    bool ok;
    if (wanted.size() <= kFilteredScanLimit) {
      std::string sql = "select * from msgrec where msgid in (";
      korr::CSqliteParams params;
      for (const int64_t id : wanted) {
        sql += params.empty() ? "?" : ", ?";
        params.push_back(korr::MakeInt64(id));
      }
      sql += ")";
      ok = db.Query(sink, sql, params);
    } else {
      ok = db.Query(sink, "select * from msgrec");
    }
    if (!ok) return false;
  }
  ids_ = std::move(wanted);
  by_message_ = std::move(found);
  return true;
}

void RecipientBatch::Append(int64_t msg_id, formats::RecipientList& out) const {
  const auto it = by_message_.find(msg_id);
  if (it == by_message_.end()) return;
  for (const auto& r : it->second) out.push_back(std::make_unique<formats::SmsRecipient>(r));
}

BatchedRecipientSource::BatchedRecipientSource(korr::CSqliteDatabase& db, std::vector<int64_t> ids_in_order,
                                               size_t chunk)
    : db_(db), ids_(std::move(ids_in_order)), chunk_(std::max<size_t>(1, chunk)) {}

bool BatchedRecipientSource::LoadRecipients(int64_t msg_id, formats::RecipientList& out,
                                            std::u16string& store_error) {
  if (!batch_.Holds(msg_id)) {
    const auto at = std::find(ids_.begin() + static_cast<std::ptrdiff_t>(next_), ids_.end(), msg_id);
    if (at == ids_.end()) {
      if (desktop_store::LoadRecipients(db_, msg_id, out)) return true;
      store_error = db_.LastError();
      return false;
    }
    const size_t begin = static_cast<size_t>(at - ids_.begin());
    const size_t end = std::min(ids_.size(), begin + chunk_);
    if (!batch_.Load(db_, std::vector<int64_t>(ids_.begin() + static_cast<std::ptrdiff_t>(begin),
                                               ids_.begin() + static_cast<std::ptrdiff_t>(end)))) {
      store_error = db_.LastError();
      return false;
    }
    next_ = end;
  }
  batch_.Append(msg_id, out);
  return true;
}

}  // namespace desktop_store
