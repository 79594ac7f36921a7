/*
 * Counts completed messages and the time since the last commit to tell the caller when to commit.
 * It passes commit, discard and end to the platform's batch and keeps the store's reason for a
 * failure. Every call is a no-op, apart from Discard's false, when BeginBatch failed.
 */
#include "device/store/write_batch.h"

#include "device/store/failure_reason.h"

namespace device {

WriteBatch::WriteBatch(messaging::MessagingPlatform& platform, BatchLimits limits)
    : platform_(platform),
      limits_(limits),
      active_(platform.BeginBatch() == messaging::MAPI_OK),
      opened_(std::chrono::steady_clock::now()) {}

WriteBatch::~WriteBatch() { End(); }

bool WriteBatch::MessageDone() {
  if (!active_) return false;
  ++messages_;
  // Due at the message limit, or when the time since the last commit reaches limits_.time,
  // whichever comes first.
  return messages_ >= limits_.messages || std::chrono::steady_clock::now() - opened_ >= limits_.time;
}

bool WriteBatch::Commit() {
  if (!active_) return true;
  messages_ = 0;
  const bool kept = Succeeded(platform_.CommitBatch());
  // The timer restarts even after a failed commit.
  opened_ = std::chrono::steady_clock::now();
  return kept;
}

bool WriteBatch::Discard() {
  if (!active_) {
    // Without a batch there is nothing to undo; the cleared error tells the caller the store gave
    // no reason.
    last_error_.clear();
    return false;
  }
  messages_ = 0;
  return Succeeded(platform_.DiscardBatch());
}

bool WriteBatch::End() {
  if (!active_) return true;
  // Cleared before EndBatch, so the destructor's End does nothing after an explicit End, whatever
  // its outcome.
  active_ = false;
  messages_ = 0;
  return Succeeded(platform_.EndBatch());
}

bool WriteBatch::Succeeded(messaging::Status status) {
  if (status == messaging::MAPI_OK) return true;
  last_error_ = BatchFailureReason(platform_, status);
  return false;
}

}  // namespace device
