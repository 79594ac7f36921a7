// What the benchmarks share: a clock, a repeatable random source, a work folder that
// goes away however the run ends, and the summaries of repeated measurements.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wide_text.h"

namespace bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

inline std::string Narrow(std::u16string_view text) { return platform::Utf16ToUtf8(text); }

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

// The work folder goes away however the run ends, short of a crash.
class WorkFolder {
 public:
  WorkFolder(const fs::path& parent, const std::string& prefix) {
    path_ = parent / (prefix + "-" + std::to_string(::getpid()));
    std::error_code ec;
    fs::create_directories(path_, ec);
    if (ec) {
      std::fprintf(stderr, "%s: cannot create %s: %s\n", prefix.c_str(), path_.c_str(), ec.message().c_str());
      std::exit(1);
    }
    Current() = path_;
    std::atexit([] {
      std::error_code ignored;
      if (!Current().empty()) fs::remove_all(Current(), ignored);
    });
  }
  ~WorkFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
    Current().clear();
  }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  static fs::path& Current() {
    static fs::path current;
    return current;
  }
  fs::path path_;
};

// Noise from other processes only ever adds time, so the best run is the figure.
inline double Best(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace bench
