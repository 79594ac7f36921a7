/*
 * Serves one parent row's children of one kind as a cursor-based table in id order. position_
 * holds the id of the row just before the cursor: QueryRows hands out rows after it and advances
 * it, while SeekRow and FindRow move it with counting and search queries. Rows are served from a
 * read-ahead buffer (ids_, plus stored_ when properties are read) that stays usable only while the
 * database generation it was read under is unchanged. FindRow sets found_ so that the next
 * QueryRows reads only the rows asked for.
 */
#include "device/messaging/sqlite_table.h"

#include <algorithm>
#include <utility>

#include "device/messaging/value_buffer.h"

namespace messaging::sqlite_store {

// The flags are ignored. The buffer need not be dropped here: ReadAhead rejects it when the new
// columns need properties it was not read with.
Status Table::SetColumns(std::span<const PropTag> columns, uint32_t) {
  if (columns.empty()) return MAPI_E_BAD_ARGUMENT;
  columns_.assign(columns.begin(), columns.end());
  return MAPI_OK;
}

Status Table::QueryRows(int32_t row_count, uint32_t, RowSet** rows) {
  if (!rows) return MAPI_E_BAD_ARGUMENT;
  *rows = nullptr;
  if (row_count <= 0) return MAPI_E_BAD_ARGUMENT;
  // Only PR_ENTRYID comes from the id alone; any other column needs the stored properties.
  const bool need_stored =
      std::any_of(columns_.begin(), columns_.end(), [](PropTag tag) { return tag != PR_ENTRYID; });
  const std::vector<PropTag> tags = need_stored ? NeededTags() : std::vector<PropTag>();
  size_t first = 0;
  // The flag is cleared here, so only the first read after FindRow is kept short.
  const bool found = std::exchange(found_, false);
  if (!ReadAhead(need_stored, tags, row_count, &first)) {
    ahead_valid_ = false;
    // Asking for 1 row reads 1 right after FindRow, and otherwise max(1, 256) = 256.
    const int64_t limit = found ? row_count : std::max<int64_t>(row_count, kReadAhead);
    const Status read = need_stored
                            ? db_.ChildrenWithProps(parent_id_, kind_, position_, limit, &ids_, &stored_, tags)
                            : db_.Children(parent_id_, kind_, position_, limit, &ids_);
    if (read) return read;
    ahead_tags_ = tags;
    // Taken after the read, which may itself have begun a new snapshot.
    ahead_generation_ = db_.Generation();
    ahead_valid_ = true;
    ahead_stored_ = need_stored;
    // A short result means the table's end was reached, so later requests past the buffer still
    // count as answered.
    ahead_complete_ = static_cast<int64_t>(ids_.size()) < limit;
    ahead_from_ = position_;
  }
  // This is 0 when the buffer holds nothing past first, giving an empty row set and leaving
  // position_ as it was.
  const size_t count = std::min(static_cast<size_t>(row_count), ids_.size() - first);
  RowSet* set = AllocateRowSet(static_cast<uint32_t>(count));
  if (!set) return MAPI_E_NO_MEMORY;
  ComputedValues computed;
  for (size_t i = 0; i < count; ++i) {
    const size_t at = first + i;
    // values_ is refilled for each row and reused across rows.
    ColumnValues(kind_, ids_[at], need_stored ? &stored_[at] : nullptr, columns_, computed, values_);
    PropValue* packed = PackValues(values_);
    if (!packed) {
      FreeRowSet(set);
      return MAPI_E_NO_MEMORY;
    }
    set->rows[i].values = packed;
    set->rows[i].value_count = static_cast<uint32_t>(values_.size());
  }
  ahead_next_ = first + count;
  if (count > 0) position_ = ids_[first + count - 1];
  *rows = set;
  return MAPI_OK;
}

std::vector<PropTag> Table::NeededTags() const {
  std::vector<PropTag> tags;
  for (const PropTag tag : columns_) {
    if (tag == PR_ENTRYID) continue;
    tags.push_back(tag);
  }
  // An empty list means all properties, both to the database and in ahead_tags_.
  if (tags.size() > Database::kMaxOnlyTags) tags.clear();
  return tags;
}

bool Table::ReadAhead(bool need_stored, const std::vector<PropTag>& tags, int32_t row_count, size_t* first) {
  // The generation check may itself begin a new read snapshot.
  if (!ahead_valid_ || !db_.Unchanged(ahead_generation_)) return false;
  if (need_stored && (!ahead_stored_ || ahead_tags_ != tags)) return false;
  size_t next;
  // Say the buffer read from 0 holds ids 5, 9 and 12, and 2 rows were handed out. Then ahead_next_
  // is 2 and position_ is 9, and ids_[1] == 9 resumes at 2. A cursor moved anywhere else needs a
  // new read.
  if (position_ == ahead_from_) {
    next = 0;
  } else if (ahead_next_ > 0 && ahead_next_ <= ids_.size() && ids_[ahead_next_ - 1] == position_) {
    next = ahead_next_;
  } else {
    return false;
  }
  // Too few rows left is only an answer when the buffer reaches the table's end.
  if (ids_.size() - next < static_cast<size_t>(row_count) && !ahead_complete_) return false;
  *first = next;
  return true;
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
  found_ = false;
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
    // Offset row_count - 1 picks the row that ends up just before the cursor: from the beginning,
    // row_count 3 gives the third child.
    if (const Status status = db_.ChildForward(parent_id_, kind_, start, row_count - 1, &id)) return status;
    if (id != 0) {
      position = id;
      moved = row_count;
    } else {
      // When fewer rows remain than were asked for, the cursor goes to the end and reports how
      // many it passed.
      if (const Status status = db_.CountAfter(parent_id_, kind_, start, &moved)) return status;
      position = kEnd;
    }
  } else if (row_count < 0) {
    const int64_t back = -static_cast<int64_t>(row_count);
    int64_t id = 0;
    // Ids up to start are taken in descending order. With rows 5, 9 and 12 and the cursor after
    // 12, back 1 skips 12 and lands on 9.
    if (const Status status = db_.ChildBackward(parent_id_, kind_, start, back, &id)) return status;
    if (id != 0) {
      position = id;
      moved = row_count;
    } else {
      int64_t before = 0;
      // When the move runs past the beginning, the cursor goes there and reports minus the rows it
      // passed.
      if (const Status status = db_.CountUpTo(parent_id_, kind_, start, &before)) return status;
      position = 0;
      moved = -before;
    }
  }
  position_ = position;
  if (rows_sought) *rows_sought = static_cast<int32_t>(moved);
  return MAPI_OK;
}

