/*
 * Keeps an unnamed temporary file open by descriptor. Writes go to offset size_ with pwrite and
 * reads use pread at a given offset, so no shared file position is involved. Release frees the
 * file's blocks in whole 1 MiB steps and records how far with released_. Open and Truncate reset
 * both counters.
 */
#include "platform/scratch_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/system_message.h"

namespace platform {
namespace {

bool Fail() {
  SetLastErrorCode(errno);
  return false;
}

std::string TempFolder() {
  const char* dir = std::getenv("TMPDIR");
  // An unset, empty or relative TMPDIR is ignored and /tmp is used.
  return dir && dir[0] == '/' ? dir : "/tmp";
}

// Release gives back no less than this at a time.
constexpr uint64_t kReleaseStep = 1 << 20;

}  // namespace

ScratchFile::~ScratchFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool ScratchFile::Open() {
  // A file that is already open stays as it is, counters included.
  if (fd_ >= 0) return true;
  const std::string folder = TempFolder();
#ifdef O_TMPFILE
  // If the filesystem does not support O_TMPFILE, fd_ stays -1 and the named fallback below is
  // used.
  fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
  if (fd_ < 0) {
    // mkostemp rewrites the trailing XXXXXX in place, so it needs a writable NUL-terminated copy.
    std::string name = folder + "/.scratch.XXXXXX";
    std::vector<char> path(name.begin(), name.end());
    path.push_back('\0');
    fd_ = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd_ < 0) return Fail();
    ::unlink(path.data());
  }
  size_ = released_ = 0;
  return true;
}

bool ScratchFile::Append(std::string_view bytes) {
  if (fd_ < 0) {
    SetLastErrorCode(EBADF);
    return false;
  }
  while (!bytes.empty()) {
    // Each write starts at the current end. Short writes loop over the rest, and EINTR retries.
    const ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(size_));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail();
    }
    size_ += static_cast<uint64_t>(n);
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool ScratchFile::ReadAt(uint64_t offset, void* data, size_t size) const {
  auto* out = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = ::pread(fd_, out, size, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail();
    }
    // pread returning 0 means the requested range runs past the end; this is reported as
    // kErrorEndOfFile.
    if (n == 0) {
      SetLastErrorCode(kErrorEndOfFile);
      return false;
    }
    out += n;
    offset += static_cast<uint64_t>(n);
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool ScratchFile::Truncate() {
  // A file that is not open only has its counters reset and still returns true.
  if (fd_ >= 0 && ::ftruncate(fd_, 0) != 0) return Fail();
  size_ = released_ = 0;
  return true;
}

void ScratchFile::Release(uint64_t offset) {
  // The offset is rounded down to a multiple of 1 MiB. Example: with released_ at 1 MiB, offset
  // 3.5 MiB becomes 3 MiB, and the range from 1 MiB to 3 MiB is freed. With released_ at 0, offset
  // 0.9 MiB becomes 0 and nothing happens.
  offset -= offset % kReleaseStep;
  if (fd_ < 0 || offset < released_ + kReleaseStep) return;
#if defined(FALLOC_FL_PUNCH_HOLE) && defined(FALLOC_FL_KEEP_SIZE)
  // Failing (a file system without holes) only keeps the blocks.
  if (::fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(released_),
                  static_cast<off_t>(offset - released_)) != 0) {
    // released_ stays where it was, so a later call tries again from the same point.
    return;
  }
#endif
  // When the hole-punching flags are not defined, released_ still advances even though no blocks
  // were freed.
  released_ = offset;
}

}  // namespace platform
