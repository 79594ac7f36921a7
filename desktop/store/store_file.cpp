#include "desktop/store/store_file.h"

#include <sys/stat.h>

#include "desktop/store/store_template.h"
#include "platform/file.h"
#include "platform/program_dir.h"
#include "platform/system_message.h"
#include "platform/wide_text.h"

namespace desktop_store {

std::u16string DefaultStorePath() {
  const std::filesystem::path dir = platform::ProgramDirectory();
  return dir.empty() ? std::u16string(kStoreFileName) : platform::Utf8ToUtf16((dir / "").string()) + kStoreFileName;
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
