// What this process knows of search files, each by its path and as it was then: found
// sound page by page (written by this process, or read whole), or found damaged. A file
// that changed since is unknown again. And which search files a builder keeps: those
// are used only once trusted. Internal to the search file.
//
// One record for the whole process, shared by every thread under its own lock.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "desktop/store/search_file/store_state.h"

namespace desktop_store::search_file {

class Verdicts {
 public:
  enum Verdict { kUnknown, kTrusted, kDamaged };

  Verdict Of(const std::string& path, const FileIdentity& id);
  void Set(const std::string& path, const FileIdentity& id, Verdict verdict);
  // |was|'s verdict passes to |now|, the same file after this process wrote it.
  void Carry(const std::string& path, const FileIdentity& was, const FileIdentity& now);
  // |builders| more (or, negative, fewer) builders keep the file at |path|.
  void Keep(const std::string& path, int builders);
  bool Kept(const std::string& path);

 private:
  std::mutex mutex_;
  std::map<std::string, std::pair<FileIdentity, Verdict>> verdicts_;
  std::map<std::string, int> kept_;
};

// The process's record; it outlives every thread that asks.
Verdicts& Known();

}  // namespace desktop_store::search_file
