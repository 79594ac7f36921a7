#include "desktop/ui/store_reader.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>

#include <chrono>

#include "desktop/store/reading_connection.h"
#include "platform/wait_budget.h"

namespace desktop_ui {
namespace {

constexpr std::chrono::milliseconds kIdleGrace{250};

size_t At(StoreReader::Lane lane) { return static_cast<size_t>(lane); }

}  // namespace

StoreReader::StoreReader(const korr::CSqliteDatabase& db, QObject* parent) : QObject(parent) {
  desktop_store::OpenReadingConnection(db, db_, &StoreReader::StopRunning, this);
  worker_ = std::thread([this] { Work(); });
}

StoreReader::~StoreReader() {
  stopping_.store(true);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    queue_.clear();
    idle_ = nullptr;
  }
  wake_.notify_one();
  idle_done_.notify_all();
  worker_.join();
}

void StoreReader::Post(Lane lane, Read read) {
  const uint64_t ticket = ++next_ticket_;
  newest_[At(lane)].store(ticket);
  if (pending_++ == 0) busy_.emplace();
  queued_.fetch_add(1);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back({lane, ticket, std::move(read)});
  }
  wake_.notify_one();
}

void StoreReader::PostIdle(IdleWork work) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    idle_ = std::move(work);
  }
  wake_.notify_one();
}

void StoreReader::WaitForIdleWork() {
  std::unique_lock<std::mutex> lock(mutex_);
  idle_done_.wait(lock, [this] { return stop_ || (!idle_ && !idle_running_); });
}

void StoreReader::Cancel(Lane lane) { newest_[At(lane)].store(++next_ticket_); }

void StoreReader::Wait() {
  while (pending_ > 0) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

bool StoreReader::RunWrite(const std::function<bool()>& write) {
  BusyCursor busy;
  writing_.store(true);
  bool ok = false;
  QEventLoop loop;
  std::thread writer([&] {
    const platform::WaitScope waits;
    ok = write();
    // Queued: handled once the loop runs, even when the write was quicker.
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  writer.join();
  writing_.store(false);
  std::vector<std::function<void()>> held;
  held.swap(held_);
  for (const auto& finish : held) finish();
  return ok;
}

void StoreReader::Work() {
  for (;;) {
    Job job;
    IdleWork idle;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stop_ || !queue_.empty() || idle_; });
      if (stop_) return;
      if (queue_.empty()) {
        // The window is still applying and painting what was just read: idle work
        // waits until the worker has been free for a while.
        if (wake_.wait_for(lock, kIdleGrace, [this] { return stop_ || !queue_.empty(); })) continue;
        if (writing_.load()) {
          idle_held_for_writes_.fetch_add(1);
          continue;  // looked at again a grace later
        }
        idle = std::move(idle_);
        idle_ = nullptr;
        idle_running_ = true;
      } else {
        job = std::move(queue_.front());
        queue_.pop_front();
        queued_.fetch_sub(1);
      }
    }
    if (idle) {
      RunIdle(std::move(idle));
      continue;
    }
    Apply apply;
    if (job.ticket == newest_[At(job.lane)].load()) {
      running_lane_ = job.lane;
      running_ticket_ = job.ticket;
      const platform::WaitScope waits;
      apply = job.read(db_, plans_);
      running_ticket_ = 0;
    }
    // The read's captures go with it on this thread; only its result travels.
    job.read = nullptr;
    QMetaObject::invokeMethod(
        this, [this, lane = job.lane, ticket = job.ticket, apply = std::move(apply)] { Finish(lane, ticket, apply); },
        Qt::QueuedConnection);
  }
}

void StoreReader::RunIdle(IdleWork idle) {
  idle_stopped_ = false;
  bool done;
  {
    const platform::WaitScope waits;
    done = idle(db_);
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    idle_running_ = false;
    // Stopped for a read: again once the worker is free, unless newer work took its place.
    if (!done && idle_stopped_ && !idle_ && !stop_) idle_ = std::move(idle);
  }
  idle_done_.notify_all();
}

void StoreReader::Finish(Lane lane, uint64_t ticket, const Apply& apply) {
  if (writing_) {
    held_.push_back([this, lane, ticket, apply] { Finish(lane, ticket, apply); });
    return;
  }
  // The cursor goes first: what is applied may open a message box.
  if (--pending_ == 0) busy_.reset();
  if (apply && ticket == newest_[At(lane)].load()) apply();
  if (pending_ == 0) emit Idle();
}

int StoreReader::StopRunning(void* reader) {
  auto* self = static_cast<StoreReader*>(reader);
  if (self->stopping_.load(std::memory_order_relaxed)) return 1;
  // Only the worker itself changes idle_running_, and it is the thread asking.
  if (self->idle_running_) {
    if (self->queued_.load(std::memory_order_relaxed) == 0 && !self->writing_.load(std::memory_order_relaxed)) {
      return 0;
    }
    self->idle_stopped_ = true;
    return 1;
  }
  return self->running_ticket_ != 0 &&
         self->running_ticket_ != self->newest_[At(self->running_lane_)].load(std::memory_order_relaxed);
}

}  // namespace desktop_ui
