// A table of the SQLite platform: the children of one kind of one parent row (stores
// under 0, subfolders or messages of a folder, recipients of a message) in id order,
// which is creation order. Each read asks the file for the rows after the current
// position, so rows added or deleted after the table was opened are seen.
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

 private:
  static constexpr int64_t kEnd = INT64_MAX;

  Database& db_;
  const int64_t parent_id_;
  const ObjectKind kind_;
  std::vector<PropTag> columns_;
  int64_t position_ = 0;  // id of the row before the cursor; 0: at the beginning
  std::vector<int64_t> ids_;
  std::vector<PropertySet> stored_;
  std::vector<ValueSource> values_;
};

}  // namespace messaging::sqlite_store
