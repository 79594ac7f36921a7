// The contact list and the store's changes made from it: deleting a contact's
// conversation, deleting messages, and editing a message's text.
//
// Every operation runs on |db| on the caller's thread. A failure returns false with the
// engine's text in db.LastError(); the deleting operations then leave the store as it
// was. User values are bound, never written into the statements.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "desktop/store/sqlite_database.h"

namespace desktop_store {

// Every name an address is known under, by address in UTF-16 code unit order.
using ContactNames = std::map<std::u16string, std::vector<std::u16string>>;

// The addresses and names of NameTable, without the addresses this phone sent from
// (senders of Sentedbox messages), names in name order. Appends to |contacts|.
bool LoadContacts(korr::CSqliteDatabase& db, ContactNames& contacts);
// The statement LoadContacts runs.
extern const char kContactsStatement[];

// "address(name, name)" with the names that differ from the address; the bare address
// when it has no such names or is not in |contacts|.
std::u16string ContactLabel(const ContactNames& contacts, const std::u16string& address);

// Deletes the conversation with |address| (as AddressCondition selects it) and the
// recipient and part rows of exactly those messages (and data no other part uses), in
// one transaction; every other recipient
// row stays, also those naming |address|. |deleted|, when given, receives the number
// of messages deleted.
bool DeleteContact(korr::CSqliteDatabase& db, const std::u16string& address, int32_t* deleted = nullptr);
// Deletes one message with its recipients and parts (and data no other part uses), all
// or nothing; runs in the caller's transaction, if any.
// |deleted| receives 1, or 0 when no message has the id (which is no failure).
bool DeleteMessage(korr::CSqliteDatabase& db, int64_t msg_id, int32_t* deleted = nullptr);
// Deletes every listed message, in list order, all or none. |deleted| receives how many
// existed and were deleted: an id listed twice or unknown counts once or not at all.
bool DeleteMessages(korr::CSqliteDatabase& db, const std::vector<int64_t>& ids, int32_t* deleted = nullptr);
// Replaces a message's text; an empty text is stored as '' rather than NULL. |changed|
// receives 1, or 0 when no message has the id (which is no failure).
bool UpdateMessageText(korr::CSqliteDatabase& db, int64_t msg_id, const std::u16string& text,
                       int32_t* changed = nullptr);

}  // namespace desktop_store
