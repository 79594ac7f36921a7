// The multimedia content of a batch of exported messages, read from the store for a
// writer that writes parts (formats/outgoing_mms.h): the <mms> attributes, addresses and
// parts of the batch's messages are loaded together; each part's bytes are streamed
// from the store when the writer reaches it, so memory holds one batch's descriptions
// and one piece of data, never an attachment.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "desktop/store/sqlite_database.h"
#include "formats/outgoing_mms.h"

namespace desktop_jobs {

class StoredMmsBatch final {
 public:
  // Borrows |db|, used on the caller's thread.
  explicit StoredMmsBatch(korr::CSqliteDatabase& db);
  ~StoredMmsBatch();
  StoredMmsBatch(const StoredMmsBatch&) = delete;
  StoredMmsBatch& operator=(const StoredMmsBatch&) = delete;

  // Replaces what it holds with the content of the messages in |ids|. False with the
  // store's text in |error|.
  bool Load(const std::vector<int64_t>& ids, std::u16string& error);
  // The content of message |msg_id|, null for a plain message; valid until Load.
  const formats::OutgoingMms* Of(int64_t msg_id) const;

 private:
  class Data;
  struct Entry;
  korr::CSqliteDatabase& db_;
  std::vector<std::unique_ptr<Entry>> entries_;
  std::unordered_map<int64_t, size_t> index_;
};

}  // namespace desktop_jobs
