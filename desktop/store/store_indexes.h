// Indexes the store gains when it is opened.
//
// The store's tables and views stay exactly as the template has them; the indexes
// only make the message list, the tree and the duplicate test fast. Any SQLite
// program reads and writes a store with them as before, and a store from an earlier
// build, without them, gets them the first time it is opened.
#pragma once

#include <cstdint>
#include <string>

#include "desktop/store/sqlite_database.h"

namespace desktop_store {

// True when one or more of the indexes are missing (or the store cannot be read; then
// CreateStoreIndexes reports why).
bool StoreIndexesMissing(korr::CSqliteDatabase& db);
// Messages in the store, for deciding whether building the indexes deserves a
// progress window; -1 when unknown.
int64_t StoreMessageCount(korr::CSqliteDatabase& db);
// Creates every missing index in one transaction: all of them or none. False with the
// engine's text in db.LastError().
bool CreateStoreIndexes(korr::CSqliteDatabase& db);

}  // namespace desktop_store
