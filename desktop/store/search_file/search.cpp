#include "desktop/store/search_file/search.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "desktop/store/search_file/connection.h"
#include "desktop/store/search_file/format.h"
#include "desktop/store/search_file/keyword.h"
#include "desktop/store/search_file/opened_file.h"
#include "desktop/store/search_file/store_state.h"
#include "desktop/store/search_file/verdicts.h"
#include "desktop/store/sqlite_statement.h"

namespace desktop_store {

using namespace search_file;

struct SearchFile::State {
  std::string path;     // the search file's, for the store the connection has open
  OpenedFile file;      // read-only; its connection null when none is open
  bool order_read = false;
  std::vector<int64_t> order;  // message ids in list order
  // Each id's place in |order|: indexed by id - low when the ids are dense enough,
  // else looked up in |by_id| (id, place) pairs sorted by id.
  int64_t low = 0;
  std::vector<int32_t> dense;
  std::vector<std::pair<int64_t, int32_t>> by_id;

  void Drop() {
    file = OpenedFile{};
    order_read = false;
    order.clear();
    dense.clear();
    by_id.clear();
  }

  // After a failed read of the file: a failure that shows damage marks the file for the
  // whole process, so that the builder builds it anew.
  bool Failed() {
    if (file.db && SaysDamaged(file.db.get())) Known().Set(file.path, file.id, Verdicts::kDamaged);
    Drop();
    return false;
  }

  // Whether the file at |path| answers for the store in state |now|: the open one while
  // it is still the file at the path, unchanged, else the file opened anew. Kept by a
  // builder, it must be trusted too.
  bool Match(const StoreState& now) {
    FileIdentity at;
    const bool same = file.db && IdentityOf(path, at) && at == file.id;
    if (!same && !OpenSearchFile(path, SQLITE_OPEN_READONLY, file)) {
      Drop();
      return false;
    }
    const Verdicts::Verdict verdict = Known().Of(path, file.id);
    if (verdict == Verdicts::kDamaged || !(file.built == now)) {
      Drop();
      return false;
    }
    return verdict == Verdicts::kTrusted || !Known().Kept(path);
  }

  bool ReadOrder() {
    if (order_read) return true;
    korr::SqliteStatement s(file.db.get(), "select ids from search_order");
    if (!s.ok() || s.Step() != 1) return Failed();
    const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(s.get(), 0));
    const size_t length = static_cast<size_t>(sqlite3_column_bytes(s.get(), 0));
    const size_t n = length / 8;
    if (n >= static_cast<size_t>(std::numeric_limits<int32_t>::max())) return false;
    if ((n > 0 && !bytes) || length % 8 != 0 || static_cast<int64_t>(n) != file.messages) return Failed();
    order.resize(n);
    for (size_t i = 0; i < n; ++i) {
      uint64_t v = 0;
      for (int b = 7; b >= 0; --b) v = (v << 8) | bytes[i * 8 + static_cast<size_t>(b)];
      order[i] = static_cast<int64_t>(v);
    }
    if (!order.empty()) {
      const auto [lo, hi] = std::minmax_element(order.begin(), order.end());
      const uint64_t span = static_cast<uint64_t>(*hi) - static_cast<uint64_t>(*lo);
      if (span < 4 * uint64_t{n} + 1024) {
        low = *lo;
        dense.assign(span + 1, -1);
        for (size_t i = 0; i < n; ++i) dense[static_cast<uint64_t>(order[i]) - static_cast<uint64_t>(low)] = int32_t(i);
      } else {
        by_id.reserve(n);
        for (size_t i = 0; i < n; ++i) by_id.emplace_back(order[i], static_cast<int32_t>(i));
        std::sort(by_id.begin(), by_id.end());
      }
    }
    order_read = true;
    return true;
  }

  // Starts the read transaction on |db|'s store that |probe| holds, and makes sure the
  // file matches the store as read.
  bool Open(korr::CSqliteDatabase& db, korr::SqliteStatement& probe) {
    sqlite3* store = db.handle();
    if (!store || sqlite3_txn_state(store, "main") == SQLITE_TXN_WRITE) return false;
    const std::string name = SearchFileOf(store);
    if (name.empty()) return false;
    if (name != path) {
      Drop();
      path = name;
    }
    // The store stays in one read transaction until the probe is reset: the state read
    // is the state searched. LIKE must still fold A-Z as the index does.
    probe.Prepare(store, "select max(MsgID), 'a' like 'A' from SMSMsg");
    StoreState now;
    if (!ReadStoreState(store, probe, now) || probe.Int(1) != 1) return false;
    return Match(now) && ReadOrder();
  }

