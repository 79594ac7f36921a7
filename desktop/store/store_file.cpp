#include "desktop/store/store_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include "desktop/store/store_template.h"
#include "platform/file.h"
#include "platform/system_message.h"
#include "platform/wide_text.h"

namespace desktop_store {

std::u16string DefaultStorePath() {
  char buffer[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  std::string dir;
  if (n > 0) {
    const std::string exe(buffer, static_cast<size_t>(n));
    const size_t slash = exe.rfind('/');
    if (slash != std::string::npos) dir = exe.substr(0, slash + 1);
  }
  return platform::Utf8ToUtf16(dir) + kStoreFileName;
}

bool OpenMessageStore(korr::CSqliteDatabase& db, const std::u16string& path, std::u16string& error) {
  struct stat st {};
  if (::stat(platform::Utf16ToUtf8(path).c_str(), &st) != 0) {
    const std::string_view bytes = StoreTemplate();
    platform::File file;
    if (!file.Create(path) || !file.WriteAll(bytes.data(), bytes.size()) || !file.SyncToDisk()) {
      error = platform::SystemMessage();
      return false;
    }
    file.Close();
  }
  if (!db.Open(path)) {
    error = db.LastError();
    return false;
  }
  return true;
}

}  // namespace desktop_store
