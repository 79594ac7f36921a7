#include "platform/wait_budget.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/wait_budget_test_support.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using platform::testing::FakeWaitClock;

// Asks the handler for one lock until it gives up; how often it said to try again.
int WaitOutOneLock() {
  int attempt = 0;
  while (LockWaitHandler(nullptr, attempt) != 0) ++attempt;
  return attempt;
}

TEST(WaitBudgetTest, ChargesEveryWaitUntilSpentThenRefusesAtOnce) {
  FakeWaitClock clock;
  const ScopedWaitClock use(clock);
  WaitBudget budget(200ms);
  EXPECT_TRUE(budget.Wait(150ms));
  EXPECT_TRUE(budget.Wait(150ms));  // what is left: 50 ms
  EXPECT_EQ(budget.spent(), 200ms);
  EXPECT_FALSE(budget.Wait(1ms));
  EXPECT_EQ(clock.elapsed(), 200ms);
}

// A command's steps each meet the lock: the first waits the budget out, the others
// fail at once; outside any command each lock is waited for on its own.
TEST(WaitBudgetTest, OneBudgetForEveryLockOfACommand) {
  FakeWaitClock clock;
  const ScopedWaitClock use(clock);
  {
    const WaitScope command(std::make_shared<WaitBudget>(200ms));
    EXPECT_GT(WaitOutOneLock(), 0);
    EXPECT_EQ(clock.elapsed(), 200ms);
    EXPECT_EQ(WaitOutOneLock(), 0);
    EXPECT_EQ(WaitOutOneLock(), 0);
    EXPECT_EQ(command.budget()->spent(), 200ms);
  }
  EXPECT_EQ(clock.elapsed(), 200ms);
  WaitOutOneLock();
  WaitOutOneLock();
  EXPECT_EQ(clock.elapsed(), 200ms + 2 * std::chrono::milliseconds(kBusyTimeoutMs));
}

TEST(WaitBudgetTest, AJobJoinsItsCommandAndHelperThreadsShareIt) {
  EXPECT_EQ(CurrentWaitBudget(), nullptr);
  {
    const WaitScope command;
    ASSERT_NE(command.budget(), nullptr);
    EXPECT_EQ(command.budget()->total(), std::chrono::milliseconds(kBusyTimeoutMs));
    {
      const WaitScope job;
      EXPECT_EQ(job.budget(), command.budget());
      const auto own = std::make_shared<WaitBudget>(5ms);
      {
        const WaitScope given(own);
        EXPECT_EQ(CurrentWaitBudget(), own);
      }
      EXPECT_EQ(CurrentWaitBudget(), command.budget());
    }
    std::shared_ptr<WaitBudget> seen_by_helper;
    std::thread helper([&, budget = CurrentWaitBudget()] {
      const WaitScope scope(budget);
      seen_by_helper = CurrentWaitBudget();
    });
    helper.join();
    EXPECT_EQ(seen_by_helper, command.budget());
  }
  EXPECT_EQ(CurrentWaitBudget(), nullptr);
  // A new command starts a new budget.
  const WaitScope next;
  EXPECT_EQ(next.budget()->spent(), 0ns);
}

}  // namespace
}  // namespace platform
