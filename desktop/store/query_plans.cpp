#include "desktop/store/query_plans.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>

#include "desktop/store/list_order.h"
#include "desktop/store/scoped_pragma.h"
#include "desktop/store/sqlite_statement.h"
#include "desktop/store/search_file/search.h"

namespace desktop_store {
namespace {

// ---------------------------------------------------------------------------
// Statements and values

struct ValueFree {
  void operator()(sqlite3_value* v) const { sqlite3_value_free(v); }
};
using Value = std::unique_ptr<sqlite3_value, ValueFree>;

Value Dup(sqlite3_value* v) { return Value(sqlite3_value_dup(v)); }

using korr::SqliteStatement;

// The plans read the tables directly; a store whose statements would not even compile
// (a view dropped by another program) fails them with the engine's own text all the same.
bool RuleCompiles(korr::CSqliteDatabase& db, const std::string& sql) { return SqliteStatement(db, sql).ok(); }

struct Keyed {
  OrderKey key;
  int64_t id;
};

// Adds the (MsgID, DTime) rows of |s| to |keyed|; false when a step failed.
bool ReadKeyed(SqliteStatement& s, std::vector<Keyed>& keyed) {
  int rc;
  while ((rc = s.Step()) == 1) keyed.push_back({OrderKey::Of(s.Value(1)), s.Int(0)});
  return rc == 0;
}

// The ids of |keyed| in list order, added to |ids|.
void AppendInDeliveryOrder(std::vector<Keyed>& keyed, std::vector<int64_t>& ids) {
  std::sort(keyed.begin(), keyed.end(),
            [](const Keyed& a, const Keyed& b) { return ListsBefore(a.key, a.id, b.key, b.id); });
  ids.reserve(ids.size() + keyed.size());
  for (const Keyed& k : keyed) ids.push_back(k.id);
}

std::string Utf8Pattern(std::u16string_view head, std::u16string_view text, std::u16string_view tail) {
  std::u16string p(head);
  p.append(text);
  p.append(tail);
  return korr::ToUtf8(p);
}

std::string IdList(const std::vector<int64_t>& ids, size_t from, size_t to) {
  std::string list;
  for (size_t i = from; i < to; ++i) {
    if (i > from) list += ',';
    list += std::to_string(ids[i]);
  }
  return list;
}

constexpr size_t kIdsPerStatement = 500;
// About how many index entries a pass reads in the time one message is looked up by id.
constexpr int64_t kLookupCost = 16;

// Reads that pass once over much of an index or of the table (the tree's counts and
// names, a scan of the texts) go through a ScopedMemoryMap, so that they do not push out
// of the connection's page cache what clicks read again.

// The conversation's folders, as AddressCondition names them.
constexpr char kConversationFolders[] = "(folder like 'Inbox%' or folder like 'Sentedbox%')";

// ---------------------------------------------------------------------------
// The store's state the plans keep

}  // namespace

// A name with the address of its first row, in MsgRec or in SMSMsg: what NameTable
// pairs.
struct NamePair {
  Value address, name;
};

struct PlanCache {
  int64_t data_version = -1, changes = -1;
  // NameTable's pairs of both halves, NULL addresses and names included.
  bool pairs_read = false;
  std::vector<NamePair> pairs;
  // Whether the store has the narrow index of ids with folder and time.
  bool narrow_index_known = false, narrow_index = false;
  // Every distinct Folder value with its message count.
  bool folders_read = false;
  std::vector<std::pair<Value, int64_t>> folders;
  // The last query listed, and its ids in list order.
  bool listed = false;
  MessageQuery query;
  std::vector<int64_t> ids;
  // The search file, kept open across changes of the store: it checks the store's state
  // itself on every use.
  std::shared_ptr<SearchFile> search;
};

namespace {

// What |plans| keep, emptied first when the store changed since it was filled: by this
// connection (its change counter) or by another (the file's data version).
PlanCache* CacheOf(QueryPlans& plans) {
  korr::CSqliteDatabase& db = plans.db();
  PlanCache* const cache = &plans.cache();
  int64_t version = 0;
  if (db.QueryInt(&version, "pragma data_version") != 0) return nullptr;
  const int64_t changes = sqlite3_total_changes64(db.handle());
  if (version != cache->data_version || changes != cache->changes) {
    std::shared_ptr<SearchFile> search = std::move(cache->search);
    *cache = PlanCache();
    cache->search = std::move(search);
    cache->data_version = version;
    cache->changes = changes;
  }
  return cache;
}

bool ReadFolders(korr::CSqliteDatabase& db, PlanCache& cache) {
  if (cache.folders_read) return true;
  const ScopedMemoryMap map(db.handle());
  SqliteStatement s(db, "select Folder, count(*) from SMSMsg group by Folder");
  if (!s.ok()) return false;
  int rc;
  while ((rc = s.Step()) == 1) cache.folders.emplace_back(Dup(s.Value(0)), s.Int(1));
  if (rc < 0) {
    cache.folders.clear();
    return false;
  }
  cache.folders_read = true;
  return true;
}

// The distinct Folder values that `folder like |pattern|` takes, asked of the engine
// itself so that LIKE is its own.
bool MatchingFolders(korr::CSqliteDatabase& db, PlanCache& cache, const std::string& pattern,
                     std::vector<std::pair<sqlite3_value*, int64_t>>& out) {
  if (!ReadFolders(db, cache)) return false;
  SqliteStatement like(db, "select ?1 like ?2");
  if (!like.ok()) return false;
  for (const auto& [value, count] : cache.folders) {
    like.ResetBindings();
    if (!like.BindValue(1, value.get()) || !like.BindText(2, pattern)) return false;
    const int rc = like.Step();
    if (rc < 0) return false;
    if (rc == 1 && like.Type(0) != SQLITE_NULL && like.Int(0) != 0) out.emplace_back(value.get(), count);
  }
  return true;
}

std::string FolderPattern(std::u16string_view folder) { return Utf8Pattern(u"", folder, u"%"); }

// The messages of several Folder values in delivery order. Each value's range of the
// Folder, DTime index is in that order already, so the ranges are merged as they are
// read: one pass, no sort, nothing held but the current row of each.
// |take(id)| is called for every message in order.
template <class Take>
bool MergeFolders(korr::CSqliteDatabase& db, const std::vector<std::pair<sqlite3_value*, int64_t>>& folders,
                  Take take) {
  struct Run {
    std::unique_ptr<SqliteStatement> rows;
    Keyed at;
  };
  std::vector<Run> runs;
  runs.reserve(folders.size());
  const auto advance = [](Run& run) {
    const int rc = run.rows->Step();
    if (rc == 1) run.at = {OrderKey::Of(run.rows->Value(1)), run.rows->Int(0)};
    return rc;
  };
  for (const auto& folder : folders) {
    Run run{std::make_unique<SqliteStatement>(
                db, "select MsgID, DTime from SMSMsg where Folder = ?1 " + ListOrderBy("DTime", "MsgID")),
            {}};
    if (!run.rows->ok() || !run.rows->BindValue(1, folder.first)) return false;
    const int rc = advance(run);
    if (rc < 0) return false;
    if (rc == 1) runs.push_back(std::move(run));
  }
  // A heap of the runs, the one whose current row comes first on top.
  const auto later = [](const Run& a, const Run& b) { return ListsBefore(b.at.key, b.at.id, a.at.key, a.at.id); };
  std::make_heap(runs.begin(), runs.end(), later);
  while (!runs.empty()) {
    std::pop_heap(runs.begin(), runs.end(), later);
    Run& first = runs.back();
    take(first.at.id);
    const int rc = advance(first);
    if (rc < 0) return false;
    if (rc == 0) {
      runs.pop_back();
    } else {
      std::push_heap(runs.begin(), runs.end(), later);
    }
  }
  return true;
}

bool FolderIds(korr::CSqliteDatabase& db, PlanCache& cache, std::u16string_view folder, std::vector<int64_t>& ids) {
  std::vector<std::pair<sqlite3_value*, int64_t>> matching;
  if (!MatchingFolders(db, cache, FolderPattern(folder), matching)) return false;
  int64_t total = 0;
  for (const auto& m : matching) total += m.second;
  ids.reserve(static_cast<size_t>(total));
  return MergeFolders(db, matching, [&](int64_t id) { ids.push_back(id); });
}

// A sorted set of message ids, asked once for every message of a pass: a bitmap over
// their range when it is not too wide, else a binary search.
class IdSet {
 public:
  explicit IdSet(std::vector<int64_t> sorted) : ids_(std::move(sorted)) {
    if (ids_.empty()) return;
    const uint64_t span = static_cast<uint64_t>(ids_.back()) - static_cast<uint64_t>(ids_.front());
    if (span < (uint64_t{1} << 27)) {
      low_ = ids_.front();
      bits_.assign(span / 64 + 1, 0);
      for (const int64_t id : ids_) {
        const uint64_t at = static_cast<uint64_t>(id) - static_cast<uint64_t>(low_);
        bits_[at / 64] |= uint64_t{1} << (at % 64);
      }
    }
  }
  bool Contains(int64_t id) const {
    if (ids_.empty() || id < ids_.front() || id > ids_.back()) return false;
    if (bits_.empty()) return std::binary_search(ids_.begin(), ids_.end(), id);
    const uint64_t at = static_cast<uint64_t>(id) - static_cast<uint64_t>(low_);
    return (bits_[at / 64] >> (at % 64)) & 1;
  }

