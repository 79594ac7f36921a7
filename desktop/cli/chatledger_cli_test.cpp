// chatledger-cli's conventions: options anywhere, "--", --help and --version on every
// command, and listings that no message can turn into terminal commands.
#include "desktop/cli/chatledger_cli.h"

#include <gtest/gtest.h>

#include <sstream>

#include "formats/test_support.h"
#include "formats/usms_io.h"
#include "platform/wide_text.h"

namespace desktop_cli {
namespace {

using formats::testing::SampleMessage;

// The exit status and everything one run wrote to each stream.
struct CliResult {
  int status;
  std::string out;
  std::string err;
};

class ChatledgerCliTest : public ::testing::Test {
 protected:
  // Runs the command line in-process and captures both streams into strings.
  CliResult Run(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int status = RunChatledgerCli(args, out, err);
    return {status, out.str(), err.str()};
  }
  // Paths are the UTF-8 forms of files in the test's own temporary directory, and the store lives
  // there too, so each test begins with no store.
  std::string Path(const std::string& name) const { return platform::Utf16ToUtf8(dir_.File(name)); }
  std::string Store() const { return Path("db2.smsdb2"); }
  // Writes |messages| to a .usms file and imports it through the CLI itself, failing the test on
  // any nonzero status.
  void Import(const std::vector<formats::testing::StoredMessage>& messages) {
    formats::CUSmsIo usms;
    ASSERT_EQ(formats::testing::WriteAll(usms, dir_.File("in.usms"), messages), u"");
    const CliResult r = Run({"import", Path("in.usms"), "--store", Store()});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
  }

