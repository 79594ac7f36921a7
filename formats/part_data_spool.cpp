/*
 * Decodes each streamed `data` value into the scratch file and keeps where it landed as an item
 * keyed by its number, until the reader takes it. Each value goes BeginData, WriteData, EndData.
 * Take hands items out, Release shrinks the file to what is still held, and Read fetches bytes
 * through an item's offset. The first write failure is kept and makes later items undecodable.
 */
#include "formats/part_data_spool.h"

#include <charconv>

#include "platform/system_message.h"

namespace formats {

uint64_t PartDataSpool::BeginData() {
  // The file is opened on the first value; once failed, no reopen is tried, so the first error
  // text stays.
  if (!file_.IsOpen() && !failed() && !file_.Open()) Fail();
  decoder_.Reset();
  open_ = true;
  current_ = PartData{};
  current_.state = PartDataState::kDecoded;
  // Items lie one after another: after a 300-byte item at 0, the next starts at 300.
  current_.offset = file_.size();
  current_number_ = next_number_++;
  return current_number_;
}

void PartDataSpool::WriteData(std::string_view raw) {
  if (!open_ || !decoder_.valid()) return;
  decoded_.clear();
  if (!decoder_.Feed(raw, decoded_) || decoded_.empty()) return;
  current_.size += decoded_.size();
  if (!failed() && !file_.Append(decoded_)) Fail();
}

void PartDataSpool::EndData() {
  if (!open_) return;
  open_ = false;
  decoded_.clear();
  if (decoder_.Finish(decoded_) && !failed()) {
    current_.size += decoded_.size();
    if (!file_.Append(decoded_)) Fail();
  }
  if (!decoder_.valid() || failed()) {
    current_ = PartData{};
    current_.state = PartDataState::kUndecodable;
  }
  decoded_.clear();
  decoded_.shrink_to_fit();
  items_[current_number_] = current_;
}

bool PartDataSpool::Take(std::string_view number, PartData& data) {
  uint64_t n = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), n);
  if (error != std::errc() || end != number.data() + number.size()) return false;
  const auto found = items_.find(n);
  if (found == items_.end()) return false;
  data = found->second;
  // The map orders by number, so erasing through the found entry also drops older items nobody
  // took.
  items_.erase(items_.begin(), std::next(found));
  return true;
}

void PartDataSpool::Release(uint64_t offset) {
  // The lowest offset still held wins: Release(500) with an untaken item at 200 keeps everything
  // from 200.
  if (open_ && current_.offset < offset) offset = current_.offset;
  for (const auto& [number, item] : items_) {
    if (item.state == PartDataState::kDecoded && item.offset < offset) offset = item.offset;
  }
  if (offset >= file_.size()) {
    if (file_.size() > 0 && !file_.Truncate()) Fail();
  } else {
    file_.Release(offset);
  }
}

bool PartDataSpool::Read(const PartData& data, uint64_t at, void* out, size_t size, std::u16string& error) const {
  if (data.state != PartDataState::kDecoded || at > data.size || size > data.size - at) {
    error = u"read part error, no such bytes";
    return false;
  }
  if (size == 0) return true;
  if (!file_.ReadAt(data.offset + at, out, size)) {
    error = u"read part error, " + platform::SystemMessage();
    return false;
  }
  return true;
}

void PartDataSpool::Fail() {
  if (error_.empty()) error_ = u"spool error, " + platform::SystemMessage();
}

}  // namespace formats
