// An operating-system file with the routines every message-file format is built on:
// write all, read exactly, at end, size, seek and flush to disk.
//
// Every routine returns false on failure and leaves the reason as the calling
// thread's last error (system_message.h), so callers can append SystemMessage().
// Reads go through a buffer of the object's own; the bytes and results are those of
// reading the file one call at a time. Writes are not buffered: WriteAll hands the
// bytes to the operating system before it returns. One thread uses a File at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_replacement.h"

namespace platform {

class File final {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens an existing file for reading; others may read it meanwhile.
  bool OpenForRead(std::u16string_view path);
  // Creates a file for writing, replacing an existing one.
  bool Create(std::u16string_view path);
  // Creates a new file for writing that takes the place of |path| only when Publish
  // succeeds (file_replacement.h): until then |path| keeps its old bytes, or stays
  // absent, and closing the file first leaves nothing behind. Fails, as Create would,
  // for a folder or a file that may not be written.
  bool CreateReplacement(std::u16string_view path,
                         ReplacementTemp kind = ReplacementTemp::kUnnamedWhereSupported);
  // As CreateReplacement in the never-overwrite mode (file_replacement.h, OpenNewFile):
  // fails with EEXIST when anything stands at |path|, and Publish fails with EEXIST,
  // keeping the file another process put there meanwhile.
  bool CreateNew(std::u16string_view path, ReplacementTemp kind = ReplacementTemp::kUnnamedWhereSupported);
  // Syncs a file from CreateReplacement or CreateNew to the disk and puts it in place
  // of its target, then syncs the folder. The file stays open; Close ends it as usual.
  // For any other file it only syncs.
  bool Publish();
  // Whether the file from CreateReplacement or CreateNew has yet to take its target's
  // place: false once Publish renamed it, also when only the folder's sync failed after.
  bool PendingPublish() const { return !replacement_.target.empty(); }

  bool IsOpen() const { return fd_ >= 0; }
  // Closing a closed file does nothing. A replacement not yet published is discarded.
  void Close();

  // Writes every byte, repeating the call until all are written. An empty buffer
  // succeeds without a call. |written|, when given, receives how many bytes the
  // operating system took, also on failure.
  bool WriteAll(const void* data, size_t size, size_t* written = nullptr);

  // Reads exactly |size| bytes; reaching the end of the file first is a failure
  // (the bytes read until then are consumed).
  bool ReadExactly(void* data, size_t size);

  // Appends bytes to |out| up to the next |delimiter| or the end of the file and
  // consumes the delimiter. Never fails; returns whether the delimiter was found.
  bool ReadUntil(char delimiter, std::string& out);

  // The buffered bytes at the position, reading ahead when none are buffered; false
  // at the end of the file. Consume(n) moves past n of them.
  bool Peek(const unsigned char*& data, size_t& size);
  void Consume(size_t size) { buffer_pos_ += size; }

  // True when the position is at or beyond the file's size, or cannot be read.
  bool AtEnd();
  bool Size(uint64_t& size);
  bool Position(uint64_t& position);
  // Bytes between the position and the end of the file; 0 when unknown.
  uint64_t Remaining();
  bool Seek(uint64_t offset);
  // Flushes the operating system's buffers of the file to the disk.
  bool SyncToDisk();

 private:
  // Takes the new, empty file of |fd| from a Create call; false for -1.
  bool StartWriting(int fd);
  bool Fill();
  void DropReadBuffer();

  int fd_ = -1;
  uint64_t offset_ = 0;                // the descriptor's position
  uint64_t known_size_ = 0;            // the size last seen; files only grow here
  std::vector<unsigned char> buffer_;  // read-ahead; empty while writing
  size_t buffer_pos_ = 0;              // next unread byte in buffer_
  size_t buffer_len_ = 0;              // valid bytes in buffer_
  PendingReplacement replacement_;     // what Publish puts in place
};

}  // namespace platform
