// Scope holders and short forms for tests that drive a messaging platform by hand.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "device/messaging/messaging.h"

namespace messaging::testing {

// A GetProps value array, freed with the platform when the holder ends.
class Props final {
 public:
  explicit Props(MessagingPlatform& platform) : platform_(platform) {}
  ~Props() { platform_.MAPIFreeBuffer(values_); }
  Props(const Props&) = delete;
  Props& operator=(const Props&) = delete;
  Status Read(IMAPIProp& object, std::span<const PropTag> tags) {
    platform_.MAPIFreeBuffer(values_);
    values_ = nullptr;
    return object.GetProps(tags, MAPI_UNICODE, &count_, &values_);
  }
  uint32_t count() const { return count_; }
  const PropValue& operator[](uint32_t i) const { return values_[i]; }

 private:
  MessagingPlatform& platform_;
  uint32_t count_ = 0;
  PropValue* values_ = nullptr;
};

// A QueryRows row set, freed with the platform when the holder ends.
class Rows final {
 public:
  explicit Rows(MessagingPlatform& platform) : platform_(platform) {}
  ~Rows() { platform_.FreeProws(rows_); }
  Rows(const Rows&) = delete;
  Rows& operator=(const Rows&) = delete;
  Status Query(IMAPITable& table, int32_t count) {
    platform_.FreeProws(rows_);
    rows_ = nullptr;
    return table.QueryRows(count, 0, &rows_);
  }
  uint32_t size() const { return rows_ ? rows_->row_count : 0; }
  const Row& operator[](uint32_t i) const { return rows_->rows[i]; }

 private:
  MessagingPlatform& platform_;
  RowSet* rows_ = nullptr;
};

inline PropValue Int32Value(PropTag tag, uint32_t value) {
  PropValue v;
  v.tag = tag;
  v.value.u32 = value;
  return v;
}
// The value points at |text|, which must outlive it.
inline PropValue TextValue(PropTag tag, const char16_t* text) {
  PropValue v;
  v.tag = tag;
  v.value.text = text;
  return v;
}
inline PropValue TextValue(PropTag tag, const std::u16string& text) { return TextValue(tag, text.c_str()); }
PropValue TextValue(PropTag tag, std::u16string&& text) = delete;
inline PropValue TimeValue(PropTag tag, uint32_t low, uint32_t high) {
  PropValue v;
  v.tag = tag;
  v.value.time = FileTime{low, high};
  return v;
}

inline std::vector<uint8_t> Bytes(const Binary& binary) {
  return std::vector<uint8_t>(binary.bytes, binary.bytes + binary.size);
}
inline EntryId AsEntryId(const std::vector<uint8_t>& bytes) {
  return EntryId{static_cast<uint32_t>(bytes.size()), bytes.data()};
}

// Whether some connection holds the write lock of the store file at |path| (UTF-8)
// now: another connection that asks for it without waiting is refused.
inline bool WriteLockHeld(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close_v2(db);
    ADD_FAILURE() << "cannot open " << path;
    return false;
  }
  const int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close_v2(db);
  return rc == SQLITE_BUSY;
}

}  // namespace messaging::testing
