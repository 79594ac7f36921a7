// The tables that keep multimedia messages' parts in the store file itself, beside the
// message tables, which stay exactly as the template has them:
//
//   MmsData(DataID, Sha256, Size, Bytes)   one row per distinct content (SHA-256), so
//                                          the same picture in many messages or backups
//                                          is stored once
//   MmsPart(MsgID, Ord, Seq, Ct, Name, DataState, DataID, Attributes)
//                                          one row per <part>, Ord its place in the file
//   MmsInfo(MsgID, PartsKey, Attributes)   one row per <mms>: its attributes and the
//                                          key the duplicate test compares
//   MmsAddr(MsgID, Ord, Address, Type, Charset, Attributes)  one row per <addr>
//
// Attributes columns hold every attribute of the element in file order
// (formats/mms_content.h, EncodeAttributes). docs/file-formats.md describes them.
// Any SQLite program reads and writes them; no extension is needed.
//
// A message's rows here come and go with its SMSMsg row: the import stores them in its
// transaction, every delete of ours deletes them in its own. Rows left behind by
// another program's delete are never read (readers join SMSMsg) and are swept on open.
//
// Every operation runs on |db| on the caller's thread, in the caller's transaction if
// any. False with the engine's text in db.LastError().
#pragma once

#include <cstdint>
#include <string>

#include "desktop/store/sqlite_database.h"

namespace desktop_store {

// Whether all four tables and their indexes are there (a store from an earlier build lacks them until
// CreatePartTables runs). False with |present| unset on a failure.
bool ReadPartTablesPresent(korr::CSqliteDatabase& db, bool& present);
// Creates whatever is missing of the tables and their indexes.
bool CreatePartTables(korr::CSqliteDatabase& db);

// Deletes the part, info and address rows of the messages whose ids the statement
// |ids_sql| selects (bound with |params|), and then the data no part uses any more.
// Nothing to do, and true, when the store has no part tables.
bool DeletePartsOf(korr::CSqliteDatabase& db, const std::string& ids_sql, const korr::CSqliteParams& params = {});

// Deletes the rows of messages that SMSMsg no longer holds, and data no part uses, in
// one transaction; |swept| (when given) receives how many rows went. Costs one pass
// over the part tables' keys when there is nothing to sweep.
bool SweepOrphanParts(korr::CSqliteDatabase& db, int64_t* swept = nullptr);

}  // namespace desktop_store
