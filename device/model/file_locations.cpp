/*
 * Helpers behind the file dialogs that turn registry values, directory searches and filter strings
 * into what the dialogs list. Every lookup goes through PhoneFolder with a device path. Search
 * results are filtered by attributes, and filter strings are split purely as text.
 */
#include "device/model/file_locations.h"

namespace device_model {

std::optional<std::u16string> StorageCardRoot(const device::PhoneFolder& phone) {
  std::u16string folder;
  if (!phone.ReadRegistryValue(device::kStorageCardKey, device::kStorageCardValueName, folder)) {
    return std::nullopt;
  }
  // For a registry folder of "Storage Card" this gives "\Storage Card\".
  return u"\\" + folder + u"\\";
}

bool StorageCardExists(const device::PhoneFolder& phone, std::u16string_view root) {
  std::u16string pattern(root);
  // An empty root becomes "\" here, so the search covers the phone's top folder.
  if (pattern.empty() || pattern.back() != u'\\') pattern += u'\\';
  pattern += u"*.*";
  return !phone.FindFiles(pattern).empty();
}

std::vector<std::u16string> PlainSubfolders(const device::PhoneFolder& phone, std::u16string_view root) {
  std::vector<std::u16string> names;
  for (device::FoundFile& found : phone.FindFiles(std::u16string(root) + u"\\*.*")) {
    // Exact equality with the directory bit, so a directory that also has the hidden bit is not
    // listed. A root such as "\My Documents\" gets a doubled backslash when joined, which
    // MapDevicePath skips as an empty name.
    if (found.attributes == device::kAttributeDirectory) names.push_back(std::move(found.name));
  }
  return names;
}

std::vector<std::u16string> FilesMatching(const device::PhoneFolder& phone, std::u16string_view folder,
                                          std::u16string_view pattern) {
  std::vector<std::u16string> names;
  // |folder| is joined without a separator, so it must end in "\".
  for (device::FoundFile& found : phone.FindFiles(std::u16string(folder) + std::u16string(pattern))) {
    // Anything that is not exactly a plain directory counts, so a hidden folder matching the
    // pattern is listed as a file.
    if (found.attributes != device::kAttributeDirectory) names.push_back(std::move(found.name));
  }
  return names;
}

std::vector<FileType> SplitFilter(std::u16string_view filter) {
  std::vector<std::u16string> parts;
  size_t start = 0;
  // The loop stops once start reaches the end, so a trailing "|" adds no empty part. "a|b|c" gives
  // the pairs (a, b) and (c, "").
  while (start < filter.size()) {
    size_t bar = filter.find(u'|', start);
    if (bar == std::u16string_view::npos) bar = filter.size();
    parts.emplace_back(filter.substr(start, bar - start));
    start = bar + 1;
  }
  std::vector<FileType> types;
  for (size_t i = 0; i < parts.size(); i += 2) {
    types.push_back(FileType{parts[i], i + 1 < parts.size() ? parts[i + 1] : std::u16string()});
  }
  return types;
}

std::u16string PatternExtension(std::u16string_view pattern) {
  const size_t dot = pattern.rfind(u'.');
  if (dot == std::u16string_view::npos) return {};
  return std::u16string(pattern.substr(dot));
}

std::vector<std::u16string> SplitPatterns(std::u16string_view patterns) {
  std::vector<std::u16string> out;
  size_t start = 0;
  // Runs while start is at most the size, so the piece after the final ";" is still examined.
  // "*.usms;;*.sms;" yields two patterns.
  while (start <= patterns.size()) {
    size_t semicolon = patterns.find(u';', start);
    if (semicolon == std::u16string_view::npos) semicolon = patterns.size();
    if (semicolon > start) out.emplace_back(patterns.substr(start, semicolon - start));
    start = semicolon + 1;
  }
  return out;
}

bool IsUsableFileName(std::u16string_view name) {
  return !name.empty() && name.find_first_of(u"\\/:*?\"<>|") == std::u16string_view::npos;
}

}  // namespace device_model
