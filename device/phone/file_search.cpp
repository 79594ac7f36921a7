/*
 * Lists the entries of a device folder that match a pattern, as UTF-16 names with phone-style
 * attributes. FindFiles splits the device pattern at its last "\" and maps the folder through
 * MapDevicePath. It then filters the names with MatchesPattern and sorts the result with NameLess.
 */
#include "device/phone/file_search.h"

#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "device/phone/device_path.h"
#include "platform/wide_text.h"

namespace device {
namespace {

char16_t FoldAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

bool NameLess(const FoundFile& a, const FoundFile& b) {
  const auto fold_less = [](char16_t x, char16_t y) { return FoldAscii(x) < FoldAscii(y); };
  if (std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(), fold_less)) {
    return true;
  }
  if (std::lexicographical_compare(b.name.begin(), b.name.end(), a.name.begin(), a.name.end(), fold_less)) {
    return false;
  }
  // Names equal apart from ASCII case fall back to an exact comparison, so "A" sorts before "a"
  // and the order is total.
  return a.name < b.name;
}

uint32_t AttributesOf(const std::filesystem::directory_entry& entry, const std::string& name) {
  std::error_code ec;
  // An entry whose type cannot be read counts as a file and gets the archive attribute.
  uint32_t attributes = entry.is_directory(ec) ? kAttributeDirectory : kAttributeArchive;
  if (!name.empty() && name.front() == '.') attributes |= kAttributeHidden;
  const std::filesystem::perms perms = entry.status(ec).permissions();
  // Read-only is set only when the permissions were read and the owner lacks write permission; a
  // status error leaves it off.
  if (!ec && (perms & std::filesystem::perms::owner_write) == std::filesystem::perms::none) {
    attributes |= kAttributeReadOnly;
  }
  return attributes;
}

}  // namespace

std::vector<FoundFile> FindFiles(const std::filesystem::path& host_root, std::u16string_view device_pattern) {
  std::vector<FoundFile> found;
  const size_t slash = device_pattern.rfind(u'\\');
  // A pattern with no "\" has no folder part and finds nothing.
  if (slash == std::u16string_view::npos) return found;
  const std::u16string_view pattern = device_pattern.substr(slash + 1);
  std::filesystem::path folder;
  // The folder part keeps its trailing "\". An empty pattern or a refused folder gives an empty
  // list.
  if (pattern.empty() || !MapDevicePath(host_root, device_pattern.substr(0, slash + 1), folder)) {
    return found;
  }

  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return found;
  for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
    // An iteration error ends the search, keeping the entries found so far.
    if (ec) break;
    const std::string host_name = it->path().filename().string();
    std::u16string name = platform::Utf8ToUtf16(host_name);
    // Names that do not survive the round trip to UTF-16 and back are skipped.
    if (platform::Utf16ToUtf8(name) != host_name) continue;
    if (!MatchesPattern(pattern, name)) continue;
    found.push_back(FoundFile{std::move(name), AttributesOf(*it, host_name)});
  }
  // Directory order is not fixed, so the results are sorted to give a stable order.
  std::sort(found.begin(), found.end(), NameLess);
  return found;
}

}  // namespace device
