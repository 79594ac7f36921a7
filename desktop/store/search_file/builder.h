// Keeping the search file (format.h) current for the window, on a worker thread: builds
// when the file does not match the store, updates after our own imports (update.h), and
// a full check (build.h) before the window trusts a file it did not write itself.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "desktop/store/search_file/update.h"

namespace desktop_store {

// Each Poke starts a build when none is running and the file does not match the store
// or is damaged, and a full check (CheckSearchFile, on a thread of the lowest priority)
// when it matches but this process has not trusted it yet; a check that finds damage is
// followed by a build. While a builder exists, searches in this process use its store's
// search file only once trusted. After a failed build, pokes wait ten times as long as
// it ran. The destructor stops a running build or check and waits for it. Used from one
// thread.
class SearchFileBuilder final {
 public:
  explicit SearchFileBuilder(std::u16string store_path);
  ~SearchFileBuilder();
  SearchFileBuilder(const SearchFileBuilder&) = delete;
  SearchFileBuilder& operator=(const SearchFileBuilder&) = delete;

  void Poke();
  // After an import into the store: when the file matched the store before it, the
  // worker brings the file up to date with UpdateSearchFile instead of building it, and
  // a build started meanwhile (the file looked stale) is given up for it. Otherwise
  // nothing happens here; the next Poke builds.
  void Imported(const SearchFileBefore& before);
  // Waits until the worker has nothing left to do (for tests and the command line).
  void Wait();

 private:
  void Start(bool build);
  void Work();

  std::u16string store_path_;
  std::string search_file_;  // its name, as kept
  std::atomic<bool> closing_{false};
  // Stops a build or a check: set on closing, and when an import's update waits for the
  // worker.
  std::atomic<bool> stop_build_{false};
  std::atomic<int64_t> retry_after_ms_{0};  // steady clock
  std::mutex mutex_;  // guards the three below
  bool running_ = false, build_wanted_ = false;
  std::optional<SearchFileBefore> update_;
  std::thread worker_;
};

}  // namespace desktop_store
