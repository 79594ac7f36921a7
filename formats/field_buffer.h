// One operation's output, collected so that it reaches the operating system in a
// single write, while a failure still reports the field whose bytes were refused, as
// a writer that wrote field by field would. The writers end each operation with
// WriteTo, so every byte of an operation that succeeded has been handed over.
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
  void Clear();

  // Writes everything. On failure |error| is the prefix of the field that holds the
  // first unwritten byte followed by the system message.
  bool WriteTo(platform::File& file, std::u16string& error);

 private:
  struct Field {
    size_t start;
    const char16_t* prefix;
  };
  std::string bytes_;
  std::vector<Field> fields_;
};

}  // namespace formats
