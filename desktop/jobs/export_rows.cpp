/*
 * Hands rows already in memory to the export a batch at a time and lists their message ids in
 * order.
 */
#include "desktop/jobs/export_rows.h"

#include <algorithm>

namespace desktop_jobs {

bool LoadedRows::NextBatch(korr::CSqliteVector& batch, std::u16string&) {
  batch.Clear();
  // A batch size of 0 counts as 1, so batches are never empty while rows remain.
  const size_t end = std::min(rows_.size(), next_ + std::max<size_t>(1, batch_size_));
  for (; next_ < end; ++next_) batch.AddRow(rows_.Shared(next_));
  return true;
}

void LoadedRows::MessageIds(std::vector<int64_t>& ids) const {
  for (size_t i = 0; i < rows_.size(); ++i) ids.push_back(rows_[i].GetInt64(u"msgid"));
}

}  // namespace desktop_jobs
