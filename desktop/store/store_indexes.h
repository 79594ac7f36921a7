// Indexes the store gains when it is opened, and the tables that keep multimedia
// messages' parts (part_tables.h).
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

// True when one or more of the indexes or part tables are missing (or the store cannot be read; then
// CreateStoreIndexes reports why).
bool StoreIndexesMissing(korr::CSqliteDatabase& db);
// The lowest and highest MsgID, each read from the primary key at once (count(*)
// would read the table). False with the engine's text in db.LastError().
struct MessageIdRange {
  bool empty = true;  // no message: lowest and highest are 0
  int64_t lowest = 0, highest = 0;

  // At most how many messages there are: the span of the ids, which is their count
  // where the ids have no gaps (ours number them in order). Another program may have
  // stored any ids, from INT64_MIN to INT64_MAX; the span is capped at INT64_MAX.
  int64_t Count() const;
  // The id halfway between the two.
  int64_t Middle() const;
};
bool ReadMessageIdRange(korr::CSqliteDatabase& db, MessageIdRange& range);
// The range's Count, -1 when unknown: for sizing work by the store's size.
int64_t StoreMessageCount(korr::CSqliteDatabase& db);
// Creates every missing index and part table in one transaction: all of them or none. False with the
// engine's text in db.LastError().
bool CreateStoreIndexes(korr::CSqliteDatabase& db);

}  // namespace desktop_store
