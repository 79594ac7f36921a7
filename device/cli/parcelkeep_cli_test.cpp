// parcelkeep-cli's conventions: options anywhere, "--", --help and --version on every
// command, and listings that no message or folder name can turn into terminal commands.
#include "device/cli/parcelkeep_cli.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <sstream>

#include "formats/test_support.h"
#include "formats/usms_io.h"
#include "platform/wait_budget_test_support.h"
#include "platform/wide_text.h"

namespace device_cli {
namespace {

// Unlike the job tests, standard output and standard error are kept apart, since these tests check
// which stream a message goes to.
struct CliResult {
  int status;
  std::string out;
  std::string err;
};

class ParcelkeepCliTest : public ::testing::Test {
 protected:
  CliResult Run(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int status = RunParcelkeepCli(args, out, err);
    return {status, out.str(), err.str()};
  }
  std::string Phone() const { return (dir_.path() / "phone").string(); }

  formats::testing::TempDir dir_;
};

// A sender address and a text that begin with '-' can be added only after "--" ends the options.
// The listing is then the same wherever --phone stands: before the command, after it, or written
// as --phone=DIR.
TEST_F(ParcelkeepCliTest, OptionsGoAnywhereAndDashDashEndsThem) {
  CliResult r = Run({"--phone", Phone(), "store", "add", "Inbox", "--sender-address", "-100", "--", "-1 degrees"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const CliResult front = Run({"--phone", Phone(), "store", "list"});
  ASSERT_EQ(front.status, 0) << front.out;
  // The listing's fields are tab separated: the sender shown as <-100>, an empty recipients field,
  // then the text.
  EXPECT_NE(front.out.find("<-100>\t\t-1 degrees\n"), std::string::npos) << front.out;
  EXPECT_EQ(Run({"store", "--phone", Phone(), "list"}).out, front.out);
  EXPECT_EQ(Run({"store", "list", "--phone=" + Phone()}).out, front.out);

  // Without "--" a text beginning with "-" reads as an option.
  r = Run({"--phone", Phone(), "store", "add", "Inbox", "-1 degrees"});
  // The stray option is bad usage, with status 2, and it is named on standard error.
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("unknown option '-1 degrees'"), std::string::npos) << r.err;
}

// Each case gives the arguments, the expected status and how the output begins. Help and --version
// are answered wherever they stand, even after a subcommand and its operands.
TEST_F(ParcelkeepCliTest, HelpAndVersionOnEveryCommand) {
  const struct {
    std::vector<std::string> args;
    int status;
    std::string begins;  // of standard output, or of standard error for status 2
  } cases[] = {
      {{"--help"}, 0, "usage: parcelkeep-cli COMMAND [ARGS]\n"},
      {{"help"}, 0, "usage: parcelkeep-cli COMMAND [ARGS]\n"},
      {{"--version"}, 0, "parcelkeep-cli "},
      {{"store", "list", "--version"}, 0, "parcelkeep-cli "},
      {{"backup", "--help"}, 0, "usage: parcelkeep-cli backup FORMAT FILE"},
      {{"--help", "restore"}, 0, "usage: parcelkeep-cli restore FILE"},
      {{"settings", "-h"}, 0, "usage: parcelkeep-cli settings [FLAGS]"},
      {{"store", "--help"}, 0, "  store folders [--phone DIR]"},
      {{"store", "add", "x", "--help"}, 0, "usage: parcelkeep-cli store add"},
      {{"store", "demo", "--help"}, 0, "usage: parcelkeep-cli store demo N"},
      {{}, 2, "usage: parcelkeep-cli COMMAND"},
      {{"--phone"}, 2, "parcelkeep-cli: bad usage: option '--phone' needs a value\n"},
      {{"bogus"}, 2, "parcelkeep-cli: unknown command 'bogus'\n"},
      {{"restore", "a", "b"}, 2, "parcelkeep-cli restore: bad usage\nusage: parcelkeep-cli restore FILE"},
  };
  for (const auto& c : cases) {
    const CliResult r = Run(c.args);
    // Labels a failing case by its first and last argument.
    const std::string label = c.args.empty() ? "(none)" : c.args[0] + " " + c.args.back();
    EXPECT_EQ(r.status, c.status) << label;
    EXPECT_TRUE((c.status == 0 ? r.out : r.err).starts_with(c.begins)) << label << "\n" << r.out << r.err;
  }
  // None of the cases may have created the phone folder, so help, --version and usage errors are
  // all answered before any store is opened.
  EXPECT_FALSE(std::filesystem::exists(Phone()));  // help opens no phone
}

// A folder name, a sender name and a text are stored holding ESC, BEL and the two-byte UTF-8 form
// of U+009B. Both listings must show none of these raw, only as escapes.
TEST_F(ParcelkeepCliTest, ListingsEscapeControlCharacters) {
  ASSERT_EQ(Run({"store", "add", "Inbox\\Bell\x07", "--phone", Phone(), "--sender-name", "\x1b]0;owned\x07", "--",
                 "red \x1b[31m \xc2\x9b" "2J"})
                .status,
            0);
  for (const char* subcommand : {"list", "folders"}) {
    const CliResult r = Run({"store", subcommand, "--phone", Phone()});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find_first_of("\x1b\x07"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("\xc2\x9b"), std::string::npos) << r.out;
    // The folder's backslash stays a plain separator while its BEL byte comes out as \x07.
    EXPECT_NE(r.out.find("Bell\\x07"), std::string::npos) << r.out;
  }
  const std::string listed = Run({"store", "list", "--phone", Phone()}).out;
  EXPECT_NE(listed.find("Inbox\\Bell\\x07\t"), std::string::npos) << listed;
  EXPECT_NE(listed.find("\\x1b]0;owned\\x07"), std::string::npos) << listed;
  EXPECT_NE(listed.find("red \\x1b[31m \\u009b2J"), std::string::npos) << listed;
}

// Results and failures quote folders of a file, the user's paths and what was typed:
// each comes out escaped, its backslashes kept.
TEST_F(ParcelkeepCliTest, ResultsAndFailuresEscapeControlCharacters) {
  // A folder name with a control byte, a backslash and an ESC sequence is written into a .usms
  // file, so that restore meets it as one of the file's folders.
  const std::string odd = "In\x01" "box\\x\x1b[2J";
  formats::testing::StoredMessage m = formats::testing::SampleMessage(1);
  m.record.Folder = platform::Utf8ToUtf16(odd);
  formats::CUSmsIo usms(formats::DeviceTexts());
  const std::string file = (dir_.path() / "odd.usms").string();
  ASSERT_EQ(formats::testing::WriteAll(usms, platform::Utf8ToUtf16(file), {m}), u"");

  const struct {
    std::vector<std::string> args;
    int status;
    std::string shown;  // all of standard output, or the start of standard error for status 2
  } cases[] = {
      {{"restore", file, "--phone", Phone()}, 1, "No.1:create folder 'In\\x01box\\x\\x1b[2J' error.\n"},
      {{"store", "add", odd, "text", "--phone", Phone()}, 1, "create folder 'In\\x01box\\x\\x1b[2J' error.\n"},
      {{"store", "list", "Inbox\\" + odd, "--phone", Phone()}, 1, "no folder 'Inbox\\In\\x01box\\x\\x1b[2J'.\n"},
      {{"bo\x1bgus"}, 2, "parcelkeep-cli: unknown command 'bo\\x1bgus'\n"},
      {{"restore", "--ph\x07", "x"}, 2, "parcelkeep-cli restore: bad usage: unknown option '--ph\\x07'"},
  };
  // A status 2 message goes to standard error followed by the usage text, so only its start is
  // compared. A status 1 failure must be the whole of standard output.
  for (const auto& c : cases) {
    const CliResult r = Run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.args[1];
    if (c.status == 2) {
      EXPECT_TRUE(r.err.starts_with(c.shown)) << r.err;
    } else {
      EXPECT_EQ(r.out, c.shown);
    }
  }
}

// Another program writes to the phone's store: each command fails once, naming the
// engine's reason, having waited one budget in all, however many of its writes meet
// the lock (a restore's and a demo's every message would).
TEST_F(ParcelkeepCliTest, AHeldStoreFailsEachCommandAfterOneBudget) {
  // A small store and a backup of it are made before the lock is taken, so that restore has
  // messages to write against the held store.
  ASSERT_EQ(Run({"store", "demo", "3", "--phone", Phone()}).status, 0);
  const std::string file = (dir_.path() / "three.usms").string();
  ASSERT_EQ(Run({"backup", "usms", file, "--phone", Phone(), "--settings", (dir_.path() / "s.dat").string()}).status,
            0);
  const std::string before = Run({"store", "list", "--phone", Phone()}).out;
  {
    sqlite3* other = nullptr;
    // A second connection to the phone's store file. "begin immediate" takes its write lock, and
    // the lock is held until the connection closes at the end of this block.
    sqlite3_open((dir_.path() / "phone" / "message-store.db").c_str(), &other);
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> holder(other, sqlite3_close);  // its end lets go
    ASSERT_EQ(sqlite3_exec(other, "begin immediate", nullptr, nullptr, nullptr), SQLITE_OK);
    // The fake clock records how long each command would have waited on the lock, without real
    // waiting.
    platform::testing::FakeWaitClock clock;
    const platform::ScopedWaitClock use(clock);
    const struct {
      std::vector<std::string> args;
      std::string failure;  // how the output begins
    } cases[] = {
        {{"store", "add", "Inbox", "text"}, "save sms error! database is locked\n"},
        {{"store", "add", "Inbox\\New", "text"}, "create folder 'Inbox\\New' error. database is locked\n"},
        {{"store", "demo", "5"}, "save sms error! database is locked\n"},
        {{"restore", file}, "No.1:"},
    };
    // |args| is a copy, so appending --phone leaves the case table unchanged.
    for (auto [args, failure] : cases) {
      args.insert(args.end(), {"--phone", Phone()});
      const std::chrono::microseconds waited_before = clock.elapsed();
      const CliResult r = Run(args);
      EXPECT_EQ(r.status, 1) << args[1] << ": " << r.out;
      EXPECT_TRUE(r.out.starts_with(failure)) << args[1] << ": " << r.out;
      EXPECT_NE(r.out.find("database is locked"), std::string::npos) << args[1] << ": " << r.out;
      // However many writes a command attempts, its total recorded wait is exactly one busy
      // timeout.
      EXPECT_EQ(clock.elapsed() - waited_before, std::chrono::milliseconds(platform::kBusyTimeoutMs)) << args[1];
    }
  }
  // After the lock is gone the store lists as before, so none of the failed commands left a
  // message behind.
  EXPECT_EQ(Run({"store", "list", "--phone", Phone()}).out, before);
}

}  // namespace
}  // namespace device_cli
