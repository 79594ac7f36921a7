// Decodes base64 (RFC 4648, the standard alphabet) as it streams in, the way
// attachments appear in an Android XML backup: split by line breaks, spaces or tabs at
// any place, raw or as the character references "&#10;", "&#13;", "&#9;", "&#32;" (and
// their hexadecimal forms), with or without the final '=' padding.
//
// Anything else (another byte, a reference to another character, data after the
// padding, a last group of a single character) makes the value invalid: Feed and
// Finish return false from then on and produce nothing more. Memory is a few bytes
// whatever the value's size. One value per object from Reset to Finish; one thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace formats {

class Base64Decoder final {
 public:
  void Reset();
  // Appends the bytes that |in| completes to |out|. False once the value is invalid.
  bool Feed(std::string_view in, std::string& out);
  // The value has ended: appends what its last group holds. False when it is invalid.
  bool Finish(std::string& out);
  bool valid() const { return valid_; }

 private:
  bool Invalid();
  bool TakeReference();

  uint32_t bits_ = 0;          // the group's sextets so far
  int sextets_ = 0;            // how many, 0..3
  int padding_ = 0;            // '=' seen: no more data may follow
  bool valid_ = true;
  std::string reference_;      // "&..." being collected, empty when none
};

}  // namespace formats
