#include "desktop/ui/store_reader.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <sqlite3.h>

#include "platform/wide_text.h"

namespace desktop_ui {
namespace {

// Engine steps between two checks for a newer read: a check costs next to nothing,
// and a few thousand steps take well under a millisecond.
constexpr int kStepsPerCheck = 1000;

// The reader's page cache: a large store's clicks read a folder's range of one index and
// a conversation's entries spread over all of another, tens of MB each. Both kept, going
// back and forth between a folder and a contact reads nothing from the system again.
// The cache grows only as pages are read; a scan of the texts reads around it.
constexpr char kReaderCacheSize[] = "PRAGMA cache_size = -131072";

size_t At(StoreReader::Lane lane) { return static_cast<size_t>(lane); }

}  // namespace

StoreReader::StoreReader(const korr::CSqliteDatabase& db, QObject* parent) : QObject(parent) {
  const char* file = db.handle() ? sqlite3_db_filename(db.handle(), "main") : nullptr;
  // A store without a file of its own has nothing to share; the reads then fail with
  // the engine's text, as any failed read does.
  db_.Open(platform::Utf8ToUtf16(file ? file : ""));
  if (db_.handle()) {
    sqlite3_exec(db_.handle(), kReaderCacheSize, nullptr, nullptr, nullptr);
    sqlite3_progress_handler(db_.handle(), kStepsPerCheck, &StoreReader::StopRunning, this);
  }
  worker_ = std::thread([this] { Work(); });
}

StoreReader::~StoreReader() {
  stopping_.store(true);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    queue_.clear();
  }
  wake_.notify_one();
  worker_.join();
}

void StoreReader::Post(Lane lane, Read read) {
  const uint64_t ticket = ++next_ticket_;
  newest_[At(lane)].store(ticket);
  if (pending_++ == 0) busy_.emplace();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back({lane, ticket, std::move(read)});
  }
  wake_.notify_one();
}

void StoreReader::Cancel(Lane lane) { newest_[At(lane)].store(++next_ticket_); }

void StoreReader::Wait() {
  while (pending_ > 0) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

bool StoreReader::RunWrite(const std::function<bool()>& write) {
  BusyCursor busy;
  writing_ = true;
  bool ok = false;
  QEventLoop loop;
  std::thread writer([&] {
    ok = write();
    // Queued: handled once the loop runs, even when the write was quicker.
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  writer.join();
  writing_ = false;
  std::vector<std::function<void()>> held;
  held.swap(held_);
  for (const auto& finish : held) finish();
  return ok;
}

void StoreReader::Work() {
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      if (stop_) return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    Apply apply;
    if (job.ticket == newest_[At(job.lane)].load()) {
      running_lane_ = job.lane;
      running_ticket_ = job.ticket;
      apply = job.read(db_);
      running_ticket_ = 0;
    }
    // The read's captures go with it on this thread; only its result travels.
    job.read = nullptr;
    QMetaObject::invokeMethod(
        this, [this, lane = job.lane, ticket = job.ticket, apply = std::move(apply)] { Finish(lane, ticket, apply); },
        Qt::QueuedConnection);
  }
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
  const auto* self = static_cast<const StoreReader*>(reader);
  if (self->stopping_.load(std::memory_order_relaxed)) return 1;
  return self->running_ticket_ != 0 &&
         self->running_ticket_ != self->newest_[At(self->running_lane_)].load(std::memory_order_relaxed);
}

}  // namespace desktop_ui
