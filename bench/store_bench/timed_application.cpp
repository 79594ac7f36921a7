/*
 * Times each top-level event the window thread handles as one Span, with any nested events counted
 * inside it.
 */
#include "bench/store_bench/timed_application.h"

#include <cstdio>
#include <cstdlib>

namespace store_bench {

bool TimedApplication::notify(QObject* receiver, QEvent* event) {
  if (depth_ > 0) return QApplication::notify(receiver, event);
  const double before = longest.cpu_ms;
  const int type = event->type();
  const bool handled = Span([&] { return QApplication::notify(receiver, event); });
  // Traces only when this event set a new longest processor time above 30 ms and STORE_BENCH_TRACE
  // is set.
  if (longest.cpu_ms > before && longest.cpu_ms > 30 && std::getenv("STORE_BENCH_TRACE")) {
    std::fprintf(stderr, "window thread: %.1f ms in event %d for %s\n", longest.cpu_ms, type,
                 receiver->metaObject()->className());
  }
  return handled;
}

TimedApplication& App() { return *static_cast<TimedApplication*>(QCoreApplication::instance()); }

}  // namespace store_bench
