// How long the window's thread works at a stretch: each event it handles at the top
// level, and each action the benchmark calls directly as a click would, timed by the
// wall clock and by the thread's own processor time. On a loaded machine the wall
// clock also counts the time the thread waited for a processor; its own time does not.
//
// STORE_BENCH_TRACE=1 names on stderr the events that took the thread longest.
// Everything here is used from the window's thread.
#pragma once

#include <QApplication>
#include <algorithm>

#include "bench/bench_support.h"

namespace store_bench {

struct BusySpan {
  double wall_ms = 0, cpu_ms = 0;
};

class TimedApplication final : public QApplication {
 public:
  using QApplication::QApplication;

  // Runs |work| as one stretch of the thread's work, events it handles within included.
  template <class Work>
  auto Span(Work&& work) -> decltype(work()) {
    ++depth_;
    const auto wall = bench::Clock::now();
    const double cpu = ThreadCpuMs();
    struct Done {
      TimedApplication* app;
      bench::Clock::time_point wall;
      double cpu;
      ~Done() {
        --app->depth_;
        app->longest.wall_ms = std::max(app->longest.wall_ms, bench::Seconds(wall, bench::Clock::now()) * 1e3);
        app->longest.cpu_ms = std::max(app->longest.cpu_ms, ThreadCpuMs() - cpu);
      }
    } done{this, wall, cpu};
    return work();
  }

  bool notify(QObject* receiver, QEvent* event) override;

  BusySpan longest;  // since last reset

 private:
  static double ThreadCpuMs() { return bench::ThreadCpu().total() * 1e3; }

  int depth_ = 0;
};

// The running application, which main made a TimedApplication.
TimedApplication& App();

}  // namespace store_bench