Status Table::FindRow(const Restriction& restriction, Bookmark origin, uint32_t flags) {
  if (flags != 0) return MAPI_E_NO_SUPPORT;
  const PropertyRestriction& wanted = restriction.property;
  if (restriction.type != RES_PROPERTY || wanted.relop != RELOP_EQ) return MAPI_E_TOO_COMPLEX;
  if (!wanted.value) return MAPI_E_BAD_ARGUMENT;
  int64_t value = 0;
  bool whole = true;  // a FILETIME compares all 64 bits, a 32-bit value its low 32
  switch (PropType(wanted.tag)) {
    case kTypeInt32:
      value = wanted.value->value.u32;
      whole = false;
      break;
    case kTypeFileTime:
      value = static_cast<int64_t>((uint64_t{wanted.value->value.time.high} << 32) | wanted.value->value.time.low);
      break;
    default:
      return MAPI_E_TOO_COMPLEX;
  }
  int64_t start = 0;
  switch (origin) {
    case BOOKMARK_BEGINNING:
      start = 0;
      break;
    case BOOKMARK_CURRENT:
      start = position_;
      break;
    case BOOKMARK_END:
      // No row follows the end, so the search finds nothing.
      return MAPI_E_NOT_FOUND;
    default:
      return MAPI_E_BAD_ARGUMENT;
  }
  int64_t id = 0;
  // The search covers the ids after start, that is, the rows at or after the cursor.
  if (const Status status = db_.FindChild(parent_id_, kind_, start, wanted.tag, value, whole, &id)) return status;
  if (id == 0) return MAPI_E_NOT_FOUND;
  // The cursor sits just before the row found: ids are whole numbers.
  position_ = id - 1;
  found_ = true;
  return MAPI_OK;
}

}  // namespace messaging::sqlite_store
