// The encodings of the text and CSV exports. An export borrows its encoding; the
// command that starts the export owns both.
#pragma once

#include <string>
#include <string_view>

#include "platform/file.h"

namespace formats {

// UTF-8 made from each UTF-16 unit on its own: a surrogate pair becomes two three-byte
// sequences. Only the encrypted format's key is made this way, and must stay so: the
// files encrypted so far can only be read with the key as it always was.
void AppendPerUnitUtf8(std::u16string_view text, std::string& out);

class EncodingHandler {
 public:
  virtual ~EncodingHandler() = default;
  // Writes the byte-order mark at the current position.
  virtual bool WriteBom(platform::File& file) const = 0;
  // The text's bytes in this encoding.
  std::string Encode(std::u16string_view text) const;
  virtual void EncodeAppend(std::u16string_view text, std::string& out) const = 0;
  // Encodes and writes every byte; false with the last error set on failure.
  bool WriteString(platform::File& file, std::u16string_view text) const;
};

// The ANSI code page; no byte-order mark.
class ANSIEncoding final : public EncodingHandler {
 public:
  bool WriteBom(platform::File& file) const override;
  void EncodeAppend(std::u16string_view text, std::string& out) const override;
};

// UTF-16LE with the mark FF FE.
class UnicodeEncoding final : public EncodingHandler {
 public:
  bool WriteBom(platform::File& file) const override;
  void EncodeAppend(std::u16string_view text, std::string& out) const override;
};

// UTF-8 with the mark EF BB BF: a surrogate pair becomes one four-byte sequence, a
// lone surrogate U+FFFD (EF BF BD), so that the file is valid UTF-8.
class UTF8Encoding final : public EncodingHandler {
 public:
  bool WriteBom(platform::File& file) const override;
  void EncodeAppend(std::u16string_view text, std::string& out) const override;
};

}  // namespace formats
