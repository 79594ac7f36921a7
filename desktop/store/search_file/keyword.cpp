#include "desktop/store/search_file/keyword.h"

#include "desktop/store/sqlite_database.h"
#include "platform/utf8.h"

namespace desktop_store::search_file {

void FoldAscii(std::string& text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

bool KeywordPhrase(std::u16string_view keyword, std::string& phrase) {
  std::string utf8 = korr::ToUtf8(keyword);
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  if (utf8.size() > kLongestKeywordBytes || !platform::WellFormedUtf8(utf8)) return false;
  size_t characters = 0;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = p[i];
    // Wildcards, the end of LIKE's text, and the characters LIKE's reader puts in
    // place of broken ones (U+FFFD, and U+FFFE, U+FFFF, which it reads as U+FFFD).
    if (c == '%' || c == '_' || c == 0) return false;
    if (c == 0xEF && i + 2 < utf8.size() && p[i + 1] == 0xBF && p[i + 2] >= 0xBD) return false;
    if ((c & 0xC0) != 0x80) ++characters;
  }
  if (characters < 3) return false;
  FoldAscii(utf8);
  phrase.assign(1, '"');
  for (char c : utf8) {
    if (c == '"') phrase += '"';
    phrase += c;
  }
  phrase += '"';
  return true;
}

std::string LikePattern(std::u16string_view keyword) {
  std::u16string pattern = u"%";
  pattern.append(keyword);
  pattern += u'%';
  return korr::ToUtf8(pattern);
}

}  // namespace desktop_store::search_file
