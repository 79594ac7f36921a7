/*
 * Creates, checks and empties the four part tables and their two indexes. DeletePartsOf and
 * SweepOrphanParts first ask ReadPartTablesPresent and do nothing without the tables. Both put
 * candidate data ids into the temporary table freed_data. kFreeData then deletes only the data
 * that no remaining MmsPart row names, so data shared with other messages stays.
 */
#include "desktop/store/part_tables.h"

namespace desktop_store {
namespace {

// Pairs of table name and create statement; CreatePartTables runs only the statements. The unique
// Sha256 column makes SQLite's automatic index sqlite_autoindex_MmsData_1, which the sweep names.
constexpr const char* kTables[][2] = {
    {"MmsData",
     "create table if not exists MmsData(DataID integer primary key, Sha256 blob unique not null, "
     "Size integer not null, Bytes blob not null)"},
    {"MmsPart",
     "create table if not exists MmsPart(MsgID integer not null, Ord integer not null, Seq integer, Ct text, "
     "Name text, DataState integer not null, DataID integer, Attributes text not null, primary key(MsgID, Ord))"},
    {"MmsInfo", "create table if not exists MmsInfo(MsgID integer primary key, PartsKey blob, Attributes text not null)"},
    {"MmsAddr",
     "create table if not exists MmsAddr(MsgID integer not null, Ord integer not null, Address text, Type integer, "
     "Charset text, Attributes text not null, primary key(MsgID, Ord))"},
};
// The primary keys serve a message's parts and addresses; these the freeing of data
// and the duplicate test.
constexpr const char* kIndexes[] = {
    "create index if not exists ix_MmsPart_DataID on MmsPart(DataID)",
    "create index if not exists ix_MmsInfo_PartsKey on MmsInfo(PartsKey)",
};

// Data that no part names. The ids come from the deleted parts, or from all data on a
// sweep; each is tested through the index on MmsPart(DataID).
constexpr char kFreeData[] =
    "delete from MmsData where DataID in (select DataID from temp.freed_data) and not exists "
    "(select 1 from MmsPart where MmsPart.DataID = MmsData.DataID)";

// Runs |statements| in order with the same |params| and stops at the first failure.
bool Run(korr::CSqliteDatabase& db, std::initializer_list<const char*> statements,
         const korr::CSqliteParams& params = {}) {
  for (const char* sql : statements) {
    if (!db.Execute(sql, params)) return false;
  }
  return true;
}

}  // namespace

bool ReadPartTablesPresent(korr::CSqliteDatabase& db, bool& present) {
  int64_t found = 0;
  if (db.QueryInt(&found,
                  "select count(*) from sqlite_master where type in ('table', 'index') and name in "
                  "('MmsData', 'MmsPart', 'MmsInfo', 'MmsAddr', 'ix_MmsPart_DataID', 'ix_MmsInfo_PartsKey')") < 0) {
    return false;
  }
  // Six means all four tables and both indexes. A partial set reads as absent, and
  // CreatePartTables' "if not exists" statements add only what is missing.
  present = found == 6;
  return true;
}

bool CreatePartTables(korr::CSqliteDatabase& db) {
  // All in one transaction, so a failure leaves none of the new tables or indexes behind.
  if (!db.BeginTransaction()) return false;
  for (const auto& table : kTables) {
    if (!db.Execute(table[1])) {
      db.RollbackTransaction();
      return false;
    }
  }
  for (const char* index : kIndexes) {
    if (!db.Execute(index)) {
      db.RollbackTransaction();
      return false;
    }
  }
  return db.CommitOrRollback();
}

bool DeletePartsOf(korr::CSqliteDatabase& db, const std::string& ids_sql, const korr::CSqliteParams& params) {
  bool present = false;
  if (!ReadPartTablesPresent(db, present)) return false;
  if (!present) return true;
  // The data ids are kept aside before their parts go, in the connection's temporary
  // schema, never in the store file.
  const std::string in = " where MsgID in (" + ids_sql + ")";
  // The data ids must be copied out before the MmsPart rows that hold them are deleted. "insert or
  // ignore" collapses ids shared by several parts onto the primary key. The same |params| are
  // bound to each statement that uses |ids_sql|. freed_data is emptied before and after, so ids
  // from an earlier call never free data.
  return Run(db, {"create temp table if not exists freed_data(DataID integer primary key)",
                  "delete from temp.freed_data"}) &&
         db.Execute("insert or ignore into temp.freed_data select DataID from MmsPart" + in +
                        " and DataID is not null",
                    params) &&
         db.Execute("delete from MmsPart" + in, params) && db.Execute("delete from MmsInfo" + in, params) &&
         db.Execute("delete from MmsAddr" + in, params) && Run(db, {kFreeData, "delete from temp.freed_data"});
}

bool SweepOrphanParts(korr::CSqliteDatabase& db, int64_t* swept) {
  // Zero from the start, so a failure, or an early return with nothing to sweep, reports no rows.
  if (swept) *swept = 0;
  bool present = false;
  if (!ReadPartTablesPresent(db, present)) return false;
  if (!present) return true;
  // The usual answer, nothing, from the keys alone: each table's message ids against
  // SMSMsg's primary key, and each data id against the index on MmsPart(DataID).
  constexpr char kOrphans[] =
      "select (select count(*) from (select distinct MsgID from MmsPart) p where not exists "
      "(select 1 from SMSMsg where SMSMsg.MsgID = p.MsgID)) + "
      "(select count(*) from MmsInfo i where not exists (select 1 from SMSMsg where SMSMsg.MsgID = i.MsgID)) + "
      "(select count(*) from (select distinct MsgID from MmsAddr) a where not exists "
      "(select 1 from SMSMsg where SMSMsg.MsgID = a.MsgID)) + "
      "(select count(*) from MmsData d indexed by sqlite_autoindex_MmsData_1 where not exists "
      "(select 1 from MmsPart where MmsPart.DataID = d.DataID))";
  // The data term reads every DataID from the Sha256 index, whose entries carry it, instead of the
  // table rows that hold Bytes. A total of 0 returns without opening a transaction.
  int64_t orphans = 0;
  if (db.QueryInt(&orphans, kOrphans) < 0) return false;
  if (orphans == 0) return true;
  constexpr char kGone[] = " where not exists (select 1 from SMSMsg where SMSMsg.MsgID = T.MsgID)";
  if (!db.BeginTransaction()) return false;
  int64_t count = 0;
  bool ok = true;
  for (const char* table : {"MmsPart", "MmsInfo", "MmsAddr"}) {
    ok = ok && db.Execute(std::string("delete from ") + table + " as T" + kGone);
    // Changes counts the rows of each delete as soon as it runs.
    if (ok) count += db.Changes();
  }
  // Every data id is a candidate here, and kFreeData is the last statement, so the Changes read
  // next counts the data rows it deleted.
  ok = ok && Run(db, {"create temp table if not exists freed_data(DataID integer primary key)",
                      "delete from temp.freed_data", "insert into temp.freed_data select DataID from MmsData indexed by sqlite_autoindex_MmsData_1",
                      kFreeData});
  if (ok) count += db.Changes();
  ok = ok && db.Execute("delete from temp.freed_data");
  if (!ok) {
    db.RollbackTransaction();
    return false;
  }
  if (!db.CommitOrRollback()) return false;
  // Set only after the commit, so |swept| never counts rows that were rolled back.
  if (swept) *swept = count;
  return true;
}

}  // namespace desktop_store
