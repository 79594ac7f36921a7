#include "device/messaging/sqlite_table.h"

#include <algorithm>

#include "device/messaging/value_buffer.h"

namespace messaging::sqlite_store {

Status Table::SetColumns(std::span<const PropTag> columns, uint32_t) {
  if (columns.empty()) return MAPI_E_BAD_ARGUMENT;
  columns_.assign(columns.begin(), columns.end());
  return MAPI_OK;
}

Status Table::QueryRows(int32_t row_count, uint32_t, RowSet** rows) {
  if (!rows) return MAPI_E_BAD_ARGUMENT;
  *rows = nullptr;
  if (row_count <= 0) return MAPI_E_BAD_ARGUMENT;
  const bool need_stored =
      std::any_of(columns_.begin(), columns_.end(), [](PropTag tag) { return tag != PR_ENTRYID; });
  const Status read = need_stored ? db_.ChildrenWithProps(parent_id_, kind_, position_, row_count, &ids_, &stored_)
                                  : db_.Children(parent_id_, kind_, position_, row_count, &ids_);
  if (read) return read;
  RowSet* set = AllocateRowSet(static_cast<uint32_t>(ids_.size()));
  if (!set) return MAPI_E_NO_MEMORY;
  ComputedValues computed;
  for (size_t i = 0; i < ids_.size(); ++i) {
    ColumnValues(kind_, ids_[i], need_stored ? &stored_[i] : nullptr, columns_, computed, values_);
    PropValue* packed = PackValues(values_);
    if (!packed) {
      FreeRowSet(set);
      return MAPI_E_NO_MEMORY;
    }
    set->rows[i].values = packed;
    set->rows[i].value_count = static_cast<uint32_t>(values_.size());
  }
  if (!ids_.empty()) position_ = ids_.back();
  *rows = set;
  return MAPI_OK;
}

Status Table::GetRowCount(uint32_t, uint32_t* count) {
  if (!count) return MAPI_E_BAD_ARGUMENT;
  *count = 0;
  int64_t rows = 0;
  if (const Status status = db_.CountChildren(parent_id_, kind_, &rows)) return status;
  *count = static_cast<uint32_t>(std::min<int64_t>(rows, UINT32_MAX));
  return MAPI_OK;
}

Status Table::SeekRow(Bookmark bookmark, int32_t row_count, int32_t* rows_sought) {
  if (rows_sought) *rows_sought = 0;
  int64_t start = 0;
  switch (bookmark) {
    case BOOKMARK_BEGINNING:
      start = 0;
      break;
    case BOOKMARK_CURRENT:
      start = position_;
      break;
    case BOOKMARK_END:
      start = kEnd;
      break;
    default:
      return MAPI_E_BAD_ARGUMENT;
  }
  int64_t position = start;
  int64_t moved = 0;
  if (row_count > 0) {
    int64_t id = 0;
    if (const Status status = db_.ChildForward(parent_id_, kind_, start, row_count - 1, &id)) return status;
    if (id != 0) {
      position = id;
      moved = row_count;
    } else {
      if (const Status status = db_.CountAfter(parent_id_, kind_, start, &moved)) return status;
      position = kEnd;
    }
  } else if (row_count < 0) {
    const int64_t back = -static_cast<int64_t>(row_count);
    int64_t id = 0;
    if (const Status status = db_.ChildBackward(parent_id_, kind_, start, back, &id)) return status;
    if (id != 0) {
      position = id;
      moved = row_count;
    } else {
      int64_t before = 0;
      if (const Status status = db_.CountUpTo(parent_id_, kind_, start, &before)) return status;
      position = 0;
      moved = -before;
    }
  }
  position_ = position;
  if (rows_sought) *rows_sought = static_cast<int32_t>(moved);
  return MAPI_OK;
}

}  // namespace messaging::sqlite_store
