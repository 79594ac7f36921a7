// A build of the search file: what it leaves when stopped or refused, and what builds
// killed in other processes left behind.
#include "desktop/store/search_file/build.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "desktop/store/search_file/search_file_test_support.h"

namespace desktop_store::testing {
namespace {

// A build removes the temporary files of builds whose process has ended, and only
// those: one still held by a running build stays until that build is over.
TEST_F(SearchFileTest, ABuildRemovesWhatEndedBuildsLeftBehind) {
  const std::string dead = SearchPath() + ".new-1-1", running = SearchPath() + ".new-2-1";
  // A build killed while it wrote its file.
  const pid_t killed = ::fork();
  ASSERT_GE(killed, 0);
  if (killed == 0) {
    const int fd = ::open(dead.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::write(fd, "partial", 7) != 7) ::_exit(1);
    ::raise(SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(killed, &status, 0), killed);
  ASSERT_TRUE(WIFSIGNALED(status));
  // A build still running in another process, until told to end.
  int ready[2], end[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(end), 0);
  const pid_t builder = ::fork();
  ASSERT_GE(builder, 0);
  if (builder == 0) {
    ::close(end[1]);
    const int fd = ::open(running.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
    const char locked = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
    char ignored;
    if (::write(ready[1], &locked, 1) != 1 || ::read(end[0], &ignored, 1) < 0) ::_exit(1);
    ::_exit(0);
  }
  char locked = 0;
  ASSERT_EQ(::read(ready[0], &locked, 1), 1);
  ASSERT_EQ(locked, 'y');

  ASSERT_TRUE(Build());
  EXPECT_FALSE(std::filesystem::exists(dead));
  EXPECT_TRUE(std::filesystem::exists(running));

  ::close(end[1]);
  ASSERT_EQ(::waitpid(builder, &status, 0), builder);
  ASSERT_TRUE(Build());
  EXPECT_FALSE(std::filesystem::exists(running));
  for (const int fd : {ready[0], ready[1], end[0]}) ::close(fd);
}

// A stopped build leaves nothing behind, not even its unfinished file.
TEST_F(SearchFileTest, AStoppedBuildLeavesNoFile) {
  const std::atomic<bool> stop{true};
  std::u16string error;
  EXPECT_FALSE(BuildSearchFile(path_, &stop, error));
  EXPECT_FALSE(error.empty());
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(SearchPath()).parent_path())) {
    EXPECT_EQ(entry.path().string().find("-search"), std::string::npos) << entry.path();
  }
}

TEST_F(SearchFileTest, ABuildIntoAFolderItCannotWriteFails) {
  formats::testing::TempDir elsewhere;
  const std::u16string missing = elsewhere.File("no-such-folder/store.smsdb2");
  std::u16string error;
  EXPECT_FALSE(BuildSearchFile(missing, nullptr, error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace desktop_store::testing
