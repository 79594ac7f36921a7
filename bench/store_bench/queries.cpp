// The queries part, on the big store: the search file's build, whole check and update
// after an import, then each query's count and last page as the window's list loads
// them, a page flip in the biggest folder and the tree read after a change, each beside
// one scan of the table, and each answer checked against the plain statements.

#include <algorithm>

#include "bench/store_bench/plain_sqlite.h"
#include "bench/store_bench/store_bench.h"
#include "desktop/model/folder_tree.h"
#include "desktop/model/message_page.h"
#include "desktop/model/paging.h"

namespace store_bench {
namespace {

using desktop_model::kPageSize;

// A query's figures as the window loads its page: the count, and the rows on the page.
struct PageResult {
  int32_t count = 0;
  size_t rows = 0;
};

// Counts the query and loads its last page, as the window does when it opens one. Out of
// line, as every measured operation, so that a profile of the bench names it.
[[gnu::noinline]] double PageWithStore(desktop_store::QueryPlans& plans, const MessageQuery& query, PageResult& result) {
  desktop_model::PagingState paging;
  korr::CSqliteVector rows;
  desktop_model::TranscriptStyle style{};
  std::u16string error;
  const auto start = Clock::now();
  const bool ok = desktop_model::LoadMessagePage(plans, query, true, paging, rows, style, error);
  const auto stop = Clock::now();
  if (!ok) Die("load page: " + bench::Narrow(error));
  result.count = paging.total();
  result.rows = rows.size();
  return Seconds(start, stop);
}

// The search file built anew as the window's worker builds it, then read whole and
// checked as the window checks a file it did not write.
void MeasureSearchFileBuild(Context& context) {
  SearchFileFigures& figures = context.results.search_file;
  const fs::path search_file = SearchFilePath(context.big);
  bench::RemoveDatabase(search_file);
  const auto start = Clock::now();
  BuildSearchFile(context.big);
  figures.build_seconds = Seconds(start, Clock::now());
  std::error_code ec;
  figures.bytes = fs::file_size(search_file, ec);
  sqlite3* raw = OpenPlain(context.big, SQLITE_OPEN_READONLY);
  figures.build_base = OneScan(raw);
  std::fprintf(stderr, "search file built in %.1f s\n", figures.build_seconds);

  for (int rep = 0; rep < context.options.reps; ++rep) {
    const auto check = Clock::now();
    CheckSearchFile(context.big);
    const double seconds = Seconds(check, Clock::now());
    figures.check_seconds = figures.check_seconds < 0 ? seconds : std::min(figures.check_seconds, seconds);
  }
  figures.check_base = OneScan(raw);
  sqlite3_close(raw);
}

[[gnu::noinline]] double UpdateSearchFileAfterImport(const fs::path& store, const SearchFileSeen& seen) {
  const auto start = Clock::now();
  UpdateSearchFile(store, seen);
  return Seconds(start, Clock::now());
}

// The import job's import of the file into a copy whose search file matches it, then
// that search file brought up to date, against building it anew. The copy is another
// store file: its search file is its own, built for it.
void MeasureSearchFileUpdate(Context& context) {
  SearchFileFigures& figures = context.results.search_file;
  const fs::path copy = context.work / "big-copy.smsdb2";
  const fs::path copy_search = SearchFilePath(copy);
  CopyStore(context.big, copy);
  BuildSearchFile(copy);
  SearchFileSeen seen;
  {
    korr::CSqliteDatabase db;
    OpenStore(db, copy);
    seen = RunImportJob(db, context.file.path);
  }
  if (!seen.file_current) Die("the copy's search file did not match it before the import");
  figures.update_seconds = UpdateSearchFileAfterImport(copy, seen);
  const std::string updated = SearchFileDigest(copy_search);
  const auto rebuild = Clock::now();
  BuildSearchFile(copy);
  figures.update_base = Seconds(rebuild, Clock::now());
  if (SearchFileDigest(copy_search) != updated) Die("the updated search file differs from a build");
  bench::RemoveDatabase(copy);
  bench::RemoveDatabase(copy_search);
  std::fprintf(stderr, "search file updated in %.1f s\n", figures.update_seconds);
}

// A query's count and last page as the window's list loads them, after another query so
// that each is listed anew; its answer checked against the statements'.
void MeasureQuery(Context& context, desktop_store::QueryPlans& plans, sqlite3* raw, const QueryCase& q) {
  const QueryAnswer want = StatementAnswer(plans.db(), q.query, desktop_model::kPageSize);
  const MessageQuery other{u"", u"Draft", u""};
  PageResult ignored, result;
  Row row{std::string("count + last page, ") + q.label, 0, {}, {}, q.target};
  for (int rep = 0; rep < context.options.reps; ++rep) {
    PageWithStore(plans, other, ignored);
    row.times.push_back(PageWithStore(plans, q.query, result));
    row.base.push_back(OneScan(raw));
  }
  if (result.count != want.count ||
      PlannedPageIds(plans, q.query, want.pages, desktop_model::kPageSize) != want.last_page) {
    Die("the plans and the statements disagree on " + std::string(q.label));
  }
  row.rows = result.rows;
  context.results.table.push_back(row);
  context.results.query_sizes.push_back({q.label, result.count, result.rows});
}

// A page in the middle of the biggest folder, once its query is listed.
void MeasurePageFlip(Context& context, desktop_store::QueryPlans& plans, sqlite3* raw) {
  const MessageQuery& inbox = context.query_cases[0].query;
  Row row{"page flip, middle of folder Inbox", 0, {}, {}, 0.3};
  PageResult ignored;
  PageWithStore(plans, inbox, ignored);
  const int32_t pages = PlannedPageCount(plans, inbox, desktop_model::kPageSize);
  for (int rep = 0; rep < context.options.reps; ++rep) {
    korr::CSqliteVector rows;
    const auto start = Clock::now();
    LoadPlannedPage(plans, inbox, pages / 2 + rep, desktop_model::kPageSize, rows);
    row.times.push_back(Seconds(start, Clock::now()));
    row.base.push_back(OneScan(raw));
    row.rows = static_cast<double>(rows.size());
  }
  context.results.table.push_back(row);
}

// The tree after the store changed (as after an import): folder counts and contacts.
void MeasureTreeRebuild(Context& context, desktop_store::QueryPlans& plans, sqlite3* raw) {
  Row row{"tree rebuild after a change", 0, {}, {}, 0.3};
  for (int rep = 0; rep < context.options.reps; ++rep) {
    Execute(plans.db(), "update SMSMsg set MsgSize = MsgSize where MsgID = 1");
    const auto start = Clock::now();
    const desktop_model::FolderTree tree = desktop_model::BuildFolderTree(plans);
    row.times.push_back(Seconds(start, Clock::now()));
    row.base.push_back(OneScan(raw));
    row.rows = static_cast<double>(tree.contacts.size());
  }
  context.results.table.push_back(row);
}

}  // namespace

std::vector<QueryCase> QueryCases(const std::u16string& busy_contact) {
  return {
      {"folder Inbox", {u"", u"Inbox", u""}, 0.3},
      {"contact (busiest)", {busy_contact, u"", u""}, 0.3},
      {"keyword voucher (3%)", {u"", u"", std::u16string(kKeyword)}, 0.3},
      {"keyword \"e s\" (10%)", {u"", u"", u"e s"}, 0.3},
      {"keyword \"e s\", busiest contact", {busy_contact, u"", u"e s"}, 0.3},
      {"keyword \"you at\" (rare)", {u"", u"", u"you at"}, 0.3},
      {"keyword \"the\" (38%)", {u"", u"", u"the"}, 1.5},
      {"keyword \"ok\" (2 characters)", {u"", u"", u"ok"}, 1.5},
      {"keyword \"ok\", busiest contact", {busy_contact, u"", u"ok"}, 1.5},
      {"keyword \"e\" (1 character, 99%)", {u"", u"", u"e"}, 1.5},
  };
}

void MeasureQueries(Context& context) {
  MeasureSearchFileBuild(context);
  MeasureSearchFileUpdate(context);

  korr::CSqliteDatabase db;
  OpenStore(db, context.big);
  desktop_store::QueryPlans plans(db);
  sqlite3* raw = OpenPlain(context.big, SQLITE_OPEN_READWRITE);
  OneScan(raw);  // warms the file
  for (const QueryCase& q : context.query_cases) MeasureQuery(context, plans, raw, q);
  MeasurePageFlip(context, plans, raw);
  MeasureTreeRebuild(context, plans, raw);
  sqlite3_close(raw);
  std::fprintf(stderr, "queries done\n");
}

}  // namespace store_bench
