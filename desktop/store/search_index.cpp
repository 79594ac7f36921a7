#include "desktop/store/search_index.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <map>
#include <utility>

#include "desktop/store/checked_pages.h"
#include "desktop/store/list_order.h"
#include "platform/wide_text.h"

namespace desktop_store {
namespace {

constexpr int kFormat = 2;
// Messages read from the store per read transaction while building.
constexpr int kSliceRows = 4096;
// Longer keywords go to the scan, which reports a pattern too long for LIKE as LIKE does.
constexpr size_t kLongestKeywordBytes = 1000;

// The index's leaves are sized to fill one page of 4096 bytes less the engine's cell
// overhead (its own default, 4050); less, too, the bytes each page keeps for its
// checksum, or each full leaf spills over onto a page of its own.
constexpr char kSchema[] =
    "pragma page_size = 4096;"
    "create table search_state(format integer, counter integer, pages integer, schema_cookie integer, "
    "max_id integer, messages integer, device integer, inode integer, bytes integer, modified integer, "
    "changed integer, file_pages integer);"
    "create table search_order(ids blob);"
    "create table search_odd(MsgID integer primary key);"
    "create virtual table search_text using fts5(t, content='', columnsize=0, "
    "tokenize='trigram case_sensitive 1');"
    "insert into search_text(search_text, rank) values('pgsz', 4042);";
static_assert(4050 - kPageChecksumBytes == 4042);

// ---------------------------------------------------------------------------
// Small SQLite helpers over a raw handle; none records anything anywhere.

class Stmt {
 public:
  Stmt() = default;
  Stmt(sqlite3* db, const char* sql) { Prepare(db, sql); }
  void Prepare(sqlite3* db, const char* sql) {
    sqlite3_finalize(s_);
    if (sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) != SQLITE_OK) {
      sqlite3_finalize(s_);
      s_ = nullptr;
    }
  }
  ~Stmt() { sqlite3_finalize(s_); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  bool ok() const { return s_ != nullptr; }
  sqlite3_stmt* get() const { return s_; }
  // 1 a row, 0 done, -1 failure.
  int Step() {
    const int rc = sqlite3_step(s_);
    return rc == SQLITE_ROW ? 1 : rc == SQLITE_DONE ? 0 : -1;
  }
  void Reset() { sqlite3_reset(s_); }

 private:
  sqlite3_stmt* s_ = nullptr;
};

bool Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

struct Closer {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, Closer>;

Connection OpenFile(const std::string& path, int flags, const char* vfs = nullptr) {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, vfs);
  Connection c(db);
  if (rc != SQLITE_OK) return nullptr;
  sqlite3_busy_timeout(db, korr::kBusyTimeoutMs);
  return c;
}

// A search file: every page of it through the checks.
Connection OpenSearchConnection(const std::string& path, int flags) {
  if (!RegisterCheckedPages()) return nullptr;
  return OpenFile(path, flags, kCheckedPagesVfs);
}

// Whether the engine's last failure on |db| says that the file's bytes are not what the
// engine wrote: a page whose checksum differs or that is missing, or a structure that
// does not hold.
bool SaysDamaged(sqlite3* db) {
  if (!db) return false;
  const int rc = sqlite3_extended_errcode(db);
  return rc == SQLITE_IOERR_DATA || rc == SQLITE_IOERR_SHORT_READ || (rc & 0xFF) == SQLITE_CORRUPT ||
         rc == SQLITE_NOTADB;
}

// ---------------------------------------------------------------------------
// Files as the system knows them

int64_t Nanoseconds(const struct timespec& t) { return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; }

FileIdentity IdentityFrom(const struct stat& st) {
  return {static_cast<int64_t>(st.st_dev), static_cast<int64_t>(st.st_ino), static_cast<int64_t>(st.st_size),
          Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim)};
}

bool IdentityOf(const std::string& path, FileIdentity& id) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  id = IdentityFrom(st);
  return true;
}

// The identity of the file |db|'s main database is open on, as its path shows it: false
// when the path no longer leads to that file (replaced or removed since it was opened).
bool IdentityOfOpen(sqlite3* db, FileIdentity& id) {
  const char* name = sqlite3_db_filename(db, "main");
  if (!name || !*name || !IdentityOf(name, id)) return false;
  int moved = 1;
  return sqlite3_file_control(db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved == 0;
}

int64_t RealTimeNs() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return Nanoseconds(now);
}

// Returns once the real-time clock has passed |file|'s change time by the guard, while
// the caller holds its read transaction: a write after that carries a later change
// time, even where the system takes file times from a clock that ticks coarsely. False
// when the change time lies further ahead of the clock than a guard (a clock set back,
// or a file system that keeps a clock of its own): then nothing tells a later write.
bool LetTheClockPass(const FileIdentity& file) {
  constexpr int64_t kSecond = 1'000'000'000;
  const bool coarse = file.modified % kSecond == 0 && file.changed % kSecond == 0;
  const int64_t guard = int64_t{coarse ? kCoarseTimeGuardMs : kTimeGuardMs} * 1'000'000;
  const int64_t until = file.changed + guard;
  int64_t now = RealTimeNs();
  if (until - now > 2 * guard) return false;
  while (now < until) {
    std::this_thread::sleep_for(std::chrono::nanoseconds(until - now));
    now = RealTimeNs();
  }
  return true;
}

// What this process knows of search files, each by its path and as it was then: found
// sound page by page (written by this process, or read whole), or found damaged. A file
// that changed since is unknown again. And which search files a builder keeps.
class Verdicts {
 public:
  enum Verdict { kUnknown, kTrusted, kDamaged };

