#include "desktop/store/store_indexes.h"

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
    int32_t found = 0;
    if (db.QueryInt(&found, "select count(*) from sqlite_master where type = 'index' and name = ?",
                    {korr::MakeText(index[0])}) != 0 ||
        found == 0) {
      return true;
    }
  }
  return false;
}

int64_t StoreMessageCount(korr::CSqliteDatabase& db) {
  int32_t highest = 0;
  // The highest id is read from the primary key at once, where count(*) reads the table.
  const int result = db.QueryInt(&highest, "select max(MsgID) from SMSMsg");
  if (result < 0) return -1;
  return result == 1 ? 0 : highest;
}

bool CreateStoreIndexes(korr::CSqliteDatabase& db) {
  if (!db.BeginTransaction()) return false;
  for (const auto& index : kIndexes) {
    if (!db.Execute(index[1])) {
      db.RollbackTransaction();  // keeps the failure's text
      return false;
    }
  }
  return db.CommitOrRollback();
}

}  // namespace desktop_store
