// A file written as a replacement takes its target's place whole or not at all.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "platform/file.h"
#include "platform/file_replacement.h"
#include "platform/system_message.h"
#include "platform/wide_text.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

class FileReplacementTest : public ::testing::TestWithParam<ReplacementTemp> {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("smskeep-replace-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::u16string Target() const { return Utf8ToUtf16((dir_ / "backup.usms").string()); }
  void SetTarget(const std::string& bytes) const { std::ofstream(dir_ / "backup.usms", std::ios::binary) << bytes; }
  std::string TargetBytes() const {
    std::ifstream in(dir_ / "backup.usms", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.insert(entry.path().filename().string());
    return names;
  }
  // Starts a replacement of the target and writes |bytes| into it.
  void Begin(File& file, const std::string& bytes) const {
    ASSERT_TRUE(file.CreateReplacement(Target(), GetParam())) << Utf16ToUtf8(SystemMessage());
    ASSERT_TRUE(file.WriteAll(bytes.data(), bytes.size()));
  }

  fs::path dir_;
};

TEST_P(FileReplacementTest, TargetChangesOnlyWhenPublished) {
  SetTarget("old bytes");
  {
    File file;
    Begin(file, "new, longer bytes");
    EXPECT_EQ(TargetBytes(), "old bytes");  // nothing shows while the file is written
    ASSERT_TRUE(file.Seek(0));              // formats go back to fill their header
    ASSERT_TRUE(file.WriteAll("NEW", 3));
    ASSERT_TRUE(file.Publish()) << Utf16ToUtf8(SystemMessage());
    EXPECT_EQ(TargetBytes(), "NEW, longer bytes");
  }
  EXPECT_EQ(TargetBytes(), "NEW, longer bytes");
  EXPECT_EQ(Names(), std::set<std::string>{"backup.usms"});
}

TEST_P(FileReplacementTest, ClosingUnpublishedLeavesTheOldFileAndNothingElse) {
  SetTarget("old bytes");
  File file;
  Begin(file, "half of a new file");
  file.Close();
  EXPECT_EQ(TargetBytes(), "old bytes");
  EXPECT_EQ(Names(), std::set<std::string>{"backup.usms"});

  // Without an old file there is still none afterwards.
  fs::remove(dir_ / "backup.usms");
  Begin(file, "half");
  file.Close();
  EXPECT_TRUE(Names().empty());
}

TEST_P(FileReplacementTest, ReplacedFileKeepsItsPermissions) {
  SetTarget("old");
  fs::permissions(dir_ / "backup.usms", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  File file;
  Begin(file, "new");
  ASSERT_TRUE(file.Publish());
  EXPECT_EQ(fs::status(dir_ / "backup.usms").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_P(FileReplacementTest, ThroughALinkTheLinkedFileIsReplaced) {
  SetTarget("old");
  fs::create_symlink(dir_ / "backup.usms", dir_ / "link.usms");
  File file;
  ASSERT_TRUE(file.CreateReplacement(Utf8ToUtf16((dir_ / "link.usms").string()), GetParam()));
  ASSERT_TRUE(file.WriteAll("new", 3));
  ASSERT_TRUE(file.Publish());
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.usms"));
  EXPECT_EQ(TargetBytes(), "new");
}

// A process killed while it writes leaves the old file exactly as it was, and no
// unnamed file behind it (a named one, where the file system has no unnamed files,
// cannot be helped).
TEST_P(FileReplacementTest, KilledWriterLeavesTheOldFile) {
  SetTarget("old bytes");
  const std::string big(1 << 20, 'x');
  EXPECT_EXIT(
      {
        File file;
        Begin(file, big);
        ::kill(::getpid(), SIGKILL);
      },
      ::testing::KilledBySignal(SIGKILL), "");
  EXPECT_EQ(TargetBytes(), "old bytes");
  if (GetParam() == ReplacementTemp::kUnnamedWhereSupported) {
    EXPECT_EQ(Names(), std::set<std::string>{"backup.usms"});
  }
}

TEST_P(FileReplacementTest, RefusesWhatCreateWouldRefuse) {
  File file;
  EXPECT_FALSE(file.CreateReplacement(Utf8ToUtf16(dir_.string() + "/"), GetParam()));
  EXPECT_EQ(SystemMessage(), u"Is a directory");
  EXPECT_FALSE(file.CreateReplacement(Utf8ToUtf16((dir_ / "missing" / "file").string()), GetParam()));
  EXPECT_EQ(SystemMessage(), u"No such file or directory");
  if (::geteuid() != 0) {  // the superuser may write anything
    SetTarget("read-only");
    fs::permissions(dir_ / "backup.usms", fs::perms::owner_read);
    EXPECT_FALSE(file.CreateReplacement(Target(), GetParam()));
    EXPECT_EQ(SystemMessage(), u"Permission denied");
    EXPECT_EQ(TargetBytes(), "read-only");
  }
  EXPECT_FALSE(file.Publish());  // nothing open
}

// The never-overwrite mode keeps whatever another process put at the target: before
// the file is made and while it is written.
TEST_P(FileReplacementTest, NewFileNeverTakesTheNameFromAnother) {
  File file;
  ASSERT_TRUE(file.CreateNew(Target(), GetParam())) << Utf16ToUtf8(SystemMessage());
  ASSERT_TRUE(file.WriteAll("ours", 4));
  ASSERT_TRUE(file.Publish()) << Utf16ToUtf8(SystemMessage());
  EXPECT_EQ(TargetBytes(), "ours");

  SetTarget("theirs");
  EXPECT_FALSE(file.CreateNew(Target(), GetParam()));
  EXPECT_EQ(SystemMessage(), u"File exists");

  fs::remove(dir_ / "backup.usms");
  ASSERT_TRUE(file.CreateNew(Target(), GetParam()));
  ASSERT_TRUE(file.WriteAll("ours", 4));
  SetTarget("theirs");
  EXPECT_FALSE(file.Publish());
  EXPECT_EQ(SystemMessage(), u"File exists");
  file.Close();
  EXPECT_EQ(TargetBytes(), "theirs");
  EXPECT_EQ(Names(), std::set<std::string>{"backup.usms"});

  // A link that leads nowhere holds the name too.
  fs::remove(dir_ / "backup.usms");
  fs::create_symlink(dir_ / "elsewhere", dir_ / "backup.usms");
  EXPECT_FALSE(file.CreateNew(Target(), GetParam()));
  EXPECT_EQ(SystemMessage(), u"File exists");
}

INSTANTIATE_TEST_SUITE_P(Temp, FileReplacementTest,
                         ::testing::Values(ReplacementTemp::kUnnamedWhereSupported, ReplacementTemp::kNamed),
                         [](const auto& info) {
                           return info.param == ReplacementTemp::kNamed ? std::string("Named") : std::string("Unnamed");
                         });

// A device is written in place: there is nothing to rename over it.
TEST(FileReplacementDeviceTest, DeviceIsWrittenInPlace) {
  File file;
  ASSERT_TRUE(file.CreateReplacement(u"/dev/null"));
  ASSERT_TRUE(file.WriteAll("x", 1));
  EXPECT_TRUE(file.Publish());
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// Every way of taking a free name, whichever the file system offers, refuses one in
// use and leaves both files as they were.
TEST(MoveWithoutOverwritingTest, EachMethodTakesOnlyAFreeName) {
  const fs::path dir = fs::temp_directory_path() / ("smskeep-noreplace-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const auto write = [](const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  };
  const auto read = [](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  };
  const struct {
    const char* name;
    NoReplaceMethod method;
  } methods[] = {
      {"rename without replacing", NoReplaceMethod::kRenameNoReplace},
      {"hard link", NoReplaceMethod::kHardLink},
      {"claim, then rename", NoReplaceMethod::kClaimThenRename},
  };
  for (const auto& m : methods) {
    SCOPED_TRACE(m.name);
    const fs::path from = dir / ".new", to = dir / "store";
    write(from, "first");
    ASSERT_TRUE(MoveWithoutOverwriting(from, to, m.method)) << Utf16ToUtf8(SystemMessage());
    EXPECT_EQ(read(to), "first");
    EXPECT_FALSE(fs::exists(from));

    write(from, "second");
    EXPECT_FALSE(MoveWithoutOverwriting(from, to, m.method));
    EXPECT_EQ(SystemMessage(), u"File exists");
    EXPECT_EQ(read(to), "first");
    EXPECT_EQ(read(from), "second");
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  fs::remove_all(dir);
}

// A file that another library writes by its name: published whole, and taken for a
// leftover only once no process holds it.
TEST(LockedReplacementTest, PublishedWholeAndRemovedOnlyOnceNobodyHoldsIt) {
  const fs::path dir = fs::temp_directory_path() / ("smskeep-locked-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string target = (dir / "index").string();
  const auto bytes = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  };
  std::ofstream(target) << "old";
  std::ofstream(target + ".new-1-1") << "partial";  // its writer was killed
  std::ofstream(target + ".newer") << "not ours";
  PendingReplacement pending;
  const int fd = OpenLockedReplacement(target, pending);
  ASSERT_GE(fd, 0) << Utf16ToUtf8(SystemMessage());
  EXPECT_EQ(pending.temp_path.rfind(target + ".new-" + std::to_string(::getpid()) + "-", 0), 0u);

  RemoveAbandonedReplacements(target);
  EXPECT_FALSE(fs::exists(target + ".new-1-1"));
  EXPECT_TRUE(fs::exists(pending.temp_path));  // still held
  EXPECT_TRUE(fs::exists(target + ".newer"));

  std::ofstream(pending.temp_path) << "new";  // as the other library writes it
  ASSERT_EQ(::fsync(fd), 0);
  const std::string written = pending.temp_path;
  EXPECT_EQ(bytes(target), "old");
  ASSERT_TRUE(PublishLockedReplacement(fd, pending)) << Utf16ToUtf8(SystemMessage());
  EXPECT_TRUE(pending.temp_path.empty());
  EXPECT_FALSE(fs::exists(written));
  EXPECT_EQ(bytes(target), "new");

  // One given up is discarded; one whose writer let go is a leftover.
  const int dropped = OpenLockedReplacement(target, pending);
  ASSERT_GE(dropped, 0);
  const std::string unheld = pending.temp_path;
  ::close(dropped);
  DiscardReplacement(pending);
  EXPECT_FALSE(fs::exists(unheld));
  const int let_go = OpenLockedReplacement(target, pending);
  ASSERT_GE(let_go, 0);
  ::close(let_go);
  RemoveAbandonedReplacements(target);
  EXPECT_FALSE(fs::exists(pending.temp_path));
  EXPECT_EQ(bytes(target), "new");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace platform
