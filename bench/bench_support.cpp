/*
 * Carries out the shared benchmark helpers. Option parsing rewrites each flag as "--flag=" so that
 * the platform parser, which expects a value for every option, accepts it; each parsed value then
 * goes through its option's set function. Time and memory come from getrusage and
 * /proc/self/status. The work folder is removed by its destructor, or by an atexit hook when Die
 * ends the run. ChildRun forks, execs this same binary with its stdout piped back, and later reaps
 * it with wait4 to collect its resource usage. The report prints best times beside their
 * baselines.
 */
#include "bench/bench_support.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/command_line.h"
#include "platform/wide_text.h"

namespace bench {

// exit, not _exit, so the atexit hook registered by WorkFolder still removes the work folder.
void Die(const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what.c_str());
  std::exit(1);
}

void DieOfErrno(const std::string& what) { Die(what + ": " + std::strerror(errno)); }

// ---------------------------------------------------------------------------
// The command line

namespace {

const Option* FindOption(std::span<const Option> options, std::string_view name) {
  const auto found = std::find_if(options.begin(), options.end(), [name](const Option& o) { return o.name == name; });
  return found == options.end() ? nullptr : &*found;
}

// Every value a numeric option takes is the whole argument: "3x" is no 3.
template <class Number>
bool ParseNumber(const std::string& text, Number& out) {
  const char* end = text.data() + text.size();
  // The whole text must parse: for "3x", stop lands on 'x' rather than end, so the value is
  // refused.
  const auto [stop, ec] = std::from_chars(text.data(), end, out);
  return !text.empty() && ec == std::errc() && stop == end;
}

std::string WithDefault(std::string help, const std::string& default_text) {
  return default_text.empty() ? help : help + " (default " + default_text + ")";
}

std::string UsageText(const Usage& usage) {
  // The synopsis wraps at 100 columns, and continuation lines are indented to the width of "usage:
  // PROGRAM".
  constexpr size_t kWidth = 100;
  const std::string lead = "usage: " + usage.program;
  std::string text = lead, line = lead;
  std::vector<std::string> synopses;
  for (const Option& option : usage.options) {
    synopses.push_back(option.value_name.empty() ? option.name : option.name + " " + option.value_name);
    const std::string piece = " [" + synopses.back() + "]";
    // The width is checked before a piece is added, so a piece that would pass column 100 starts
    // the next line.
    if (line.size() + piece.size() > kWidth) {
      text += '\n';
      text.append(lead.size(), ' ');
      line.assign(lead.size(), ' ');
    }
    text += piece;
    line += piece;
  }
  text += "\n";
  std::vector<platform::CommandHelp> lines;
  // synopses was filled in option order above, so synopses[i] belongs to options[i].
  for (size_t i = 0; i < usage.options.size(); ++i) {
    lines.push_back({usage.options[i].name, synopses[i], usage.options[i].help});
  }
  return text + platform::HelpLines(lines) + usage.more;
}

}  // namespace

// The default shown in the help is target's value when the option is made; with the default min of
// 1, "--mb 0" is refused.
Option IntOption(std::string name, std::string value_name, std::string help, int& target, int min) {
  return {std::move(name), std::move(value_name), WithDefault(std::move(help), std::to_string(target)),
          [&target, min](const std::string& value) {
            int n = 0;
            if (!ParseNumber(value, n) || n < min) return false;
            target = n;
            return true;
          }};
}

Option NumberOption(std::string name, std::string value_name, std::string help, double& target) {
  char default_text[32];
  std::snprintf(default_text, sizeof default_text, "%g", target);
  return {std::move(name), std::move(value_name), WithDefault(std::move(help), default_text),
          [&target](const std::string& value) {
            double x = 0;
            // from_chars accepts "inf" and "nan", so isfinite is needed as well as the check for a
            // positive value.
            if (!ParseNumber(value, x) || !std::isfinite(x) || x <= 0) return false;
            target = x;
            return true;
          }};
}

Option PathOption(std::string name, std::string value_name, std::string help, fs::path& target) {
  return {std::move(name), std::move(value_name), WithDefault(std::move(help), target.string()),
          [&target](const std::string& value) {
            // A path may not be empty, so "--dir=" is refused; TextOption does accept an empty
            // text.
            if (value.empty()) return false;
            target = value;
            return true;
          }};
}

