// Turns the bytes of a UTF-16 document into UTF-8 as they stream in, for readers that
// understand only encodings which keep ASCII. Line ends stay where they were, so a
// line number counted in the output is the document's.
//
// The input may arrive in pieces of any size: a code unit or a surrogate pair split
// between two pieces is joined. An unpaired surrogate, and a last odd byte, become
// U+FFFD. An object converts one document from one thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace formats {

// What the first bytes of a document say about its encoding.
enum class ByteEncoding {
  kAsciiCompatible,  // UTF-8 or another encoding that keeps ASCII
  kUtf16Le,
  kUtf16Be,
  kUtf32,            // either order
};

// From the byte-order mark, or without one from where the zero bytes of the first
// character ("<") stand. |start| is the document's first bytes, as many as there are
// up to four.
ByteEncoding DetectByteEncoding(std::string_view start);

class Utf16Bytes final {
 public:
  explicit Utf16Bytes(bool big_endian) : big_endian_(big_endian) {}

  // Appends the UTF-8 form of |in| to |out|; a byte-order mark at the start is dropped.
  // |final| says that no input follows.
  void Convert(std::string_view in, bool final, std::string& out);

 private:
  void Unit(char16_t unit, std::string& out);

  bool big_endian_;
  bool started_ = false;      // the first unit has been seen
  int pending_byte_ = -1;     // the first byte of a unit split between pieces
  char16_t high_ = 0;         // a high surrogate waiting for its low half
};

}  // namespace formats
