/*
 * Builds readable names for part files and saves them without replacing anything.
 * AttachmentFileName joins time, contact and part name, each passed through SafeFileNamePiece.
 * SaveUnderFreeName tries the name and then Suffixed variants until CreateNew succeeds, has the
 * caller's FileContent write the bytes, and publishes the file.
 */
#include "formats/part_files.h"

#include <cerrno>

#include "platform/system_message.h"
#include "platform/wide_text.h"

namespace formats {
namespace {

// Names tried before giving up: far more copies of one name than anyone saves.
constexpr int kMaxSuffix = 10000;

// "name (n).ext" for n >= 2; the extension is what follows the last '.' of the name.
std::string Suffixed(const std::string& name, int n) {
  if (n < 2) return name;
  const size_t dot = name.rfind('.');
  // A leading dot or no dot means no extension: ".profile" with n 2 gives ".profile (2)", while
  // "a.b.jpg" gives "a.b (2).jpg".
  const size_t at = dot == std::string::npos || dot == 0 ? name.size() : dot;
  return name.substr(0, at) + " (" + std::to_string(n) + ")" + name.substr(at);
}

}  // namespace

std::string SafeFileNamePiece(std::string_view text, std::string_view fallback) {
  std::string out;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    // Only control bytes and both slashes become '_'; bytes from 0x80 up pass, so UTF-8 text is
    // kept.
    out += b < 0x20 || b == 0x7F || c == '/' || c == '\\' ? '_' : c;
  }
  while (!out.empty() && out.front() == '.') out.erase(0, 1);
  if (out.size() > kMaxNamePieceBytes) {
    size_t cut = kMaxNamePieceBytes;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  return out.empty() ? std::string(fallback) : out;
}

std::string PartName(const XmlAttributes& attributes) {
  std::string name(AttributeValue(attributes, "name"));
  if (name.empty() || name == "null") name = AttributeValue(attributes, "fn");
  if (name == "null") name.clear();
  return name;
}

std::string AttachmentFileName(std::u16string_view time_text, std::u16string_view sender_name,
                               std::u16string_view sender_address, const RecipientList& recipients,
                               std::string_view part_name, int64_t ord) {
  // "2024-03-01 12:29:55" becomes "2024-03-01_122955".
  std::string time;
  for (const char c : platform::Utf16ToUtf8(time_text)) {
    if (c == ' ') time += '_';
    else if (c != ':') time += c;
  }
  std::u16string contact(!sender_name.empty() ? sender_name : sender_address);
  if (contact.empty() && !recipients.empty()) {
    contact = !recipients.front()->RecName.empty() ? recipients.front()->RecName : recipients.front()->RecAddress;
  }
  return SafeFileNamePiece(time, "undated") + "_" + SafeFileNamePiece(platform::Utf16ToUtf8(contact), "unknown") +
         "_" + SafeFileNamePiece(part_name, "part" + std::to_string(ord + 1));
}

std::string PartSizeText(uint64_t bytes) {
  if (bytes == 1) return "1 byte";
  if (bytes < 1000) return std::to_string(bytes) + " bytes";
  const bool mega = bytes >= 999'950;
  // Rounds to the nearest tenth: 3449 bytes gives (3449+50)/100 = 34, "3.4 KB". From 999 950 up it
  // is MB: (999950+50000)/100000 = 10, "1.0 MB" rather than "1000.0 KB".
  const uint64_t tenths = (bytes + (mega ? 50'000 : 50)) / (mega ? 100'000 : 100);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + (mega ? " MB" : " KB");
}

bool SaveUnderFreeName(const std::string& folder, const std::string& name, const FileContent& write,
                       std::string& saved, std::u16string& error) {
  // n 1 is the plain name, as Suffixed returns it unchanged, so the suffixes tried run from 2 to
  // kMaxSuffix.
  for (int n = 1; n <= kMaxSuffix; ++n) {
    saved = Suffixed(name, n);
    const std::u16string path = platform::Utf8ToUtf16(folder + "/" + saved);
    platform::File file;
    // A name taken now, or by another program before the file is in place, is passed over.
    if (!file.CreateNew(path)) {
      if (platform::LastErrorCode() == EEXIST) continue;
      error = u"create file error, " + path + u", " + platform::SystemMessage();
      return false;
    }
    if (!write(file, path, error)) return false;
    // Publish can also meet a name taken meanwhile; EEXIST then moves on to the next suffix
    // instead of failing.
    if (file.Publish()) return true;
    if (platform::LastErrorCode() == EEXIST) continue;
    error = u"save file error, " + path + u", " + platform::SystemMessage();
    return false;
  }
  error = u"save attachment error, every name like " + platform::Utf8ToUtf16(name) + u" is taken";
  return false;
}

}  // namespace formats