  Verdict Of(const std::string& path, const FileIdentity& id) {
    std::lock_guard lock(mutex_);
    const auto it = verdicts_.find(path);
    return it != verdicts_.end() && it->second.first == id ? it->second.second : kUnknown;
  }
  void Set(const std::string& path, const FileIdentity& id, Verdict verdict) {
    std::lock_guard lock(mutex_);
    verdicts_[path] = {id, verdict};
  }
  // |was|'s verdict passes to |now|, the same file after this process wrote it.
  void Carry(const std::string& path, const FileIdentity& was, const FileIdentity& now) {
    std::lock_guard lock(mutex_);
    const auto it = verdicts_.find(path);
    if (it != verdicts_.end() && it->second.first == was) it->second.first = now;
  }
  void Keep(const std::string& path, int builders) {
    std::lock_guard lock(mutex_);
    if ((kept_[path] += builders) == 0) kept_.erase(path);
  }
  bool Kept(const std::string& path) {
    std::lock_guard lock(mutex_);
    return kept_.count(path) != 0;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::pair<FileIdentity, Verdict>> verdicts_;
  std::map<std::string, int> kept_;
};

Verdicts& Known() {
  static Verdicts* const verdicts = new Verdicts;  // outlives every thread that asks
  return *verdicts;
}

// ---------------------------------------------------------------------------
// The store's state

uint32_t BigEndian32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// The header of |db|'s main file, read through the connection's own file handle (a
// second handle on the file would drop the connection's locks when closed). False
// when the header does not say what changed: WAL mode (commits leave the counter), or
// a writer that left the in-header page count stale.
bool ReadHeader(sqlite3* db, StoreState& state) {
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
      !file->pMethods) {
    return false;
  }
  unsigned char h[100];
  if (file->pMethods->xRead(file, h, sizeof h, 0) != SQLITE_OK) return false;
  if (std::memcmp(h, "SQLite format 3", 16) != 0 || h[18] != 1 || h[19] != 1) return false;
  if (BigEndian32(h + 92) != BigEndian32(h + 24)) return false;
  state.counter = BigEndian32(h + 24);
  state.pages = BigEndian32(h + 28);
  state.schema_cookie = BigEndian32(h + 40);
  return true;
}

// Starts the read of the store's state on |probe|, a stepped "select max(MsgID), ..."
// that keeps the read transaction open until it is reset. The file's identity is read
// once the engine holds its shared lock.
bool ReadStoreState(sqlite3* db, Stmt& probe, StoreState& state) {
  if (!probe.ok() || probe.Step() != 1) return false;
  if (sqlite3_column_type(probe.get(), 0) == SQLITE_INTEGER) state.max_id = sqlite3_column_int64(probe.get(), 0);
  return ReadHeader(db, state) && IdentityOfOpen(db, state.file);
}

// The same inside a transaction the caller holds open.
bool ReadStoreState(sqlite3* db, StoreState& state) {
  Stmt probe(db, "select max(MsgID) from SMSMsg");
  return ReadStoreState(db, probe, state);
}

// ---------------------------------------------------------------------------
// Texts as LIKE sees them

// Well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool WellFormedUtf8(const unsigned char* p, size_t n) {
  size_t i = 0;
  while (i < n) {
    const unsigned c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3, cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4, cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += len;
  }
  return true;
}

// LIKE folds A-Z and nothing else.
void FoldAscii(std::string& text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

// The keyword as an FTS5 phrase of its folded trigrams, which matches exactly the texts
// holding it as LIKE holds '%keyword%' true; false for a keyword the index cannot take.
bool KeywordPhrase(std::u16string_view keyword, std::string& phrase) {
  std::string utf8 = korr::ToUtf8(keyword);
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  if (utf8.size() > kLongestKeywordBytes || !WellFormedUtf8(p, utf8.size())) return false;
  size_t characters = 0;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = p[i];
    // Wildcards, the end of LIKE's text, and the characters LIKE's reader puts in
    // place of broken ones (U+FFFD, and U+FFFE, U+FFFF, which it reads as U+FFFD).
    if (c == '%' || c == '_' || c == 0) return false;
    if (c == 0xEF && i + 2 < utf8.size() && p[i + 1] == 0xBF && p[i + 2] >= 0xBD) return false;
    if ((c & 0xC0) != 0x80) ++characters;
  }
  if (characters < 3) return false;
  FoldAscii(utf8);
  phrase.assign(1, '"');
  for (char c : utf8) {
    if (c == '"') phrase += '"';
    phrase += c;
  }
  phrase += '"';
  return true;
}

// ---------------------------------------------------------------------------
// The file

bool ReadFileState(sqlite3* search, StoreState& state, int64_t& messages, int64_t& file_pages) {
  Stmt s(search,
         "select format, counter, pages, schema_cookie, max_id, messages, device, inode, bytes, modified, changed, "
         "file_pages from search_state");
  if (!s.ok() || s.Step() != 1 || sqlite3_column_int64(s.get(), 0) != kFormat) return false;
  state.counter = sqlite3_column_int64(s.get(), 1);
  state.pages = sqlite3_column_int64(s.get(), 2);
  state.schema_cookie = sqlite3_column_int64(s.get(), 3);
  if (sqlite3_column_type(s.get(), 4) == SQLITE_INTEGER) state.max_id = sqlite3_column_int64(s.get(), 4);
  messages = sqlite3_column_int64(s.get(), 5);
  state.file = {sqlite3_column_int64(s.get(), 6), sqlite3_column_int64(s.get(), 7), sqlite3_column_int64(s.get(), 8),
                sqlite3_column_int64(s.get(), 9), sqlite3_column_int64(s.get(), 10)};
  file_pages = sqlite3_column_int64(s.get(), 11);
  return s.Step() == 0;
}

// The header of a search file, read through its connection's own file and the page
// checks.
struct FileHeader {
  sqlite3_file* file = nullptr;  // the connection's
  int64_t page_size = 0;
  int64_t pages = 0;  // the engine's count, valid while the header's two counters agree
};

