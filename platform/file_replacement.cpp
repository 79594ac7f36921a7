#include "platform/file_replacement.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "platform/folder.h"
#include "platform/system_message.h"

namespace platform {
namespace {

constexpr int kNameAttempts = 100;
// Room for ".", the suffix and ".tmp" within the usual 255-byte limit of a name.
constexpr size_t kKeptNameBytes = 200;

bool Fail() {
  SetLastErrorCode(errno);
  return false;
}

// The folder part of |path| ("." when it has none) and its last name.
void SplitPath(const std::string& path, std::string& folder, std::string& name) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    folder = ".";
    name = path;
  } else {
    folder = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
  }
}

// A hidden name beside the target, different on every call.
std::string TempPath(const std::string& folder, const std::string& name) {
  static std::atomic<uint32_t> counter{std::random_device{}()};
  const uint32_t value = counter.fetch_add(0x9E3779B9u) ^ static_cast<uint32_t>(::getpid());
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, ".%08x.tmp", value);
  return folder + "/." + name.substr(0, kKeptNameBytes) + suffix;
}

// Gives the unnamed file of |fd| the name |path|; fails with EEXIST when it is taken.
bool LinkUnnamedFile(int fd, const std::string& path) {
  char own_path[64];
  std::snprintf(own_path, sizeof own_path, "/proc/self/fd/%d", fd);
  if (::linkat(AT_FDCWD, own_path, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  // Without /proc the descriptor itself can be linked, by a privileged process.
  return errno == ENOENT && ::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0;
}

// Gives the unnamed file of |fd| a hidden name beside the target: a link cannot take
// the place of an existing file, the rename that follows can.
bool NameUnnamedFile(int fd, const std::string& folder, const std::string& name, std::string& temp_path) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string candidate = TempPath(folder, name);
    if (LinkUnnamedFile(fd, candidate)) {
      temp_path = candidate;
      return true;
    }
    if (errno != EEXIST) return Fail();
  }
  return Fail();
}

// The never-overwrite publishing: an unnamed file is linked under the target's name
// directly, a named one moved there; neither can take a name in use.
// A refused file stays for DiscardReplacement (a named one) or the descriptor's close.
bool PublishNewFile(int fd, PendingReplacement& pending) {
  if (pending.unnamed) {
    if (!LinkUnnamedFile(fd, pending.target)) return Fail();
  } else if (!MoveWithoutOverwriting(pending.temp_path, pending.target)) {
    return false;
  }
  std::string folder, name;
  SplitPath(pending.target, folder, name);
  pending = PendingReplacement{};
  return SyncFolder(folder);
}

// Whether a failed step of MoveWithoutOverwriting means the file system lacks it.
bool Unsupported(int code) { return code == EINVAL || code == ENOSYS || code == EOPNOTSUPP || code == EPERM; }

}  // namespace

int OpenReplacement(const std::string& target, ReplacementTemp kind, PendingReplacement& pending) {
  pending = PendingReplacement{};
  std::string path = target;
  mode_t mode = 0644;
  bool keep_mode = false;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      SetLastErrorCode(EISDIR);
      return -1;
    }
    if (!S_ISREG(st.st_mode)) {
      const int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
      if (fd < 0) Fail();
      return fd;
    }
    // A file we could not overwrite is not replaced either.
    if (::access(target.c_str(), W_OK) != 0) {
      Fail();
      return -1;
    }
    // Through a symbolic link the file it names is replaced, and the link stays.
    if (char* resolved = ::realpath(target.c_str(), nullptr)) {
      path = resolved;
      std::free(resolved);
    }
    mode = st.st_mode & 07777;
    keep_mode = true;
  } else if (errno != ENOENT) {
    Fail();
    return -1;
  }

  std::string folder, name;
  SplitPath(path, folder, name);
  int fd = -1;
#ifdef O_TMPFILE
  if (kind == ReplacementTemp::kUnnamedWhereSupported) {
    fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd >= 0) {
      pending.unnamed = true;
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      // The file system has unnamed files but the folder refuses one: a named file
      // would be refused as well.
      Fail();
      return -1;
    }
  }
#endif
  for (int attempt = 0; fd < 0 && attempt < kNameAttempts; ++attempt) {
    pending.temp_path = TempPath(folder, name);
    fd = ::open(pending.temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    Fail();
    pending = PendingReplacement{};
    return -1;
  }
  // The mask of the process applied at creation; a replaced file keeps its permissions.
  if (keep_mode) ::fchmod(fd, mode);
  pending.target = path;
  return fd;
}

