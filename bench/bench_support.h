// What the benchmarks share: their command line, a clock for wall and processor time,
// a repeatable random source, a work folder that goes away however the run ends, this
// program run again as a child whose peak memory is its own, and the report's lines of
// an operation's time beside its baseline's.
//
// A benchmark is a report to read, not a test: nothing here turns a slow figure into a
// failing exit status. Work that cannot be done (a file that cannot be written, a job
// that fails) ends the process through Die with its reason. Everything here is used from
// one thread, except ThreadCpu and Stopwatch, which measure the thread that calls them.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------------------
// Failure

// Prints "PROGRAM: |what|" on stderr and ends the process with status 1.
[[noreturn]] void Die(const std::string& what);
// The same with the system's text for errno after |what|.
[[noreturn]] void DieOfErrno(const std::string& what);

// ---------------------------------------------------------------------------
// The command line: options given as "--name VALUE" or "--name=VALUE", "--help" (or
// "-h") anywhere, as the programs' own command lines take them (platform/command_line.h),
// and flags, which take no value.

struct Option {
  std::string name;        // with its dashes: "--messages"
  std::string value_name;  // what the help calls the value: "N"; empty for a flag
  std::string help;        // lines separated by line feeds
  // Stores the value (empty for a flag); false when the option does not take it.
  std::function<bool(const std::string& value)> set;
};

// Options that store what they read in |target|, which must outlive them; its value when
// the option is made is the default the help names. A whole number of at least |min|, a
// number above zero, a path, a text.
Option IntOption(std::string name, std::string value_name, std::string help, int& target, int min = 1);
Option NumberOption(std::string name, std::string value_name, std::string help, double& target);
Option PathOption(std::string name, std::string value_name, std::string help, fs::path& target);
Option TextOption(std::string name, std::string value_name, std::string help, std::string& target);

// What a benchmark's help says: "usage:" with the synopsis, the options one a line with
// their help, then |more|.
struct Usage {
  std::string program;  // "store_bench"
  std::span<const Option> options;
  std::string more;  // empty, or lines that end in a line feed
};

// Reads argv[1] on through |usage.options|. True when the benchmark is to run. False when
// the program is to end with |exit_status|: 0 after printing the usage on stdout for
// --help, 2 after printing what was wrong and the usage on stderr for an unknown option,
// an option without its value or given twice, a value the option does not take, or an
// argument that is no option.
bool ParseOptions(int argc, char** argv, const Usage& usage, int& exit_status);

// ---------------------------------------------------------------------------
// Time

inline double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// The processor time the calling thread has used so far, in seconds: on a busy machine,
// what work cost apart from the time it waited for a processor.
struct CpuTime {
  double user = 0, system = 0;
  double total() const { return user + system; }
};
CpuTime ThreadCpu();
// The processor time |usage| reports.
CpuTime CpuOf(const rusage& usage);

// Wall time and the calling thread's processor time, user and system apart.
struct Timing {
  double wall = 0, user = 0, system = 0;
  double cpu() const { return user + system; }
};

// Measures from its construction to each Stop, on the thread that made it.
class Stopwatch {
 public:
  Stopwatch() : start_(Clock::now()), cpu_(ThreadCpu()) {}
  Timing Stop() const {
    const auto now = Clock::now();
    const CpuTime cpu = ThreadCpu();
    return {Seconds(start_, now), cpu.user - cpu_.user, cpu.system - cpu_.system};
  }

 private:
  Clock::time_point start_;
  CpuTime cpu_;
};

// This process's memory from /proc/self/status, in KB, -1 when unread: its resident set
// now (VmRSS), and its peak since its exec (VmHWM).
long RssKb();
long PeakRssKb();

// ---------------------------------------------------------------------------
// Data

std::string Narrow(std::u16string_view text);
std::u16string Wide(const fs::path& path);

// splitmix64: the same messages on every machine and every run.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() % n); }
  bool Percent(uint32_t p) { return Below(100) < p; }
  double Unit() { return static_cast<double>(Next() >> 11) / 9007199254740992.0; }
  template <class T, size_t N>
  const T& Pick(const T (&items)[N]) { return items[Below(N)]; }

 private:
  uint64_t state_;
};

// ---------------------------------------------------------------------------
// Files and processes

// The work folder, PARENT/PREFIX-PID, goes away however the run ends, short of a crash.
// One at a time in a process.
class WorkFolder {
 public:
  WorkFolder(const fs::path& parent, const std::string& prefix);
  ~WorkFolder();
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Removes |path| if it is there.
void RemoveFile(const fs::path& path);
// Removes an SQLite file and the journal, WAL and shared-memory files beside it.
void RemoveDatabase(const fs::path& path);

// This program run again with |args| (args[0] its name as the child sees it), its
// standard output a pipe to this process: for a measurement whose peak memory must be
// its own. Dies when the child cannot be started. The destructor closes the pipe; call
// Wait before it, or the child is left unwaited.
class ChildRun {
 public:
  explicit ChildRun(const std::vector<std::string>& args);
  ~ChildRun();
  ChildRun(const ChildRun&) = delete;
  ChildRun& operator=(const ChildRun&) = delete;

  // The read end of the pipe: the child's standard output, until it ends.
  int output() const { return output_; }
  // Reads the rest of the child's output, until it closes its end.
  std::string ReadAll();
  void Kill();

  struct End {
    int status = 0;          // as waitpid reports it
    rusage usage{};          // ru_maxrss: the child's peak resident set in KB
    bool succeeded() const;  // exited with status 0
  };
  End Wait();

 private:
  pid_t pid_ = -1;
  int output_ = -1;
};

// ---------------------------------------------------------------------------
// The report

// Noise from other processes only ever adds time, so the best run is the figure.
double Best(const std::vector<double>& v);
double Median(std::vector<double> v);

// "PASS (2x)" or "MISS (2x)" for |ratio| against |target|, a miss counted in |misses|;
// "-" when |target| is 0 (none).
std::string Verdict(double ratio, double target, int& misses);

// One operation timed over the repetitions beside its baseline: a line of a RatioTable.
struct Row {
  std::string name;
  double rows = 0;                  // what one run handled: messages, rows of a page
  std::vector<double> times, base;  // seconds, one a repetition
  double target = 0;                // the highest ratio that passes; 0: none
};

// "operation rows ms rows/s | base ms ratio", the names |name_width| wide; with targets
// also the ratio of the medians and the verdict, misses counted.
struct RatioTable {
  int name_width;
  bool with_targets;

  void PrintHeader() const;
  void Print(const Row& row, int& misses) const;
  void Print(const Row& row) const;  // in a table without targets
};

}  // namespace bench