bool ReadFileHeader(sqlite3* search, FileHeader& header) {
  sqlite3_file* file = nullptr;
  unsigned char h[100];
  if (sqlite3_file_control(search, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
      !file->pMethods || file->pMethods->xRead(file, h, sizeof h, 0) != SQLITE_OK ||
      BigEndian32(h + 92) != BigEndian32(h + 24)) {
    return false;
  }
  header.file = file;
  header.page_size = h[16] == 0 && h[17] == 1 ? 65536 : (int64_t{h[16]} << 8) | h[17];
  header.pages = BigEndian32(h + 28);
  return true;
}

// The cheap check of an open search file: its length is the page count its header gives
// times the page size, and that page count is the one the file recorded of itself when
// it was written.
bool LengthSound(sqlite3* search, int64_t recorded_pages) {
  FileHeader header;
  sqlite3_int64 length = -1;
  return ReadFileHeader(search, header) && header.file->pMethods->xFileSize(header.file, &length) == SQLITE_OK &&
         header.pages == recorded_pages && length == header.pages * header.page_size;
}

// A search file opened through its checks, as it was when opened.
struct OpenedFile {
  Connection db;
  std::string path;
  FileIdentity id;     // the file the connection reads, as it was then
  StoreState built;    // what it was built from
  int64_t messages = 0;
};

// Opens the search file at |path|: the file the path leads to, not known to be damaged,
// of this format, its state read and its length sound. False otherwise; what shows
// damage is noted for the whole process.
bool OpenSearchFile(const std::string& path, int flags, OpenedFile& out) {
  out = OpenedFile{};
  out.path = path;
  out.db = OpenSearchConnection(path, flags);
  if (!out.db || !IdentityOfOpen(out.db.get(), out.id) || Known().Of(path, out.id) == Verdicts::kDamaged) {
    out.db.reset();
    return false;
  }
  // One read transaction: the state and the length describe one version of the file.
  int64_t file_pages = -1;
  bool ok = Exec(out.db.get(), "begin");
  const bool state_read = ok && ReadFileState(out.db.get(), out.built, out.messages, file_pages);
  const bool damaged = ok && (state_read ? !LengthSound(out.db.get(), file_pages) : SaysDamaged(out.db.get()));
  ok = state_read && !damaged;
  Exec(out.db.get(), "commit");
  if (damaged) Known().Set(path, out.id, Verdicts::kDamaged);
  if (!ok) out.db.reset();
  return ok;
}

std::string Narrow(std::u16string_view path) { return platform::Utf16ToUtf8(std::u16string(path)); }

// |path| as the engine names the file it opens there: absolute, through any symbolic
// links; |path| itself when the engine cannot tell.
std::string EngineName(const std::string& path) {
  sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
  if (!vfs) return path;
  std::string full(static_cast<size_t>(vfs->mxPathname) + 1, '\0');
  const int rc = vfs->xFullPathname(vfs, path.c_str(), vfs->mxPathname + 1, full.data());
  if ((rc & 0xFF) != SQLITE_OK) return path;
  full.resize(std::strlen(full.c_str()));
  return full;
}

// The search file's name for a store file as the engine names it (sqlite3_db_filename,
// or EngineName), byte for byte.
std::string SearchFileName(std::string_view store_name) { return std::string(store_name) + "-search"; }

// The search file's name of the store |store| has open; empty for a store without a
// file.
std::string SearchFileOf(sqlite3* store) {
  const char* name = sqlite3_db_filename(store, "main");
  return name && *name ? SearchFileName(name) : std::string();
}

}  // namespace

std::u16string SearchFilePath(std::u16string_view store_path) {
  return platform::Utf8ToUtf16(SearchFileName(EngineName(Narrow(store_path))));
}

// ---------------------------------------------------------------------------
// Searching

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
    Stmt s(file.db.get(), "select ids from search_order");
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
  bool Open(korr::CSqliteDatabase& db, Stmt& probe) {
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
    if (!ReadStoreState(store, probe, now) || sqlite3_column_int(probe.get(), 1) != 1) return false;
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

std::string LikePattern(std::u16string_view keyword) {
  std::u16string pattern = u"%";
  pattern.append(keyword);
  pattern += u'%';
  return korr::ToUtf8(pattern);
}

}  // namespace

