#include "desktop/store/store_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "desktop/store/store_template.h"
#include "platform/data_location.h"
#include "platform/file.h"
#include "platform/system_message.h"
#include "platform/wide_text.h"

namespace desktop_store {
namespace {

// Puts the template at |path| whole or not at all (platform/file_replacement.h). A
// store another process created meanwhile is kept and counts as success; only an
// empty file, left by a first start that failed part-way, is replaced. False with the
// system's error.
bool WriteTemplate(const std::string& path, bool replace_empty) {
  const std::string_view bytes = StoreTemplate();
  const std::u16string target = platform::Utf8ToUtf16(path);
  platform::File file;
  const bool created = replace_empty ? file.CreateReplacement(target) : file.CreateNew(target);
  if (created && file.WriteAll(bytes.data(), bytes.size()) && file.Publish()) return true;
  return !replace_empty && platform::LastErrorCode() == EEXIST;
}

}  // namespace

std::u16string DefaultStorePath() {
  const std::filesystem::path dir = platform::DataDirectory(kStoreDataFolder);
  return dir.empty() ? std::u16string(kStoreFileName) : platform::Utf8ToUtf16((dir / "").string()) + kStoreFileName;
}

bool OpenMessageStore(korr::CSqliteDatabase& db, const std::u16string& path, std::u16string& error) {
  const std::string name = platform::Utf16ToUtf8(path);
  struct stat st {};
  const bool missing = ::stat(name.c_str(), &st) != 0;
  // The default store's folder is ours to make; a folder the user names must exist.
  if (missing && path == DefaultStorePath()) {
    const std::filesystem::path dir = std::filesystem::path(name).parent_path();
    if (!dir.empty() && !platform::MakeDataDirectory(dir)) {
      error = u"Cannot make the store's folder " + platform::Utf8ToUtf16(dir.string()) + u", " +
              platform::SystemMessage();
      return false;
    }
  }
  // An empty file is what a first start that failed part-way used to leave; it holds
  // nothing, and the engine would take it for a database without tables.
  if ((missing || (S_ISREG(st.st_mode) && st.st_size == 0)) && !WriteTemplate(name, !missing)) {
    error = platform::SystemMessage();
    return false;
  }
  if (!db.Open(path)) {
    error = db.LastError();
    return false;
  }
  return true;
}

}  // namespace desktop_store
