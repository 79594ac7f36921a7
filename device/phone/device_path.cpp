#include "device/phone/device_path.h"

#include <vector>

#include "platform/wide_text.h"

namespace device {
namespace {

// Folds only A to Z; other letters, such as accented ones, compare as they are.
char16_t FoldAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

// Iterative wildcard match with one backtracking point for the last "*" seen.
bool Match(std::u16string_view pattern, std::u16string_view name) {
  size_t p = 0, n = 0;
  size_t star = std::u16string_view::npos, star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == u'*') {
      star = p++;
      star_n = n;
    } else if (p < pattern.size() && (pattern[p] == u'?' || FoldAscii(pattern[p]) == FoldAscii(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::u16string_view::npos) {
      // On a mismatch after a "*", that star absorbs one more name character and matching resumes
      // after it. For "*b*" against "abc", the first star takes "a" before "b" matches.
      p = star + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

}  // namespace

bool MapDevicePath(const std::filesystem::path& host_root, std::u16string_view device_path,
                   std::filesystem::path& host_path) {
  if (device_path.empty() || device_path.front() != u'\\') return false;
  // The two-character view holds "/" and NUL, so either character refuses the path.
  if (device_path.find_first_of(std::u16string_view(u"/\0", 2)) != std::u16string_view::npos) {
    return false;
  }
  std::filesystem::path out = host_root;
  size_t start = 1;
  while (start <= device_path.size()) {
    size_t end = device_path.find(u'\\', start);
    if (end == std::u16string_view::npos) end = device_path.size();
    const std::u16string_view name = device_path.substr(start, end - start);
    start = end + 1;
    // Empty names cover doubled separators and the trailing "\"; "\" alone maps to the root
    // itself.
    if (name.empty() || name == u".") continue;
    // Only the exact name ".." is refused, so "..x" stays an ordinary name.
    if (name == u"..") return false;
    out /= platform::Utf16ToUtf8(name);
  }
  // Assigned only after every name has passed, which leaves |host_path| untouched on refusal.
  host_path = std::move(out);
  return true;
}

bool MatchesPattern(std::u16string_view pattern, std::u16string_view name) {
  if (Match(pattern, name)) return true;
  // The fallback applies only to dotless names: "a*.*" against "abc" is retried as "a*" and
  // matches.
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == u".*" &&
      name.find(u'.') == std::u16string_view::npos) {
    return Match(pattern.substr(0, pattern.size() - 2), name);
  }
  return false;
}

}  // namespace device