Option TextOption(std::string name, std::string value_name, std::string help, std::string& target) {
  return {std::move(name), std::move(value_name), WithDefault(std::move(help), target),
          [&target](const std::string& value) {
            target = value;
            return true;
          }};
}

bool ParseOptions(int argc, char** argv, const Usage& usage, int& exit_status) {
  std::vector<platform::OptionRule> rules;
  for (const Option& option : usage.options) rules.push_back({option.name});
  // The programs' command line knows only options that take a value: a flag is given an
  // empty one where it stands as an option, not as another option's value or after "--".
  std::vector<std::string> args;
  // value_next keeps the argument after a value-taking option from being rewritten even if it
  // spells a flag's name. ended does the same for everything after "--". "--mb=5" and "--gb=x"
  // match no name exactly and pass through unchanged.
  bool value_next = false, ended = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (value_next || ended) {
      value_next = false;
    } else if (arg == "--") {
      ended = true;
    } else if (const Option* option = FindOption(usage.options, arg)) {
      if (option->value_name.empty()) {
        arg += "=";
      } else {
        value_next = true;
      }
    }
    args.push_back(std::move(arg));
  }

  const platform::ParsedCommandLine parsed = platform::ParseCommandLine(args, rules);
  if (parsed.help) {
    std::fputs(UsageText(usage).c_str(), stdout);
    exit_status = 0;
    return false;
  }
  std::string error = parsed.error;
  // The benchmarks have no version, so a --version request is reported as an unknown option.
  if (error.empty() && parsed.version) error = "unknown option '--version'";
  if (error.empty() && !parsed.operands.empty()) error = "unexpected argument '" + parsed.operands.front() + "'";
  // The first error stops the loop. Options before it have already stored their values, which does
  // no harm because the program then exits.
  for (const auto& [name, value] : parsed.options) {
    if (!error.empty()) break;
    // Relies on every parsed name being one of the names passed in rules.
    const Option& option = *FindOption(usage.options, name);
    if (option.value_name.empty() && !value.empty()) {
      error = "option '" + name + "' takes no value";
    } else if (!option.set(value)) {
      error = "option '" + name + "' does not take '" + value + "'";
    }
  }
  if (!error.empty()) {
    std::fputs(platform::BadUsage(usage.program, "", error).c_str(), stderr);
    std::fputs(UsageText(usage).c_str(), stderr);
    exit_status = 2;
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Time

CpuTime ThreadCpu() {
  // RUSAGE_THREAD counts only the calling thread, so a Stopwatch leaves out the time of other
  // threads.
  rusage usage{};
  ::getrusage(RUSAGE_THREAD, &usage);
  return CpuOf(usage);
}

CpuTime CpuOf(const rusage& usage) {
  // For example, 2 s and 500000 µs give 2.5.
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

namespace {

long StatusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(field);
  while (std::getline(status, line)) {
    // A line reads like "VmRSS:   1234 kB". atol skips the spaces and stops at " kB". When the
    // field or the file is missing, the result is -1.
    if (line.compare(0, n, field) == 0) return std::atol(line.c_str() + n);
  }
  return -1;
}

}  // namespace

long RssKb() { return StatusKb("VmRSS:"); }
long PeakRssKb() { return StatusKb("VmHWM:"); }

// ---------------------------------------------------------------------------
// Data

std::string Narrow(std::u16string_view text) { return platform::Utf16ToUtf8(text); }

std::u16string Wide(const fs::path& path) { return platform::Utf8ToUtf16(path.string()); }

// ---------------------------------------------------------------------------
// Files and processes

namespace {

// The work folder to remove at exit, for a run that ends through exit() (Die).
fs::path& CurrentWorkFolder() {
  // A function-local static, so that the captureless lambda passed to atexit can reach it.
  static fs::path current;
  return current;
}

}  // namespace

WorkFolder::WorkFolder(const fs::path& parent, const std::string& prefix) {
  // The pid keeps two concurrent runs out of each other's folder, e.g.
  // /tmp/android-xml-bench-4321.
  path_ = parent / (prefix + "-" + std::to_string(::getpid()));
  std::error_code ec;
  fs::create_directories(path_, ec);
  if (ec) Die("cannot create " + path_.string() + ": " + ec.message());
  CurrentWorkFolder() = path_;
  // The hook runs only if the folder is still recorded, which means the destructor has not run, as
  // when Die exits.
  std::atexit([] {
    std::error_code ignored;
    if (!CurrentWorkFolder().empty()) fs::remove_all(CurrentWorkFolder(), ignored);
  });
}

WorkFolder::~WorkFolder() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
  // Clearing the record keeps the atexit hook from removing anything after a normal end.
  CurrentWorkFolder().clear();
}

