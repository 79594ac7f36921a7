/*
 * Keeps the files a saved web page links to in a folder beside the page, named after it with
 * "_files", inside a numbered generation subfolder. Begin derives the paths and the link prefix
 * from the page path; the first Save makes a generation numbered past every existing one, and each
 * file's link goes through it. Seal syncs the generation, the files folder and the page's folder;
 * Sweep then removes every other generation, while Discard removes the current one instead.
 * Because each save goes into a fresh generation, files an older page links to stay until Sweep.
 */
#include "formats/page_files.h"

#include <cerrno>
#include <cstdint>
#include <vector>

#include "platform/folder.h"
#include "platform/system_message.h"
#include "platform/wide_text.h"

namespace formats {
namespace {

// Tries at making a generation's folder while other makers take numbers.
constexpr int kGenerationAttempts = 100;
// Generation numbers stay far from overflowing.
constexpr size_t kMaxGenerationDigits = 15;

// The number a generation's folder name holds; false for any other name.
bool GenerationNumber(const std::string& name, uint64_t& number) {
  // More than 15 digits is no generation, so numbers stay below 10^15.
  if (name.empty() || name.size() > kMaxGenerationDigits) return false;
  number = 0;
  for (const char c : name) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<uint64_t>(c - '0');
  }
  return true;
}

std::u16string FolderError(const char16_t* what, const std::string& path) {
  // The text, the path in UTF-16, then the system's message for the last error.
  return what + platform::Utf8ToUtf16(path) + u", " + platform::SystemMessage();
}

// Removes generation folder |path| and every file in it.
void RemoveGeneration(const std::string& path) {
  std::vector<std::string> names;
  // An unreadable folder is left as it is.
  if (!platform::ListFolder(path, names)) return;
  for (const std::string& name : names) platform::RemoveFile(path + "/" + name);
  platform::RemoveEmptyFolder(path);
}

}  // namespace

std::string PercentEncoded(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    // Unreserved characters stay; every other byte becomes two hex digits, so a space is %20 and a
    // UTF-8 byte 0xC3 is %C3.
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += "0123456789ABCDEF"[b >> 4];
      out += "0123456789ABCDEF"[b & 15];
    }
  }
  return out;
}

void PageFiles::Begin(const std::string& page_path) {
  const size_t slash = page_path.find_last_of('/');
  // "a/page.html" gives page folder "a", a page at the root gives "/", a bare "page.html" gives
  // ".".
  page_folder_ = slash == std::string::npos ? "." : slash == 0 ? "/" : page_path.substr(0, slash);
  std::string name = slash == std::string::npos ? page_path : page_path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  // A dot at position 0 is kept, so ".page" keeps its whole name; "page.html" becomes "page_files"
  // with href prefix "page_files/".
  if (dot != std::string::npos && dot != 0) name.resize(dot);
  name += "_files";
  // At the root this gives "/page_files" rather than "//page_files".
  folder_ = (page_folder_ == "/" ? "" : page_folder_) + "/" + name;
  href_prefix_ = PercentEncoded(name) + "/";
  // Cleared so the next Save makes a new generation.
  generation_.clear();
}

bool PageFiles::MakeGeneration(std::u16string& error) {
  // A files folder that already exists is accepted; a non-folder under that name is an error.
  if (!platform::MakeFolder(folder_) && !(platform::LastErrorCode() == EEXIST && platform::IsFolder(folder_))) {
    error = FolderError(u"create folder error, ", folder_);
    return false;
  }
  // Past every number in use, so the new generation is no name an older page refers to.
  std::vector<std::string> names;
  if (!platform::ListFolder(folder_, names)) {
    error = FolderError(u"read folder error, ", folder_);
    return false;
  }
  // Numeric names 1, 2 and 7 give next 8; other names are ignored.
  uint64_t next = 1;
  for (const std::string& name : names) {
    uint64_t number = 0;
    if (GenerationNumber(name, number) && number >= next) next = number + 1;
  }
  // Another maker may take a number between listing and making; EEXIST moves on to the next
  // number, any other error stops at once.
  for (int attempt = 0; attempt < kGenerationAttempts; ++attempt, ++next) {
    const std::string generation = std::to_string(next);
    if (platform::MakeFolder(folder_ + "/" + generation)) {
      generation_ = generation;
      return true;
    }
    if (platform::LastErrorCode() != EEXIST) break;
  }
  error = FolderError(u"create folder error, ", folder_ + "/" + std::to_string(next));
  return false;
}

bool PageFiles::Save(const std::string& name, const FileContent& write, std::string& href, std::u16string& error) {
  // The generation is made lazily, so a page that saves no files creates no folder.
  if (generation_.empty() && !MakeGeneration(error)) return false;
  std::string saved;
  // The href is built from the name left in |saved|, percent-encoded.
  if (!SaveUnderFreeName(folder_ + "/" + generation_, name, write, saved, error)) return false;
  href = href_prefix_ + generation_ + "/" + PercentEncoded(saved);
  return true;
}

bool PageFiles::Seal(std::u16string& error) {
  // Nothing was saved, so nothing needs syncing.
  if (generation_.empty()) return true;
  // Innermost first: each folder's entries are synced before the folder that lists it.
  for (const std::string& folder : {folder_ + "/" + generation_, folder_, page_folder_}) {
    if (!platform::SyncFolder(folder)) {
      error = FolderError(u"sync folder error, ", folder);
      return false;
    }
  }
  return true;
}

void PageFiles::Sweep() {
  std::vector<std::string> names;
  if (!platform::ListFolder(folder_, names)) return;
  for (const std::string& name : names) {
    uint64_t number = 0;
    const std::string path = folder_ + "/" + name;
    // Only numeric-named folders other than the current generation are removed; other files stay.
    if (name != generation_ && GenerationNumber(name, number) && platform::IsFolder(path)) RemoveGeneration(path);
  }
  // With no generation made, the files folder is removed if empty and the page's folder synced,
  // since it lost an entry; otherwise the files folder is synced.
  if (generation_.empty() && platform::RemoveEmptyFolder(folder_)) {
    platform::SyncFolder(page_folder_);
  } else {
    platform::SyncFolder(folder_);
  }
}

void PageFiles::Discard() {
  if (generation_.empty()) return;
  RemoveGeneration(folder_ + "/" + generation_);
  generation_.clear();
  // The files folder goes too if this left it empty.
  platform::RemoveEmptyFolder(folder_);
}

}  // namespace formats
