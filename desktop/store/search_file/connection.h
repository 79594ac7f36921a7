// The search file's own connections, to the search file and to the store, apart from
// the window's and the command line's: each opened with the flags it needs, its waits a
// plain timeout, its failures recorded nowhere. The search file's code turns an engine
// failure into its own error text (EngineText) where it has one to give. Internal to
// the search file.
//
// A connection is used by one thread at a time, as the engine's connections are.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <memory>
#include <string>

namespace desktop_store::search_file {

struct Closer {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
// Owns its engine connection, closed when it goes.
using Connection = std::unique_ptr<sqlite3, Closer>;

// Opens |path| with |flags| through |vfs| (null: the engine's default), waiting for
// other connections' locks up to korr::kBusyTimeoutMs a statement. Null on failure.
Connection OpenFile(const std::string& path, int flags, const char* vfs = nullptr);

// A search file: every page of it through the checks (checked_pages.h).
Connection OpenSearchConnection(const std::string& path, int flags);

// Whether the engine's last failure on |db| says that the file's bytes are not what the
// engine wrote: a page whose checksum differs or that is missing, or a structure that
// does not hold.
bool SaysDamaged(sqlite3* db);

// |what|, followed by the engine's text of |db|'s last failure when there is a |db|.
std::u16string EngineText(sqlite3* db, const char* what);

// Whether the caller's |stop| (may be null) asks the work to stop.
inline bool Stopped(const std::atomic<bool>* stop) { return stop && stop->load(std::memory_order_relaxed); }

}  // namespace desktop_store::search_file