void RemoveFile(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

void RemoveDatabase(const fs::path& path) {
  // The empty suffix removes the database file itself.
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) RemoveFile(path.string() + suffix);
}

ChildRun::ChildRun(const std::vector<std::string>& args) {
  // Made before the fork: the child only execs.
  std::vector<char*> argv;
  // execv takes char*, and args outlives the exec in the child.
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  int fds[2];
  // O_CLOEXEC closes both pipe ends in the child at exec; only the dup2 copy on stdout survives.
  // Later children do not inherit this pipe.
  if (::pipe2(fds, O_CLOEXEC) != 0) DieOfErrno("pipe");
  pid_ = ::fork();
  if (pid_ < 0) DieOfErrno("fork");
  // The child execs /proc/self/exe, this same binary. If exec fails it leaves through _exit(127),
  // which skips the atexit hook so the parent's work folder is not removed.
  if (pid_ == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    ::execv("/proc/self/exe", argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  // With the write end closed just above, ReadAll sees end of file once the child's stdout closes.
  output_ = fds[0];
}

ChildRun::~ChildRun() {
  if (output_ >= 0) ::close(output_);
}

std::string ChildRun::ReadAll() {
  std::string out;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(output_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // End of file or any error other than EINTR ends the read, and what was read so far is
    // returned.
    if (n <= 0) return out;
    out.append(buffer, static_cast<size_t>(n));
  }
}

void ChildRun::Kill() {
  // pid_ is -1 after Wait, so a reaped pid is never signalled.
  if (pid_ > 0) ::kill(pid_, SIGKILL);
}

// A child killed by a signal does not count as succeeded.
bool ChildRun::End::succeeded() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

ChildRun::End ChildRun::Wait() {
  End end;
  // wait4 both reaps the child and fills usage, whose ru_maxrss is the child's own peak.
  if (pid_ > 0) ::wait4(pid_, &end.status, 0, &end.usage);
  pid_ = -1;
  return end;
}

// ---------------------------------------------------------------------------
// The report

double Best(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

// v is taken by value, so sorting leaves the caller's vector as it was.
double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  // For {3,1,2,4}: sorted 1,2,3,4, n=4, (2+3)/2 = 2.5.
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string Verdict(double ratio, double target, int& misses) {
  if (target <= 0) return "-";
  // For a ratio of 4.8 against a target of 5: pass, giving "PASS (5x)" with misses unchanged.
  const bool pass = ratio <= target;
  misses += !pass;
  char text[32];
  std::snprintf(text, sizeof text, "%s (%gx)", pass ? "PASS" : "MISS", target);
  return text;
}

void RatioTable::PrintHeader() const {
  if (with_targets) {
    std::printf("%-*s %8s %9s %10s | %9s %8s %8s | %s\n", name_width, "operation", "rows", "ms", "rows/s", "base ms",
                "ratio", "median", "target");
  } else {
    std::printf("%-*s %8s %9s %10s | %9s %8s\n", name_width, "operation", "rows", "ms", "rows/s", "base ms", "ratio");
  }
  // The rule spans the columns: with name_width 44 and no targets, that is 96 dashes.
  std::printf("%s\n", std::string(name_width + 52 + (with_targets ? 26 : 0), '-').c_str());
}

void RatioTable::Print(const Row& row, int& misses) const {
  const double t = Best(row.times), b = Best(row.base);
  // With no baseline times, Best gives 0 and the ratio prints as 0.
  const double ratio = b > 0 ? t / b : 0;
  std::printf("%-*s %8.0f %9.1f %10.0f | %9.1f %7.2fx", name_width, row.name.c_str(), row.rows, t * 1e3,
              t > 0 ? row.rows / t : 0, b * 1e3, ratio);
  if (with_targets) {
    // The ratio of medians is printed beside the best-to-best ratio; only the best ratio decides
    // the verdict.
    const double median_ratio = Median(row.base) > 0 ? Median(row.times) / Median(row.base) : 0;
    std::printf(" %7.2fx | %s", median_ratio, Verdict(ratio, row.target, misses).c_str());
  }
  std::printf("\n");
}

void RatioTable::Print(const Row& row) const {
  // The local miss count is thrown away.
  int misses = 0;
  Print(row, misses);
}

}  // namespace bench
