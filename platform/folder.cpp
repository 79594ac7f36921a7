/*
 * Thin wrappers over POSIX folder calls. Each failure path stores errno as the thread's last error
 * before returning false.
 */
#include "platform/folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/system_message.h"

namespace platform {
namespace {

// Returns false so that callers can write "call() == 0 || Fail()".
bool Fail() {
  SetLastErrorCode(errno);
  return false;
}

}  // namespace

bool MakeFolder(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0 || Fail(); }

bool SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Fail();
  // fsync failing with EINVAL counts as synced. errno is saved before close, which may change it.
  const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
  const int code = errno;
  ::close(fd);
  if (!synced) {
    SetLastErrorCode(code);
    return false;
  }
  return true;
}

bool ListFolder(const std::string& folder, std::vector<std::string>& names) {
  names.clear();
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return Fail();
  // readdir returns null both at the end and on error. Only a nonzero errno tells the two apart,
  // so errno is reset before each call.
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
    errno = 0;
  }
  const int code = errno;
  ::closedir(dir);
  if (code != 0) {
    SetLastErrorCode(code);
    return false;
  }
  return true;
}

bool IsFolder(const std::string& path) {
  struct stat info {};
  // lstat does not follow a final link, so a link to a folder does not count as a folder.
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0 || Fail(); }

bool RemoveEmptyFolder(const std::string& path) { return ::rmdir(path.c_str()) == 0 || Fail(); }

}  // namespace platform
