/*
 * Chooses, and creates when asked, the folder where a program keeps its per-user files.
 * CurrentDataLocationFacts gathers the executable's folder, whether it is writable, XDG_DATA_HOME
 * and the home folder. DataDirectory turns those facts into a path, with no disk access beyond
 * looking for CMakeCache.txt. MakeDataDirectory then creates that path one component at a time.
 */
#include "platform/data_location.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "platform/program_dir.h"
#include "platform/system_message.h"

namespace platform {
namespace {

// Passing ec makes a failed check count as false instead of throwing.
bool InBuildTree(const std::filesystem::path& program_dir) {
  if (program_dir.filename() != "bin") return false;
  std::error_code ec;
  return std::filesystem::is_regular_file(program_dir.parent_path() / "CMakeCache.txt", ec);
}

std::string HomeFromPasswordDatabase() {
  // sysconf returns -1 when there is no fixed limit, and the buffer then falls back to 16384
  // bytes.
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  // A failed lookup, a missing entry and a null pw_dir all give an empty home, which DataDirectory
  // reads as unknown.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr) {
    return {};
  }
  return found->pw_dir;
}

}  // namespace

DataLocationFacts CurrentDataLocationFacts() {
  DataLocationFacts facts;
  facts.program_dir = ProgramDirectory();
  facts.program_dir_writable = !facts.program_dir.empty() && ::access(facts.program_dir.c_str(), W_OK | X_OK) == 0;
  if (const char* xdg = std::getenv("XDG_DATA_HOME")) facts.xdg_data_home = xdg;
  const char* home = std::getenv("HOME");
  // An unset, empty or relative HOME falls back to the password database.
  facts.home = home != nullptr && home[0] == '/' ? home : HomeFromPasswordDatabase();
  return facts;
}

std::filesystem::path DataDirectory(const DataLocationFacts& facts, std::string_view app) {
  if (facts.program_dir_writable && InBuildTree(facts.program_dir)) return facts.program_dir;
  // A relative XDG_DATA_HOME is invalid and ignored, as the XDG rules ask.
  std::filesystem::path data_home = facts.xdg_data_home;
  if (!data_home.is_absolute()) {
    // With no absolute XDG_DATA_HOME and no home, the result is an empty path, which
    // MakeDataDirectory refuses.
    if (facts.home.empty()) return {};
    data_home = std::filesystem::path(facts.home) / ".local" / "share";
  }
  return data_home / app;
}

std::filesystem::path DataDirectory(std::string_view app) { return DataDirectory(CurrentDataLocationFacts(), app); }

bool MakeDataDirectory(const std::filesystem::path& dir) {
  if (dir.empty()) {
    SetLastErrorCode(ENOENT);
    return false;
  }
  std::filesystem::path made;
  // An absolute path yields "/" first. mkdir fails on it because it exists, and stat confirms it
  // is a folder.
  for (const std::filesystem::path& part : dir) {
    made /= part;
    if (::mkdir(made.c_str(), 0700) == 0) continue;
    const int code = errno;
    // A folder that exists is as good as one made, whatever kept mkdir from making it
    // (EEXIST, or EACCES or EROFS for a parent the user may not write to).
    struct stat st {};
    if (::stat(made.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    // EEXIST for something that is not a folder means a file stands in the way, so it is reported
    // as ENOTDIR.
    SetLastErrorCode(code == EEXIST ? ENOTDIR : code);
    return false;
  }
  return true;
}

}  // namespace platform
