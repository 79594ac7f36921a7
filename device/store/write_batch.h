// Gathers the saves of a long run of messages (a restore) into a few transactions of
// the store rather than two or three commits per message, through the platform's write
// batch (device/messaging/interfaces.h), and makes each message's changes one whole.
//
// The caller says when a message is complete (MessageDone); the batch is committed
// only then, so a process that dies part-way loses the messages since the last commit
// and never part of one. It is committed once it holds |messages| messages or has been
// open for |time| when a message completes, whichever comes first, so that other
// programs see progress and a crash costs little.
//
// The batch holds the store for writing from its first read after a commit until the
// next commit: a message looked for and replaced between two commits is one that no
// other program changed in between.
//
// A message that fails part-way is undone with the batch (Discard), which takes the
// messages since the previous commit with it: the caller redoes those, each committed
// on its own (CommitEachMessage). A failed commit likewise keeps nothing since the
// previous one (the store lost it, see interfaces.h), and the caller redoes them the
// same way, to get the outcome each would have had alone.
//
// Not thread-safe; used by the thread that runs the job, like its session.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "device/messaging/messaging.h"

namespace device {

struct BatchLimits {
  uint32_t messages = 2000;
  std::chrono::milliseconds time{1000};
};

class WriteBatch final {
 public:
  // Begins batching; on a platform without batches Active stays false, every call
  // below but Discard succeeds without doing anything, and each change the caller
  // makes is committed by itself, as without this class.
  WriteBatch(messaging::MessagingPlatform& platform, BatchLimits limits);
  // Ends batching as End does; a failure there goes unreported, so callers End first.
  ~WriteBatch();
  WriteBatch(const WriteBatch&) = delete;
  WriteBatch& operator=(const WriteBatch&) = delete;

  bool Active() const { return active_; }
  // One more message is complete. True when the batch is due to be committed.
  bool MessageDone();
  // From now on every message is due as soon as it is complete.
  void CommitEachMessage() { limits_.messages = 1; }
  // Commits what the batch holds; batching goes on. False when nothing of it could be
  // kept, with the store's reason in LastError.
  bool Commit();
  // Undoes everything since the last commit; batching goes on. False when it cannot:
  // without batches (nothing to undo with), or when the store fails, with its reason in
  // LastError.
  bool Discard();
  // Commits as Commit and stops batching, whatever the outcome.
  bool End();
  // Why the last Commit, Discard or End that failed did; empty when the store gave no
  // reason.
  const std::u16string& LastError() const { return last_error_; }

 private:
  bool Succeeded(messaging::Status status);

  messaging::MessagingPlatform& platform_;
  BatchLimits limits_;
  bool active_ = false;
  uint32_t messages_ = 0;  // since the last commit
  std::chrono::steady_clock::time_point opened_;  // the last commit, or the start
  std::u16string last_error_;
};

}  // namespace device
