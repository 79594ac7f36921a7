/*
 * Loads the multimedia content of a batch of messages. Load groups the element rows and part rows
 * by message id into one Entry each; an Entry holds an OutgoingMms and a Data source that the
 * OutgoingMms points at. Part bytes are not loaded: ReadPart streams them from the store when
 * asked. Entries live behind unique_ptr, so the OutgoingMms-to-Data pointer stays valid when
 * entries_ grows.
 */
#include "desktop/jobs/stored_mms.h"

#include "desktop/store/message_parts.h"

namespace desktop_jobs {

// One message's parts' data rows, read from the store on demand.
class StoredMmsBatch::Data final : public formats::PartDataSource {
 public:
  explicit Data(korr::CSqliteDatabase& db) : db_(db) {}
  // Fails without calling the sink for a part index past the loaded parts or for a data id of 0.
  // Otherwise it hands each piece read from the store to |sink|.
  bool ReadPart(size_t part, const std::function<bool(std::string_view)>& sink,
                std::u16string& error) const override {
    if (part >= data_ids.size() || data_ids[part] == 0) {
      error = u"read part data error, the part has no data";
      return false;
    }
    // Tells a sink that asked to stop apart from a store failure: both make ReadPartData return
    // false, but only a store failure puts the store's text in |error|.
    bool stopped = false;
    const bool ok = desktop_store::ReadPartData(db_, data_ids[part], [&](std::string_view bytes) {
      stopped = !sink(bytes);
      return !stopped;
    });
    if (!ok && !stopped) error = u"read part data error, " + db_.LastError();
    return ok;
  }
  std::vector<int64_t> data_ids;  // by part, 0 for a part without data

 private:
  korr::CSqliteDatabase& db_;
};

struct StoredMmsBatch::Entry {
  explicit Entry(korr::CSqliteDatabase& db) : data(db) { mms.data = &data; }
  formats::OutgoingMms mms;
  Data data;
};

StoredMmsBatch::StoredMmsBatch(korr::CSqliteDatabase& db) : db_(db) {}
StoredMmsBatch::~StoredMmsBatch() = default;

bool StoredMmsBatch::Load(const std::vector<int64_t>& ids, std::u16string& error) {
  entries_.clear();
  index_.clear();
  std::vector<desktop_store::StoredMmsElement> elements;
  std::vector<desktop_store::StoredPart> parts;
  if (!desktop_store::LoadMmsElements(db_, ids, elements) || !desktop_store::LoadParts(db_, ids, parts)) {
    error = u"read parts error, " + db_.LastError();
    return false;
  }
  const auto entry_of = [this](int64_t msg_id) -> Entry& {
    // A new message id takes the next slot and a known one keeps its slot: ids 7, 9, 7 give slots
    // 0, 1, 0.
    const auto [at, added] = index_.try_emplace(msg_id, entries_.size());
    if (added) entries_.push_back(std::make_unique<Entry>(db_));
    return *entries_[at->second];
  };
  for (auto& element : elements) {
    Entry& entry = entry_of(element.msg_id);
    entry.mms.attributes = std::move(element.attributes);
    entry.mms.addresses = std::move(element.addresses);
  }
  // A message with parts but no element row (another program's hand) still goes out
  // with its parts, in an element without attributes.
  for (auto& part : parts) {
    Entry& entry = entry_of(part.msg_id);
    entry.mms.parts.push_back({std::move(part.attributes), part.state, static_cast<uint64_t>(part.size)});
    // Kept parallel to mms.parts, so part i's data id is data_ids[i]. A part not in the decoded
    // state gets 0, which ReadPart refuses.
    entry.data.data_ids.push_back(part.state == formats::PartDataState::kDecoded ? part.data_id : 0);
  }
  return true;
}

const formats::OutgoingMms* StoredMmsBatch::Of(int64_t msg_id) const {
  const auto at = index_.find(msg_id);
  return at == index_.end() ? nullptr : &entries_[at->second]->mms;
}

}  // namespace desktop_jobs
