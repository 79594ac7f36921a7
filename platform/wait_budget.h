// How long one command waits, in all, for locks that other programs hold on a store.
//
// A store's connection has the engine call LockWaitHandler whenever it finds the file
// locked. Each call waits a moment and is charged to the budget of the command running
// on the calling thread: each chatledger-cli and parcelkeep-cli command, each job and
// each read or write of a window opens a WaitScope, and every statement it runs, on
// any of its connections, draws on that one budget. Once it is spent, every further
// wait fails at once, and the statement with it ("database is locked"). So a command
// whose every step meets a held lock fails after kBusyTimeoutMs, not after that much
// per step.
//
// A budget rather than a deadline: a long import or restore that meets a lock briefly
// near its end has waited little, and is not failed for having run long.
//
// A thread without a scope (code that runs outside any command) waits up to
// kBusyTimeoutMs for each lock, as the engine's own timeout would.
//
// Threads: a budget may be charged from several threads at once (a command's helper
// threads open a WaitScope with the command's budget). The current budget is the
// calling thread's own.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

namespace platform {

// How long one command may wait for other programs' locks, in all.
inline constexpr int kBusyTimeoutMs = 10000;

// What a budget measures its waits with.
class WaitClock {
 public:
  virtual ~WaitClock() = default;
  virtual std::chrono::steady_clock::time_point Now() = 0;
  virtual void Sleep(std::chrono::microseconds duration) = 0;
};

class WaitBudget final {
 public:
  // Measured with the clock in place when it is made (see ScopedWaitClock).
  explicit WaitBudget(std::chrono::milliseconds total = std::chrono::milliseconds(kBusyTimeoutMs));
  WaitBudget(const WaitBudget&) = delete;
  WaitBudget& operator=(const WaitBudget&) = delete;

  // Waits |wanted|, or what is left if that is less, and charges the time it took.
  // False, at once, when nothing is left.
  bool Wait(std::chrono::microseconds wanted);

  std::chrono::milliseconds total() const { return total_; }
  std::chrono::nanoseconds spent() const { return std::chrono::nanoseconds(spent_ns_.load()); }

 private:
  std::chrono::milliseconds total_;
  WaitClock& clock_;
  std::atomic<int64_t> spent_ns_{0};
};

// The budget the calling thread's waits are charged to; null outside any WaitScope.
std::shared_ptr<WaitBudget> CurrentWaitBudget();

// Makes |budget| the calling thread's for the scope's life; without one, the thread's
// current budget stays (a job run by a command is part of the command), or a new one
// of kBusyTimeoutMs starts when there is none. The previous budget comes back when the
// scope ends. Scopes nest strictly on one thread.
class WaitScope final {
 public:
  explicit WaitScope(std::shared_ptr<WaitBudget> budget = nullptr);
  ~WaitScope();
  WaitScope(const WaitScope&) = delete;
  WaitScope& operator=(const WaitScope&) = delete;

  const std::shared_ptr<WaitBudget>& budget() const { return budget_; }

 private:
  std::shared_ptr<WaitBudget> budget_;
  std::shared_ptr<WaitBudget> previous_;
};

// A connection's busy handler, in the engine's form (sqlite3_busy_handler):
// |attempt| counts the calls for one lock from 0. Waits a while and returns nonzero
// for the engine to try again, or returns 0, at once, when the budget is spent.
int LockWaitHandler(void* unused, int attempt);

// For tests: every budget made while the object lives measures with |clock|, which
// must outlive those budgets.
class ScopedWaitClock final {
 public:
  explicit ScopedWaitClock(WaitClock& clock);
  ~ScopedWaitClock();
  ScopedWaitClock(const ScopedWaitClock&) = delete;
  ScopedWaitClock& operator=(const ScopedWaitClock&) = delete;

 private:
  WaitClock* previous_;
};

}  // namespace platform
