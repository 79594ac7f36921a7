#include "desktop/jobs/export_rows.h"

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <unordered_map>

namespace desktop_jobs {

bool LoadedRows::NextBatch(korr::CSqliteVector& batch, std::u16string&) {
  batch.Clear();
  const size_t end = std::min(rows_.size(), next_ + std::max<size_t>(1, batch_size_));
  for (; next_ < end; ++next_) batch.AddRow(rows_.Shared(next_));
  return true;
}

bool StoredRows::ReadAhead() {
  std::u16string error;
  if (!ReadBatch(ahead_, error)) {
    db_.RecordError(error);
    return false;
  }
  read_ahead_ = true;
  return true;
}

bool StoredRows::NextBatch(korr::CSqliteVector& batch, std::u16string& error) {
  if (!read_ahead_) return ReadBatch(batch, error);
  batch = ahead_;
  ahead_.Clear();
  read_ahead_ = false;
  return true;
}

bool StoredRows::ReadBatch(korr::CSqliteVector& batch, std::u16string& error) {
  batch.Clear();
  const size_t end = std::min(ids_.size(), next_ + std::max<size_t>(1, batch_size_));
  if (next_ == end) return true;
  std::string sql = "select * from SMSMsg where MsgID in (";
  for (size_t i = next_; i < end; ++i) {
    if (i > next_) sql += ',';
    sql += std::to_string(ids_[i]);
  }
  sql += ')';
  sqlite3_stmt* statement = nullptr;
  const auto fail = [&] {
    db_.RecordError();
    error = db_.LastError();
    sqlite3_finalize(statement);
    return false;
  };
  if (sqlite3_prepare_v2(db_.handle(), sql.data(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK) {
    return fail();
  }
  // A row keeps the low 32 bits of an integer only; the full id is read beside it, so
  // that ids beyond 32 bits find their rows.
  int id_column = -1;
  for (int i = 0; i < sqlite3_column_count(statement); ++i) {
    if (korr::LowerAscii(static_cast<const char16_t*>(sqlite3_column_name16(statement, i))) == u"msgid") {
      id_column = i;
      break;
    }
  }
  std::shared_ptr<const korr::CSqliteColumns> columns;
  std::unordered_map<int64_t, std::shared_ptr<korr::CSqliteMap>> found;
  found.reserve(end - next_);
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    found.emplace(sqlite3_column_int64(statement, id_column), korr::ReadRow(statement, columns));
  }
  if (rc != SQLITE_DONE) return fail();
  sqlite3_finalize(statement);
  for (; next_ < end; ++next_) {
    const auto row = found.find(ids_[next_]);
    if (row == found.end()) {
      error = kMessageNoLongerStored;
      return false;
    }
    batch.AddRow(row->second);
  }
  return true;
}

}  // namespace desktop_jobs
