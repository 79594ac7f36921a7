// A keyword as the search file looks it up, and texts as the file holds them: exactly
// as LIKE compares them, so that the index finds what `subject like '%keyword%'` finds.
// Internal to the search file. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace desktop_store::search_file {

// Longer keywords go to the scan, which reports a pattern too long for LIKE as LIKE does.
inline constexpr size_t kLongestKeywordBytes = 1000;

// LIKE folds A-Z and nothing else.
void FoldAscii(std::string& text);

// The keyword as an FTS5 phrase of its folded trigrams, which matches exactly the texts
// holding it as LIKE holds '%keyword%' true; false for a keyword the index cannot take:
// too long, not well-formed, with a wildcard or a character LIKE's reader puts in place
// of broken ones, or shorter than three characters.
bool KeywordPhrase(std::u16string_view keyword, std::string& phrase);

// '%keyword%' in UTF-8, as the store's statements bind it.
std::string LikePattern(std::u16string_view keyword);

}  // namespace desktop_store::search_file
