/*
 * Reads and writes the registry text file by parsing it into Line records. ReadLines splits the
 * file into lines and ParseLine marks key headers and name=value lines. FindSection and FindValue
 * then locate a key's lines and a value among them, comparing names without regard to ASCII case.
 * ReadRegistryValue returns the text after "=". SetRegistryValue edits or inserts one line, joins
 * all lines with LF and replaces the file whole, carrying lines that mean nothing through
 * unchanged.
 */
#include "device/phone/registry_file.h"

#include <cerrno>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/file.h"
#include "platform/system_message.h"
#include "platform/wide_text.h"

namespace device {
namespace {

// The file's size is checked against this before reading; a larger file fails with EFBIG.
constexpr uint64_t kMaxRegistryBytes = 1024 * 1024;

// Only A to Z fold, so a non-ASCII letter and its other case stay different.
char16_t FoldAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

bool SameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

// CR counts as a blank, so a line holding only CR is treated as blank.
std::string_view Trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// One line of the file, as much as the lookup needs of it.
struct Line {
  std::string text;              // without the LF
  std::optional<std::string> key;  // set for "[key]" lines
  std::string name;              // set for "name=value" lines
  size_t value_start = 0;        // offset of the value in text
  bool is_value = false;
};

Line ParseLine(std::string text) {
  Line line;
  line.text = std::move(text);
  const std::string_view trimmed = Trim(line.text);
  // Blank and comment lines keep only their text. With no key and is_value false, they never match
  // a lookup.
  if (trimmed.empty() || trimmed.front() == '#' || trimmed.front() == ';') return line;
  // Checked on the trimmed text, so "  [K]  " opens key "K", and "[]" opens a key with an empty
  // name.
  if (trimmed.front() == '[' && trimmed.back() == ']' && trimmed.size() >= 2) {
    line.key = std::string(trimmed.substr(1, trimmed.size() - 2));
    return line;
  }
  // The first "=" splits the line, so "a=b=c" has name "a" and value "b=c". The value is not
  // trimmed: "  folder  = SD Card " reads as " SD Card ".
  const size_t eq = line.text.find('=');
  if (eq == std::string::npos) return line;
  line.name = std::string(Trim(std::string_view(line.text).substr(0, eq)));
  line.value_start = eq + 1;
  // A line starting with "=" has an empty name, so it is not a value.
  line.is_value = !line.name.empty();
  return line;
}

// Reads the file as lines; a missing file gives no lines. False when it exists but
// cannot be read or is too large.
bool ReadLines(const std::filesystem::path& file, std::vector<Line>& lines, bool& exists) {
  lines.clear();
  exists = false;
  platform::File in;
  if (!in.OpenForRead(platform::Utf8ToUtf16(file.string()))) {
    // A missing file is success with no lines and exists false. Any other failure to open returns
    // false and leaves the error code for the caller's message.
    return platform::LastErrorCode() == ENOENT;
  }
  exists = true;
  uint64_t size = 0;
  if (!in.Size(size)) return false;
  if (size > kMaxRegistryBytes) {
    platform::SetLastErrorCode(EFBIG);
    return false;
  }
  std::string text;
  bool more = true;
  while (more) {
    text.clear();
    more = in.ReadUntil('\n', text);
    // When the read reports no more data and yields no text, the loop ends without adding a line.
    // A last piece with text is kept even without an LF.
    if (!more && text.empty()) break;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    lines.push_back(ParseLine(std::move(text)));
  }
  return true;
}

// Index of the key's line and the end of its section (the next key or the end).
struct Section {
  size_t header = 0;
  size_t end = 0;
};

// A section runs up to the next header, so lines before the first header belong to no key.
std::optional<Section> FindSection(const std::vector<Line>& lines, std::u16string_view key) {
  for (size_t i = 0; i < lines.size(); ++i) {
    // The first header that matches wins; a later duplicate of the same key is never searched.
    if (!lines[i].key || !SameName(platform::Utf8ToUtf16(*lines[i].key), key)) continue;
    Section section{i, i + 1};
    while (section.end < lines.size() && !lines[section.end].key) ++section.end;
    return section;
  }
  return std::nullopt;
}

std::optional<size_t> FindValue(const std::vector<Line>& lines, const Section& section,
                                std::u16string_view name) {
  for (size_t i = section.header + 1; i < section.end; ++i) {
    // Only the first matching name in the section counts, so a later "Folder=" after "folder=" is
    // ignored.
    if (lines[i].is_value && SameName(platform::Utf8ToUtf16(lines[i].name), name)) return i;
  }
  return std::nullopt;
}

bool HasLineBreakOrNul(std::u16string_view text) {
  // The length 3 keeps the NUL in the set; built from the pointer alone, the view would stop at
  // the NUL.
  return text.find_first_of(std::u16string_view(u"\r\n\0", 3)) != std::u16string_view::npos;
}

bool Refuse(std::u16string& error, std::u16string_view what) {
  error = u"Cannot set the registry value, ";
  error += what;
  return false;
}

}  // namespace

bool ReadRegistryValue(const std::filesystem::path& file, std::u16string_view key,
                       std::u16string_view name, std::u16string& value) {
  std::vector<Line> lines;
  bool exists = false;
  // A missing or unreadable file gives false, the same as a missing key or value.
  if (!ReadLines(file, lines, exists) || !exists) return false;
  const std::optional<Section> section = FindSection(lines, key);
  if (!section) return false;
  const std::optional<size_t> at = FindValue(lines, *section, name);
  if (!at) return false;
  const Line& line = lines[*at];
  value = platform::Utf8ToUtf16(std::string_view(line.text).substr(line.value_start));
  return true;
}

bool SetRegistryValue(const std::filesystem::path& file, std::u16string_view key,
                      std::u16string_view name, std::u16string_view value, std::u16string& error) {
  // These checks come before the file is read, so a refused call leaves the file untouched.
  if (key.empty() || name.empty()) return Refuse(error, u"the key and the value need names.");
  if (HasLineBreakOrNul(key) || HasLineBreakOrNul(name) || HasLineBreakOrNul(value) ||
      name.find(u'=') != std::u16string_view::npos || key.find(u']') != std::u16string_view::npos) {
    return Refuse(error, u"the text holds a character the registry file cannot keep.");
  }

  std::vector<Line> lines;
  bool exists = false;
  if (!ReadLines(file, lines, exists)) {
    error = u"Cannot read the registry file, " + platform::SystemMessage();
    return false;
  }

  // The name is trimmed as a read would trim it; the value is written exactly as given.
  const std::string new_line =
      std::string(Trim(platform::Utf16ToUtf8(name))) + "=" + platform::Utf16ToUtf8(value);
  if (const std::optional<Section> section = FindSection(lines, key)) {
    if (const std::optional<size_t> at = FindValue(lines, *section, name)) {
      // Only the text is replaced. The lines are just joined and written after this, so their
      // parsed fields are no longer read.
      lines[*at].text = new_line;
    } else {
      // After the section's last non-blank line, so that a blank separator stays last.
      size_t insert = section->end;
      while (insert > section->header + 1 && Trim(lines[insert - 1].text).empty()) --insert;
      // Example: in a section holding "Folder=Old" and "Other=1", a new "New=2" goes after
      // "Other=1", ahead of any blank lines that end the section.
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insert), ParseLine(new_line));
    }
  } else {
    // A blank line separates the new key from a non-blank last line. An empty or missing file
    // starts straight with the header.
    if (!lines.empty() && !Trim(lines.back().text).empty()) lines.push_back(ParseLine(""));
    lines.push_back(ParseLine("[" + platform::Utf16ToUtf8(key) + "]"));
    lines.push_back(ParseLine(new_line));
  }

  std::string text;
  // Every line gets an LF, the last one too. CRs dropped while reading are not put back, so a CRLF
  // file is written back with LF endings.
  for (const Line& line : lines) {
    text += line.text;
    text += '\n';
  }
  // A failed write leaves the old registry whole (platform/file_replacement.h).
  platform::File out;
  // A failure in creating, writing or publishing the replacement gives the same error, with the
  // system's message.
  if (!out.CreateReplacement(platform::Utf8ToUtf16(file.string())) || !out.WriteAll(text.data(), text.size()) ||
      !out.Publish()) {
    error = u"Cannot write the registry file, " + platform::SystemMessage();
    return false;
  }
  return true;
}

}  // namespace device
