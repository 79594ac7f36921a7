// Where the export job takes its rows from: a batch at a time, in export order, so
// that an export of the whole store holds one batch of rows and not the store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "desktop/store/export_reader.h"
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
  // Appends the ids of every message, in export order.
  virtual void MessageIds(std::vector<int64_t>& ids) const = 0;
};

// Rows already loaded: the selection or the page on screen. Borrows |rows|, which
// stay untouched while the job runs.
class LoadedRows final : public ExportRows {
 public:
  explicit LoadedRows(const korr::CSqliteVector& rows, size_t batch_size = 500)
      : rows_(rows), batch_size_(batch_size) {}
  size_t Total() const override { return rows_.size(); }
  bool NextBatch(korr::CSqliteVector& batch, std::u16string& error) override;
  void MessageIds(std::vector<int64_t>& ids) const override;

 private:
  const korr::CSqliteVector& rows_;
  size_t batch_size_;
  size_t next_ = 0;
};

// The rows of a list of message ids, read from the store a batch at a time as the
// store's ExportReader reads them (export_reader.h), which also serves the direct path
// of a writer that takes UTF-8 texts. Borrows |db|; uses it on the caller's thread.
class StoredRows final : public ExportRows {
 public:
  StoredRows(korr::CSqliteDatabase& db, std::vector<int64_t> ids, size_t batch_size = 500)
      : reader_(db, std::move(ids), batch_size) {}
  size_t Total() const override { return reader_.Total(); }
  bool NextBatch(korr::CSqliteVector& batch, std::u16string& error) override {
    return reader_.NextBatch(batch, error);
  }
  void MessageIds(std::vector<int64_t>& ids) const override {
    ids.insert(ids.end(), reader_.ids().begin(), reader_.ids().end());
  }
  // See ExportReader.
  bool ReadAhead() { return reader_.ReadAhead(); }
  desktop_store::ExportReader& reader() { return reader_; }

 private:
  desktop_store::ExportReader reader_;
};

}  // namespace desktop_jobs
