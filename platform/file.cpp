/*
 * Wraps a POSIX descriptor with a read-ahead buffer for reads and unbuffered, retrying writes, and
 * reports each failure through the thread's last error. offset_ follows the descriptor's real
 * position, so the logical position is offset_ minus the unread buffered bytes; Position,
 * DropReadBuffer and Seek all rely on that. Reads fill buffer_ through Fill or bypass it for large
 * requests, and each write first calls DropReadBuffer to move the descriptor back to the logical
 * position. Replacement files are opened and published through the file_replacement routines, and
 * Close discards one not yet published.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/system_message.h"
#include "platform/wide_text.h"

namespace platform {
namespace {

// Reads of at least this size go straight into the caller's memory in ReadExactly.
constexpr size_t kReadBufferSize = 64 * 1024;

// Must run before any other call that may change errno, so callers can write return Fail()
// directly.
bool Fail() {
  SetLastErrorCode(errno);
  return false;
}

}  // namespace

File::~File() { Close(); }

// The member initializers leave this object closed, so the Close inside the assignment has nothing
// to close or discard.
File::File(File&& other) noexcept { *this = std::move(other); }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    offset_ = other.offset_;
    known_size_ = other.known_size_;
    buffer_ = std::move(other.buffer_);
    buffer_pos_ = other.buffer_pos_;
    buffer_len_ = other.buffer_len_;
    replacement_ = std::move(other.replacement_);
    // A moved-from string is not guaranteed empty; clearing it keeps other's Close from unlinking
    // the temporary file this object now owns.
    other.replacement_ = PendingReplacement{};
    other.fd_ = -1;
    other.buffer_pos_ = other.buffer_len_ = 0;
  }
  return *this;
}

bool File::OpenForRead(std::u16string_view path) {
  Close();
  const std::string name = Utf16ToUtf8(path);
  fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return Fail();
  struct stat st {};
  // A failed fstat is passed over; st stays zeroed, so known_size_ becomes 0 and Remaining asks
  // the system later.
  if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
    Close();
    SetLastErrorCode(EISDIR);
    return false;
  }
  offset_ = 0;
  known_size_ = static_cast<uint64_t>(st.st_size);
  return true;
}

bool File::Create(std::u16string_view path) {
  Close();
  const std::string name = Utf16ToUtf8(path);
  fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) return Fail();
  offset_ = known_size_ = 0;
  return true;
}

bool File::CreateReplacement(std::u16string_view path, ReplacementTemp kind) {
  Close();
  return StartWriting(OpenReplacement(Utf16ToUtf8(path), kind, replacement_));
}

bool File::CreateNew(std::u16string_view path, ReplacementTemp kind) {
  Close();
  return StartWriting(OpenNewFile(Utf16ToUtf8(path), kind, replacement_));
}

// OpenReplacement and OpenNewFile have already set the last error when they return -1.
bool File::StartWriting(int fd) {
  fd_ = fd;
  if (fd_ < 0) return false;
  offset_ = known_size_ = 0;
  return true;
}

// The sync runs before the rename so the bytes are on disk first; with an empty replacement
// PublishReplacement returns true, so a plain Create'd file only syncs.
bool File::Publish() { return SyncToDisk() && PublishReplacement(fd_, replacement_); }

void File::Close() {
  if (fd_ >= 0) ::close(fd_);
  DiscardReplacement(replacement_);
  fd_ = -1;
  offset_ = known_size_ = 0;
  buffer_.clear();
  // Gives back the 64 KiB buffer instead of keeping it for the next open.
  buffer_.shrink_to_fit();
  buffer_pos_ = buffer_len_ = 0;
}

// Example: Fill read 100 bytes at 0, so offset_ is 100; with 30 consumed, offset_ goes back to 30
// and the descriptor is seeked there, so a write lands at 30, not 100.
void File::DropReadBuffer() {
  if (buffer_pos_ < buffer_len_) {
    offset_ -= buffer_len_ - buffer_pos_;
    ::lseek(fd_, static_cast<off_t>(offset_), SEEK_SET);
  }
  buffer_pos_ = buffer_len_ = 0;
}

bool File::WriteAll(const void* data, size_t size, size_t* written) {
  size_t done = 0;
  if (written) *written = 0;
  if (size == 0) return true;
  if (fd_ < 0) {
    SetLastErrorCode(EBADF);
    return false;
  }
  DropReadBuffer();
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (done < size) {
    const ssize_t n = ::write(fd_, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A zero-byte write is reported as EIO so the loop cannot spin forever and Fail has a code
      // to record.
      if (n == 0) errno = EIO;
      if (written) *written = done;
      return Fail();
    }
    done += static_cast<size_t>(n);
    offset_ += static_cast<size_t>(n);
  }
  if (written) *written = done;
  return true;
}

bool File::Fill() {
  if (fd_ < 0) {
    SetLastErrorCode(EBADF);
    return false;
  }
  // Allocated on first read, so a file that is only written never holds it.
  if (buffer_.empty()) buffer_.resize(kReadBufferSize);
  for (;;) {
    const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail();
    if (n == 0) {
      SetLastErrorCode(kErrorEndOfFile);
      return false;
    }
    buffer_pos_ = 0;
    buffer_len_ = static_cast<size_t>(n);
    offset_ += buffer_len_;
    return true;
  }
}

bool File::ReadExactly(void* data, size_t size) {
  auto* out = static_cast<unsigned char*>(data);
  while (size > 0) {
    if (buffer_pos_ == buffer_len_) {
      // Only taken when the buffer is empty, so bytes still come out in order; a closed file falls
      // through to Fill for EBADF.
      if (size >= kReadBufferSize && fd_ >= 0) {
        // Large reads skip the buffer.
        const ssize_t n = ::read(fd_, out, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Fail();
        if (n == 0) {
          SetLastErrorCode(kErrorEndOfFile);
          return false;
        }
        out += n;
        size -= static_cast<size_t>(n);
        offset_ += static_cast<size_t>(n);
        continue;
      }
      if (!Fill()) return false;
    }
    // Example: size 10 with 4 bytes buffered takes 4, and the next pass refills for the other 6.
    const size_t take = std::min(size, buffer_len_ - buffer_pos_);
    std::memcpy(out, buffer_.data() + buffer_pos_, take);
    buffer_pos_ += take;
    out += take;
    size -= take;
  }
  return true;
}

bool File::ReadUntil(char delimiter, std::string& out) {
  for (;;) {
    // Bytes before the end of the file stay appended to out even when this returns false.
    if (buffer_pos_ == buffer_len_ && !Fill()) return false;
    const unsigned char* begin = buffer_.data() + buffer_pos_;
    const size_t avail = buffer_len_ - buffer_pos_;
    const void* hit = std::memchr(begin, static_cast<unsigned char>(delimiter), avail);
    if (hit) {
      const size_t len = static_cast<const unsigned char*>(hit) - begin;
      out.append(reinterpret_cast<const char*>(begin), len);
      // The +1 consumes the delimiter without appending it.
      buffer_pos_ += len + 1;
      return true;
    }
    out.append(reinterpret_cast<const char*>(begin), avail);
    buffer_pos_ = buffer_len_;
  }
}

bool File::Peek(const unsigned char*& data, size_t& size) {
  if (buffer_pos_ == buffer_len_ && !Fill()) return false;
  // Points into buffer_ and stays valid only until the next call that refills it.
  data = buffer_.data() + buffer_pos_;
  size = buffer_len_ - buffer_pos_;
  return true;
}

bool File::Position(uint64_t& position) {
  if (fd_ < 0) {
    SetLastErrorCode(EBADF);
    return false;
  }
  // Example: offset_ 100, buffer_len_ 100 and buffer_pos_ 30 give position 30.
  position = offset_ - (buffer_len_ - buffer_pos_);
  return true;
}

bool File::Size(uint64_t& size) {
  if (fd_ < 0) {
    SetLastErrorCode(EBADF);
    return false;
  }
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return Fail();
  size = known_size_ = static_cast<uint64_t>(st.st_size);
  return true;
}

uint64_t File::Remaining() {
  uint64_t position = 0, size = 0;
  if (!Position(position)) return 0;
  // Asking the system only when the size seen last says "no more" keeps this cheap
  // on the read path while still seeing a file that grew.
  if (position < known_size_) return known_size_ - position;
  if (!Size(size) || position >= size) return 0;
  return size - position;
}

bool File::AtEnd() { return Remaining() == 0; }

bool File::Seek(uint64_t offset) {
  if (fd_ < 0) {
    SetLastErrorCode(EBADF);
    return false;
  }
  // Buffered bytes belong to the old position, so they are dropped before the descriptor moves.
  buffer_pos_ = buffer_len_ = 0;
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return Fail();
  offset_ = offset;
  return true;
}

bool File::SyncToDisk() {
  if (fd_ < 0) {
    SetLastErrorCode(EBADF);
    return false;
  }
  // Devices such as /dev/null cannot be synced; nothing is lost there.
  if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) return Fail();
  return true;
}

}  // namespace platform
