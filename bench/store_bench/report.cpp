// The report, printed once every part has run: the table of every timed operation,
// then each part's notes, then the exports and the targets. A part that did not run
// leaves its lines out; a missed target is counted, never turned into a failing exit
// status.

#include <cstdio>
#include <string>

#include "bench/store_bench/store_bench.h"

namespace store_bench {
namespace {

// The string is a printf format, so each %% prints one percent sign.
void PrintPreamble(int reps) {
  std::printf(
      "\nTimes are the best of %d repetitions (noise from other processes only ever adds time);\n"
      "\"median\" is the ratio of the medians. Baselines (\"base\"):\n"
      "  import into empty store: the same rows (same column values, same statement texts) with\n"
      "    one prepared statement per table in one transaction, into a fresh template store;\n"
      "  import into the big store: the import into the empty store (its line below it shows\n"
      "    the plain inserts into the big store against the plain inserts into an empty one);\n"
      "  same file again: the first import into the same store;\n"
      "  newer messages: a second file of as many messages, all later than the big store's,\n"
      "    into a copy of the big store, against the same file into an empty store;\n"
      "  queries, page flip, tree and window: one scan of the table on a second connection,\n"
      "    select count(*) from SMSMsg where Subject like '%%zqzq%%'; each query's answer is\n"
      "    checked against the store's plain statements (count and last page);\n"
      "  window: the time runs from the click (or the press of Search) until the page the\n"
      "    store reader read is painted; start-up from opening the store until the tree with\n"
      "    its counts and contacts is painted; the page flip from the press of Next in the\n"
      "    middle of the Inbox; the tree rebuild after a write to the store; the first\n"
      "    contact click in a new window, once it has read ahead while idle (the other\n"
      "    clicks follow earlier ones).\n\n",
      reps);
}

// Each paragraph prints only when its figure was measured; the -1 defaults in SearchFileFigures
// mark steps that never ran. A zero base prints a ratio of 0 instead of dividing by it.
void PrintSearchFile(const Context& context) {
  const SearchFileFigures& s = context.results.search_file;
  std::error_code ec;
  if (s.build_seconds >= 0) {
    // Seconds are divided by seconds: a 12 s build beside a 0.04 s scan prints 300x, while the
    // scan itself shows as 40.0 ms.
    std::printf("\nSearch file (%s-search): built in %.1f s (one scan %.1f ms, %.0fx), %.1f MB beside a %.1f MB store.\n",
                context.big.filename().c_str(), s.build_seconds, s.build_base * 1e3,
                s.build_base > 0 ? s.build_seconds / s.build_base : 0, s.bytes / 1e6,
                fs::file_size(context.big, ec) / 1e6);
  }
  if (s.check_seconds >= 0) {
    std::printf("The search file read whole and checked (the window's check of a file it did not write) in\n"
                "%.2f s (one scan %.1f ms, %.1fx).\n",
                s.check_seconds, s.check_base * 1e3, s.check_base > 0 ? s.check_seconds / s.check_base : 0);
  }
  // Here the base is a fresh build of the same file, not a scan. An update of 3 s against a 12 s
  // build prints 0.25x.
  if (s.update_seconds >= 0) {
    std::printf("After the import of the %d-message file into a copy: its search file brought up to date in\n"
                "%.1f s, against building the same file anew in %.1f s (%.2fx).\n",
                context.file.messages, s.update_seconds, s.update_base,
                s.update_base > 0 ? s.update_seconds / s.update_base : 0);
  }
}

// Skipped when the window part left no stalls. Only the thread's processor time decides PASS, so
// time spent waiting for a processor, which shows only in the wall figure, cannot cause a miss.
// Each action over 100 ms adds one to |misses|.
void PrintWindowThread(const Results& results, int& misses) {
  if (results.window_stalls.empty()) return;
  std::printf("\nThe window's thread: its longest stretch of work during each action (one event\n"
              "handled, or the click itself), over all repetitions, in its own processor time and\n"
              "on the wall clock, which on a loaded machine adds the time it waited for a processor\n"
              "(target: never more than 100 ms of work):\n");
  std::printf("  %-34s %10s %10s | %s\n", "action", "thread ms", "wall ms", "target");
  for (const WindowStall& s : results.window_stalls) {
    const bool pass = s.longest.cpu_ms <= 100;
    misses += !pass;
    std::printf("  %-34s %10.1f %10.1f | %s (100 ms)\n", s.name.c_str(), s.longest.cpu_ms, s.longest.wall_ms,
                pass ? "PASS" : "MISS");
  }
}

// A negative reading counts as a miss, so memory that was never read never passes. The limit is
// 300 * 1024 kB: 307199 kB passes, 307200 kB misses.
void PrintWindowMemory(const Results& results, int& misses) {
  if (results.window_memory.empty()) return;
  std::printf("\nThe window's resident memory (VmRSS of this process; %.0f MB before the window\n"
              "opened, mostly this benchmark's own data), target under 300 MB:\n",
              results.rss_before_window_kb / 1024.0);
  for (const WindowMemory& m : results.window_memory) {
    const bool pass = m.rss_kb >= 0 && m.rss_kb < 300 * 1024;
    misses += !pass;
    std::printf("  %-34s %8.0f MB | %s\n", m.step.c_str(), m.rss_kb / 1024.0, pass ? "PASS" : "MISS");
  }
}

// Prints only when the import part stored a figure; otherwise the optional is empty.
void PrintImportMemory(const Context& context) {
  if (!context.results.import_rss_left_kb) return;
  std::printf("\nResident memory the import into the %d-message store leaves with the process, its\n"
              "store still open as the window keeps it: %.0f MB (the import's page cache is given back).\n",
              context.options.store_messages, *context.results.import_rss_left_kb / 1024.0);
}

// Prints its heading even when no query ran, with no lines under it.
void PrintQuerySizes(const Results& results) {
  std::printf("\nQuery sizes (the page is the last one, where the window opens a query):\n");
  for (const QuerySize& q : results.query_sizes) {
    std::printf("  %-28s %8d matching messages, %zu rows on the page\n", q.label, q.count, q.rows);
  }
}

std::string Duration(double seconds) {
  char text[32];
  if (seconds < 120) {
    std::snprintf(text, sizeof text, "%.0f s", seconds);
  } else if (seconds < 7200) {
    std::snprintf(text, sizeof text, "%.0f minutes", seconds / 60);
  } else {
    std::snprintf(text, sizeof text, "%.1f hours", seconds / 3600);
  }
  return text;
}

// The shell baseline is the best of its runs. When it is not above zero, the heading says the
// shell did not run, and every csv export misses its ratio target.
void PrintExports(const Context& context, int& misses) {
  const Results& results = context.results;
  const double shell = Best(results.shell_times);
  // to_string gives six decimals and substr(0, 5) keeps five characters, so 3.417285 prints as
  // 3.417. The temporary's c_str stays valid until printf returns, because the temporary lives to
  // the end of the full expression.
  std::printf(
      "\nExports of all %d messages, each run once in a child process (this program with\n"
      "--export-child), stopped after %.0f s with the rest extrapolated from the rate so far.\n"
      "\"query\" lists the messages in delivery order (PlannedAllMessageIds), \"write\" is RunExportWorker\n"
      "reading their rows a batch at a time (.usms), or message by message straight from the statements\n"
      "(.csv UTF-8, the writer's direct path for UTF-8 texts). Baseline: the sqlite3 shell\n"
      "writing the table as CSV (sqlite3 -csv STORE \"select * from SMSMsg\" > file), best of %d:\n"
      "%s.\n\n",
      context.options.store_messages, context.options.export_limit, context.options.reps,
      shell > 0 ? (std::to_string(shell).substr(0, 5) + " s, " +
                   std::to_string(static_cast<int>(results.shell_bytes / 1e6)) + " MB")
                      .c_str()
                : "not run (is the sqlite3 shell installed?)");
  std::printf("%-12s %8s %10s %10s %10s %9s %8s | %8s %8s | %s\n", "export", "query s", "write s", "written",
              "total s", "rows/s", "MB", "shell s", "ratio", "peak memory (target < 200 MB)");
  std::printf("%s\n", std::string(120, '-').c_str());
  constexpr double kPeakLimitKb = 200.0 * 1024.0;
  for (const ExportCase& e : results.exports) {
    const ExportRun& r = e.result;
    // An export that never ran or listed no rows prints ERROR, counts as a miss, and has no
    // figures to show.
    if (!r.ran || r.rows == 0) {
      std::printf("%-12s ERROR: the export did not run\n", e.label);
      ++misses;
      continue;
    }
    // A stopped export's write time is extrapolated from its rate. For example, 40000 rows written
    // in 60 s is about 667 rows/s, so 1000000 rows come to about 1500 s.
    const double rate = r.write_seconds > 0 ? r.written / r.write_seconds : 0;
    const double write_total = r.finished ? r.write_seconds : (rate > 0 ? r.rows / rate : 0);
    const double total = r.query_seconds + write_total;
    // Every format must peak under 200 MB, and a negative (unread) peak misses. Formats whose name
    // starts with csv must also finish within 2x of the shell.
    const bool csv = std::string_view(e.format).rfind("csv", 0) == 0;
    const bool pass = r.peak_kb >= 0 && r.peak_kb < kPeakLimitKb && (!csv || (shell > 0 && total / shell <= 2.0));
    misses += !pass;
    char written[32];
    // The asterisk marks a count cut off at the limit, explained in the footnotes below the table.
    std::snprintf(written, sizeof written, "%zu%s", r.written, r.finished ? "" : "*");
    // FAILED is shown only for an export that ran to the end and reported failure. A stopped
    // export is never flagged here.
    std::printf("%-12s %8.1f %10.1f %10s %10.1f %9.0f %8.1f | %8.2f %7.1fx | %.0f MB %s%s\n", e.label,
                r.query_seconds, write_total, written, total, total > 0 ? r.rows / total : 0, r.bytes / 1e6, shell,
                shell > 0 ? total / shell : 0, r.peak_kb / 1024.0, pass ? "PASS" : "MISS",
                r.finished && !r.ok ? " (export FAILED)" : "");
  }
  // Footnotes cover only exports stopped at the limit after writing something. written > 0 keeps
  // the rate above zero, so rows / rate stays finite.
  for (const ExportCase& e : results.exports) {
    const ExportRun& r = e.result;
    if (!r.ran || r.finished || r.written == 0) continue;
    const double rate = r.written / r.write_seconds;
    std::printf("* %s stopped at the limit after %zu of %zu rows, writing %.1f rows/s: the whole export\n"
                "  would take about %s. write s and total s are extrapolated from that rate, MB is\n"
                "  the part written, and the peak memory is the peak up to the stop (all rows loaded).\n",
                e.label, r.written, r.rows, rate, Duration(r.query_seconds + r.rows / rate).c_str());
  }
  // Both peaks are listed for every export case, including ones that did not run.
  std::printf(
      "\nPeak memory is the exporting process's VmHWM, its peak resident set since its exec; wait4's\n"
      "ru_maxrss for the same child, also shown, is at least this process's size at the fork:\n");
  for (const ExportCase& e : results.exports) {
    std::printf("  %-12s VmHWM %.0f MB, wait4 ru_maxrss %.0f MB\n", e.label, e.result.peak_kb / 1024.0,
                e.result.wait4_peak_kb / 1024.0);
  }
}

}  // namespace

// Runs the sections in a fixed order and passes one miss count through them. PrintSearchFile,
// PrintImportMemory and PrintQuerySizes add nothing to it, so the total comes from the table rows,
// the window's stalls and memory, and the exports. A miss changes only this printed count; nothing
// here sets an exit status.
void PrintReport(const Context& context) {
  const Results& results = context.results;
  PrintPreamble(context.options.reps);
  const bench::RatioTable table{34, true};
  table.PrintHeader();
  int misses = 0;
  for (const bench::Row& row : results.table) table.Print(row, misses);
  PrintSearchFile(context);
  PrintWindowThread(results, misses);
  PrintWindowMemory(results, misses);
  PrintImportMemory(context);
  PrintQuerySizes(results);
  PrintExports(context, misses);
  // The store size printed comes from the options, not from counting the big store's rows.
  std::printf("\nTargets: import into an empty store within 2x of plain inserts; into the %d-message\n"
              "store within 1.2x of the import into the empty store; folder and contact queries, page\n"
              "flips, the tree and the window's start-up and clicks within 0.3x of one scan, keyword\n"
              "searches of three characters or more found in up to a tenth of the messages within\n"
              "0.3x, other keyword searches within 1.5x; each export's peak memory under 200 MB, the .csv export within\n"
              "2x of the sqlite3 shell's. %d target(s) missed.\n",
              context.options.store_messages, misses);
}

}  // namespace store_bench
