/*
 * Collects one operation's bytes, together with a list of field starts, each carrying an error
 * prefix and a message mark. BeginField, Take and Relabel only add or set starts at the current
 * end, so the starts never decrease, which WriteTo's binary search relies on. WriteTo writes
 * everything in one call and maps the number of bytes written back to the field that holds the
 * first unwritten byte. It clears the buffer whether or not the write succeeded.
 */
#include "formats/field_buffer.h"

#include <algorithm>

#include "formats/little_endian.h"
#include "platform/system_message.h"

namespace formats {

void FieldBuffer::BeginField(const char16_t* error_prefix) {
  fields_.push_back({bytes_.size(), error_prefix, 0});
}

void FieldBuffer::AppendU32(uint32_t value) {
  char bytes[4];
  StoreLE32(value, bytes);
  bytes_.append(bytes, 4);
}

void FieldBuffer::AppendText(std::u16string_view text) {
  const size_t at = bytes_.size();
  // Makes room for each unit and the zero terminator, two bytes each: "ab" gives 61 00 62 00 00
  // 00.
  bytes_.resize(at + 2 * (text.size() + 1));
  char* out = bytes_.data() + at;
  for (const char16_t unit : text) {
    *out++ = static_cast<char>(unit & 0xFF);
    *out++ = static_cast<char>(unit >> 8);
  }
  out[0] = out[1] = 0;
}

void FieldBuffer::Clear() {
  bytes_.clear();
  fields_.clear();
}

void FieldBuffer::Relabel(const char16_t* error_prefix) {
  // Drops every earlier field start. Byte 0 becomes the only start, with message mark 0.
  fields_.assign(1, {0, error_prefix, 0});
}

void FieldBuffer::Take(FieldBuffer& other, uint32_t message) {
  const size_t offset = bytes_.size();
  // If other has bytes before its first field, or has no fields at all, an empty-prefix field is
  // added. Without it, a failure in those bytes would be blamed on this buffer's last field.
  if (!other.bytes_.empty() && (other.fields_.empty() || other.fields_.front().start > 0)) {
    fields_.push_back({offset, u"", message});
  }
  for (const Field& f : other.fields_) fields_.push_back({offset + f.start, f.prefix, message});
  bytes_.append(other.bytes_);
  // Leaves other empty and ready to be reused.
  other.Clear();
}

bool FieldBuffer::WriteTo(platform::File& file, std::u16string& error, uint32_t* untaken_message) {
  size_t written = 0;
  const bool ok = file.WriteAll(bytes_.data(), bytes_.size(), &written);
  if (!ok) {
    // The last field starting at or before the first unwritten byte holds it; empty
    // fields before it never reached the operating system and cannot have failed.
    auto it = std::upper_bound(fields_.begin(), fields_.end(), written,
                               [](size_t at, const Field& f) { return at < f.start; });
    // No field starts at or before the first unwritten byte, so the error gets the empty prefix
    // and message mark 0.
    const char16_t* prefix = it == fields_.begin() ? u"" : std::prev(it)->prefix;
    error = prefix + platform::SystemMessage();
    if (untaken_message) *untaken_message = it == fields_.begin() ? 0 : std::prev(it)->message;
  }
  // Cleared on failure as well, so the next operation never resends the bytes.
  Clear();
  return ok;
}

}  // namespace formats
