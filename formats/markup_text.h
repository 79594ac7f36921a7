// Message texts written into XML and HTML files, in UTF-8. A surrogate pair becomes
// its one four-byte sequence, so characters outside the Basic Multilingual Plane stay
// themselves. What XML 1.0 cannot carry becomes U+FFFD: a lone surrogate half, the
// control characters other than tab, line feed and carriage return, U+FFFE and U+FFFF.
// HTML gets the same replacements.
#pragma once

#include <string>
#include <string_view>

namespace formats {

// Whether XML 1.0 allows the character in a document at all.
bool IsXmlChar(char32_t c);

// For a double-quoted XML attribute value: & < > " as entity references, and tab,
// line feed and carriage return as character references, which a parser keeps as
// they are (written raw, it would turn each into a space).
void AppendXmlAttributeValue(std::u16string_view text, std::string& out);

// For HTML text or a quoted HTML attribute value: & < > " ' escaped, line breaks kept.
void AppendHtmlText(std::u16string_view text, std::string& out);

}  // namespace formats
