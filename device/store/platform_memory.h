// Scope holders for the memory the messaging platform hands out, so that every path
// out of a function gives it back: row sets to FreeProws, value arrays and buffers to
// MAPIFreeBuffer.
#pragma once

#include <cstdint>
#include <utility>

#include "device/messaging/messaging.h"

namespace device {

class ScopedRows final {
 public:
  explicit ScopedRows(messaging::MessagingPlatform& platform) : platform_(platform) {}
  ~ScopedRows() { reset(); }
  ScopedRows(const ScopedRows&) = delete;
  ScopedRows& operator=(const ScopedRows&) = delete;

  // Frees what is held, then lets a QueryRows call fill it.
  messaging::RowSet** put() {
    reset();
    return &rows_;
  }
  void reset() {
    if (rows_) platform_.FreeProws(std::exchange(rows_, nullptr));
  }
  // The rows held; 0 when there is no row set.
  uint32_t size() const { return rows_ ? rows_->row_count : 0; }
  const messaging::Row& operator[](uint32_t i) const { return rows_->rows[i]; }

 private:
  messaging::MessagingPlatform& platform_;
  messaging::RowSet* rows_ = nullptr;
};

// Gives |buffer| (may be null) to MAPIFreeBuffer at the end of the scope.
class ScopedBuffer final {
 public:
  ScopedBuffer(messaging::MessagingPlatform& platform, void* buffer) : platform_(platform), buffer_(buffer) {}
  ~ScopedBuffer() {
    if (buffer_) platform_.MAPIFreeBuffer(buffer_);
  }
  ScopedBuffer(const ScopedBuffer&) = delete;
  ScopedBuffer& operator=(const ScopedBuffer&) = delete;

 private:
  messaging::MessagingPlatform& platform_;
  void* buffer_;
};

// The value of |tag| in |row|, or null when the row lacks it (an error value stands
// in its place).
inline const messaging::PropValue* FindValue(const messaging::Row& row, messaging::PropTag tag) {
  for (uint32_t i = 0; i < row.value_count; ++i) {
    if (row.values[i].tag == tag) return &row.values[i];
  }
  return nullptr;
}

}  // namespace device
