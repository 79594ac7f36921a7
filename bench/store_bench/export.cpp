// The export part: exporting every message of the big store to .usms and to .csv, each
// once in a process of its own (this program again, with --export-child) so that its
// peak memory is its own and not this process's, and stopped after --export-limit
// seconds with its rate extrapolated; beside them the sqlite3 shell's own CSV output
// of the table.

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <thread>

#include "bench/store_bench/store_bench.h"

extern char** environ;

namespace store_bench {
namespace {

// A line for the parent, shorter than a pipe's atomic size: the watcher's lines never
// interleave with the others.
void Tell(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Tell(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (n > 0) (void)!::write(STDOUT_FILENO, line, std::min<size_t>(n, sizeof line - 1));
}

ExportRun RunExport(const fs::path& store, const fs::path& out, const char* format_name, double limit_seconds) {
  ExportRun result;
  bench::ChildRun child({"store_bench", "--export-child", store.string(), out.string(), format_name});
  result.ran = true;
  const auto start = Clock::now();
  std::string buffer;
  bool stopped = false;
  for (;;) {
    const double left = limit_seconds - Seconds(start, Clock::now());
    if (left <= 0 && !stopped) {
      child.Kill();
      stopped = true;
    }
    pollfd p{child.output(), POLLIN, 0};
    const int ready = ::poll(&p, 1, stopped ? 1000 : static_cast<int>(std::ceil(left * 1000)));
    if (ready <= 0) continue;
    char chunk[4096];
    const ssize_t n = ::read(child.output(), chunk, sizeof chunk);
    if (n <= 0) break;
    buffer.append(chunk, static_cast<size_t>(n));
    size_t end;
    while ((end = buffer.find('\n')) != std::string::npos) {
      const std::string line = buffer.substr(0, end);
      buffer.erase(0, end + 1);
      int done_ok = 0;
      if (std::sscanf(line.c_str(), "query %lf %zu %ld", &result.query_seconds, &result.rows, &result.peak_kb) == 3) {
      } else if (std::sscanf(line.c_str(), "progress %zu %lf %ld", &result.written, &result.write_seconds,
                             &result.peak_kb) == 3) {
      } else if (std::sscanf(line.c_str(), "done %lf %ld %d", &result.write_seconds, &result.peak_kb, &done_ok) == 3) {
        result.finished = true;
        result.ok = done_ok == 1;
        result.written = result.rows;
      }
    }
  }
  const bench::ChildRun::End end = child.Wait();
  result.wait4_peak_kb = end.usage.ru_maxrss;
  if (!stopped && !end.succeeded()) {
    std::fprintf(stderr, "store_bench: export child for %s ended with status %d\n", format_name, end.status);
    result.ok = false;
  }
  std::error_code ec;
  result.bytes = fs::file_size(out, ec);
  if (ec) result.bytes = 0;
  return result;
}

// The sqlite3 shell writing the table as CSV to a file: the engine's own export.
// Seconds, or -1 when the shell did not run or failed.
double ShellCsvExport(const fs::path& store, const fs::path& out, size_t& bytes) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::string store_arg = store.string();
  char a0[] = "sqlite3", a1[] = "-csv", a3[] = "select * from SMSMsg";
  char* argv[] = {a0, a1, store_arg.data(), a3, nullptr};
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "sqlite3", &actions, nullptr, argv, environ) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return -1;
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  const double t = Seconds(start, Clock::now());
  posix_spawn_file_actions_destroy(&actions);
  std::error_code ec;
  bytes = fs::file_size(out, ec);
  if (ec || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return t;
}

}  // namespace

// Lines on stdout for the parent: "query SECONDS ROWS PEAK_KB", "progress ROWS SECONDS
// PEAK_KB" every second while the rows are written, "done SECONDS PEAK_KB OK".
int RunExportChild(const char* store, const char* out, const char* format_name) {
  korr::CSqliteDatabase db;
  OpenStore(db, store);
  // As File > Export does: the messages' order first, then their rows a batch at a time.
  std::vector<int64_t> ids;
  auto start = Clock::now();
  desktop_store::QueryPlans plans(db);
  if (!ListAllMessages(plans, ids)) return 4;
  Tell("query %.6f %zu %ld\n", Seconds(start, Clock::now()), ids.size(), bench::PeakRssKb());

  desktop_jobs::ExportProgress progress;
  std::mutex mutex;
  std::condition_variable wake;
  bool finished = false;
  start = Clock::now();
  std::thread watcher([&] {
    std::unique_lock lock(mutex);
    while (!wake.wait_for(lock, std::chrono::seconds(1), [&] { return finished; })) {
      Tell("progress %d %.6f %ld\n", progress.current.load(), Seconds(start, Clock::now()), bench::PeakRssKb());
    }
  });
  const bool ok = RunExportJob(db, std::move(ids), out, format_name, progress);
  const double seconds = Seconds(start, Clock::now());
  {
    std::lock_guard lock(mutex);
    finished = true;
  }
  wake.notify_one();
  watcher.join();
  Tell("done %.6f %ld %d\n", seconds, bench::PeakRssKb(), ok ? 1 : 0);
  return 0;
}

void MeasureExports(Context& context) {
  Results& results = context.results;
  const fs::path shell_csv = context.work / "shell.csv";
  for (int rep = 0; rep < context.options.reps; ++rep) {
    const double t = ShellCsvExport(context.big, shell_csv, results.shell_bytes);
    if (t >= 0) results.shell_times.push_back(t);
    bench::RemoveFile(shell_csv);
  }
  results.exports = {{".usms", "usms", "export.usms", {}}, {".csv UTF-8", "csv-utf8", "export.csv", {}}};
  for (ExportCase& e : results.exports) {
    const fs::path out = context.work / e.file_name;
    e.result = RunExport(context.big, out, e.format, context.options.export_limit);
    bench::RemoveFile(out);
    std::fprintf(stderr, "export %s done\n", e.label);
  }
}

}  // namespace store_bench
