// Building the search file (format.h) from the store, and checking a file whole.
//
// A build reads the store a slice at a time on connections of its own, so that writers
// wait for it only briefly. It writes a new file beside the store, a locked replacement
// of platform/file_replacement.h named "...-search.new-PID-N", and holds it locked while
// it writes; the file takes the old one's place only once complete, and goes when the
// build fails. A build first removes what builds in processes that have ended left
// behind: the system drops the lock of a process that died, whatever became of its
// number.
//
// Any thread; each call opens its own connections.
#pragma once

#include <atomic>
#include <string>

namespace desktop_store {

// Builds the search file for the store at |store_path|. The file is replaced only when
// complete, and only when the store did not change while it was read (then false: built
// for nothing). Stops early, with false, when |stop| is set. False with the reason in
// |error|. The new file is trusted by this process.
bool BuildSearchFile(const std::u16string& store_path, const std::atomic<bool>* stop, std::u16string& error);

// Whether the search file of |store_path| matches the store as it is now, and is not
// known to be damaged: its length and page counts agree, and every page read to tell
// was sound.
bool SearchFileCurrent(const std::u16string& store_path);

// Reads every page of the search file of |store_path| through its checks, in one read
// transaction of the file: true when all are sound, and the file is then trusted by this
// process until it changes; false when one is not (the file is then known damaged), or
// on any failure, or when |stop| is set, with the reason in |error|. A file that does
// not match the store is not read (false).
bool CheckSearchFile(const std::u16string& store_path, const std::atomic<bool>* stop, std::u16string& error);

namespace search_file {

// How the search file of |store_path| stands for this process.
enum class FileStatus {
  kNone,       // missing, stale, damaged or unreadable
  kUnchecked,  // current, not trusted by this process yet
  kTrusted,    // current, written or read whole by this process
};
FileStatus StatusOf(const std::u16string& store_path);

}  // namespace search_file
}  // namespace desktop_store
