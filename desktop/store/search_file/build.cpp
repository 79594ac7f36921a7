#include "desktop/store/search_file/build.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>
#include <utility>
#include <vector>

#include "desktop/store/search_file/connection.h"
#include "desktop/store/search_file/file_header.h"
#include "desktop/store/search_file/format.h"
#include "desktop/store/search_file/opened_file.h"
#include "desktop/store/search_file/store_state.h"
#include "desktop/store/search_file/verdicts.h"
#include "desktop/store/search_file/writer.h"
#include "desktop/store/sqlite_statement.h"
#include "platform/file_replacement.h"
#include "platform/wide_text.h"

namespace desktop_store {
namespace search_file {
namespace {

// Fills the new file |out| from |store|, checking between slices that the store stays
// in the state |state| it had at the start.
bool Fill(sqlite3* store, sqlite3* out, const std::atomic<bool>* stop, StoreState& state, std::u16string& error) {
  // Every page keeps its checksum in the bytes reserved here, before the first write.
  int reserve = kPageChecksumBytes;
  if (sqlite3_file_control(out, "main", SQLITE_FCNTL_RESERVE_BYTES, &reserve) != SQLITE_OK ||
      !korr::ExecuteScript(out, kSchema) || !korr::ExecuteScript(out, "begin")) {
    error = EngineText(out, "cannot write the search file");
    return false;
  }
  Writer writer;
  if (!writer.Start(store, out, "search_text", "search_odd", error)) return false;
  korr::SqliteStatement slice(store,
                              "select MsgID, Subject, DTime from SMSMsg where MsgID >= ?1 order by MsgID limit ?2");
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
    if (!korr::ExecuteScript(store, "begin")) {
      error = EngineText(store, "cannot read the store");
      return false;
    }
    StoreState now;
    bool ok = ReadStoreState(store, now);
    // The state recorded is the first round's: no later write may carry its times.
    if (ok && first && !LetTheClockPass(now.file)) {
      korr::ExecuteScript(store, "commit");
      error = u"the store's change time is ahead of the clock";
      return false;
    }
    // After the highest id there is none to read; the round still checks the state.
    if (ok && !last) {
      slice.Reset();
      slice.BindInt(1, from);
      slice.BindInt(2, kSliceRows);
      int rc;
      while ((rc = slice.Step()) == 1) {
        Read r;
        if (!writer.ReadRow(slice, r)) {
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
    korr::ExecuteScript(store, "commit");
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
  if (!korr::ExecuteScript(out, "commit")) {
    error = EngineText(out, "cannot write the search file");
    return false;
  }
  return CommittedPages(out, pages, error);
}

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
  const int rc = korr::ExecuteScript(old.get(), "begin exclusive") ? SQLITE_OK : sqlite3_errcode(old.get());
  if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
    error = u"the search file is in use";
    return false;
  }
  return true;  // a damaged file has nothing to wait for
}

}  // namespace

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

}  // namespace search_file

using namespace search_file;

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
  if (!korr::ExecuteScript(search, "begin") || !korr::ExecuteScript(search, "select count(*) from search_state") ||
      !ReadFileHeader(search, header) || !header.current) {
    error = EngineText(search, "cannot read the search file");
    korr::ExecuteScript(search, "commit");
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
      korr::ExecuteScript(search, "commit");
      error = u"stopped";
      return false;
    }
    if (number != lock_page &&
        f->pMethods->xRead(f, page.data(), static_cast<int>(page_size), (number - 1) * page_size) != SQLITE_OK) {
      bad = number;
    }
  }
  korr::ExecuteScript(search, "commit");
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
  platform::RemoveAbandonedReplacements(final_name);
  platform::PendingReplacement pending;
  const int lock = platform::OpenLockedReplacement(final_name, pending);
  if (lock < 0) {
    error = u"cannot create the search file";
    return false;
  }
  bool ok;
  {
    Connection out = OpenSearchConnection(pending.temp_path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // A file nobody reads until it is complete and synced: no journal, no waiting.
    ok = out && korr::ExecuteScript(out.get(),
                                    "pragma journal_mode = off; pragma synchronous = off; pragma cache_size = -65536");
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
  if (ok) {
    // In place once the rename is done, even when the folder's sync then failed.
    ok = platform::PublishLockedReplacement(lock, pending) || pending.temp_path.empty();
    if (!ok) error = u"cannot replace the search file";
  } else {
    ::close(lock);
  }
  old.reset();
  if (!ok) {
    platform::DiscardReplacement(pending);
    return false;
  }
  FileIdentity built;
  if (IdentityOf(final_name, built) && built.device == static_cast<int64_t>(written.st_dev) &&
      built.inode == static_cast<int64_t>(written.st_ino)) {
    Known().Set(final_name, built, Verdicts::kTrusted);
  }
  return true;
}

}  // namespace desktop_store
