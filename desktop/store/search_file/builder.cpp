#include "desktop/store/search_file/builder.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <utility>

#include "desktop/store/search_file/build.h"
#include "desktop/store/search_file/connection.h"
#include "desktop/store/search_file/format.h"
#include "desktop/store/search_file/verdicts.h"

namespace desktop_store {

using namespace search_file;

SearchFileBuilder::SearchFileBuilder(std::u16string store_path)
    : store_path_(std::move(store_path)), search_file_(Narrow(SearchFilePath(store_path_))) {
  Known().Keep(search_file_, +1);
}

SearchFileBuilder::~SearchFileBuilder() {
  {
    std::lock_guard lock(mutex_);
    closing_.store(true);
    stop_build_.store(true);
  }
  Wait();
  Known().Keep(search_file_, -1);
}

namespace {

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// CheckSearchFile on a thread of the lowest priority, so that the window's own reads and
// drawing go first.
bool CheckInTheBackground(const std::u16string& store_path, const std::atomic<bool>* stop) {
  bool sound = false;
  std::thread([&] {
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);
    std::u16string ignored;
    sound = CheckSearchFile(store_path, stop, ignored);
  }).join();
  return sound;
}

}  // namespace

void SearchFileBuilder::Poke() {
  if (SteadyMs() < retry_after_ms_.load()) return;
  Start(true);
}

void SearchFileBuilder::Imported(const SearchFileBefore& before) {
  if (!before.file_current) return;
  {
    std::lock_guard lock(mutex_);
    update_ = before;
    // The file has looked stale since the import's commit: a build begun since is
    // given up for the update.
    stop_build_.store(true);
  }
  Start(false);
}

void SearchFileBuilder::Start(bool build) {
  std::lock_guard lock(mutex_);
  if (build) build_wanted_ = true;
  if (running_) return;  // the worker looks again before it ends
  if (worker_.joinable()) worker_.join();  // it has ended: running_ was its last word
  running_ = true;
  worker_ = std::thread([this] { Work(); });
}

void SearchFileBuilder::Work() {
  for (;;) {
    std::optional<SearchFileBefore> update;
    bool build = false;
    {
      std::lock_guard lock(mutex_);
      if (!closing_.load()) {
        if (update_) {
          update.swap(update_);
          stop_build_.store(false);
        } else {
          build = std::exchange(build_wanted_, false) && SteadyMs() >= retry_after_ms_.load();
        }
      }
      if (!update && !build) {
        running_ = false;
        return;
      }
    }
    std::u16string ignored;  // the scan answers until the file matches again
    if (update) {
      // Refused or failed, the file stays as it was, stale: the next poke builds it.
      UpdateSearchFile(store_path_, *update, &closing_, ignored);
      continue;
    }
    const FileStatus status = StatusOf(store_path_);
    if (status == FileStatus::kTrusted) continue;
    // Sound, it is used from now on; damaged, built anew.
    if (status == FileStatus::kUnchecked &&
        (CheckInTheBackground(store_path_, &stop_build_) || Stopped(&stop_build_))) {
      continue;
    }
    const int64_t start = SteadyMs();
    if (!BuildSearchFile(store_path_, &stop_build_, ignored)) {
      std::lock_guard lock(mutex_);
      // A build that failed late (a full disk) is not tried again at once; one given
      // up for an update is not a failure.
      if (!update_) {
        const int64_t now = SteadyMs();
        retry_after_ms_.store(now + 10 * (now - start));
      }
    }
  }
}

void SearchFileBuilder::Wait() {
  if (worker_.joinable()) worker_.join();
}

}  // namespace desktop_store
