/*
 * Keeps one verdict per search file path, each with the identity it was reached for, and a count
 * of builders keeping each path, all under one mutex. A verdict holds only while the asker's
 * identity equals the recorded one.
 */
#include "desktop/store/search_file/verdicts.h"

namespace desktop_store::search_file {

Verdicts::Verdict Verdicts::Of(const std::string& path, const FileIdentity& id) {
  std::lock_guard lock(mutex_);
  const auto it = verdicts_.find(path);
  // Any change in device, inode, size or either time, as after a write by another program, makes
  // the answer kUnknown.
  return it != verdicts_.end() && it->second.first == id ? it->second.second : kUnknown;
}

void Verdicts::Set(const std::string& path, const FileIdentity& id, Verdict verdict) {
  std::lock_guard lock(mutex_);
  verdicts_[path] = {id, verdict};
}

void Verdicts::Carry(const std::string& path, const FileIdentity& was, const FileIdentity& now) {
  std::lock_guard lock(mutex_);
  const auto it = verdicts_.find(path);
  if (it != verdicts_.end() && it->second.first == was) it->second.first = now;
}

void Verdicts::Keep(const std::string& path, int builders) {
  std::lock_guard lock(mutex_);
  // For example, Keep(p, 1) then Keep(p, -1) removes the entry, so Kept(p) is false again.
  if ((kept_[path] += builders) == 0) kept_.erase(path);
}

bool Verdicts::Kept(const std::string& path) {
  std::lock_guard lock(mutex_);
  return kept_.count(path) != 0;
}

Verdicts& Known() {
  static Verdicts* const verdicts = new Verdicts;  // never destroyed: outlives every thread that asks
  return *verdicts;
}

}  // namespace desktop_store::search_file
