/*
 * Implements the encodings behind the text and CSV exports. Encode and WriteString are built on
 * each class's EncodeAppend. ANSI goes through the code page, UTF-16LE writes each unit low byte
 * first, and UTF-8 goes through platform::AppendUtf8. AppendPerUnitUtf8 encodes each unit alone,
 * for the key.
 */
#include "formats/encoding.h"

#include "platform/code_page.h"
#include "platform/wide_text.h"

namespace formats {

// A surrogate unit gets its own three-byte form. D83D gives ED A0 BD: 0xE0 | 0xD, then 0x80 |
// 0x20, then 0x80 | 0x3D.
void AppendPerUnitUtf8(std::u16string_view text, std::string& out) {
  const size_t at = out.size();
  // Grows the string to the worst case first, then trims it to the bytes actually written.
  out.resize(at + 3 * text.size());  // a unit takes three bytes at the most
  char* p = out.data() + at;
  for (const char16_t u : text) {
    if (u < 0x80) {
      *p++ = static_cast<char>(u);
    } else if (u < 0x800) {
      *p++ = static_cast<char>(0xC0 | (u >> 6));
      *p++ = static_cast<char>(0x80 | (u & 0x3F));
    } else {
      *p++ = static_cast<char>(0xE0 | (u >> 12));
      *p++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      *p++ = static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  out.resize(static_cast<size_t>(p - out.data()));
}

std::string EncodingHandler::Encode(std::u16string_view text) const {
  std::string out;
  EncodeAppend(text, out);
  return out;
}

bool EncodingHandler::WriteString(platform::File& file, std::u16string_view text) const {
  // Encodes the whole text first, so it reaches the file in one WriteAll.
  const std::string bytes = Encode(text);
  return file.WriteAll(bytes.data(), bytes.size());
}

// ANSI has no mark, so this writes nothing and succeeds.
bool ANSIEncoding::WriteBom(platform::File&) const { return true; }

void ANSIEncoding::EncodeAppend(std::u16string_view text, std::string& out) const {
  platform::CodePage::Ansi().AppendFromWide(text, out);
}

bool UnicodeEncoding::WriteBom(platform::File& file) const {
  return file.WriteAll("\xFF\xFE", 2);
}

// Each unit is written low byte first, and surrogate halves are copied as they are. U+20AC gives
// AC 20.
void UnicodeEncoding::EncodeAppend(std::u16string_view text, std::string& out) const {
  const size_t at = out.size();
  out.resize(at + 2 * text.size());
  char* p = out.data() + at;
  for (const char16_t u : text) {
    *p++ = static_cast<char>(u & 0xFF);
    *p++ = static_cast<char>(u >> 8);
  }
}

bool UTF8Encoding::WriteBom(platform::File& file) const {
  return file.WriteAll("\xEF\xBB\xBF", 3);
}

void UTF8Encoding::EncodeAppend(std::u16string_view text, std::string& out) const {
  platform::AppendUtf8(text, out);
}

}  // namespace formats
