#include "platform/wait_budget.h"

#include <algorithm>
#include <iterator>
#include <thread>

namespace platform {
namespace {

class SystemWaitClock final : public WaitClock {
 public:
  std::chrono::steady_clock::time_point Now() override { return std::chrono::steady_clock::now(); }
  void Sleep(std::chrono::microseconds duration) override { std::this_thread::sleep_for(duration); }
};

std::atomic<WaitClock*> g_test_clock{nullptr};

WaitClock& ClockInUse() {
  static SystemWaitClock system;
  WaitClock* test = g_test_clock.load();
  return test ? *test : system;
}

thread_local std::shared_ptr<WaitBudget> t_current;

// The pauses between tries, as the engine's own timeout takes them: short at first,
// so that a lock held for a moment costs little, then a tenth of a second.
constexpr int kPausesMs[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};

}  // namespace

WaitBudget::WaitBudget(std::chrono::milliseconds total) : total_(total), clock_(ClockInUse()) {}

bool WaitBudget::Wait(std::chrono::microseconds wanted) {
  const std::chrono::nanoseconds left = total_ - spent();
  if (left <= std::chrono::nanoseconds::zero()) return false;
  const auto slice = std::chrono::ceil<std::chrono::microseconds>(std::min<std::chrono::nanoseconds>(wanted, left));
  const auto start = clock_.Now();
  clock_.Sleep(slice);
  // At least what was asked, so that every wait brings the end nearer.
  const auto took = std::max<std::chrono::nanoseconds>(clock_.Now() - start, slice);
  spent_ns_.fetch_add(took.count());
  return true;
}

std::shared_ptr<WaitBudget> CurrentWaitBudget() { return t_current; }

WaitScope::WaitScope(std::shared_ptr<WaitBudget> budget) : previous_(t_current) {
  if (!budget) budget = previous_ ? previous_ : std::make_shared<WaitBudget>();
  budget_ = std::move(budget);
  t_current = budget_;
}

WaitScope::~WaitScope() { t_current = std::move(previous_); }

int LockWaitHandler(void*, int attempt) {
  const int pause = kPausesMs[std::min<size_t>(static_cast<size_t>(std::max(attempt, 0)), std::size(kPausesMs) - 1)];
  const std::chrono::milliseconds wanted(pause);
  if (const std::shared_ptr<WaitBudget> budget = t_current) return budget->Wait(wanted) ? 1 : 0;
  // Outside any command: a budget for this one lock.
  thread_local std::unique_ptr<WaitBudget> per_lock;
  if (attempt == 0 || !per_lock) per_lock = std::make_unique<WaitBudget>();
  return per_lock->Wait(wanted) ? 1 : 0;
}

ScopedWaitClock::ScopedWaitClock(WaitClock& clock) : previous_(g_test_clock.exchange(&clock)) {}

ScopedWaitClock::~ScopedWaitClock() { g_test_clock.store(previous_); }

}  // namespace platform
