// Every call the store bench makes into the desktop store, and into the jobs that fill
// and empty it, in one place: the parts name what they measure in these words, and a
// change of the store's own names is made here once. A call that fails ends the run
// with the store's or the job's reason (bench::Die), so that a figure is never one of
// failed work; only the two the export's child process makes return false instead.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "desktop/jobs/export_job.h"
#include "desktop/store/message_queries.h"
#include "desktop/store/query_plans.h"
#include "desktop/store/search_file/build.h"
#include "desktop/store/search_file/format.h"
#include "desktop/store/search_file/builder.h"
#include "desktop/store/search_file/update.h"
#include "desktop/store/sqlite_database.h"

namespace store_bench {

namespace fs = std::filesystem;

// ---- The store file

// Opens the store at |path| as the program opens it (from its template when there is
// no file).
void OpenStore(korr::CSqliteDatabase& db, const fs::path& path);
// Opens |path| as OpenStore does and adds any index the store lacks, as the program's
// start does; closes it again.
void OpenWithIndexes(const fs::path& path);
// A new store at |path|, whatever was there removed: the program's own start-up path,
// the template written to a new file.
void CreateStore(const fs::path& path);
// Runs |sql| on |db|: a write the measured reads are to notice.
void Execute(korr::CSqliteDatabase& db, const std::string& sql);

// ---- The import job

// What an import saw of the store's search file: what brings that file up to date.
using SearchFileSeen = desktop_store::SearchFileBefore;

// Imports the .usms |file| into |db| as the window's import job does.
SearchFileSeen RunImportJob(korr::CSqliteDatabase& db, const fs::path& file);

// ---- The export job

// Exports the messages |ids| of |db|, in that order, to |out| in the format the command
// line names |format_name|, as File > Export does: their rows read a batch at a time.
// |progress| is updated as the job goes, for another thread to read. True when the job
// says it completed; false with its text on stderr otherwise.
bool RunExportJob(korr::CSqliteDatabase& db, std::vector<int64_t> ids, const fs::path& out,
                  const std::string& format_name, desktop_jobs::ExportProgress& progress);

// ---- The search file

fs::path SearchFilePath(const fs::path& store);
void BuildSearchFile(const fs::path& store);
// Reads the whole search file through its checks, as the window does with a file it did
// not write.
void CheckSearchFile(const fs::path& store);
// Brings the search file up to date with what an import that saw |seen| added.
void UpdateSearchFile(const fs::path& store, const SearchFileSeen& seen);

// The search file kept as the program's start keeps it: built when stale, checked whole
// before searches trust it. The constructor returns once that is done; while the object
// lives, this process's searches use the file only once trusted. Used from one thread.
class KeptSearchFile {
 public:
  explicit KeptSearchFile(const fs::path& store);
  ~KeptSearchFile();
  KeptSearchFile(const KeptSearchFile&) = delete;
  KeptSearchFile& operator=(const KeptSearchFile&) = delete;

 private:
  std::unique_ptr<desktop_store::SearchFileBuilder> builder_;
};

// ---- Queries

using desktop_store::MessageQuery;

// A query's answer as the store's plain statements give it: the oracle every faster
// answer is checked against.
struct QueryAnswer {
  int32_t count = 0, pages = 0;
  std::vector<int64_t> last_page;  // the ids on the last page, in list order
};
QueryAnswer StatementAnswer(korr::CSqliteDatabase& db, const MessageQuery& query, int32_t page_size);

// The same through the plans, as the window's list asks: the page count, and one page's
// rows or ids.
int32_t PlannedPageCount(desktop_store::QueryPlans& plans, const MessageQuery& query, int32_t page_size);
void LoadPlannedPage(desktop_store::QueryPlans& plans, const MessageQuery& query, int32_t page, int32_t page_size,
                     korr::CSqliteVector& rows);
std::vector<int64_t> PlannedPageIds(desktop_store::QueryPlans& plans, const MessageQuery& query, int32_t page,
                                    int32_t page_size);

// Every message's id in list order, as File > Export lists them; false when the store
// cannot say.
bool ListAllMessages(desktop_store::QueryPlans& plans, std::vector<int64_t>& ids);

}  // namespace store_bench
