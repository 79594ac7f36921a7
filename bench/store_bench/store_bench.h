// What the store bench's parts share: the options, the files and stores set up once
// before any part runs, the queries measured on the big store and in the window, and
// the figures each part leaves for the report. Each part is one function that reads the
// set-up and adds its figures; main runs those --only names, in the order of its table,
// and prints the report once all have run. Single-threaded, as the window is.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_support.h"
#include "bench/store_bench/messages.h"
#include "bench/store_bench/store_calls.h"
#include "bench/store_bench/timed_application.h"

namespace store_bench {

namespace fs = std::filesystem;
using bench::Best;
using bench::Clock;
using bench::Die;
using bench::Row;
using bench::Seconds;

struct Options {
  fs::path dir = fs::temp_directory_path();
  int messages = 100'000;
  int store_messages = 1'000'000;
  int reps = 3;
  double export_limit = 60;
  fs::path big_store;             // empty: built in the work folder and removed
  std::vector<std::string> only;  // the parts to run; empty: all
  bool Runs(std::string_view part) const {
    return only.empty() || std::find(only.begin(), only.end(), part) != only.end();
  }
};

// A query measured on the big store: its line in the report and the ratio to one scan it
// is to stay within.
struct QueryCase {
  const char* label;
  MessageQuery query;
  double target;
};

// The queries, the first three as the window's folder click, contact click and keyword
// search run them. Keywords of three characters or more found in up to a tenth of the
// messages come from the search file (0.3x); shorter ones, and one found in many
// messages, may scan.
std::vector<QueryCase> QueryCases(const std::u16string& busy_contact);

// ---------------------------------------------------------------------------
// The figures each part leaves for the report

// How many messages a query found, and how many rows its last page held.
struct QuerySize {
  const char* label;
  int32_t count = 0;
  size_t rows = 0;
};

// Seconds; -1 where not measured. Each beside one scan of the table, or for the update
// beside a build of the same file.
struct SearchFileFigures {
  double build_seconds = -1, build_base = 0;
  double check_seconds = -1, check_base = 0;
  double update_seconds = -1, update_base = 0;
  uintmax_t bytes = 0;
};

// The longest stretch of the window thread's work during one action, over the
// repetitions.
struct WindowStall {
  std::string name;
  BusySpan longest;
};

struct WindowMemory {
  std::string step;
  long rss_kb = 0;
};

// One export, run in a child process of its own.
struct ExportRun {
  bool ran = false, finished = false, ok = false;
  double query_seconds = 0, write_seconds = 0;  // write: until done, or until stopped
  size_t rows = 0, written = 0;
  long peak_kb = -1;        // VmHWM of the exporting process
  long wait4_peak_kb = -1;  // ru_maxrss as wait4 reports it
  size_t bytes = 0;
};

struct ExportCase {
  const char* label;
  const char* format;
  const char* file_name;
  ExportRun result;
};

struct Results {
  std::vector<bench::Row> table;  // every timed operation, in the order the parts ran
  // Import: the resident memory the import into the big store left with the process.
  std::optional<long> import_rss_left_kb;
  // Queries.
  SearchFileFigures search_file;
  std::vector<QuerySize> query_sizes;
  // Window.
  std::vector<WindowStall> window_stalls;
  long rss_before_window_kb = 0;
  std::vector<WindowMemory> window_memory;
  // Exports, and the sqlite3 shell's CSV output of the same table.
  std::vector<double> shell_times;
  size_t shell_bytes = 0;
  std::vector<ExportCase> exports;
};

// ---------------------------------------------------------------------------
// The context and the parts

struct Context {
  Options options;
  fs::path work;                // the work folder, removed at the end
  ImportFile file;              // its rows kept when the import part runs
  ImportFile newer_file;        // messages from the years after the big store's
  fs::path big;                 // the big store
  std::u16string busy_contact;  // the address that wrote the most messages
  std::vector<QueryCase> query_cases;
  Results results;
};

void MeasureImports(Context& context);
void MeasureQueries(Context& context);
void MeasureWindow(Context& context);
void MeasureExports(Context& context);

// The export as a child process runs it: "--export-child STORE OUT FORMAT".
int RunExportChild(const char* store, const char* out, const char* format_name);

// Prints the table of every part's operations and the notes below it.
void PrintReport(const Context& context);

}  // namespace store_bench
