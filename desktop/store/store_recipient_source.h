// The desktop program's recipients for the message writers: read from the store.
#pragma once

#include "desktop/store/sqlite_database.h"
#include "formats/record_message.h"

namespace desktop_store {

// Borrows |db|, which must outlive the object; used on the connection's thread.
class StoreRecipientSource final : public formats::RecipientSource {
 public:
  explicit StoreRecipientSource(korr::CSqliteDatabase& db) : db_(db) {}
  // On failure |store_error| is the engine's text and |out| is unchanged.
  bool LoadRecipients(int64_t msg_id, formats::RecipientList& out, std::u16string& store_error) override;

 private:
  korr::CSqliteDatabase& db_;
};

}  // namespace desktop_store