int OpenNewFile(const std::string& target, ReplacementTemp kind, PendingReplacement& pending) {
  pending = PendingReplacement{};
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0) {
    SetLastErrorCode(EEXIST);
    return -1;
  }
  if (errno != ENOENT) {
    Fail();
    return -1;
  }
  const int fd = OpenReplacement(target, kind, pending);
  if (fd < 0) return -1;
  if (pending.target.empty()) {  // a device or pipe appeared since the look above
    ::close(fd);
    pending = PendingReplacement{};
    SetLastErrorCode(EEXIST);
    return -1;
  }
  pending.never_overwrite = true;
  return fd;
}

bool PublishReplacement(int fd, PendingReplacement& pending) {
  if (pending.never_overwrite) return PublishNewFile(fd, pending);
  if (pending.target.empty()) return true;
  std::string folder, name;
  SplitPath(pending.target, folder, name);
  if (pending.unnamed) {
    if (!NameUnnamedFile(fd, folder, name, pending.temp_path)) return false;
    pending.unnamed = false;
  }
  // A failed rename leaves the named file to DiscardReplacement.
  if (::rename(pending.temp_path.c_str(), pending.target.c_str()) != 0) return Fail();
  pending = PendingReplacement{};
  return SyncFolder(folder);
}

bool MoveWithoutOverwriting(const std::string& from, const std::string& to, NoReplaceMethod first) {
  if (first == NoReplaceMethod::kRenameNoReplace) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (!Unsupported(errno)) return Fail();
  }
  if (first != NoReplaceMethod::kClaimThenRename) {
    if (::link(from.c_str(), to.c_str()) == 0) {
      // The file is in place; a second name left by a failure here is only untidy.
      ::unlink(from.c_str());
      return true;
    }
    if (!Unsupported(errno)) return Fail();
  }
  const int claim = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (claim < 0) return Fail();
  ::close(claim);
  if (::rename(from.c_str(), to.c_str()) != 0) {
    const int code = errno;
    ::unlink(to.c_str());
    SetLastErrorCode(code);
    return false;
  }
  return true;
}

void DiscardReplacement(PendingReplacement& pending) {
  if (!pending.temp_path.empty()) ::unlink(pending.temp_path.c_str());
  pending = PendingReplacement{};
}

namespace {

// What OpenLockedReplacement puts between the target's name and its own part.
constexpr char kLockedNameInfix[] = ".new-";

}  // namespace

int OpenLockedReplacement(const std::string& target, PendingReplacement& pending) {
  static std::atomic<int> opened{0};
  pending = PendingReplacement{};
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string temp =
        target + kLockedNameInfix + std::to_string(::getpid()) + "-" + std::to_string(++opened);
    const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;  // a leftover of a process that had this number
      Fail();
      return -1;
    }
    ::flock(fd, LOCK_EX);  // where the file system keeps no such locks, leftovers stay
    // Another writer's RemoveAbandonedReplacements may have taken the file for a
    // leftover before it was locked: then it is gone, and another name is tried.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_nlink > 0) {
      pending.target = target;
      pending.temp_path = temp;
      return fd;
    }
    ::close(fd);
  }
  SetLastErrorCode(EEXIST);
  return -1;
}

bool PublishLockedReplacement(int fd, PendingReplacement& pending) {
  ::close(fd);
  return PublishReplacement(-1, pending);  // a named file: the descriptor is not used
}

void RemoveAbandonedReplacements(const std::string& target) {
  const std::filesystem::path path(target);
  const std::string prefix = path.filename().string() + kLockedNameInfix;
  std::error_code ec;
  std::filesystem::directory_iterator it(path.parent_path().empty() ? "." : path.parent_path(), ec);
  for (const std::filesystem::directory_iterator end; !ec && it != end; it.increment(ec)) {
    const std::filesystem::path& found = it->path();
    if (found.filename().string().rfind(prefix, 0) != 0) continue;
    const int fd = ::open(found.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat held {}, named {};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
        ::lstat(found.c_str(), &named) == 0 && held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      ::unlink(found.c_str());
    }
    ::close(fd);
  }
}

}  // namespace platform