  formats::testing::TempDir dir_;
};

TEST_F(ChatledgerCliTest, OptionsGoAnywhereAndDashDashEndsThem) {
  Import({SampleMessage(1), SampleMessage(2)});
  // Leading options, trailing options and the --store=VALUE form must all give the same tree
  // listing.
  const CliResult front = Run({"--store", Store(), "tree"});
  ASSERT_EQ(front.status, 0) << front.out << front.err;
  EXPECT_NE(front.out.find("Inbox"), std::string::npos);
  EXPECT_EQ(Run({"tree", "--store", Store()}).out, front.out);
  EXPECT_EQ(Run({"tree", "--store=" + Store()}).out, front.out);

  // After --, the text "-5 degrees" is taken as the argument to edit message 1. A keyword search
  // for it then finds exactly that one message.
  ASSERT_EQ(Run({"--store", Store(), "edit", "1", "--", "-5 degrees"}).status, 0);
  const CliResult found = Run({"list", "--keyword", "-5 degrees", "--store", Store()});
  EXPECT_EQ(found.out.substr(0, found.out.find('\n')), "1-1 of 1 (1 of 1 pages)");
  EXPECT_NE(found.out.find("\t-5 degrees\n"), std::string::npos) << found.out;

  // Without "--" a text beginning with "-" reads as an option.
  const CliResult r = Run({"edit", "1", "-5", "--store", Store()});
  // Status 2 is the usage failure, reported here as an unknown option.
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("unknown option '-5'"), std::string::npos) << r.err;
}

TEST_F(ChatledgerCliTest, HelpAndVersionOnEveryCommand) {
  const struct {
    std::vector<std::string> args;
    int status;
    std::string begins;  // of standard output, or of standard error for status 2
  } cases[] = {
      {{"--help"}, 0, "usage: chatledger-cli COMMAND [ARGS]\n"},
      {{"help"}, 0, "usage: chatledger-cli COMMAND [ARGS]\n"},
      {{"--version"}, 0, "chatledger-cli "},
      {{"tree", "--version"}, 0, "chatledger-cli "},
      {{"inspect", "--help"}, 0, "usage: chatledger-cli inspect FILE [--passphrase TEXT]\n"},
      {{"--help", "tree"}, 0, "usage: chatledger-cli tree [--store PATH]\n"},
      {{"list", "-h"}, 0, "usage: chatledger-cli list [QUERY] [--page N] [--store PATH]\n"},
      {{"export", "--store", "x", "--help"}, 0, "usage: chatledger-cli export FORMAT FILE"},
      {{"delete-contact", "--help"}, 0, "usage: chatledger-cli delete-contact ADDRESS"},
      {{}, 2, "usage: chatledger-cli COMMAND"},
      {{"--store"}, 2, "chatledger-cli: bad usage: option '--store' needs a value\n"},
      {{"bogus"}, 2, "chatledger-cli: unknown command 'bogus'\n"},
      {{"tree", "--page", "2"}, 2, "chatledger-cli tree: bad usage: unknown option '--page'"},
  };
  for (const auto& c : cases) {
    const CliResult r = Run(c.args);
    // Labels a failing case by its first and last argument, or "(none)" when there are no
    // arguments.
    const std::string label = c.args.empty() ? "(none)" : c.args[0] + " " + c.args.back();
    EXPECT_EQ(r.status, c.status) << label;
    // Success cases are checked on standard output and usage failures on standard error.
    EXPECT_TRUE((c.status == 0 ? r.out : r.err).starts_with(c.begins)) << label << "\n" << r.out << r.err;
  }
  EXPECT_FALSE(std::filesystem::exists(Store()));  // help opens no store
}

// Each field of this message holds terminal control sequences; the message is imported, then
// listed and shown in the tree.
TEST_F(ChatledgerCliTest, ListAndTreeEscapeControlCharacters) {
  formats::testing::StoredMessage evil = SampleMessage(1);
  // The sender carries an OSC title sequence ended by BEL. The subject carries a CSI colour
  // sequence and the single-character C1 CSI. The folder carries a backslash and BEL.
  evil.record.Sender = u"\x1b]0;owned\x07";
  evil.record.Subject = u"red \x1b[31m \u009b2J";
  evil.record.Folder = u"Inbox\\Bell\x07";
  Import({evil});
  const CliResult list = Run({"list", "--folder", "Inbox", "--store", Store()});
  ASSERT_EQ(list.status, 0) << list.out;
  // No raw ESC or BEL may reach the listing, nor U+009B in its UTF-8 form.
  EXPECT_EQ(list.out.find_first_of("\x1b\x07"), std::string::npos) << list.out;
  EXPECT_EQ(list.out.find("\xc2\x9b"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("\"\\x1b]0;owned\\x07\"<"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("red \\x1b[31m \\u009b2J"), std::string::npos) << list.out;
  const CliResult tree = Run({"tree", "--store", Store()});  // the sender's contact
  ASSERT_EQ(tree.status, 0) << tree.out;
  // The contact tree shows the sender escaped in the same way.
  EXPECT_EQ(tree.out.find_first_of("\x1b\x07"), std::string::npos) << tree.out;
  EXPECT_NE(tree.out.find("\\x1b]0;owned\\x07"), std::string::npos) << tree.out;
}

// A file's name, what was typed and the failures that quote them come out escaped.
TEST_F(ChatledgerCliTest, ResultsAndFailuresEscapeControlCharacters) {
  // |odd| has control characters in its name. |cut| will hold the same two messages with its last
  // two bytes removed.
  const std::string odd = Path("in\x1b[2J\x07.usms"), cut = Path("cut\x1b[2J.usms");
  const std::string odd_shown = Path("in\\x1b[2J\\x07.usms"), cut_shown = Path("cut\\x1b[2J.usms");
  formats::CUSmsIo usms;
  ASSERT_EQ(formats::testing::WriteAll(usms, platform::Utf8ToUtf16(odd), {SampleMessage(1), SampleMessage(2)}), u"");
  std::string bytes = formats::testing::ReadFileBytes(platform::Utf8ToUtf16(odd));
  // The file is cut short by two bytes and then resealed, so the failure shown is the short read
  // at message No.2.
  bytes.resize(bytes.size() - 2);
  formats::testing::ResealUsms(bytes);
  formats::testing::WriteFileBytes(platform::Utf8ToUtf16(cut), bytes);

  const struct {
    std::vector<std::string> args;
    int status;
    std::string shown;  // all of standard output, or of standard error for status 2
  } cases[] = {
      {{"import", odd, "--store", Store()}, 0,
       odd_shown + ": Import Completed.\n  2 messages read, 2 added, 0 skipped as duplicates.\n"},
      {{"import", cut, "--store", Store()}, 1,
       cut_shown + ":\nNo.2:read sms error, The file ended before all expected data was read.\n"},
      {{"delete-contact", "+1\x1b[2J", "--store", Store()}, 0, "Deleted the conversation of +1\\x1b[2J: 0 message(s).\n"},
      {{"bo\x1bgus"}, 2, "chatledger-cli: unknown command 'bo\\x1bgus'\n"},
  };
  for (const auto& c : cases) {
    const CliResult r = Run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0];
    // For usage failures only the first line of standard error is compared; otherwise the whole of
    // standard output must match.
    EXPECT_EQ(c.status == 2 ? r.err.substr(0, r.err.find('\n') + 1) : r.out, c.shown);
  }
}

}  // namespace
}  // namespace desktop_cli
