// One operation's output, collected so that it reaches the operating system in a
// single write, while a failure still reports the field whose bytes were refused, as
// a writer that wrote field by field would. The writers end each operation with
// WriteTo, or hand it to the messages their format holds back (sms_io_base.h), which
// keep every field with the message it belongs to.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"

namespace formats {

class FieldBuffer {
 public:
  // Starts a field; |error_prefix| names it in a failure ("write flag error, ") and
  // must outlive the buffer's use (a string literal).
  void BeginField(const char16_t* error_prefix);

  void Append(std::string_view bytes) { bytes_.append(bytes); }
  void AppendU32(uint32_t value);
  // UTF-16LE code units followed by a zero unit.
  void AppendText(std::u16string_view text);

  std::string& bytes() { return bytes_; }
  bool empty() const { return bytes_.empty(); }
  size_t size() const { return bytes_.size(); }
  void Clear();

  // Makes every byte one field named |error_prefix|, for a format that reports any
  // failure of an operation with one text.
  void Relabel(const char16_t* error_prefix);
  // Moves |other|'s bytes and fields to the end of this buffer, its fields marked as
  // belonging to message |message| (0: to none). Bytes of |other| before its first
  // field keep the empty prefix they would have had.
  void Take(FieldBuffer& other, uint32_t message);

  // Writes everything and empties the buffer. On failure |error| is the prefix of the
  // field that holds the first unwritten byte followed by the system message, and
  // |untaken_message|, when given, the message that field was marked with.
  bool WriteTo(platform::File& file, std::u16string& error, uint32_t* untaken_message = nullptr);

 private:
  struct Field {
    size_t start;
    const char16_t* prefix;
    uint32_t message;  // Take's mark; 0 for fields begun here
  };
  std::string bytes_;
  std::vector<Field> fields_;
};

}  // namespace formats