bool SearchFile::Find(korr::CSqliteDatabase& db, std::u16string_view keyword, std::vector<int64_t>& ids) {
  std::string phrase;
  if (!KeywordPhrase(keyword, phrase)) return false;
  Stmt probe;
  if (!state_->Open(db, probe)) return false;
  State& st = *state_;
  Places places(st.order.size());
  const auto fail = [&] { return st.Failed(); };
  {
    Stmt s(st.file.db.get(), "select rowid from search_text where search_text match ?1");
    if (!s.ok() || sqlite3_bind_text(s.get(), 1, phrase.data(), static_cast<int>(phrase.size()), SQLITE_STATIC) !=
                       SQLITE_OK) {
      return fail();
    }
    int rc;
    while ((rc = s.Step()) == 1) {
      const int32_t place = st.PlaceOf(sqlite3_column_int64(s.get(), 0));
      if (place < 0) return fail();
      places.Mark(place);
    }
    if (rc != 0) return fail();
  }
  // Texts the index holds no trigrams for: LIKE itself decides, on the store.
  {
    Stmt odd(st.file.db.get(), "select MsgID from search_odd");
    if (!odd.ok()) return fail();
    std::vector<int64_t> odd_ids;
    int rc;
    while ((rc = odd.Step()) == 1) odd_ids.push_back(sqlite3_column_int64(odd.get(), 0));
    if (rc != 0) return fail();
    if (!odd_ids.empty()) {
      const std::string like = LikePattern(keyword);
      Stmt s(db.handle(), "select 1 from SMSMsg where MsgID = ?1 and Subject like ?2");
      if (!s.ok()) return false;
      sqlite3_bind_text(s.get(), 2, like.data(), static_cast<int>(like.size()), SQLITE_STATIC);
      for (const int64_t id : odd_ids) {
        s.Reset();
        sqlite3_bind_int64(s.get(), 1, id);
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
  Stmt probe;
  if (!state_->Open(db, probe)) return false;
  State& st = *state_;
  Places places(st.order.size());
  Stmt s(db.handle(), "select MsgID from SMSMsg where Subject like ?1");
  if (!s.ok() || sqlite3_bind_text(s.get(), 1, like.data(), static_cast<int>(like.size()), SQLITE_STATIC) != SQLITE_OK) {
    return false;
  }
  int rc;
  while ((rc = s.Step()) == 1) {
    const int32_t place = st.PlaceOf(sqlite3_column_int64(s.get(), 0));
    if (place < 0) return false;
    places.Mark(place);
  }
  if (rc != 0) return false;
  places.IdsInOrder(st.order, ids);
  return true;
}

// ---------------------------------------------------------------------------
// Building

namespace {

// The store's state now, on a connection of its own.
bool CurrentStoreState(sqlite3* store, StoreState& state) {
  if (!Exec(store, "begin")) return false;
  const bool ok = ReadStoreState(store, state);
  Exec(store, "commit");
  return ok;
}

void SyncFolder(const std::filesystem::path& dir) {
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::u16string EngineText(sqlite3* db, const char* what) {
  std::string text = what;
  if (db) {
    text += ": ";
    text += sqlite3_errmsg(db);
  }
  return platform::Utf8ToUtf16(text);
}

bool Stopped(const std::atomic<bool>* stop) { return stop && stop->load(std::memory_order_relaxed); }

struct ValueFree {
  void operator()(sqlite3_value* v) const { sqlite3_value_free(v); }
};

// One message as the file takes it: its id, its delivery time for the list order, and
// its text as LIKE compares it.
struct Read {
  int64_t id = 0;
  std::unique_ptr<sqlite3_value, ValueFree> time;
  bool indexed = false;  // LIKE reads a text here (not NULL, nor a blob it skips)
  bool odd = false;      // and the tokenizer might read it otherwise: search_odd
  std::string text;
};

// What the file holds of the messages, written the same way by a build and by an
// update: the texts into |text_table| and |odd_table| (the file's own tables, or an
// update's temporary ones of the same shape), the delivery times into a temporary
// table that Order sorts.
class Writer {
 public:
  bool Start(sqlite3* store, sqlite3* out, const char* text_table, const char* odd_table, std::u16string& error) {
    out_ = out;
    // Whether LIKE reads a blob as text, as some builds of the engine do.
    {
      Stmt s(store, "select x'616263' like '%b%'");
      blobs_match_ = s.ok() && s.Step() == 1 && sqlite3_column_int(s.get(), 0) == 1;
    }
    // The list order is sorted here, from the delivery times as read, so that the store
    // is never held for the length of a sort: by the engine, in the column's collation.
    const char* collation = nullptr;
    if (sqlite3_table_column_metadata(store, "main", "SMSMsg", "DTime", nullptr, &collation, nullptr, nullptr,
                                      nullptr) != SQLITE_OK ||
        !collation || (sqlite3_stricmp(collation, "BINARY") != 0 && sqlite3_stricmp(collation, "NOCASE") != 0 &&
                       sqlite3_stricmp(collation, "RTRIM") != 0)) {
      error = EngineText(store, "cannot read the store's delivery times");
      return false;
    }
    sort_ = "select id from temp.search_keys " + ListOrderBy("t", "id", collation);
    if (!Exec(out, "create temp table search_keys(id integer, t)")) {
      error = EngineText(out, "cannot build the search file");
      return false;
    }
    text_.Prepare(out, (std::string("insert into ") + text_table + "(rowid, t) values(?1, ?2)").c_str());
    odd_.Prepare(out, (std::string("insert into ") + odd_table + "(MsgID) values(?1)").c_str());
    key_.Prepare(out, "insert into temp.search_keys(id, t) values(?1, ?2)");
    if (!text_.ok() || !odd_.ok() || !key_.ok()) {
      error = EngineText(out, "cannot build the search file");
      return false;
    }
    return true;
  }

  // The row |s| is on: MsgID, Subject, DTime. False when out of memory.
  bool ReadRow(sqlite3_stmt* s, Read& r) const {
    r.id = sqlite3_column_int64(s, 0);
    r.time.reset(sqlite3_value_dup(sqlite3_column_value(s, 2)));
    if (!r.time) return false;
    r.indexed = r.odd = false;
    r.text.clear();
    const int type = sqlite3_column_type(s, 1);
    if (type != SQLITE_NULL && (type != SQLITE_BLOB || blobs_match_)) {
      const auto* p = sqlite3_column_text(s, 1);
      const size_t n = p ? ::strnlen(reinterpret_cast<const char*>(p), size_t(sqlite3_column_bytes(s, 1))) : 0;
      r.indexed = true;
      r.odd = !WellFormedUtf8(p, n);
      if (!r.odd) r.text.assign(reinterpret_cast<const char*>(p), n);
    }
    return true;
  }

  bool AddKey(int64_t id, sqlite3_value* time, std::u16string& error) {
    key_.Reset();
    sqlite3_bind_int64(key_.get(), 1, id);
    sqlite3_bind_value(key_.get(), 2, time);
    return Written(key_.Step() == 0, error);
  }

  bool AddText(Read& r, std::u16string& error) {
    if (!r.indexed) return true;
    Stmt& s = r.odd ? odd_ : text_;
    s.Reset();
    sqlite3_bind_int64(s.get(), 1, r.id);
    if (!r.odd) {
      FoldAscii(r.text);
      sqlite3_bind_text(s.get(), 2, r.text.data(), static_cast<int>(r.text.size()), SQLITE_STATIC);
    }
    return Written(s.Step() == 0, error);
  }

  // Every id given to AddKey, in list order, as search_order holds them.
  bool Order(std::string& order, int64_t& messages, std::u16string& error) {
    order.clear();
    messages = 0;
    Stmt s(out_, sort_.c_str());
    int rc = s.ok() ? 0 : -1;
    while (s.ok() && (rc = s.Step()) == 1) {
      uint64_t v = static_cast<uint64_t>(sqlite3_column_int64(s.get(), 0));
      for (int b = 0; b < 8; ++b, v >>= 8) order.push_back(static_cast<char>(v & 0xFF));
      ++messages;
    }
    if (rc != 0) error = EngineText(out_, "cannot build the search file");
    return rc == 0;
  }

 private:
  bool Written(bool ok, std::u16string& error) const {
    if (!ok) error = EngineText(out_, "cannot write the search file");
    return ok;
  }

  sqlite3* out_ = nullptr;
  bool blobs_match_ = false;
  std::string sort_;
  Stmt text_, odd_, key_;
};

// The page count of the file |db| has open, as the engine counts it in the open
// transaction (or, outside one, as its header says); -1 when unreadable.
int64_t PageCount(sqlite3* db) {
  Stmt s(db, "pragma page_count");
  return s.ok() && s.Step() == 1 ? sqlite3_column_int64(s.get(), 0) : -1;
}

// The file's list order and the state it answers for, in place of any before, with the
// page count the file has once they are written (|pages|): the index's texts still held
// in memory are written first, and the state's own row fits in its page. The caller
// commits and then compares with CommittedPages.
bool PutOrderAndState(sqlite3* out, const std::string& order, const StoreState& state, int64_t messages,
                      int64_t& pages, std::u16string& error) {
  Stmt put_order(out, "insert into search_order(ids) values(?1)");
  Stmt put_state(out,
                 "insert into search_state(format, counter, pages, schema_cookie, max_id, messages, device, inode, "
                 "bytes, modified, changed, file_pages) values(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
  if (!Exec(out, "delete from search_order; delete from search_state") || !put_order.ok() || !put_state.ok()) {
    error = EngineText(out, "cannot write the search file");
    return false;
  }
  sqlite3_bind_blob(put_order.get(), 1, order.data(), static_cast<int>(order.size()), SQLITE_STATIC);
  // The full-text index writes what it holds in memory at a savepoint, as at the commit.
  if (put_order.Step() != 0 || !Exec(out, "savepoint flush; release flush") || (pages = PageCount(out)) < 0) {
    error = EngineText(out, "cannot write the search file");
    return false;
  }
  sqlite3_bind_int(put_state.get(), 1, kFormat);
  sqlite3_bind_int64(put_state.get(), 2, state.counter);
  sqlite3_bind_int64(put_state.get(), 3, state.pages);
  sqlite3_bind_int64(put_state.get(), 4, state.schema_cookie);
  if (state.max_id != std::numeric_limits<int64_t>::min()) sqlite3_bind_int64(put_state.get(), 5, state.max_id);
  sqlite3_bind_int64(put_state.get(), 6, messages);
  const FileIdentity& file = state.file;
  int at = 7;
  for (const int64_t v : {file.device, file.inode, file.bytes, file.modified, file.changed, pages}) {
    sqlite3_bind_int64(put_state.get(), at++, v);
  }
  if (put_state.Step() != 0 || PageCount(out) != pages) {
    error = EngineText(out, "cannot write the search file");
    return false;
  }
  return true;
}

// After the commit of PutOrderAndState's transaction: whether the file has the page
// count it records, else the reason.
bool CommittedPages(sqlite3* out, int64_t pages, std::u16string& error) {
  if (PageCount(out) == pages) return true;
  error = u"the search file's length differs from what it records";
  return false;
}

// Fills the new file |out| from |store|, checking between slices that the store stays
// in the state |state| it had at the start.
bool Fill(sqlite3* store, sqlite3* out, const std::atomic<bool>* stop, StoreState& state, std::u16string& error) {
  // Every page keeps its checksum in the bytes reserved here, before the first write.
  int reserve = kPageChecksumBytes;
  if (sqlite3_file_control(out, "main", SQLITE_FCNTL_RESERVE_BYTES, &reserve) != SQLITE_OK || !Exec(out, kSchema) ||
      !Exec(out, "begin")) {
    error = EngineText(out, "cannot write the search file");
    return false;
  }
  Writer writer;
  if (!writer.Start(store, out, "search_text", "search_odd", error)) return false;
  Stmt slice(store, "select MsgID, Subject, DTime from SMSMsg where MsgID >= ?1 order by MsgID limit ?2");
  if (!slice.ok()) {
    error = EngineText(store, "cannot build the search file");
    return false;
  }
  bool first = true;
  int64_t from = std::numeric_limits<int64_t>::min();  // the next slice's first id
  bool last = false;
  std::vector<Read> rows;
  for (;;) {
    if (Stopped(stop)) {
      error = u"stopped";
      return false;
    }
    rows.clear();
    if (!Exec(store, "begin")) {
      error = EngineText(store, "cannot read the store");
      return false;
    }
    StoreState now;
    bool ok = ReadStoreState(store, now);
    // The state recorded is the first round's: no later write may carry its times.
    if (ok && first && !LetTheClockPass(now.file)) {
      Exec(store, "commit");
      error = u"the store's change time is ahead of the clock";
      return false;
    }
    // After the highest id there is none to read; the round still checks the state.
    if (ok && !last) {
      slice.Reset();
      sqlite3_bind_int64(slice.get(), 1, from);
      sqlite3_bind_int(slice.get(), 2, kSliceRows);
      int rc;
      while ((rc = slice.Step()) == 1) {
        Read r;
        if (!writer.ReadRow(slice.get(), r)) {
          rc = -1;
          break;
        }
        last = r.id == std::numeric_limits<int64_t>::max();
        from = r.id + !last;
        rows.push_back(std::move(r));
      }
      ok = rc == 0;
      slice.Reset();
    }
    Exec(store, "commit");
    if (!ok) {
      error = EngineText(store, "cannot read the store");
      return false;
    }
    if (first) {
      state = now;
      first = false;
    } else if (!(now == state)) {
      error = u"the store changed while the search file was built";
      return false;
    }
    if (rows.empty()) break;
    for (Read& r : rows) {
      if (!writer.AddKey(r.id, r.time.get(), error) || !writer.AddText(r, error)) return false;
    }
  }
  // Every slice read the same store: the list order is its order.
  std::string order;
  int64_t messages = 0;
  if (!writer.Order(order, messages, error)) return false;
  if (Stopped(stop)) {
    error = u"stopped";
    return false;
  }
  int64_t pages = 0;
  if (!PutOrderAndState(out, order, state, messages, pages, error)) return false;
  if (!Exec(out, "commit")) {
    error = EngineText(out, "cannot write the search file");
    return false;
  }
  return CommittedPages(out, pages, error);
}

// Of an update: the file named |name|, |opened| when it was opened, is still the file at
// that name (no build has replaced it meanwhile).
bool SameFile(const std::string& name, const FileIdentity& opened) {
  FileIdentity now;
  return IdentityOf(name, now) && now.device == opened.device && now.inode == opened.inode;
}

// Whether the store went from |before|'s state to its state after the import by the
// import's commit alone: the same file, and every commit in rollback-journal mode moves
// the counter by one (an import that wrote nothing leaves everything as it was). Any
// other writer between the import's first write and the reading of |after| moved the
// counter too. A program that writes over the file without the engine after that
// reading cannot carry its change time; one that did so in the instant between the
// commit and the reading, leaving exactly the counter the commit left, is not told apart.
bool OnlyTheImportWrote(const SearchFileBefore& before) {
  const StoreState& was = before.state;
  const StoreState& after = before.after;
  if (!before.wrote) return after == was;
  return after.counter == ((was.counter + 1) & 0xFFFFFFFF) && after.schema_cookie == was.schema_cookie &&
         after.file.device == was.file.device && after.file.inode == was.file.inode;
}

// Reads, in one read transaction on |store|, what an update after an import needs, and
// leaves it in |writer|'s temporary tables: the texts of the messages after
// |before|'s highest id and the delivery times of all of them. False, with the reason,
// when the store did not change by the import's commit alone, or changed since. |unchanged|:
// the import wrote nothing and nothing else did either.
bool ReadUpdate(sqlite3* store, Writer& writer, const SearchFileBefore& before, int64_t messages_before,
                const std::atomic<bool>* stop, StoreState& now, bool& unchanged, std::u16string& error) {
  unchanged = false;
  const StoreState& was = before.state;
  if (!ReadStoreState(store, now)) {
    error = EngineText(store, "cannot read the store's state");
    return false;
  }
  if (!OnlyTheImportWrote(before) || !(now == before.after)) {
    error = u"the store changed by another writer";
    return false;
  }
  if (!before.wrote) {
    unchanged = true;
    return true;
  }
  // The import only appends: its messages are those after the highest id before it.
  const bool none_before = was.max_id == std::numeric_limits<int64_t>::min();
  Stmt added(store, none_before ? "select MsgID, Subject, DTime from SMSMsg where MsgID >= ?1 order by MsgID"
                                : "select MsgID, Subject, DTime from SMSMsg where MsgID > ?1 order by MsgID");
  Stmt keys(store, "select MsgID, DTime from SMSMsg");
  if (!added.ok() || !keys.ok()) {
    error = EngineText(store, "cannot read the store");
    return false;
  }
  sqlite3_bind_int64(added.get(), 1, was.max_id);
  int64_t new_messages = 0, messages = 0;
  int rc;
  Read r;
  while ((rc = added.Step()) == 1) {
    if (++new_messages % kSliceRows == 0 && Stopped(stop)) {
      error = u"stopped";
      return false;
    }
    if (!writer.ReadRow(added.get(), r)) {
      rc = -1;
      break;
    }
    if (!writer.AddText(r, error)) return false;
  }
  if (rc == 0) {
    while ((rc = keys.Step()) == 1) {
      if (++messages % kSliceRows == 0 && Stopped(stop)) {
        error = u"stopped";
        return false;
      }
      if (!writer.AddKey(sqlite3_column_int64(keys.get(), 0), sqlite3_column_value(keys.get(), 1), error)) return false;
    }
  }
  if (rc != 0) {
    error = EngineText(store, "cannot read the store");
    return false;
  }
  // A new message below the highest id (the engine's choice when the highest id is
  // taken) would be missed: the counts tell.
  if (messages != messages_before + new_messages) {
    error = u"the import stored messages the search file cannot add";
    return false;
  }
  return true;
}

}  // namespace

SearchFileBefore ReadSearchFileBefore(korr::CSqliteDatabase& db) {
  SearchFileBefore before;
  sqlite3* store = db.handle();
  if (!store || sqlite3_txn_state(store, "main") != SQLITE_TXN_WRITE) return before;
  if (!ReadStoreState(store, before.state)) return before;
  const std::string name = SearchFileOf(store);
  OpenedFile file;
  before.file_current = !name.empty() && OpenSearchFile(name, SQLITE_OPEN_READONLY, file) && file.built == before.state;
  return before;
}

void ReadSearchFileAfter(korr::CSqliteDatabase& db, bool wrote, SearchFileBefore& before) {
  before.wrote = wrote;
  before.after = StoreState{};
  sqlite3* store = db.handle();
  if (!before.file_current || !store || !sqlite3_get_autocommit(store) || !Exec(store, "begin")) return;
  StoreState after;
  if (ReadStoreState(store, after) && LetTheClockPass(after.file)) before.after = after;
  Exec(store, "commit");
}

bool UpdateSearchFile(const std::u16string& store_path, const SearchFileBefore& before,
                      const std::atomic<bool>* stop, std::u16string& error) {
  if (!before.file_current) {
    error = u"the search file did not match the store before the import";
    return false;
  }
  Connection store = OpenFile(Narrow(store_path), SQLITE_OPEN_READONLY);
  if (!store) {
    error = u"cannot open the store";
    return false;
  }
  const std::string file_name = SearchFileOf(store.get());
  OpenedFile opened;
  if (file_name.empty() || !OpenSearchFile(file_name, SQLITE_OPEN_READWRITE, opened)) {
    error = u"the search file is gone or damaged";
    return false;
  }
  sqlite3* const search = opened.db.get();
  if (!Exec(search, "pragma cache_size = -65536")) {
    error = u"cannot open the store and its search file";
    return false;
  }
  StoreState recorded;
  int64_t messages = 0, file_pages = 0;
  const auto file_moved_on = [&] {
    if (ReadFileState(search, recorded, messages, file_pages) && recorded == before.state) return false;
    error = u"the search file changed since the import began";
    return true;
  };
  if (file_moved_on()) return false;

  // What the store holds now, staged in temporary tables of the file's connection
  // while the store is read, so that the store is never held for the file's writes.
  Writer writer;
  if (!Exec(search, "create temp table search_new_text(t); "
                          "create temp table search_new_odd(MsgID integer primary key)") ||
      !writer.Start(store.get(), search, "temp.search_new_text", "temp.search_new_odd", error)) {
    if (error.empty()) error = EngineText(search, "cannot write the search file");
    return false;
  }
  StoreState now;
  std::string order;
  bool unchanged = false;
  if (!Exec(search, "begin")) {
    error = EngineText(search, "cannot write the search file");
    return false;
  }
  if (!Exec(store.get(), "begin")) {
    error = EngineText(store.get(), "cannot read the store");
    Exec(search, "rollback");
    return false;
  }
  bool read = ReadUpdate(store.get(), writer, before, messages, stop, now, unchanged, error);
  Exec(store.get(), "commit");
  // Sorted once the store is free again.
  int64_t ordered = 0;
  read = read && (unchanged || writer.Order(order, ordered, error));
  if (!read || !Exec(search, "commit")) {
    if (read) error = EngineText(search, "cannot write the search file");
    Exec(search, "rollback");
    return false;
  }
  if (unchanged) return true;  // the file still matches
  if (Stopped(stop)) {
    error = u"stopped";
    return false;
  }

  // One transaction of the file, on the file a build has not replaced since: it still
  // answers for the store before the import, and then for the store after it.
  if (!Exec(search, "begin immediate")) {
    error = EngineText(search, "cannot write the search file");
    return false;
  }
  bool ok = SameFile(file_name, opened.id);
  if (!ok) error = u"the search file was replaced since the import";
  ok = ok && !file_moved_on();
  if (ok && !(Exec(search, "insert into search_text(rowid, t) select rowid, t from temp.search_new_text") &&
              Exec(search, "insert into search_odd(MsgID) select MsgID from temp.search_new_odd"))) {
    error = EngineText(search, "cannot write the search file");
    ok = false;
  }
  int64_t pages = 0;
  ok = ok && PutOrderAndState(search, order, now, ordered, pages, error);
  if (ok && !Exec(search, "commit")) {
    error = EngineText(search, "cannot write the search file");
    ok = false;
  }
  // Committed, the file must show what it records; else it is no longer used.
  if (ok && !CommittedPages(search, pages, error)) return false;
  if (!ok) {
    if (SaysDamaged(search)) Known().Set(file_name, opened.id, Verdicts::kDamaged);
    Exec(search, "rollback");
    return false;
  }
  // Written by this process from a file it trusted: still trusted.
  FileIdentity written;
  if (IdentityOfOpen(search, written)) Known().Carry(file_name, opened.id, written);
  return true;
}

namespace {

// Before a new file takes the old one's name: an update may be writing the old file in
// place, or have left its journal behind when it failed. The old file's write lock,
// taken here, waits for the update and rolls a left journal back; held until the
// rename, no journal outlives its file. With no file, a journal is nobody's. Opened
// without the page checks: a journal holds whole pages as they were, checksums and all,
// and a damaged page must not keep its file from being replaced.
bool LockOldFile(const std::string& name, Connection& old, std::u16string& error) {
  if (::access(name.c_str(), F_OK) != 0) {
    ::unlink((name + "-journal").c_str());
    return true;
  }
  old = OpenFile(name, SQLITE_OPEN_READWRITE);
  if (!old) return true;
  const int rc = sqlite3_exec(old.get(), "begin exclusive", nullptr, nullptr, nullptr);
  if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
    error = u"the search file is in use";
    return false;
  }
  return true;  // a damaged file has nothing to wait for
}

// Removes what builds of |final_name| left behind in processes that have ended: the
// temporary files that no process holds locked any more. One found unlocked is removed
// only while it still has its name, in case a new build was given that name meanwhile.
void RemoveLeftovers(const std::string& final_name) {
  const std::filesystem::path final_path(final_name);
  const std::string prefix = final_path.filename().string() + ".new-";
  std::error_code ec;
  std::filesystem::directory_iterator it(final_path.parent_path(), ec);
  for (const std::filesystem::directory_iterator end; !ec && it != end; it.increment(ec)) {
    const std::filesystem::path& path = it->path();
    if (path.filename().string().rfind(prefix, 0) != 0) continue;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat held {}, named {};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
        ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      ::unlink(path.c_str());
    }
    ::close(fd);
  }
}

// Creates a build's temporary file beside |final_name| under a name no other build uses,
// locked for as long as |fd| stays open: the system drops the lock when the process
// ends, however it ends. A file that another build's RemoveLeftovers took for a leftover
// before it was locked is gone by the time the lock is had: then another name.
bool CreateTemp(const std::string& final_name, std::string& temp, int& fd) {
  static std::atomic<int> builds{0};
  for (int tries = 0; tries < 100; ++tries) {
    temp = final_name + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(++builds);
    fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;  // a leftover of a process that had this number
      return false;
    }
    ::flock(fd, LOCK_EX);  // where the file system keeps no such locks, leftovers stay
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_nlink > 0) return true;
    ::close(fd);
  }
  fd = -1;
  return false;
}

enum class FileStatus {
  kNone,       // missing, stale, damaged or unreadable
  kUnchecked,  // current, not trusted by this process yet
  kTrusted,    // current, written or read whole by this process
};

FileStatus StatusOf(const std::u16string& store_path) {
  Connection store = OpenFile(Narrow(store_path), SQLITE_OPEN_READONLY);
  StoreState now;
  if (!store || !CurrentStoreState(store.get(), now)) return FileStatus::kNone;
  OpenedFile file;
  if (!OpenSearchFile(SearchFileOf(store.get()), SQLITE_OPEN_READONLY, file) || !(file.built == now)) {
    return FileStatus::kNone;
  }
  return Known().Of(file.path, file.id) == Verdicts::kTrusted ? FileStatus::kTrusted : FileStatus::kUnchecked;
}

}  // namespace

bool SearchFileCurrent(const std::u16string& store_path) { return StatusOf(store_path) != FileStatus::kNone; }

bool CheckSearchFile(const std::u16string& store_path, const std::atomic<bool>* stop, std::u16string& error) {
  Connection store = OpenFile(Narrow(store_path), SQLITE_OPEN_READONLY);
  StoreState now;
  if (!store || !CurrentStoreState(store.get(), now)) {
    error = EngineText(store.get(), "cannot read the store's state");
    return false;
  }
  OpenedFile file;
  if (!OpenSearchFile(SearchFileOf(store.get()), SQLITE_OPEN_READONLY, file) || !(file.built == now)) {
    error = u"the search file is missing, stale or damaged";
    return false;
  }
  store.reset();
  sqlite3* const search = file.db.get();
  FileHeader header;
  // One read transaction: no update changes a page while the pages are read.
  if (!Exec(search, "begin") || !Exec(search, "select count(*) from search_state") ||
      !ReadFileHeader(search, header)) {
    error = EngineText(search, "cannot read the search file");
    Exec(search, "commit");
    return false;
  }
  sqlite3_file* const f = header.file;
  const int64_t page_size = header.page_size;
  // The page that holds the engine's lock bytes is never written.
  const int64_t lock_page = 0x40000000 / page_size + 1;
  std::vector<unsigned char> page(static_cast<size_t>(page_size));
  int64_t bad = 0;
  for (int64_t number = 1; number <= header.pages && bad == 0; ++number) {
    if (number % 256 == 0 && Stopped(stop)) {
      Exec(search, "commit");
      error = u"stopped";
      return false;
    }
    if (number != lock_page &&
        f->pMethods->xRead(f, page.data(), static_cast<int>(page_size), (number - 1) * page_size) != SQLITE_OK) {
      bad = number;
    }
  }
  Exec(search, "commit");
  if (bad != 0) {
    // A page that cannot be read is as good as damaged.
    Known().Set(file.path, file.id, Verdicts::kDamaged);
    error = u"the search file is damaged: page " + platform::DecimalText(bad);
    return false;
  }
  FileIdentity after;
  if (!IdentityOfOpen(search, after) || !(after == file.id)) {
    error = u"the search file changed while it was checked";
    return false;
  }
  Known().Set(file.path, file.id, Verdicts::kTrusted);
  return true;
}

bool BuildSearchFile(const std::u16string& store_path, const std::atomic<bool>* stop, std::u16string& error) {
  Connection store = OpenFile(Narrow(store_path), SQLITE_OPEN_READONLY);
  const std::string final_name = store ? SearchFileOf(store.get()) : std::string();
  if (final_name.empty()) {
    error = u"cannot open the store";
    return false;
  }
  RemoveLeftovers(final_name);
  std::string temp;
  int lock = -1;
  if (!CreateTemp(final_name, temp, lock)) {
    error = u"cannot create the search file";
    return false;
  }
  bool ok;
  {
    Connection out = OpenSearchConnection(temp, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // A file nobody reads until it is complete and synced: no journal, no waiting.
    ok = out && Exec(out.get(), "pragma journal_mode = off; pragma synchronous = off; pragma cache_size = -65536");
    if (!ok) error = EngineText(out.get(), "cannot create the search file");
    StoreState state;
    ok = ok && Fill(store.get(), out.get(), stop, state, error);
  }
  store.reset();
  struct stat written {};
  if (ok && (::fsync(lock) != 0 || ::fstat(lock, &written) != 0)) {
    error = u"cannot write the search file";
    ok = false;
  }
  Connection old;
  ok = ok && LockOldFile(final_name, old, error);
  // Closing any descriptor of a file drops every lock this process holds on it, the
  // engine's included: the lock goes before the file takes the name searches open.
  ::close(lock);
  if (ok && ::rename(temp.c_str(), final_name.c_str()) != 0) {
    error = u"cannot replace the search file";
    ok = false;
  }
  old.reset();
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  SyncFolder(std::filesystem::path(final_name).parent_path());
  FileIdentity built;
  if (IdentityOf(final_name, built) && built.device == static_cast<int64_t>(written.st_dev) &&
      built.inode == static_cast<int64_t>(written.st_ino)) {
    Known().Set(final_name, built, Verdicts::kTrusted);
  }
  return true;
}

// ---------------------------------------------------------------------------
// The builder

SearchFileBuilder::SearchFileBuilder(std::u16string store_path)
    : store_path_(std::move(store_path)), search_file_(Narrow(SearchFilePath(store_path_))) {
  Known().Keep(search_file_, +1);
}

SearchFileBuilder::~SearchFileBuilder() {
  {
    std::lock_guard lock(mutex_);
    closing_.store(true);
    stop_build_.store(true);
  }
  Wait();
  Known().Keep(search_file_, -1);
}

namespace {

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// CheckSearchFile on a thread of the lowest priority, so that the window's own reads and
// drawing go first.
bool CheckInTheBackground(const std::u16string& store_path, const std::atomic<bool>* stop) {
  bool sound = false;
  std::thread([&] {
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);
    std::u16string ignored;
    sound = CheckSearchFile(store_path, stop, ignored);
  }).join();
  return sound;
}

}  // namespace

void SearchFileBuilder::Poke() {
  if (SteadyMs() < retry_after_ms_.load()) return;
  Start(true);
}

void SearchFileBuilder::Imported(const SearchFileBefore& before) {
  if (!before.file_current) return;
  {
    std::lock_guard lock(mutex_);
    update_ = before;
    // The file has looked stale since the import's commit: a build begun since is
    // given up for the update.
    stop_build_.store(true);
  }
  Start(false);
}

void SearchFileBuilder::Start(bool build) {
  std::lock_guard lock(mutex_);
  if (build) build_wanted_ = true;
  if (running_) return;  // the worker looks again before it ends
  if (worker_.joinable()) worker_.join();  // it has ended: running_ was its last word
  running_ = true;
  worker_ = std::thread([this] { Work(); });
}

void SearchFileBuilder::Work() {
  for (;;) {
    std::optional<SearchFileBefore> update;
    bool build = false;
    {
      std::lock_guard lock(mutex_);
      if (!closing_.load()) {
        if (update_) {
          update.swap(update_);
          stop_build_.store(false);
        } else {
          build = std::exchange(build_wanted_, false) && SteadyMs() >= retry_after_ms_.load();
        }
      }
      if (!update && !build) {
        running_ = false;
        return;
      }
    }
    std::u16string ignored;  // the scan answers until the file matches again
    if (update) {
      // Refused or failed, the file stays as it was, stale: the next poke builds it.
      UpdateSearchFile(store_path_, *update, &closing_, ignored);
      continue;
    }
    const FileStatus status = StatusOf(store_path_);
    if (status == FileStatus::kTrusted) continue;
    // Sound, it is used from now on; damaged, built anew.
    if (status == FileStatus::kUnchecked && (CheckInTheBackground(store_path_, &stop_build_) || Stopped(&stop_build_))) {
      continue;
    }
    const int64_t start = SteadyMs();
    if (!BuildSearchFile(store_path_, &stop_build_, ignored)) {
      std::lock_guard lock(mutex_);
      // A build that failed late (a full disk) is not tried again at once; one given
      // up for an update is not a failure.
      if (!update_) {
        const int64_t now = SteadyMs();
        retry_after_ms_.store(now + 10 * (now - start));
      }
    }
  }
}

void SearchFileBuilder::Wait() {
  if (worker_.joinable()) worker_.join();
}

}  // namespace desktop_store