 private:
  std::vector<int64_t> ids_;
  int64_t low_ = 0;
  std::vector<uint64_t> bits_;
};

// NameTable's pairs: each distinct name (NULL too) with the address of its first row,
// in MsgRec and in SMSMsg, found by index one name after the other.
bool ReadNamePairs(korr::CSqliteDatabase& db, PlanCache& cache) {
  if (cache.pairs_read) return true;
  std::vector<NamePair>& pairs = cache.pairs;
  const auto firsts = [&](const char* first_null, const char* next_after, const char* smallest) {
    SqliteStatement null_row(db, first_null), next(db, next_after), start(db, smallest);
    if (!null_row.ok() || !next.ok() || !start.ok()) return false;
    int rc = null_row.Step();
    if (rc < 0) return false;
    if (rc == 1) pairs.push_back({Dup(null_row.Value(0)), Dup(null_row.Value(1))});
    SqliteStatement* s = &start;
    while ((rc = s->Step()) == 1) {
      pairs.push_back({Dup(s->Value(0)), Dup(s->Value(1))});
      next.ResetBindings();
      if (!next.BindValue(1, pairs.back().name.get())) return false;
      s = &next;
    }
    return rc == 0;
  };
  if (!firsts("select RecAddress, RecName from MsgRec where RecName is null order by MsgRecID limit 1",
              "select RecAddress, RecName from MsgRec where RecName > ?1 order by RecName, MsgRecID limit 1",
              "select RecAddress, RecName from MsgRec where RecName is not null order by RecName, MsgRecID "
              "limit 1") ||
      !firsts("select SendAddress, Sender from SMSMsg where Sender is null order by MsgID limit 1",
              "select SendAddress, Sender from SMSMsg where Sender > ?1 order by Sender, MsgID limit 1",
              "select SendAddress, Sender from SMSMsg where Sender is not null order by Sender, MsgID limit 1")) {
    pairs.clear();
    return false;
  }
  cache.pairs_read = true;
  return true;
}

// The names NameTable pairs with |address|: those whose first row (lowest id) in MsgRec
// or in SMSMsg carries the address, as the view's "group by" keeps a group's first row.
// The address is compared as "address = 'text'" compares it: a text of the same bytes.
bool NamesOf(korr::CSqliteDatabase& db, PlanCache& cache, const std::string& address, std::vector<Value>& names) {
  if (!ReadNamePairs(db, cache)) return false;
  for (const NamePair& p : cache.pairs) {
    sqlite3_value* a = p.address.get();
    if (sqlite3_value_type(p.name.get()) == SQLITE_NULL || sqlite3_value_type(a) != SQLITE_TEXT) continue;
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(a));
    if (static_cast<size_t>(sqlite3_value_bytes(a)) == address.size() &&
        std::memcmp(text, address.data(), address.size()) == 0) {
      names.push_back(Dup(p.name.get()));
    }
  }
  return true;
}

// Keeps those of |ids| (in order) whose text is like |pattern|, asked of the engine.
bool KeepLike(korr::CSqliteDatabase& db, const std::string& pattern, std::vector<int64_t>& ids) {
  const ScopedMemoryMap map(db.handle());
  std::vector<int64_t> sorted = ids;
  std::sort(sorted.begin(), sorted.end());
  std::vector<int64_t> like;
  for (size_t from = 0; from < sorted.size(); from += kIdsPerStatement) {
    const size_t to = std::min(sorted.size(), from + kIdsPerStatement);
    const std::string sql =
        "select MsgID from SMSMsg where MsgID in (" + IdList(sorted, from, to) + ") and (subject like ?1)";
    SqliteStatement s(db, sql);
    if (!s.ok() || !s.BindText(1, pattern)) return false;
    int rc;
    while ((rc = s.Step()) == 1) like.push_back(s.Int(0));
    if (rc < 0) return false;
  }
  std::sort(like.begin(), like.end());
  const IdSet keep(std::move(like));
  std::erase_if(ids, [&](int64_t id) { return !keep.Contains(id); });
  return true;
}

// The messages of the conversation with |address| (AddressCondition), and when
// |keyword_pattern| is set only those whose text is like it, in list order.
bool ContactIds(korr::CSqliteDatabase& db, PlanCache& cache, std::u16string_view address,
                const std::string* keyword_pattern, std::vector<int64_t>& ids, const IdSet* keyword_hits = nullptr) {
  if (!RuleCompiles(db, "select count(*) from SMSMsg where" + AddressCondition(address))) return false;
  const std::string utf8 = korr::ToUtf8(address);
  std::vector<Value> names;
  if (!NamesOf(db, cache, utf8, names)) return false;
  // The ids that the address condition names, from the indexes alone.
  std::vector<int64_t> candidates;
  const auto collect = [&](SqliteStatement& s) {
    int rc;
    while ((rc = s.Step()) == 1) {
      if (s.Type(0) == SQLITE_INTEGER) candidates.push_back(s.Int(0));
    }
    return rc == 0;
  };
  {
    SqliteStatement sent(db, "select MsgID from SMSMsg where SendAddress = ?1");
    if (!sent.ok() || !sent.BindText(1, utf8) || !collect(sent)) return false;
    SqliteStatement received(db, "select MsgID from MsgRec where RecAddress = ?1");
    if (!received.ok() || !received.BindText(1, utf8) || !collect(received)) return false;
    for (const Value& name : names) {
      received.ResetBindings();
      if (!received.BindValue(1, name.get()) || !collect(received)) return false;
    }
  }
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  // Of a keyword the search file found, only its hits can be listed.
  if (keyword_hits) std::erase_if(candidates, [&](int64_t id) { return !keyword_hits->Contains(id); });

  // Of those, the ones in the conversation's folders, in delivery order. Without a
  // keyword, each id's folder and time come from the narrow id index, in id order, so
  // neighbouring ids share its pages. With one, the text is needed: many candidates
  // are kept from one merged pass over the folders' ranges, few are looked up.
  std::vector<std::pair<sqlite3_value*, int64_t>> folders;
  if (!MatchingFolders(db, cache, "Inbox%", folders) || !MatchingFolders(db, cache, "Sentedbox%", folders)) {
    return false;
  }
  int64_t folder_rows = 0;
  for (const auto& f : folders) folder_rows += f.second;
  if (keyword_pattern && static_cast<int64_t>(candidates.size()) * kLookupCost > folder_rows) {
    const IdSet wanted(std::move(candidates));
    if (!MergeFolders(db, folders, [&](int64_t id) {
          if (wanted.Contains(id)) ids.push_back(id);
        })) {
      return false;
    }
    return KeepLike(db, *keyword_pattern, ids);
  }
  if (!cache.narrow_index_known) {
    SqliteStatement probe(db,
                          "select 1 from sqlite_master where type = 'index' and name = 'ix_SMSMsg_MsgID_Folder_DTime'");
    if (!probe.ok()) return false;
    const int rc = probe.Step();
    if (rc < 0) return false;
    cache.narrow_index = rc == 1;
    cache.narrow_index_known = true;
  }
  const std::string source = !keyword_pattern && cache.narrow_index
                                 ? " from SMSMsg indexed by ix_SMSMsg_MsgID_Folder_DTime where MsgID in ("
                                 : " from SMSMsg where MsgID in (";
  // One statement for every batch, its ids bound as ?2.. (?1 is the keyword), so a
  // busy conversation's lookups are not parsed and planned again each time; the last
  // batch's empty places are NULL, which no id equals.
  std::string sql = "select MsgID, DTime" + source;
  for (size_t i = 0; i < kIdsPerStatement; ++i) sql += (i == 0 ? "?" : ",?") + std::to_string(i + 2);
  sql += std::string(") and ") + kConversationFolders;
  if (keyword_pattern) sql += " and (subject like ?1)";
  SqliteStatement s(db, sql);
  if (!s.ok()) return false;
  std::vector<Keyed> keyed;
  for (size_t from = 0; from < candidates.size(); from += kIdsPerStatement) {
    s.ResetBindings();
    if (keyword_pattern && !s.BindText(1, *keyword_pattern)) return false;
    const size_t to = std::min(candidates.size(), from + kIdsPerStatement);
    for (size_t i = from; i < to; ++i) {
      if (!s.BindInt(static_cast<int>(i - from) + 2, candidates[i])) return false;
    }
    if (!ReadKeyed(s, keyed)) return false;
  }
  AppendInDeliveryOrder(keyed, ids);
  return true;
}

SearchFile& SearchFileOf(PlanCache& cache) {
  if (!cache.search) cache.search = std::make_shared<SearchFile>();
  return *cache.search;
}

bool KeywordIds(korr::CSqliteDatabase& db, PlanCache& cache, std::u16string_view keyword, std::vector<int64_t>& ids) {
  // The search file's hits; for a keyword it cannot take, the scan's hits in the file's
  // list order; without a current file, the scan's hits sorted.
  if (SearchFileOf(cache).Find(db, keyword, ids)) return true;
  ids.clear();
  const ScopedMemoryMap map(db.handle());
  if (SearchFileOf(cache).Scan(db, keyword, ids)) return true;
  ids.clear();
  const std::string pattern = Utf8Pattern(u"%", keyword, u"%");
  SqliteStatement s(db, "select MsgID, DTime from SMSMsg where subject like ?1");
  if (!s.ok() || !s.BindText(1, pattern)) return false;
  std::vector<Keyed> keyed;
  if (!ReadKeyed(s, keyed)) return false;
  AppendInDeliveryOrder(keyed, ids);
  return true;
}

// The statement asks LIKE of every row before it looks at the contact, so a pattern
// longer than the engine takes fails it as soon as the store holds any message; the
// plan asks LIKE of the contact's messages only, if of any. False with the engine's
// text where the statement fails.
bool StatementTakesPattern(korr::CSqliteDatabase& db, const std::string& pattern) {
  if (pattern.size() <= static_cast<size_t>(sqlite3_limit(db.handle(), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1))) {
    return true;
  }
  SqliteStatement s(db, "select 1 from SMSMsg where Subject like ?1 limit 1");
  return s.ok() && s.BindText(1, pattern) && s.Step() >= 0;
}

// A keyword within a contact: the contact's messages among the search file's hits;
// without the search file, the conversation's texts are asked of LIKE.
bool KeywordInContactIds(korr::CSqliteDatabase& db, PlanCache& cache, std::u16string_view address,
                         std::u16string_view keyword, std::vector<int64_t>& ids) {
  const std::string pattern = Utf8Pattern(u"%", keyword, u"%");
  if (!StatementTakesPattern(db, pattern)) return false;
  std::vector<int64_t> hits;
  if (SearchFileOf(cache).Find(db, keyword, hits)) {
    std::sort(hits.begin(), hits.end());
    const IdSet keep(std::move(hits));
    return ContactIds(db, cache, address, nullptr, ids, &keep);
  }
  return ContactIds(db, cache, address, &pattern, ids);
}

bool SameQuery(const MessageQuery& a, const MessageQuery& b) {
  return a.address == b.address && a.folder == b.folder && a.keyword == b.keyword;
}

// The query's ids, listed once per query and store state.
const std::vector<int64_t>* ListedIds(QueryPlans& plans, const MessageQuery& query) {
  korr::CSqliteDatabase& db = plans.db();
  PlanCache* cache = CacheOf(plans);
  if (!cache) return nullptr;
  if (cache->listed && SameQuery(cache->query, query)) return &cache->ids;
  cache->listed = false;
  cache->ids.clear();
  std::vector<int64_t> ids;
  bool ok;
  switch (KindOf(query)) {
    case QueryKind::kContact:
      ok = ContactIds(db, *cache, query.address, nullptr, ids);
      break;
    case QueryKind::kFolder:
      ok = FolderIds(db, *cache, query.folder, ids);
      break;
    default:
      ok = query.address.empty() ? KeywordIds(db, *cache, query.keyword, ids)
                                 : KeywordInContactIds(db, *cache, query.address, query.keyword, ids);
  }
  if (!ok) return nullptr;
  cache->ids = std::move(ids);
  cache->query = query;
  cache->listed = true;
  return &cache->ids;
}

// Whole SMSMsg rows of ids[from, to), in that order.
bool LoadRows(korr::CSqliteDatabase& db, korr::CSqliteVector& rows, const std::vector<int64_t>& ids, size_t from,
              size_t to) {
  for (size_t start = from; start < to; start += kIdsPerStatement) {
    const size_t end = std::min(to, start + kIdsPerStatement);
    korr::CSqliteVector found;
    if (!db.Query(found, "select * from SMSMsg where MsgID in (" + IdList(ids, start, end) + ")")) return false;
    std::unordered_map<int64_t, size_t> at;
    for (size_t i = 0; i < found.size(); ++i) at.emplace(found[i].GetInt64(u"msgid"), i);
    for (size_t i = start; i < end; ++i) {
      const auto row = at.find(ids[i]);
      if (row != at.end()) rows.AddRow(found.Shared(row->second));
    }
  }
  return true;
}

}  // namespace

