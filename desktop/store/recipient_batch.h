// The recipients of many messages from one statement over MsgRec.
//
// The template's MsgRec has no index on MsgID; the store gains one when it opens, but a
// store another program left without it reads the whole table for each message asked
// on its own: writing or listing n messages that way would read it n times. A batch
// asks once for a whole set of messages (a page's worth through the index, a larger
// set in one pass over the table) and answers each message from memory with the same
// rows, in the same (row id) order, as the one-message query.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "desktop/store/sqlite_database.h"
#include "formats/record_message.h"

namespace desktop_store {

class RecipientBatch final {
 public:
  // Reads the recipients of |ids|, replacing what the batch held. False with the
  // store's LastError set.
  bool Load(korr::CSqliteDatabase& db, const std::vector<int64_t>& ids);
  bool Holds(int64_t msg_id) const { return ids_.count(msg_id) != 0; }
  // Appends copies of the recipients of |msg_id|, a message the batch holds.
  void Append(int64_t msg_id, formats::RecipientList& out) const;

 private:
  std::unordered_set<int64_t> ids_;
  std::unordered_map<int64_t, std::vector<formats::SmsRecipient>> by_message_;
};

// Recipients for writing a known sequence of messages: loads them for the next
// |chunk| messages at a time, in the order given, which is the order the writer asks
// in. A message outside the sequence is asked for on its own. Borrows |db|.
class BatchedRecipientSource final : public formats::RecipientSource {
 public:
  BatchedRecipientSource(korr::CSqliteDatabase& db, std::vector<int64_t> ids_in_order, size_t chunk = 250000);
  bool LoadRecipients(int64_t msg_id, formats::RecipientList& out, std::u16string& store_error) override;

 private:
  korr::CSqliteDatabase& db_;
  std::vector<int64_t> ids_;
  size_t chunk_;
  size_t next_ = 0;  // the first message of the sequence not loaded yet
  RecipientBatch batch_;
};

}  // namespace desktop_store