  // The place of |id| in the list; -1 when the file does not know it.
  int32_t PlaceOf(int64_t id) const {
    if (!dense.empty()) {
      const uint64_t at = static_cast<uint64_t>(id) - static_cast<uint64_t>(low);
      return at < dense.size() ? dense[at] : -1;
    }
    const auto it = std::lower_bound(by_id.begin(), by_id.end(), std::pair<int64_t, int32_t>(id, -1));
    return it != by_id.end() && it->first == id ? it->second : -1;
  }
};

SearchFile::SearchFile() : state_(std::make_unique<State>()) {}
SearchFile::~SearchFile() = default;

namespace {

// Places in the list, marked one by one and read back in order.
class Places {
 public:
  explicit Places(size_t count) : bits_((count + 63) / 64, 0) {}
  void Mark(int32_t place) { bits_[static_cast<size_t>(place) / 64] |= uint64_t{1} << (place % 64); }
  void IdsInOrder(const std::vector<int64_t>& order, std::vector<int64_t>& ids) const {
    for (size_t word = 0; word < bits_.size(); ++word) {
      for (uint64_t w = bits_[word]; w != 0; w &= w - 1) ids.push_back(order[word * 64 + size_t(__builtin_ctzll(w))]);
    }
  }

 private:
  std::vector<uint64_t> bits_;
};

}  // namespace

bool SearchFile::Find(korr::CSqliteDatabase& db, std::u16string_view keyword, std::vector<int64_t>& ids) {
  std::string phrase;
  if (!KeywordPhrase(keyword, phrase)) return false;
  korr::SqliteStatement probe;
  if (!state_->Open(db, probe)) return false;
  State& st = *state_;
  Places places(st.order.size());
  const auto fail = [&] { return st.Failed(); };
  {
    korr::SqliteStatement s(st.file.db.get(), "select rowid from search_text where search_text match ?1");
    if (!s.ok() || !s.BindStaticText(1, phrase)) return fail();
    int rc;
    while ((rc = s.Step()) == 1) {
      const int32_t place = st.PlaceOf(s.Int(0));
      if (place < 0) return fail();
      places.Mark(place);
    }
    if (rc != 0) return fail();
  }
  // Texts the index holds no trigrams for: LIKE itself decides, on the store.
  {
    korr::SqliteStatement odd(st.file.db.get(), "select MsgID from search_odd");
    if (!odd.ok()) return fail();
    std::vector<int64_t> odd_ids;
    int rc;
    while ((rc = odd.Step()) == 1) odd_ids.push_back(odd.Int(0));
    if (rc != 0) return fail();
    if (!odd_ids.empty()) {
      const std::string like = LikePattern(keyword);
      korr::SqliteStatement s(db.handle(), "select 1 from SMSMsg where MsgID = ?1 and Subject like ?2");
      if (!s.ok()) return false;
      s.BindStaticText(2, like);
      for (const int64_t id : odd_ids) {
        s.Reset();
        s.BindInt(1, id);
        const int found = s.Step();
        if (found < 0) return false;
        if (found == 1) {
          const int32_t place = st.PlaceOf(id);
          if (place < 0) return fail();
          places.Mark(place);
        }
      }
    }
  }
  places.IdsInOrder(st.order, ids);
  return true;
}

bool SearchFile::Scan(korr::CSqliteDatabase& db, std::u16string_view keyword, std::vector<int64_t>& ids) {
  const std::string like = LikePattern(keyword);
  if (like.size() > kLongestKeywordBytes) return false;
  korr::SqliteStatement probe;
  if (!state_->Open(db, probe)) return false;
  State& st = *state_;
  Places places(st.order.size());
  korr::SqliteStatement s(db.handle(), "select MsgID from SMSMsg where Subject like ?1");
  if (!s.ok() || !s.BindStaticText(1, like)) return false;
  int rc;
  while ((rc = s.Step()) == 1) {
    const int32_t place = st.PlaceOf(s.Int(0));
    if (place < 0) return false;
    places.Mark(place);
  }
  if (rc != 0) return false;
  places.IdsInOrder(st.order, ids);
  return true;
}

}  // namespace desktop_store
