/*
 * Thin wrappers that put the desktop store's and jobs' calls in the bench's words. Paths go in
 * through Wide and reasons come out through Narrow. A false return becomes bench::Die, with either
 * the store's error string or the database's LastError. The import returns what it saw of the
 * search file, and UpdateSearchFile takes that value. The statement answer and the planned calls
 * run the same MessageQuery in two ways, so their pages can be compared by id.
 */
#include "bench/store_bench/store_calls.h"

#include <cstdio>

#include "bench/bench_support.h"
#include "desktop/jobs/export_rows.h"
#include "desktop/jobs/import_job.h"
#include "desktop/model/string_table.h"
#include "desktop/store/import.h"
#include "desktop/store/query_plans.h"
#include "desktop/store/store_file.h"
#include "desktop/store/store_indexes.h"
#include "formats/message_file.h"
#include "formats/usms_io.h"

namespace store_bench {

using bench::Die;
using bench::Narrow;
using bench::Wide;

namespace {

// Reads the msgid column of each row in row order; no rows gives an empty vector.
std::vector<int64_t> Ids(const korr::CSqliteVector& rows) {
  std::vector<int64_t> ids;
  for (size_t i = 0; i < rows.size(); ++i) ids.push_back(rows[i].GetInt64(u"msgid"));
  return ids;
}

}  // namespace

void OpenStore(korr::CSqliteDatabase& db, const fs::path& path) {
  std::u16string error;
  if (!desktop_store::OpenMessageStore(db, Wide(path), error)) Die("open store " + path.string() + ": " + Narrow(error));
}

// CreateStoreIndexes takes no error string, so the reason for a failed index step is read from the
// database's LastError.
void OpenWithIndexes(const fs::path& path) {
  korr::CSqliteDatabase db;
  OpenStore(db, path);
  if (!desktop_store::CreateStoreIndexes(db)) Die("index store " + path.string() + ": " + Narrow(db.LastError()));
}

// Removing the old file first means OpenStore never reopens an earlier store.
void CreateStore(const fs::path& path) {
  bench::RemoveDatabase(path);
  OpenWithIndexes(path);
}

void Execute(korr::CSqliteDatabase& db, const std::string& sql) {
  if (!db.Execute(sql)) Die(sql + ": " + Narrow(db.LastError()));
}

// Success needs both the worker's return and the done flag. The flag is read with acquire
// ordering, so that the result text and search_file are read after it.
SearchFileSeen RunImportJob(korr::CSqliteDatabase& db, const fs::path& file) {
  formats::CUSmsIo io;
  desktop_store::ImportProgress progress;
  const bool ok = desktop_jobs::RunImportWorker(db, Wide(file), io, progress);
  if (!ok || !progress.done.load(std::memory_order_acquire)) Die("import failed: " + Narrow(progress.result));
  return progress.search_file;
}

// An unknown format name ends the run rather than returning false. |ids| is moved into StoredRows,
// and the outcome is read from progress.completed.
bool RunExportJob(korr::CSqliteDatabase& db, std::vector<int64_t> ids, const fs::path& out,
                  const std::string& format_name, desktop_jobs::ExportProgress& progress) {
  const auto format = formats::FormatNamed(format_name);
  if (!format) Die("no format named " + format_name);
  desktop_jobs::StoredRows rows(db, std::move(ids));
  formats::MessageFile file(*format);
  desktop_jobs::RunExportWorker(db, Wide(out), file.io(), rows, progress);
  const bool ok = progress.completed;
  if (!ok) std::fprintf(stderr, "store_bench: export: %s\n", Narrow(progress.result).c_str());
  return ok;
}

fs::path SearchFilePath(const fs::path& store) { return Narrow(desktop_store::SearchFilePath(Wide(store))); }

void BuildSearchFile(const fs::path& store) {
  std::u16string error;
  if (!desktop_store::BuildSearchFile(Wide(store), nullptr, error)) Die("search file: " + Narrow(error));
}

void CheckSearchFile(const fs::path& store) {
  std::u16string error;
  if (!desktop_store::CheckSearchFile(Wide(store), nullptr, error)) Die("search file check: " + Narrow(error));
}

void UpdateSearchFile(const fs::path& store, const SearchFileSeen& seen) {
  std::u16string error;
  if (!desktop_store::UpdateSearchFile(Wide(store), seen, nullptr, error)) Die("update: " + Narrow(error));
}

// Wait follows Poke, so the constructor blocks until the builder has finished the work Poke set
// off.
KeptSearchFile::KeptSearchFile(const fs::path& store)
    : builder_(std::make_unique<desktop_store::SearchFileBuilder>(Wide(store))) {
  builder_->Poke();
  builder_->Wait();
}

KeptSearchFile::~KeptSearchFile() = default;

// The count runs first because it sets answer.pages, which is then passed as the page number to
// load. If either call fails, the run ends with the database's last error.
QueryAnswer StatementAnswer(korr::CSqliteDatabase& db, const MessageQuery& query, int32_t page_size) {
  QueryAnswer answer;
  korr::CSqliteVector rows;
  if (!desktop_store::StatementCountQuery(db, query, page_size, answer.count, answer.pages) ||
      !desktop_store::StatementLoadQueryPage(db, rows, query, answer.pages, page_size)) {
    Die("statements: " + Narrow(db.LastError()));
  }
  answer.last_page = Ids(rows);
  return answer;
}

// The match count is dropped; only the page count is returned.
int32_t PlannedPageCount(desktop_store::QueryPlans& plans, const MessageQuery& query, int32_t page_size) {
  int32_t count = 0, pages = 0;
  if (!desktop_store::PlannedCountQuery(plans, query, page_size, count, pages)) {
    Die("count: " + Narrow(plans.db().LastError()));
  }
  return pages;
}

void LoadPlannedPage(desktop_store::QueryPlans& plans, const MessageQuery& query, int32_t page, int32_t page_size,
                     korr::CSqliteVector& rows) {
  if (!desktop_store::PlannedLoadQueryPage(plans, rows, query, page, page_size)) {
    Die("page: " + Narrow(plans.db().LastError()));
  }
}

std::vector<int64_t> PlannedPageIds(desktop_store::QueryPlans& plans, const MessageQuery& query, int32_t page,
                                    int32_t page_size) {
  korr::CSqliteVector rows;
  LoadPlannedPage(plans, query, page, page_size, rows);
  return Ids(rows);
}

// Unlike the other query calls, this hands back the store's false instead of ending the run.
bool ListAllMessages(desktop_store::QueryPlans& plans, std::vector<int64_t>& ids) {
  return desktop_store::PlannedAllMessageIds(plans, ids);
}

}  // namespace store_bench
