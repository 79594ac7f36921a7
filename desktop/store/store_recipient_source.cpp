/*
 * Lets the message writers read a message's recipients from the store, passing on the engine's
 * text when reading fails.
 */
#include "desktop/store/store_recipient_source.h"

#include "desktop/store/message_queries.h"

namespace desktop_store {

bool StoreRecipientSource::LoadRecipients(int64_t msg_id, formats::RecipientList& out,
                                          std::u16string& store_error) {
  if (desktop_store::LoadRecipients(db_, msg_id, out)) return true;
  store_error = db_.LastError();
  return false;
}

}  // namespace desktop_store
