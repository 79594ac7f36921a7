// Gathers the saves of a long run of messages (a restore) into a few transactions of
// the store rather than two or three commits per message, through the platform's write
// batch (device/messaging/interfaces.h).
//
// The caller says when a message is complete (MessageDone); the batch is committed
// only then, so a process that dies part-way loses the messages since the last commit
// and never part of one. It is committed once it holds |messages| messages or has been
// open for |time| when a message completes, whichever comes first, so that other programs see progress and a
// crash costs little.
//
// The batch holds the store for writing from its first read after a commit until the
// next commit: a message looked for and replaced between two commits is one that no
// other program changed in between.
//
// When a commit fails, the messages since the previous commit are not in the store
// (the store lost them, see interfaces.h): the caller redoes them, with batching
// stopped, to get the outcome they would have had without it.
//
// Not thread-safe; used by the thread that runs the job, like its session.
#pragma once

#include <chrono>
#include <cstdint>

#include "device/messaging/messaging.h"

namespace device {

struct BatchLimits {
  uint32_t messages = 2000;
  std::chrono::milliseconds time{1000};
};

class WriteBatch final {
 public:
  // Begins batching; on a platform without batches Active stays false and every call
  // below succeeds without doing anything.
  WriteBatch(messaging::MessagingPlatform& platform, BatchLimits limits);
  // Ends batching as End does; a failure there goes unreported, so callers End first.
  ~WriteBatch();
  WriteBatch(const WriteBatch&) = delete;
  WriteBatch& operator=(const WriteBatch&) = delete;

  bool Active() const { return active_; }
  // One more message is complete. True when the batch is due to be committed.
  bool MessageDone();
  // Commits what the batch holds; batching goes on. False when nothing of it could be
  // kept (the redone messages then say why, if they fail again).
  bool Commit();
  // Commits as Commit and stops batching, whatever the outcome.
  bool End();

 private:
  messaging::MessagingPlatform& platform_;
  const BatchLimits limits_;
  bool active_ = false;
  uint32_t messages_ = 0;  // since the last commit
  std::chrono::steady_clock::time_point opened_;  // the last commit, or the start
};

}  // namespace device
