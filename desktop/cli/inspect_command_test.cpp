/*
 * Tests RunInspect through a helper that captures its two streams and status. One test writes the
 * same two messages with each of the three writers and checks that every file inspects with status
 * 0 and the expected lines. Others check that a cut file and a missing file end out with the
 * reader's text and status 1, and that each kind of misuse gives status 2.
 */
#include "desktop/cli/inspect_command.h"

#include <gtest/gtest.h>

#include <sstream>

#include "formats/esms_io.h"
#include "formats/sms_io.h"
#include "formats/test_support.h"
#include "formats/usms_io.h"
#include "platform/wide_text.h"

namespace desktop_cli {
namespace {

using formats::testing::SampleMessage;

// What one RunInspect call returned and wrote to each stream.
struct CliRun {
  int status;
  std::string out;
  std::string err;
};

CliRun Inspect(std::vector<std::string> args) {
  std::ostringstream out, err;
  const int status = RunInspect(args, out, err);
  return {status, out.str(), err.str()};
}

// Returns the last non-empty line without its newline. For "a\nb\n\n", find_last_not_of gives end
// 2, rfind finds the newline at 1, and substr(2, 1) is "b"; with no newline before end, the line
// starts at 0.
std::string LastLine(const std::string& text) {
  const size_t end = text.find_last_not_of('\n');
  const size_t start = text.rfind('\n', end);
  return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}

class InspectCommandTest : public ::testing::Test {
 protected:
  // RunInspect takes UTF-8 arguments, while the temporary directory gives UTF-16 paths.
  std::string Path(const std::string& name) { return platform::Utf16ToUtf8(dir_.File(name)); }
  formats::testing::TempDir dir_;
};

TEST_F(InspectCommandTest, ReadsEveryFormatTheWritersProduce) {
  formats::CSmsIo sms;
  formats::CUSmsIo usms;
  // The passphrase the .esms file is written with; the loop below passes the same one with
  // --passphrase.
  formats::CESmsIo esms(u"secret");
  auto message = SampleMessage(2);
  // A newline inside the text checks that Printable escapes it instead of breaking the field's
  // line.
  message.record.Subject = u"two\nlines";
  const std::vector<formats::testing::StoredMessage> messages = {SampleMessage(1), message};
  ASSERT_EQ(formats::testing::WriteAll(sms, dir_.File("a.sms"), messages), u"");
  // The upper-case extension checks that the reader is chosen without regard to case.
  ASSERT_EQ(formats::testing::WriteAll(usms, dir_.File("a.USMS"), messages), u"");
  ASSERT_EQ(formats::testing::WriteAll(esms, dir_.File("a.esms"), messages), u"");

  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {Path("a.sms")}, {Path("a.USMS")}, {Path("a.esms"), "--passphrase", "secret"}}) {
    const CliRun run = Inspect(args);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("Messages: 2\n"), std::string::npos);
    EXPECT_NE(run.out.find("No.2:\n"), std::string::npos);
    // The newline written into the subject comes out as a backslash and an n.
    EXPECT_NE(run.out.find("  Text: two\\nlines\n"), std::string::npos);
    EXPECT_NE(run.out.find("  Recipient: name=Bob address=+4930123456 flag=1\n"), std::string::npos);
  }
  // Without --passphrase, the .esms written with "secret" does not validate here, and the reader's
  // message is the last line.
  EXPECT_EQ(LastLine(Inspect({Path("a.esms")}).out), "File Validation Failed.");
}

TEST_F(InspectCommandTest, FailuresEndWithTheReadersText) {
  formats::CUSmsIo usms;
  ASSERT_EQ(formats::testing::WriteAll(usms, dir_.File("a.usms"), {SampleMessage(1), SampleMessage(2)}), u"");
  std::string bytes = formats::testing::ReadFileBytes(dir_.File("a.usms"));
  // Drops the last three bytes. After ResealUsms, validation and the message count still pass, and
  // the failure comes when message 2 is read, as the expected "No.2:" line shows.
  bytes.resize(bytes.size() - 3);
  formats::testing::ResealUsms(bytes);
  formats::testing::WriteFileBytes(dir_.File("cut.usms"), bytes);

  CliRun run = Inspect({Path("cut.usms")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(LastLine(run.out), "No.2:read sms error, The file ended before all expected data was read.");
  run = Inspect({Path("missing.sms")});
  EXPECT_EQ(run.status, 1);
  // A missing file fails in BeginRestore, and the reader's text, which ends with the system's
  // error, is printed as it is.
  EXPECT_EQ(LastLine(run.out), "Write to file failed., No such file or directory");
}

TEST_F(InspectCommandTest, BadUsage) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {}, {"a.txt"}, {"a.sms", "b.sms"}, {"a.esms", "--passphrase"}, {"a.sms", "--passphrase", "x"}}) {
    EXPECT_EQ(Inspect(args).status, 2);
  }
}

}  // namespace
}  // namespace desktop_cli
