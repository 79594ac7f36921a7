// A scratch file: an unnamed file in the temporary folder ($TMPDIR, else /tmp) for
// bytes too large to hold in memory for a while. It has no name from the start (Linux
// O_TMPFILE) or loses it at once (mkstemp and unlink), so nothing is left behind
// however the process ends.
//
// Bytes are appended and read back by offset; Truncate empties the file, Release lets
// the system drop the blocks below an offset while the offsets of later bytes stay as
// they are (a file system without that keeps the blocks until Truncate). Every routine
// that can fail returns false and leaves the reason as the calling thread's last error
// (system_message.h). One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

class ScratchFile final {
 public:
  ScratchFile() = default;
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  bool Open();
  bool IsOpen() const { return fd_ >= 0; }

  // Appends |bytes| at the end; size() grows by their number.
  bool Append(std::string_view bytes);
  // Reads exactly |size| bytes from |offset|; fewer there is a failure.
  bool ReadAt(uint64_t offset, void* data, size_t size) const;
  // Back to empty: size() is 0 again.
  bool Truncate();
  // The bytes below |offset| are no longer needed (whole blocks of them are given back).
  void Release(uint64_t offset);
  uint64_t size() const { return size_; }

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
  uint64_t released_ = 0;  // blocks below this were given back
};

}  // namespace platform
