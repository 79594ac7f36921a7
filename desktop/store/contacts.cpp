/*
 * Reads the contact list and changes the message store. LoadContacts groups NameTable rows by
 * address, and ContactLabel turns one address's names into its label. The deletes remove parts,
 * then recipient rows, then messages, in a transaction. The deleted count is read from the
 * engine's changes right after the message delete, so that statement must stay last before the
 * count is taken.
 */
#include "desktop/store/contacts.h"

#include "desktop/store/part_tables.h"

namespace desktop_store {

const char kContactsStatement[] =
    "select * from nametable where address not in (select sendaddress from smsmsg where folder like "
    "'Sentedbox%' group by sendaddress having sendaddress is not null) and address is not null order "
    "by name asc";

bool LoadContacts(korr::CSqliteDatabase& db, ContactNames& contacts) {
  korr::CSqliteVector rows;
  if (!db.Query(rows, kContactsStatement)) {
    return false;
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    // operator[] adds an address the first time it is seen. Each row appends its name, so repeated
    // rows give repeated names, in the statement's name order.
    contacts[korr::FromUtf8(rows[i].GetText(u"address"))].push_back(korr::FromUtf8(rows[i].GetText(u"name")));
  }
  return true;
}

std::u16string ContactLabel(const ContactNames& contacts, const std::u16string& address) {
  const auto found = contacts.find(address);
  if (found == contacts.end()) return address;
  std::u16string names;
  for (const std::u16string& name : found->second) {
    if (name != address) names += u", " + name;
  }
  if (names.empty()) return address;
  // substr(2) drops the leading ", ": address "+49" with names "Anna" and "+49" gives "+49(Anna)".
  return address + u"(" + names.substr(2) + u")";
}

bool DeleteContact(korr::CSqliteDatabase& db, const std::u16string& address, int32_t* deleted) {
  const std::string utf8 = korr::ToUtf8(address);
  if (!db.BeginTransaction()) return false;
  // The conversation is chosen through MsgRec, so its ids are kept aside before any
  // recipient row goes: then exactly the recipients of the deleted messages go with
  // them, and messages kept elsewhere (a Draft to the contact) keep theirs. The list
  // lives in the connection's temporary schema, never in the store file.
  if (!db.Execute("drop table if exists temp.contact_conversation") ||
      !db.Execute("create temp table contact_conversation as select msgid from smsmsg where (sendaddress = ? or "
                  "(msgid in (select msgid from msgrec where recaddress = ? or recaddress in (select name from "
                  "nametable where address = ?) ))) and (folder like 'Inbox%' or folder like 'Sentedbox%')",
                  {korr::MakeText(utf8), korr::MakeText(utf8), korr::MakeText(utf8)}) ||
      !DeletePartsOf(db, "select msgid from temp.contact_conversation") ||
      !db.Execute("delete from msgrec where msgid in (select msgid from temp.contact_conversation)") ||
      !db.Execute("delete from smsmsg where msgid in (select msgid from temp.contact_conversation)")) {
    // Any failed step in the chain rolls back the whole transaction.
    db.RollbackTransaction();
    return false;
  }
  // Taken right after the smsmsg delete, before the drop statement changes the engine's count, so
  // it is the number of messages removed.
  const int32_t count = db.Changes();
  if (!db.Execute("drop table temp.contact_conversation")) {
    db.RollbackTransaction();
    return false;
  }
  if (!db.CommitOrRollback()) return false;
  // Written only after the commit succeeded.
  if (deleted) *deleted = count;
  return true;
}

bool DeleteMessage(korr::CSqliteDatabase& db, int64_t msg_id, int32_t* deleted) {
  if (!db.BeginTransaction()) return false;
  // The single id goes to DeletePartsOf as a one-row select. Parts go first, then recipients, then
  // the message itself.
  const bool ok = DeletePartsOf(db, "select ?", {korr::MakeInt64(msg_id)}) &&
                  db.Execute("delete from MsgRec where MsgID = ?", {korr::MakeInt64(msg_id)}) &&
                  db.Execute("delete from SMSMsg where MsgId = ?", {korr::MakeInt64(msg_id)});
  if (!ok) {
    db.RollbackTransaction();
    return false;
  }
  // Changes of the last statement, the SMSMsg delete: 1, or 0 for an unknown id.
  const int32_t count = db.Changes();
  if (!db.CommitOrRollback()) return false;
  if (deleted) *deleted = count;
  return true;
}

bool DeleteMessages(korr::CSqliteDatabase& db, const std::vector<int64_t>& ids, int32_t* deleted) {
  if (!db.BeginTransaction()) return false;
  int32_t total = 0;
  // Each id is deleted and counted on its own, so a repeated id finds nothing the second time and
  // adds 0.
  for (const int64_t id : ids) {
    int32_t one = 0;
    if (!DeleteMessage(db, id, &one)) {
      db.RollbackTransaction();
      return false;
    }
    total += one;
  }
  if (!db.CommitOrRollback()) return false;
  if (deleted) *deleted = total;
  return true;
}

bool UpdateMessageText(korr::CSqliteDatabase& db, int64_t msg_id, const std::u16string& text, int32_t* changed) {
  const std::string utf8 = korr::ToUtf8(text);
  if (!db.Execute("update smsmsg set subject = ? where msgid = ?", {korr::MakeText(utf8), korr::MakeInt64(msg_id)})) {
    return false;
  }
  // 0 when no row has |msg_id|.
  if (changed) *changed = db.Changes();
  return true;
}

}  // namespace desktop_store
