#include "device/store/write_batch.h"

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
  return messages_ >= limits_.messages || std::chrono::steady_clock::now() - opened_ >= limits_.time;
}

bool WriteBatch::Commit() {
  if (!active_) return true;
  messages_ = 0;
  const bool kept = platform_.CommitBatch() == messaging::MAPI_OK;
  opened_ = std::chrono::steady_clock::now();
  return kept;
}

bool WriteBatch::End() {
  if (!active_) return true;
  active_ = false;
  messages_ = 0;
  return platform_.EndBatch() == messaging::MAPI_OK;
}

}  // namespace device
