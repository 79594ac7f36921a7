// parcelkeep-cli's job commands: the job's result text as the last line and the exit
// status that goes with it, the settings they honour, and bad usage.
#include "device/cli/job_command.h"

#include <gtest/gtest.h>

#include <sstream>

#include "device/cli/store_command.h"
#include "formats/test_support.h"
#include "formats/android_xml_io.h"
#include "formats/esms_io.h"
#include "formats/usms_io.h"
#include "platform/wide_text.h"

namespace device_cli {
namespace {

// One command run's exit status and everything it printed, standard output followed by standard
// error, so that a single string comparison checks both streams.
struct CliResult {
  int status;
  std::string out;
};

class JobCommandTest : public ::testing::Test {
 protected:
  using Command = int (*)(const std::vector<std::string>&, std::ostream&, std::ostream&);

  // Appends --phone with this test's own phone folder unless |with_phone| is false. That is needed
  // for the settings command and for calls that name another phone themselves.
  CliResult Run(Command command, std::vector<std::string> args, bool with_phone = true) {
    if (with_phone) args.insert(args.end(), {"--phone", (dir_.path() / "phone").string()});
    std::ostringstream out, err;
    const int status = command(args, out, err);
    return {status, out.str() + err.str()};
  }
  std::string Settings() const { return (dir_.path() / "settings.dat").string(); }
  // Counts a .usms file's messages by reading the whole file back with the formats' own reader.
  int32_t CountIn(const std::string& file) const {
    formats::CUSmsIo io(formats::DeviceTexts());
    return formats::testing::ReadAll(io, platform::Utf8ToUtf16(file)).total;
  }

  formats::testing::TempDir dir_;
};

// With no settings file yet, the first backup takes all 60 demo messages. After "01000" chooses
// the Inbox alone, a second backup holds fewer than 60, which shows the choice narrowed it.
TEST_F(JobCommandTest, BackupHonoursTheSettingsAndRestoreFillsAnotherPhone) {
  ASSERT_EQ(Run(RunStoreCommand, {"demo", "60"}).status, 0);
  const std::string all = (dir_.path() / "all.usms").string(), inbox = (dir_.path() / "inbox.usms").string();
  EXPECT_EQ(Run(RunBackupCommand, {"usms", all, "--settings", Settings()}).out, "Backup Completed.\n");
  EXPECT_EQ(CountIn(all), 60);

  const CliResult set = Run(RunSettingsCommand, {"01000", "--settings", Settings()}, false);
  EXPECT_EQ(set.out, "off  Draft\non   Inbox\noff  Outbox\noff  Sent items\noff  Deleted items\n");
  // The five flag characters are stored as five bytes of value 0 or 1, in the order the settings
  // listing prints the folders.
  EXPECT_EQ(formats::testing::ReadFileBytes(platform::Utf8ToUtf16(Settings())), std::string("\0\1\0\0\0", 5));
  EXPECT_EQ(Run(RunBackupCommand, {"usms", inbox, "--settings", Settings()}).out, "Backup Completed.\n");
  EXPECT_LT(CountIn(inbox), 60);

  // The full backup is restored into a second phone folder. That is why --phone is given here and
  // Run adds none.
  std::vector<std::string> other = {all, "--phone", (dir_.path() / "other").string()};
  EXPECT_EQ(Run(RunRestoreCommand, other, false).out, "Restore Completed.\n");

  // An Android backup of the same folders reads back; the phone restores none.
  const std::string xml = (dir_.path() / "inbox.xml").string();
  EXPECT_EQ(Run(RunBackupCommand, {"android-xml", xml, "--settings", Settings()}).out, "Backup Completed.\n");
  formats::CAndroidXmlIo reader;
  const formats::testing::ReadResult read = formats::testing::ReadAll(reader, platform::Utf8ToUtf16(xml));
  EXPECT_EQ(read.error, u"");
  EXPECT_EQ(static_cast<int64_t>(read.messages.size()), CountIn(inbox));
  // Restoring the Android XML file ends with status 1.
  EXPECT_EQ(Run(RunRestoreCommand, {xml}).status, 1);
}

// A missing file ends with the system's error text, and a file of 40 'x' bytes fails validation.
// In both cases the job's text is the last line and the status is 1.
TEST_F(JobCommandTest, FailuresEndWithTheJobsTextAndStatusOne) {
  const CliResult missing = Run(RunRestoreCommand, {(dir_.path() / "missing.usms").string()});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.out.find("No such file or directory"), std::string::npos) << missing.out;

  const std::string bad = (dir_.path() / "bad.usms").string();
  formats::testing::WriteFileBytes(platform::Utf8ToUtf16(bad), std::string(40, 'x'));
  const CliResult invalid = Run(RunRestoreCommand, {bad});
  EXPECT_EQ(invalid.status, 1);
  EXPECT_EQ(invalid.out, "File Validation Failed.\n");
}

// Each call is refused before any job runs: unknown formats, html, --passphrase given with usms, a
// missing FILE, restore without FILE, and flags that are not five characters of 0 or 1.
TEST_F(JobCommandTest, BadUsageIsStatusTwo) {
  const std::string file = (dir_.path() / "x").string();
  EXPECT_EQ(Run(RunBackupCommand, {"pdf", file}).status, 2);
  EXPECT_EQ(Run(RunBackupCommand, {"html", file}).status, 2);  // the desktop program's alone
  EXPECT_EQ(Run(RunBackupCommand, {"usms", file, "--passphrase", "p"}).status, 2);
  EXPECT_EQ(Run(RunBackupCommand, {"usms"}).status, 2);
  EXPECT_EQ(Run(RunRestoreCommand, {}).status, 2);
  EXPECT_EQ(Run(RunSettingsCommand, {"0101"}, false).status, 2);
  EXPECT_EQ(Run(RunSettingsCommand, {"01012"}, false).status, 2);
}

// The passphrase given to backup is the one the esms reader needs: with it all 5 messages read
// back, and another passphrase fails validation.
TEST_F(JobCommandTest, EncryptedBackupTakesItsPassphrase) {
  ASSERT_EQ(Run(RunStoreCommand, {"demo", "5"}).status, 0);
  const std::string file = (dir_.path() / "secret.esms").string();
  EXPECT_EQ(Run(RunBackupCommand, {"esms", file, "--passphrase", "open sesame", "--settings", Settings()}).out,
            "Backup Completed.\n");
  formats::CESmsIo right(u"open sesame"), wrong(u"tqv");
  EXPECT_EQ(formats::testing::ReadAll(right, platform::Utf8ToUtf16(file)).total, 5);
  EXPECT_EQ(formats::testing::ReadAll(wrong, platform::Utf8ToUtf16(file)).error, u"File Validation Failed.");
}

}  // namespace
}  // namespace device_cli
