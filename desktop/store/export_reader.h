// Reading the messages of an export from the store, in the export's order: a batch of
// whole rows at a time, so that an export of the whole store holds one batch and not
// the store, or one message at a time straight from the statements as UTF-8, for a
// writer that takes such texts (formats/utf8_message.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "desktop/store/sqlite_database.h"
#include "desktop/store/sqlite_row.h"
#include "desktop/store/sqlite_statement.h"
#include "formats/utf8_message.h"

namespace desktop_store {

// One message as the direct path reads it: views into the statements and into
// |owned|, valid until the next read.
struct Utf8Row {
  formats::Utf8Message message;
  std::vector<formats::Utf8Recipient> recipients;
  std::string owned[5];           // texts of a row that had to be converted
  std::string recipient_bytes;    // the recipients' texts, one after the other
};

// What a missing message's batch fails with.
inline constexpr char16_t kMessageNoLongerStored[] = u"the message is no longer in the store";

// The SMSMsg rows of a list of message ids, in the list's order, read from the store
// when asked for. A message that is no longer stored fails the batch it is in, as
// the file's count of messages could not be kept. Borrows |db|; uses it on the
// caller's thread.
class ExportReader final {
 public:
  ExportReader(korr::CSqliteDatabase& db, std::vector<int64_t> ids, size_t batch_size = 500)
      : db_(db), ids_(std::move(ids)), batch_size_(batch_size) {}
  ~ExportReader();
  ExportReader(const ExportReader&) = delete;
  ExportReader& operator=(const ExportReader&) = delete;

  // How many rows there are in all.
  size_t Total() const { return ids_.size(); }
  const std::vector<int64_t>& ids() const { return ids_; }
  // Replaces |batch| with the next rows, none after the last. On failure |error| is
  // the reason and |batch| holds the rows before the one that could not be read.
  bool NextBatch(korr::CSqliteVector& batch, std::u16string& error);
  // Reads the first batch now, so that a store that cannot give its rows fails before
  // a file is chosen; false with the reason in the store's LastError.
  bool ReadAhead();

  // The direct path, for a writer that takes UTF-8 texts (formats::Utf8MessageWriter):
  // the next message, with the texts and values the rows of the batches would give,
  // read one message at a time without building rows. True with |end| set after the
  // last message. Fails with the text a batch would fail with. Not to be mixed with
  // NextBatch, except that a batch read ahead is served first.
  bool NextUtf8(Utf8Row& row, bool& end, std::u16string& error);
  // The recipients of the message NextUtf8 gave last, as the writer asks for them:
  // fails with WriteSms's text for recipients that cannot be read.
  bool RecipientsUtf8(Utf8Row& row, std::u16string& error);
  // Whether NextUtf8 finds each message and its recipients through the primary key
  // and an index; reading them one message at a time would otherwise scan the tables.
  static bool ReadsRecipientsByIndex(korr::CSqliteDatabase& db);

 private:
  bool ReadBatch(korr::CSqliteVector& batch, std::u16string& error);
  // NextUtf8's reads share one read transaction a batch's worth of messages at a
  // time, as one statement of a batch would: a lock taken and a cache checked once a
  // batch, not twice a message. The engine keeps it open while either statement is
  // on a row; resetting both ends it, and lets writers in between batches.
  void EndRead();
  // Steps |statement|; false on an error. |on_row| tells whether a row came.
  static bool Step(korr::SqliteStatement& statement, bool& on_row);

  korr::CSqliteDatabase& db_;
  std::vector<int64_t> ids_;
  size_t batch_size_;
  size_t next_ = 0;
  bool read_ahead_ = false;
  korr::CSqliteVector ahead_;
  size_t ahead_used_ = 0;  // rows of |ahead_| NextUtf8 has given
  korr::SqliteStatement message_statement_;
  korr::SqliteStatement recipient_statement_;
  bool message_on_row_ = false;    // the statement stands on a row not yet passed
  bool recipient_on_row_ = false;
  int64_t last_msg_id_ = 0;        // of the message NextUtf8 gave last
  std::shared_ptr<const korr::CSqliteColumns> message_columns_, recipient_columns_;
  std::vector<size_t> recipient_ends_;  // where each recipient's name and address end
  bool in_read_ = false;                // a batch of reads is under way
  size_t read_left_ = 0;                // messages it may still serve
};

}  // namespace desktop_store
