/*
 * Tests File by writing small files in a temporary folder and reading them back. The checks cover
 * line reads, exact reads, seeking, and the calling thread's last error and its text after
 * failures. Before each test the fixture makes a folder named for the process, and after the test
 * it removes that folder with everything in it.
 */
#include "platform/file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "platform/system_message.h"
#include "platform/wide_text.h"

namespace platform {
namespace {

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test runs in different processes out of each other's
    // folders.
    dir_ = std::filesystem::temp_directory_path() / ("smskeep-file-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // File takes UTF-16 paths, so each UTF-8 filesystem path is converted here.
  std::u16string Path(const std::string& name) { return Utf8ToUtf16((dir_ / name).string()); }

  std::filesystem::path dir_;
};

TEST_F(FileTest, WritesAndReadsBack) {
  File out;
  ASSERT_TRUE(out.Create(Path("a")));
  // "line one\r\n" is 10 bytes and "line two" is 8, so 18 bytes in all.
  ASSERT_TRUE(out.WriteAll("line one\r\nline two", 18));
  // An empty write with a null pointer still succeeds.
  ASSERT_TRUE(out.WriteAll(nullptr, 0));
  out.Close();

  File in;
  ASSERT_TRUE(in.OpenForRead(Path("a")));
  std::string line;
  EXPECT_TRUE(in.ReadUntil('\n', line));
  EXPECT_EQ(line, "line one\r");
  EXPECT_FALSE(in.AtEnd());
  // ReadUntil consumed 10 bytes, the '\n' included but not kept in |line|, which leaves 18 - 10 =
  // 8.
  EXPECT_EQ(in.Remaining(), 8u);
  char word[4];
  ASSERT_TRUE(in.ReadExactly(word, 4));
  EXPECT_EQ(std::string(word, 4), "line");
  line.clear();
  // After the 4 bytes of "line", the last 4 bytes " two" hold no '\n'. The call fails but still
  // hands over the partial text.
  EXPECT_FALSE(in.ReadUntil('\n', line));  // the file ends first
  EXPECT_EQ(line, " two");
  EXPECT_TRUE(in.AtEnd());
  // Offset 5 is the 'o' of "one".
  ASSERT_TRUE(in.Seek(5));
  ASSERT_TRUE(in.ReadExactly(word, 3));
  EXPECT_EQ(std::string(word, 3), "one");
}

TEST_F(FileTest, ReadingPastTheEndFailsWithAPlainText) {
  File out;
  ASSERT_TRUE(out.Create(Path("b")));
  ASSERT_TRUE(out.WriteAll("abc", 3));
  out.Close();
  File in;
  ASSERT_TRUE(in.OpenForRead(Path("b")));
  char buffer[8];
  EXPECT_FALSE(in.ReadExactly(buffer, 8));
  EXPECT_EQ(LastErrorCode(), kErrorEndOfFile);
  const std::u16string text = SystemMessage();
  EXPECT_NE(text.find(u"ended"), std::u16string::npos);
  // The end-of-file text must not be the system's text for a zero errno.
  EXPECT_EQ(text.find(u"Success"), std::u16string::npos);
}

TEST_F(FileTest, OpenFailuresCarryTheSystemText) {
  File in;
  EXPECT_FALSE(in.OpenForRead(Path("missing")));
  EXPECT_EQ(SystemMessage(), u"No such file or directory");
  EXPECT_FALSE(in.OpenForRead(Utf8ToUtf16(dir_.string())));
  EXPECT_EQ(SystemMessage(), u"Is a directory");
}

TEST_F(FileTest, PartialWriteReportsHowMuchWasTaken) {
  // A file size limit makes the operating system stop the write part-way.
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
  // process.
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = old;
  limited.rlim_cur = 10;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);

  File out;
  ASSERT_TRUE(out.Create(Path("c")));
  size_t written = 0;
  const bool ok = out.WriteAll("0123456789abcdef", 16, &written);

  // The old limit and signal handler are restored before any check, so later tests run without the
  // 10-byte cap.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(ok);
  // Exactly the 10 bytes the limit allows are taken before the write fails.
  EXPECT_EQ(written, 10u);
  EXPECT_EQ(SystemMessage(), u"File too large");
}

TEST_F(FileTest, ClosedFileRefusesWork) {
  File f;
  EXPECT_FALSE(f.WriteAll("x", 1));
  // A file that was never opened reports that it is at its end.
  EXPECT_TRUE(f.AtEnd());
  f.Close();  // closing a closed file does nothing
}

}  // namespace
}  // namespace platform
