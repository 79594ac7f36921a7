// A clock for tests of lock waits: time passes only when a wait sleeps, so that a test
// sees exactly what a command was charged, at once and whatever the machine's load.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "platform/wait_budget.h"

namespace platform::testing {

// Put in place with ScopedWaitClock; any thread may sleep on it.
class FakeWaitClock final : public WaitClock {
 public:
  std::chrono::steady_clock::time_point Now() override { return std::chrono::steady_clock::time_point(elapsed()); }
  void Sleep(std::chrono::microseconds duration) override { elapsed_us_.fetch_add(duration.count()); }
  // All the sleeps so far.
  std::chrono::microseconds elapsed() const { return std::chrono::microseconds(elapsed_us_.load()); }

 private:
  std::atomic<int64_t> elapsed_us_{0};
};

}  // namespace platform::testing