QueryPlans::QueryPlans(korr::CSqliteDatabase& db) : db_(db), cache_(std::make_unique<PlanCache>()) {}
QueryPlans::~QueryPlans() = default;

bool PlannedCountByFolder(QueryPlans& plans, std::u16string_view folder, int32_t page_size, int32_t& count,
                          int32_t& pages) {
  korr::CSqliteDatabase& db = plans.db();
  PlanCache* cache = CacheOf(plans);
  if (!cache) return false;
  std::vector<std::pair<sqlite3_value*, int64_t>> matching;
  if (!MatchingFolders(db, *cache, FolderPattern(folder), matching)) return false;
  int64_t n = 0;
  for (const auto& m : matching) n += m.second;
  count = static_cast<int32_t>(n);
  pages = PageCount(count, page_size);
  return true;
}

bool PlannedCountQuery(QueryPlans& plans, const MessageQuery& query, int32_t page_size, int32_t& count,
                       int32_t& pages) {
  const std::vector<int64_t>* ids = ListedIds(plans, query);
  if (!ids) return false;
  count = static_cast<int32_t>(ids->size());
  pages = PageCount(count, page_size);
  return true;
}

bool PlannedLoadQueryPage(QueryPlans& plans, korr::CSqliteVector& rows, const MessageQuery& query, int32_t page,
                          int32_t page_size) {
  const std::vector<int64_t>* ids = ListedIds(plans, query);
  if (!ids) return false;
  size_t from = 0, to = ids->size();
  if (page != 0 && page_size != 0) {
    // As "limit ?, ?" takes them: a negative offset is none, a negative count no limit.
    const int64_t offset = (static_cast<int64_t>(page) - 1) * page_size;
    from = std::min(to, static_cast<size_t>(std::max<int64_t>(0, offset)));
    if (page_size > 0) to = std::min(to, from + static_cast<size_t>(page_size));
  }
  return LoadRows(plans.db(), rows, *ids, from, to);
}

