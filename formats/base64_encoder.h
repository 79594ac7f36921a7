// Encodes bytes as base64 (RFC 4648, the standard alphabet, '=' padding, no line
// breaks) as they stream in, piece by piece, so that an attachment of any size is
// written without being held whole. The counterpart of Base64Decoder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace formats {

class Base64Encoder final {
 public:
  // Appends the base64 of |in| to |out|; up to two bytes wait for the next piece.
  void Feed(std::string_view in, std::string& out);
  // The value has ended: appends the last group with its padding and starts afresh.
  void Finish(std::string& out);

 private:
  unsigned char pending_[2] = {0, 0};
  int pending_count_ = 0;
};

}  // namespace formats
