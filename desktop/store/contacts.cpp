#include "desktop/store/contacts.h"

namespace desktop_store {
namespace {

// A commit that fails leaves the transaction open; end it so the store stays as it was.
bool Commit(korr::CSqliteDatabase& db) {
  if (db.CommitTransaction()) return true;
  db.RollbackTransaction();
  return false;
}

}  // namespace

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
  return address + u"(" + names.substr(2) + u")";
}

bool DeleteContact(korr::CSqliteDatabase& db, const std::u16string& address) {
  const std::string utf8 = korr::ToUtf8(address);
  if (!db.BeginTransaction()) return false;
  if (!db.Execute("delete from smsmsg where (sendaddress = ? or (msgid in (select msgid from msgrec where "
                  "recaddress = ? or recaddress in (select name from nametable where address = ?) ))) and "
                  "(folder like 'Inbox%' or folder like 'Sentedbox%')",
                  {korr::MakeText(utf8), korr::MakeText(utf8), korr::MakeText(utf8)}) ||
      !db.Execute("delete from msgrec where recaddress = ?", {korr::MakeText(utf8)})) {
    db.RollbackTransaction();
    return false;
  }
  return Commit(db);
}

bool DeleteMessage(korr::CSqliteDatabase& db, int32_t msg_id) {
  if (!db.Execute("delete from MsgRec where MsgID = ?", {korr::MakeInt64(msg_id)})) return false;
  return db.Execute("delete from SMSMsg where MsgId = ?", {korr::MakeInt64(msg_id)});
}

bool DeleteMessages(korr::CSqliteDatabase& db, const std::vector<int32_t>& ids) {
  if (!db.BeginTransaction()) return false;
  for (const int32_t id : ids) {
    if (!DeleteMessage(db, id)) {
      db.RollbackTransaction();
      return false;
    }
  }
  return Commit(db);
}

bool UpdateMessageText(korr::CSqliteDatabase& db, int32_t msg_id, const std::u16string& text) {
  const std::string utf8 = korr::ToUtf8(text);
  return db.Execute("update smsmsg set subject = ? where msgid = ?", {korr::MakeText(utf8), korr::MakeInt64(msg_id)});
}

}  // namespace desktop_store