bool PlannedQueryIds(QueryPlans& plans, const MessageQuery& query, std::vector<int64_t>& ids) {
  const std::vector<int64_t>* listed = ListedIds(plans, query);
  if (!listed) return false;
  ids = *listed;
  return true;
}

bool PlannedAllMessageIds(QueryPlans& plans, std::vector<int64_t>& ids) {
  korr::CSqliteDatabase& db = plans.db();
  // The delivery times come from an index alone, not from the table.
  const auto list = [&] {
    SqliteStatement s(db, "select MsgID, DTime from SMSMsg");
    if (!s.ok()) return false;
    std::vector<Keyed> keyed;
    if (!ReadKeyed(s, keyed)) return false;
    ids.clear();
    AppendInDeliveryOrder(keyed, ids);
    return true;
  };
  if (list()) return true;
  // A store the statement cannot read fails with the statement's own text; the schema
  // is current by now, as the failed step has read it again.
  const std::u16string error = db.LastError();
  if (RuleCompiles(db, kAllMessagesStatement)) db.RecordError(error);
  return false;
}

bool PlannedLoadContacts(QueryPlans& plans, ContactNames& contacts) {
  korr::CSqliteDatabase& db = plans.db();
  if (!RuleCompiles(db, kContactsStatement)) return false;
  PlanCache* cache = CacheOf(plans);
  if (!cache) return false;
  const ScopedMemoryMap map(db.handle());
  // NameTable's pairs; those without an address drop out below.
  if (!ReadNamePairs(db, *cache)) return false;
  const std::vector<NamePair>& pairs = cache->pairs;
  // The addresses this phone sent from: senders of a message in a Sentedbox folder,
  // looked up per folder value so that each test is one index probe.
  std::vector<std::pair<sqlite3_value*, int64_t>> sent_folders;
  if (!MatchingFolders(db, *cache, "Sentedbox%", sent_folders)) return false;
  SqliteStatement sent(db, "select 1 from SMSMsg where SendAddress = ?1 and Folder = ?2 limit 1");
  if (!sent.ok()) return false;
  struct Kept {
    OrderKey name_key;
    std::u16string address, name;
  };
  std::vector<Kept> kept;
  const auto text_of = [](sqlite3_value* v) {
    switch (sqlite3_value_type(v)) {
      case SQLITE_INTEGER:
        return std::to_string(sqlite3_value_int64(v));
      case SQLITE_FLOAT:
        return std::to_string(sqlite3_value_double(v));
      case SQLITE_TEXT:
        return std::string(reinterpret_cast<const char*>(sqlite3_value_text(v)),
                           static_cast<size_t>(sqlite3_value_bytes(v)));
      default:
        return std::string();
    }
  };
  std::unordered_map<std::string, bool> sent_from;  // by the address's identity
  std::set<std::pair<std::string, std::string>> seen;
  for (const NamePair& p : pairs) {
    if (sqlite3_value_type(p.address.get()) == SQLITE_NULL) continue;
    // The view's "group by address, name" keeps a pair once, whichever half gave it.
    const auto identity = [&](sqlite3_value* v) {
      const OrderKey k = OrderKey::Of(v);
      return std::to_string(k.cls) + ':' + (k.cls == 1 ? text_of(v) : k.Text());
    };
    const std::string lookup = identity(p.address.get());
    if (!seen.emplace(lookup, identity(p.name.get())).second) continue;
    const std::string address_text = text_of(p.address.get());
    auto known = sent_from.find(lookup);
    if (known == sent_from.end()) {
      bool from_phone = false;
      for (const auto& folder : sent_folders) {
        sent.ResetBindings();
        if (!sent.BindValue(1, p.address.get()) || !sent.BindValue(2, folder.first)) return false;
        const int rc = sent.Step();
        if (rc < 0) return false;
        if (rc == 1) {
          from_phone = true;
          break;
        }
      }
      known = sent_from.emplace(lookup, from_phone).first;
    }
    if (known->second) continue;
    kept.push_back({OrderKey::Of(p.name.get()), korr::FromUtf8(address_text), korr::FromUtf8(text_of(p.name.get()))});
  }
  // "order by name asc"; one address never holds a name twice, so ties between
  // addresses do not show in the map.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const Kept& x, const Kept& y) { return Compare(x.name_key, y.name_key) < 0; });
  for (Kept& k : kept) contacts[k.address].push_back(std::move(k.name));
  return true;
}

bool WarmPlanPages(korr::CSqliteDatabase& db) {
  // Not a bare count(*): the engine would count the smallest index instead. On the
  // bare connection, so that nothing is recorded.
  korr::SqliteStatement s(db.handle(),
                          "select count(*) from SMSMsg indexed by ix_SMSMsg_MsgID_Folder_DTime "
                          "where MsgID is not null");
  return s.ok() && s.Step() == 1;
}

}  // namespace desktop_store
