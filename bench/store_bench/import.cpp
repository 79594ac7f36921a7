// The import part: the import job reading the generated file into an empty store, the
// same file again, into a copy of the big store, and a file of newer messages into one,
// each beside its baseline.

#include <algorithm>

#include "bench/store_bench/plain_sqlite.h"
#include "bench/store_bench/store_bench.h"

namespace store_bench {
namespace {

// The import job as the window runs it, on a store opened as the program opens it.
// |rss_left_kb|, when given, gets how much more resident memory the process holds once
// the import is over, its store still open as the window keeps it. Out of line, as
// every measured operation, so that a profile of the bench names it.
[[gnu::noinline]] double ImportWithJob(const fs::path& store, const fs::path& file, long* rss_left_kb = nullptr) {
  korr::CSqliteDatabase db;
  OpenStore(db, store);
  const long rss_before = bench::RssKb();
  const auto start = Clock::now();
  RunImportJob(db, file);
  const auto stop = Clock::now();
  if (rss_left_kb) *rss_left_kb = std::max(*rss_left_kb, bench::RssKb() - rss_before);
  return Seconds(start, stop);
}

// The baseline: the same rows with plain inserts.
[[gnu::noinline]] double ImportPlain(const fs::path& store, const std::vector<RowSet>& rows) {
  const auto start = Clock::now();
  {
    PlainInserter inserter(store);
    for (const RowSet& r : rows) inserter.Insert(r);
    inserter.Commit();
  }
  return Seconds(start, Clock::now());
}

}  // namespace

// Every repetition runs every operation once, so that a burst of load on the machine
// spreads over them instead of landing on one.
void MeasureImports(Context& context) {
  const int n = context.file.messages;
  const int64_t m = context.options.store_messages;
  const fs::path& file = context.file.path;
  const fs::path& big = context.big;
  Row empty_import{"import into empty store", double(n), {}, {}, 2};
  Row big_import{"import into " + std::to_string(m) + "-message store", double(n), {}, {}, 1.2};
  Row big_plain{"  (plain inserts into that store)", double(n), {}, {}, 0};
  Row again{"same file again (all duplicates)", double(n), {}, {}, 0};
  Row newer_empty{"", double(n), {}, {}, 0};  // only the base of the next
  Row newer_big{"newer messages into that store", double(n), {}, {}, 0};
  long rss_left_kb = 0;
  const fs::path store = context.work / "store.smsdb2";
  const fs::path plain = context.work / "plain.smsdb2";
  const fs::path big_copy = context.work / "big-copy.smsdb2";
  for (int rep = 0; rep < context.options.reps; ++rep) {
    CreateStore(store);
    empty_import.times.push_back(ImportWithJob(store, file));
    if (CountRows(store, "SMSMsg") != n) bench::Die("the import did not store every message");

    CreateStore(plain);
    empty_import.base.push_back(ImportPlain(plain, context.file.rows));
    bench::RemoveDatabase(plain);

    again.times.push_back(ImportWithJob(store, file));
    again.base.push_back(empty_import.times.back());
    if (CountRows(store, "SMSMsg") != n) bench::Die("the second import stored duplicates");
    bench::RemoveDatabase(store);

    CopyStore(big, big_copy);
    big_import.times.push_back(ImportWithJob(big_copy, file, &rss_left_kb));
    big_import.base.push_back(empty_import.times.back());
    if (CountRows(big_copy, "SMSMsg") != m + n) bench::Die("the import into the big store lost messages");

    CopyStore(big, big_copy);
    big_plain.times.push_back(ImportPlain(big_copy, context.file.rows));
    big_plain.base.push_back(empty_import.base.back());

    CreateStore(store);
    newer_empty.times.push_back(ImportWithJob(store, context.newer_file.path));
    bench::RemoveDatabase(store);
    CopyStore(big, big_copy);
    newer_big.times.push_back(ImportWithJob(big_copy, context.newer_file.path));
    newer_big.base.push_back(newer_empty.times.back());
    bench::RemoveDatabase(big_copy);
    std::fprintf(stderr, "import repetition %d of %d done\n", rep + 1, context.options.reps);
  }
  // The rows are for the plain inserts only; the window's memory is measured later in
  // this same process.
  std::vector<RowSet>().swap(context.file.rows);

  for (Row* row : {&empty_import, &big_import, &big_plain, &again, &newer_big}) {
    context.results.table.push_back(std::move(*row));
  }
  context.results.import_rss_left_kb = rss_left_kb;
}

}  // namespace store_bench
