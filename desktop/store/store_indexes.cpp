#include "desktop/store/store_indexes.h"

#include "desktop/store/part_tables.h"

namespace desktop_store {
namespace {

// Each index serves the plans in query_plans.cpp:
//  - Folder, DTime: a folder's messages in delivery order (ties by MsgID, the index's
//    last column);
//  - Folder alone: the count of every folder in one pass over the smallest index, which
//    new messages, with the highest ids, join at the end of their folder's range;
//  - SendAddress, Folder: a contact's sent messages, and whether an address sent from
//    a Sentedbox folder;
//  - Sender and MsgRec.RecName: the first row of each name, which NameTable pairs
//    with the name;
//  - MsgRec.RecAddress, MsgID: a contact's received messages, from the index alone;
//  - MsgRec.MsgID: the recipients of one message;
//  - MsgID, Folder, DTime: the folder and delivery time of a message found by id, read
//    from a narrow index instead of the wide table row (a contact's messages put in
//    delivery order). New messages take the next ids, so it grows at its end.
//  - HWDTime, LWDTime: the import's test for a message already stored (one probe a
//    message instead of a scan of the store; see DuplicateIndex). High word first, so
//    that newer messages, what an import mostly brings, add at the index's end.
constexpr const char* kIndexes[][2] = {
    {"ix_SMSMsg_Folder_DTime", "create index if not exists ix_SMSMsg_Folder_DTime on SMSMsg(Folder, DTime)"},
    {"ix_SMSMsg_Folder", "create index if not exists ix_SMSMsg_Folder on SMSMsg(Folder)"},
    {"ix_SMSMsg_SendAddress_Folder",
     "create index if not exists ix_SMSMsg_SendAddress_Folder on SMSMsg(SendAddress, Folder)"},
    {"ix_SMSMsg_Sender", "create index if not exists ix_SMSMsg_Sender on SMSMsg(Sender)"},
    {"ix_MsgRec_RecAddress_MsgID",
     "create index if not exists ix_MsgRec_RecAddress_MsgID on MsgRec(RecAddress, MsgID)"},
    {"ix_MsgRec_RecName", "create index if not exists ix_MsgRec_RecName on MsgRec(RecName)"},
    {"ix_MsgRec_MsgID", "create index if not exists ix_MsgRec_MsgID on MsgRec(MsgID)"},
    {"ix_SMSMsg_HWDTime_LWDTime",
     "create index if not exists ix_SMSMsg_HWDTime_LWDTime on SMSMsg(HWDTime, LWDTime)"},
    {"ix_SMSMsg_MsgID_Folder_DTime",
     "create index if not exists ix_SMSMsg_MsgID_Folder_DTime on SMSMsg(MsgID, Folder, DTime)"},
};

}  // namespace

bool StoreIndexesMissing(korr::CSqliteDatabase& db) {
  for (const auto& index : kIndexes) {
    int64_t found = 0;
    if (db.QueryInt(&found, "select count(*) from sqlite_master where type = 'index' and name = ?",
                    {korr::MakeText(index[0])}) != 0 ||
        found == 0) {
      return true;
    }
  }
  bool present = false;
  return !ReadPartTablesPresent(db, present) || !present;
}

bool ReadMessageIdRange(korr::CSqliteDatabase& db, MessageIdRange& range) {
  // Two statements: the engine reads min() or max() alone from the key's end, but
  // both at once from every row.
  range = {};
  const int low = db.QueryInt(&range.lowest, "select min(MsgID) from SMSMsg");
  const int high = low < 0 ? -1 : db.QueryInt(&range.highest, "select max(MsgID) from SMSMsg");
  if (high < 0) return false;
  range.empty = low == 1 || high == 1;
  return true;
}

int64_t MessageIdRange::Count() const {
  if (empty) return 0;
  const uint64_t span = static_cast<uint64_t>(highest) - static_cast<uint64_t>(lowest);
  return span >= static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(span) + 1;
}

int64_t MessageIdRange::Middle() const {
  return static_cast<int64_t>(static_cast<uint64_t>(lowest) +
                              (static_cast<uint64_t>(highest) - static_cast<uint64_t>(lowest)) / 2);
}

int64_t StoreMessageCount(korr::CSqliteDatabase& db) {
  MessageIdRange range;
  return ReadMessageIdRange(db, range) ? range.Count() : -1;
}

bool CreateStoreIndexes(korr::CSqliteDatabase& db) {
  if (!db.BeginTransaction()) return false;
  for (const auto& index : kIndexes) {
    if (!db.Execute(index[1])) {
      db.RollbackTransaction();  // keeps the failure's text
      return false;
    }
  }
  if (!CreatePartTables(db)) {
    db.RollbackTransaction();
    return false;
  }
  return db.CommitOrRollback();
}

}  // namespace desktop_store
