/*
 * Tests the "store" subcommands end to end by calling RunStoreCommand with string streams. Each
 * test's phone folder lives in a temporary folder. The tests check exact printed lines, exit
 * statuses and the folder tree's layout. They cover demo filling, adding and listing messages, and
 * very deep folder chains. A last test feeds bad usage and store failures and checks how each
 * ends.
 */
#include "device/cli/store_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "device/cli/demo_store.h"
#include "formats/test_support.h"
#include "platform/wide_text.h"

namespace device_cli {
namespace {

struct CliResult {
  int status;
  std::string out;
  std::string err;
};

// Splits on newlines; getline yields no empty element after a final newline, so "a\nb\n" gives two
// lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class StoreCommandTest : public ::testing::Test {
 protected:
  // --phone is appended after the subcommand's own arguments, so every call also checks that
  // options are accepted at the end.
  CliResult Run(std::vector<std::string> args) {
    args.push_back("--phone");
    args.push_back(dir_.path().string() + "/phone");
    std::ostringstream out, err;
    const int status = RunStoreCommand(args, out, err);
    return {status, out.str(), err.str()};
  }

  formats::testing::TempDir dir_;
};

TEST_F(StoreCommandTest, DemoFillsEveryFolderAndListShowsAllItsMessages) {
  CliResult r = Run({"demo", "300"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "Added 300 message(s).\n");

  r = Run({"list"});
  ASSERT_EQ(r.status, 0) << r.out;
  const std::vector<std::string> lines = Lines(r.out);
  // One header line, one line per message, then the "N message(s)" count line.
  ASSERT_EQ(lines.size(), 1 + 300 + 1u);
  EXPECT_EQ(lines.back(), "300 message(s)");
  std::map<std::string, int> per_folder;
  std::map<std::string, int> per_time;
  int without_recipients = 0, outside_ansi = 0;
  // Skips the header (index 0) and the count line (the last).
  for (size_t i = 1; i + 1 < lines.size(); ++i) {
    std::vector<std::string> fields;
    std::istringstream in(lines[i]);
    for (std::string f; std::getline(in, f, '\t');) fields.push_back(f);
    ASSERT_GE(fields.size(), 7u) << lines[i];
    ++per_folder[fields[0]];
    // Keyed by folder plus delivery time, so fewer than 300 keys means some messages in one folder
    // share a time.
    ++per_time[fields[0] + fields[2]];
    if (fields[6].empty()) ++without_recipients;
    const std::u16string text = platform::Utf8ToUtf16(fields.size() > 7 ? fields[7] : "");
    for (const char16_t c : text) {
      if (c >= 0x370) {  // Greek and beyond: no Western code page holds it
        ++outside_ansi;
        break;
      }
    }
  }
  for (const char16_t* folder : kDemoFolders) {
    EXPECT_GT(per_folder[platform::Utf16ToUtf8(folder)], 0) << platform::Utf16ToUtf8(folder);
  }
  EXPECT_GT(without_recipients, 0);
  EXPECT_GT(outside_ansi, 0);
  EXPECT_LT(per_time.size(), 300u);  // some share a delivery time within a folder

  r = Run({"list", "Inbox\\Work"});
  ASSERT_EQ(r.status, 0) << r.out;
  // Listing a folder includes its subfolders: the total must equal Inbox\Work's own messages plus
  // those of Inbox\Work\2009.
  EXPECT_EQ(Lines(r.out).back(),
            std::to_string(per_folder["Inbox\\Work"] + per_folder["Inbox\\Work\\2009"]) + " message(s)");

  r = Run({"folders"});
  ASSERT_EQ(r.status, 0) << r.out;
  // The tree indents two blanks per level: Inbox at the left, its first child Family right below
  // at two.
  EXPECT_NE(r.out.find("\nInbox (" + std::to_string(per_folder["Inbox"]) + ")\n  Family ("), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\n    2009 (" + std::to_string(per_folder["Inbox\\Work\\2009"]) + ")\n"), std::string::npos);

  // The same count makes the same messages.
  formats::testing::TempDir other;
  std::ostringstream out, err;
  // Demo output is deterministic: a second phone filled with the same count must list byte for
  // byte the same.
  ASSERT_EQ(RunStoreCommand({"demo", "300", "--phone", other.path().string()}, out, err), 0);
  std::ostringstream listed;
  ASSERT_EQ(RunStoreCommand({"list", "--phone", other.path().string()}, listed, err), 0);
  EXPECT_EQ(listed.str(), Run({"list"}).out);
}

TEST_F(StoreCommandTest, AddThenList) {
  // The name keeps its own colons; address and type are the last two colon-separated fields, as
  // the expected "\"Bob: the builder\" <+4930123456> 1" shows.
  CliResult r = Run({"add", "Sentedbox\\Work", "--sender-name", "Anna", "--sender-address", "+4917012345678",
                     "--recipient", "Bob: the builder:+4930123456:1", "--recipient", "Cy:+1555:2", "--delivery-time",
                     "2009-03-03T09:07:00Z", "--flags", "0x21", "Two\nlines, Ελληνικά"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "Saved a message to Sentedbox\\Work.\n");
  ASSERT_EQ(Run({"add", "Inbox", "--modify-time", "2009-03-03 09:08:00", "--size", "7", "bare"}).status, 0);

  r = Run({"list", "Sentedbox"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out,
            "folder\tmodified\tdelivered\tflags\tsize\tsender\trecipients\ttext\n"
            "Sentedbox\\Work\t2009-03-03T09:07:00Z\t2009-03-03T09:07:00Z\t0x21\t38\t\"Anna\" <+4917012345678>\t"
            "\"Bob: the builder\" <+4930123456> 1;\"Cy\" <+1555> 2\tTwo\\nlines, Ελληνικά\n"
            "1 message(s)\n");
  r = Run({"list", "Inbox"});
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 3u);
  // Only the modify time is given, so the delivered column is the current time; only its leading
  // "20" is checked.
  EXPECT_EQ(lines[1].substr(0, 29), "Inbox\t2009-03-03T09:08:00Z\t20");  // delivered now
  EXPECT_NE(lines[1].find("\t0x28\t7\t\"\" <>\t\tbare"), std::string::npos);
}

// A chain of 10,000 folders: walked without running out of stack, and printed in
// room linear in its length (deep levels stand at one indent with their level).
TEST_F(StoreCommandTest, AVeryDeepFolderChainIsListedAndPrintedInLinearRoom) {
  std::string deep = "Inbox";
  for (int i = 0; i < 10000; ++i) deep += "\\a";
  ASSERT_EQ(Run({"add", deep, "--delivery-time", "2009-03-03T09:07:00Z", "deep"}).status, 0);

  CliResult r = Run({"folders"});
  ASSERT_EQ(r.status, 0) << r.out.substr(0, 1000);
  EXPECT_LT(r.out.size(), 1000000u);
  const std::vector<std::string> lines = Lines(r.out);
  // Inbox holds nothing itself; the one message sits at the bottom of the chain, so that level
  // alone shows (1).
  const auto at = std::find(lines.begin(), lines.end(), "Inbox (0)");
  ASSERT_NE(at, lines.end());
  EXPECT_EQ(at[1], "  a (0)");
  // Indent grows by two up to level 16 (32 blanks), then stays at 32 and the level is printed in
  // brackets instead, keeping the output linear in depth.
  EXPECT_EQ(at[16], std::string(32, ' ') + "a (0)");
  EXPECT_EQ(at[17], std::string(32, ' ') + "[17] a (0)");
  EXPECT_EQ(at[10000], std::string(32, ' ') + "[10000] a (1)");

  r = Run({"list", "Inbox"});
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(Lines(r.out).back(), "1 message(s)");
  EXPECT_EQ(Lines(r.out)[1].substr(0, deep.size() + 1), deep + "\t");
}

TEST_F(StoreCommandTest, BadUsageAndFailures) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {},
           {"nothing"},
           {"folders", "x"},
           {"list", "Inbox", "Sentedbox"},
           {"demo"},
           {"demo", "-1"},
           {"demo", "many"},
           {"add", "Inbox"},
           {"add", "Inbox", "text", "--flags", "x"},
           {"add", "Inbox", "text", "--recipient", "no-type:+1"},
           {"add", "Inbox", "text", "--delivery-time", "2009-02-30T00:00:00"},
           {"list", "--sender-name", "x"},
           {"list", "--phone"},
       }) {
    std::ostringstream out, err;
    // Every bad-usage case must return 2 and say "bad usage" on err, whatever the subcommand.
    EXPECT_EQ(RunStoreCommand(args, out, err), 2) << (args.empty() ? "" : args[0]);
    EXPECT_NE(err.str().find("bad usage"), std::string::npos);
  }

  CliResult r = Run({"list", "Inbox\\Nowhere"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Lines(r.out).back(), "no folder 'Inbox\\Nowhere'.");
  // "Sent items" is no folder of the store, so creating a path under it fails with status 1.
  r = Run({"add", "Sent items\\x", "text"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Lines(r.out).back(), "create folder 'Sent items\\x' error.");
}

}  // namespace
}  // namespace device_cli
