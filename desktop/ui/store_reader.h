// The window's reads of the store, on a worker thread of their own, so that counting
// a large folder, listing a busy contact or searching every text never holds up the
// window: it stays drawn and answers while the read runs, with the wait cursor shown.
//
// The worker has its own connection to the store's file; the window's connection
// stays the window thread's (and a job's while the window waits for it), and every
// write goes through that one. The engine's file locks keep the two apart, and the
// query plans notice the other connection's writes (see query_plans.h).
//
// Reads go in lanes: the tree, the message pane, the export and the counts a question
// names each have one. A newer
// read in a lane supersedes the older ones: one still queued is skipped, one running
// is stopped at the engine's next step, and the result of either is dropped, so a
// quick second click never waits for the first one's answer.
//
// The window's own writes (deleting a contact's conversation can take many seconds on
// a large store) run through RunWrite: on a thread of their own with the window's
// connection, while the window keeps drawing itself and no read's result is applied,
// so that nothing else uses that connection meanwhile.
//
// Each read, each piece of idle work and each write is one action of the window: it
// waits for other programs' locks up to kBusyTimeoutMs in all (platform/wait_budget.h),
// then fails with the engine's text.
#pragma once

#include <QObject>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "desktop/store/query_plans.h"
#include "desktop/store/sqlite_database.h"
#include "desktop/ui/busy_cursor.h"

namespace desktop_ui {

class StoreReader final : public QObject {
  Q_OBJECT

 public:
  enum class Lane { kTree = 0, kPage = 1, kExport = 2, kQuestion = 3 };
  static constexpr int kLaneCount = 4;

  // What a read hands back: runs on the window's thread, and only while the read is
  // still its lane's newest.
  using Apply = std::function<void()>;
  // The read itself: runs on the worker with the reader's connection and the query plans
  // kept on it. It touches no widget; what it found travels in the Apply it returns
  // (null: nothing to apply).
  using Read = std::function<Apply(korr::CSqliteDatabase& db, desktop_store::QueryPlans& plans)>;

  // Opens the worker's connection to the file |db| is open on, as the store sets up a
  // reading connection (desktop/store/reading_connection.h). |db| need not outlive the
  // reader. Call from the window's thread, as every other member.
  explicit StoreReader(const korr::CSqliteDatabase& db, QObject* parent = nullptr);
  // Stops a running read and waits for the worker to end; nothing queued is applied.
  ~StoreReader() override;
  Q_DISABLE_COPY_MOVE(StoreReader)

  // Queues |read| in |lane|, superseding the lane's older reads. The wait cursor shows
  // from here until no read is left.
  void Post(Lane lane, Read read);
  // Supersedes the lane's reads without a new one.
  void Cancel(Lane lane);
  // Whether a read was posted whose result is neither applied nor dropped yet.
  bool Busy() const { return pending_ > 0; }
  // Handles the window's events until no read is left, results applied; for tests and
  // the benchmark, which look at the window only once it shows what it read.
  void Wait();

  // Work that only readies the reader's connection (reading ahead what a click will
  // read): true once done, false when it failed or was stopped.
  using IdleWork = std::function<bool(korr::CSqliteDatabase& db)>;
  // Queues |work| to run whenever the worker has no read to do and no write runs, in
  // place of idle work queued before. A read posted or a write started meanwhile stops
  // it at the engine's next check; stopped work starts again once the worker is free. No wait cursor
  // shows for it and Wait does not wait for it.
  void PostIdle(IdleWork work);
  // Blocks until no idle work is queued or running (for the benchmark, whose baselines
  // must not share the machine with it).
  void WaitForIdleWork();
  // How often the worker, free for a while, found a write running and held its idle
  // work back (for tests, which wait for it instead of for a time).
  uint64_t IdleWorkHeldForWrites() const { return idle_held_for_writes_.load(); }

  // Runs |write| (which uses the window's connection) on a thread of its own and
  // returns its result once it is done. Meanwhile the wait cursor shows, the window
  // paints but takes no input (it gets it afterwards), and the results of reads wait.
  bool RunWrite(const std::function<bool()>& write);

 signals:
  // The last pending read has been applied or dropped.
  void Idle();

 private:
  struct Job {
    Lane lane;
    uint64_t ticket;
    Read read;
  };

  void Work();
  void RunIdle(IdleWork idle);
  void Finish(Lane lane, uint64_t ticket, const Apply& apply);
  // Asked by the engine every kStepsPerStopCheck steps of a statement: nonzero stops it.
  static int StopRunning(void* reader);

  korr::CSqliteDatabase db_;  // the worker's alone once it runs, as are its plans
  desktop_store::QueryPlans plans_{db_};
  std::thread worker_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;  // guarded by mutex_
  bool stop_ = false;      // guarded by mutex_
  IdleWork idle_;          // guarded by mutex_
  bool idle_running_ = false;  // written by the worker under mutex_
  std::condition_variable idle_done_;
  // Reads queued and not yet taken by the worker: idle work gives way to them, and to
  // a write (which would wait for the reader's lock otherwise).
  std::atomic<int> queued_{0};
  // The worker's alone: whether a read or a write stopped its idle work.
  bool idle_stopped_ = false;
  std::atomic<uint64_t> idle_held_for_writes_{0};
  std::atomic<bool> stopping_{false};
  // Each lane's newest ticket: a read of an older one is superseded.
  std::array<std::atomic<uint64_t>, kLaneCount> newest_{};
  // The read the worker is running; the worker's alone.
  Lane running_lane_ = Lane::kTree;
  uint64_t running_ticket_ = 0;
  // The window thread's alone.
  uint64_t next_ticket_ = 0;
  int pending_ = 0;
  // Set by the window's thread while a write runs; results that arrive meanwhile are
  // applied after it.
  std::atomic<bool> writing_{false};
  std::vector<std::function<void()>> held_;
  std::optional<BusyCursor> busy_;
};

}  // namespace desktop_ui
