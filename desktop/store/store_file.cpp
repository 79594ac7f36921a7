#include "desktop/store/store_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "desktop/store/store_template.h"
#include "platform/data_location.h"
#include "platform/file.h"
#include "platform/system_message.h"
#include "platform/wide_text.h"

namespace desktop_store {
namespace {

// Makes the rename of a file in |dir| itself durable. Failure is ignored: the store
// is complete either way, and some file systems cannot sync a folder.
void SyncFolder(const std::filesystem::path& dir) {
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Puts the template at |path| whole or not at all: written and synced under a name of
// its own in the same folder, then moved into place. A store another process created
// meanwhile is kept (only an empty file is replaced). False with the system's error.
bool WriteTemplate(const std::string& path, bool replace_empty) {
  const std::string temp = path + ".new-" + std::to_string(::getpid());
  const std::string_view bytes = StoreTemplate();
  platform::File file;
  if (!file.Create(platform::Utf8ToUtf16(temp)) || !file.WriteAll(bytes.data(), bytes.size()) ||
      !file.SyncToDisk()) {
    const int code = platform::LastErrorCode();
    file.Close();
    ::unlink(temp.c_str());
    platform::SetLastErrorCode(code);
    return false;
  }
  file.Close();
  // A link never replaces a store that appeared since the check; an empty one left by
  // a failed first start is replaced.
  int rc = replace_empty ? ::rename(temp.c_str(), path.c_str()) : ::link(temp.c_str(), path.c_str());
  if (rc != 0 && !replace_empty && errno != EEXIST) rc = ::rename(temp.c_str(), path.c_str());
  const int code = errno;
  ::unlink(temp.c_str());
  if (rc != 0 && code != EEXIST) {
    platform::SetLastErrorCode(code);
    return false;
  }
  SyncFolder(std::filesystem::path(path).parent_path());
  return true;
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
