// A table of the SQLite platform: the children of one kind of one parent row (stores
// under 0, subfolders or messages of a folder, recipients of a message) in id order,
// which is creation order. Rows added or deleted after the table was opened are seen.
//
// Reads go ahead of the caller: a read of a few rows fetches up to kReadAhead, and the
// next reads are answered from those while nothing that reads see has changed (see
// Database::Generation), so walking a table a row at a time costs one statement per
// kReadAhead rows and gives the same rows as asking each time.
//
// FindRow evaluates equality on 32-bit and FILETIME properties in one statement (on
// the delivery-time index for a folder's messages, see store_database.h); a row read
// right after it is read alone, as the caller usually wants only the row found.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "device/messaging/sqlite_objects.h"

namespace messaging::sqlite_store {

class Table final : public Counted<IMAPITable> {
 public:
  Table(Database& db, int64_t parent_id, ObjectKind kind, std::initializer_list<PropTag> columns)
      : db_(db), parent_id_(parent_id), kind_(kind), columns_(columns) {}

  Status SetColumns(std::span<const PropTag> columns, uint32_t flags) override;
  Status QueryRows(int32_t row_count, uint32_t flags, RowSet** rows) override;
  Status GetRowCount(uint32_t flags, uint32_t* count) override;
  Status SeekRow(Bookmark bookmark, int32_t row_count, int32_t* rows_sought) override;
  Status FindRow(const Restriction& restriction, Bookmark origin, uint32_t flags) override;

 private:
  static constexpr int64_t kEnd = INT64_MAX;
  static constexpr int64_t kReadAhead = 256;

  // The stored properties the columns need; all of them when that list would be long.
  std::vector<PropTag> NeededTags() const;
  // Where the next |row_count| rows start in ids_, when the rows read ahead hold them
  // with the properties in |tags|.
  bool ReadAhead(bool need_stored, const std::vector<PropTag>& tags, int32_t row_count, size_t* first);

  Database& db_;
  const int64_t parent_id_;
  const ObjectKind kind_;
  std::vector<PropTag> columns_;
  int64_t position_ = 0;  // id of the row before the cursor; 0: at the beginning
  bool found_ = false;    // FindRow moved the cursor and nothing was read since
  // The rows read ahead: ids_ (with stored_ when read with properties) are the rows
  // after ahead_from_, up to the table's end when ahead_complete_.
  std::vector<int64_t> ids_;
  std::vector<PropertySet> stored_;
  bool ahead_valid_ = false;
  bool ahead_stored_ = false;
  std::vector<PropTag> ahead_tags_;  // the properties stored_ holds; empty: all
  bool ahead_complete_ = false;
  int64_t ahead_from_ = 0;
  size_t ahead_next_ = 0;  // the first of ids_ not handed out yet
  uint64_t ahead_generation_ = 0;
  std::vector<ValueSource> values_;
};

}  // namespace messaging::sqlite_store
