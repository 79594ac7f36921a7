// Where the export job takes its rows from: a batch at a time, in export order, so
// that an export of the whole store holds one batch of rows and not the store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "desktop/store/sqlite_database.h"
#include "desktop/store/sqlite_row.h"

namespace desktop_jobs {

class ExportRows {
 public:
  virtual ~ExportRows() = default;
  // How many rows there are in all; known before the first batch.
  virtual size_t Total() const = 0;
  // Replaces |batch| with the next rows, none after the last. On failure |error| is
  // the reason and |batch| holds the rows before the one that could not be read.
  virtual bool NextBatch(korr::CSqliteVector& batch, std::u16string& error) = 0;
};

// Rows already loaded: the selection or the page on screen. Borrows |rows|, which
// stay untouched while the job runs.
class LoadedRows final : public ExportRows {
 public:
  explicit LoadedRows(const korr::CSqliteVector& rows, size_t batch_size = 500)
      : rows_(rows), batch_size_(batch_size) {}
  size_t Total() const override { return rows_.size(); }
  bool NextBatch(korr::CSqliteVector& batch, std::u16string& error) override;

 private:
  const korr::CSqliteVector& rows_;
  size_t batch_size_;
  size_t next_ = 0;
};

// The SMSMsg rows of a list of message ids, in the list's order, read from the store
// when asked for. A message that is no longer stored fails the batch it is in, as
// the file's count of messages could not be kept. Borrows |db|; uses it on the
// caller's thread.
class StoredRows final : public ExportRows {
 public:
  StoredRows(korr::CSqliteDatabase& db, std::vector<int64_t> ids, size_t batch_size = 500)
      : db_(db), ids_(std::move(ids)), batch_size_(batch_size) {}
  size_t Total() const override { return ids_.size(); }
  bool NextBatch(korr::CSqliteVector& batch, std::u16string& error) override;
  // Reads the first batch now, so that a store that cannot give its rows fails before
  // a file is chosen; false with the reason in the store's LastError.
  bool ReadAhead();

 private:
  bool ReadBatch(korr::CSqliteVector& batch, std::u16string& error);

  korr::CSqliteDatabase& db_;
  std::vector<int64_t> ids_;
  size_t batch_size_;
  size_t next_ = 0;
  bool read_ahead_ = false;
  korr::CSqliteVector ahead_;
};

// What a missing message's batch fails with.
inline constexpr char16_t kMessageNoLongerStored[] = u"the message is no longer in the store";

}  // namespace desktop_jobs
