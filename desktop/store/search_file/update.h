// Bringing the search file (format.h) up to date after one of our own imports, instead
// of building it anew: the import notes the store's state before its first write and
// whether the file matched it, and the state right after its commit; UpdateSearchFile
// then adds the messages it stored, in one transaction of the file, when nothing else
// wrote meanwhile. Refused or failed, the file stays as it was, stale, for the next
// build.
#pragma once

#include <atomic>
#include <string>

#include "desktop/store/search_file/store_state.h"
#include "desktop/store/sqlite_database.h"

namespace desktop_store {

// What an import saw of the store, inside its own transaction: its state before its first
// write, and whether the search file recorded exactly that state. Once the import has
// committed: whether its commit changed the store (|wrote|), and the state right after
// it (|after|; counter -1 when it could not be read).
struct SearchFileBefore {
  StoreState state;
  bool file_current = false;
  bool wrote = false;
  StoreState after;
};

// Fills |before| on |db|, which is in its outermost write transaction and has not
// written yet. Anything unreadable leaves file_current false.
SearchFileBefore ReadSearchFileBefore(korr::CSqliteDatabase& db);

// Completes |before| on |db| once the import's transaction has committed (|wrote|: the
// transaction changed the store): reads the store's state in a read transaction of its
// own, held until the clock has passed the state's change time (store_state.h). Does
// nothing when the file did not match before. Any failure leaves |after| unread.
void ReadSearchFileAfter(korr::CSqliteDatabase& db, bool wrote, SearchFileBefore& before);

// Brings the search file beside |store_path| up to date with what an import added,
// given what it saw before: in one transaction of the file, its messages' texts and the
// new list order, both as a build computes them. Only when that is the same as a
// build: the file recorded |before|'s state until now, the store changed only by the
// import's own commit (the change counter moved by exactly that one commit, the file is
// the same), and it is now exactly as it was right after that commit. False otherwise,
// or on any failure, or when |stop| is set; the file is then untouched and the reason in
// |error|. A file this process trusted before is trusted after. Opens connections of
// its own; any thread.
bool UpdateSearchFile(const std::u16string& store_path, const SearchFileBefore& before,
                      const std::atomic<bool>* stop, std::u16string& error);

}  // namespace desktop_store
