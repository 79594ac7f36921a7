/*
 * Checks where options may stand, how values and "--" are read, which errors are reported, how
 * SplitCommand picks the command, and how help text lines up.
 */
#include "platform/command_line.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

using Args = std::vector<std::string>;

// Only "--recipient" may repeat. "--page" is missing from this table, so it serves as the unknown
// option.
constexpr OptionRule kOptions[] = {{"--store"}, {"--keyword"}, {"--recipient", true}};

// Flattens a parse into one string, so each case compares as one string: bracketed operands, then
// " name=value" pairs, then the help, version and error markers.
std::string Describe(const ParsedCommandLine& p) {
  std::string text;
  for (const auto& operand : p.operands) text += "[" + operand + "]";
  for (const auto& [name, value] : p.options) text += " " + name + "=" + value;
  if (p.help) text += " help";
  if (p.version) text += " version";
  if (!p.error.empty()) text += " error: " + p.error;
  return text;
}

TEST(CommandLineTest, ParsesOptionsAnywhere) {
  const struct {
    Args args;
    std::string parsed;
  } cases[] = {
      {{"a", "--store", "s", "b"}, "[a][b] --store=s"},
      {{"--store", "s", "a"}, "[a] --store=s"},
      {{"--store=s=t", "a"}, "[a] --store=s=t"},
      {{"--keyword", "-x"}, " --keyword=-x"},  // a value may begin with -
      {{"a", "--", "--store", "-x", "--"}, "[a][--store][-x][--]"},
      {{"-"}, "[-]"},
      {{"--recipient", "a", "--recipient", "b"}, " --recipient=a --recipient=b"},
      {{"x", "--help"}, "[x] help"},
      {{"-h", "--version"}, " help version"},
      {{"--", "--help"}, "[--help]"},
      {{"--store", "a", "--store", "b"}, " --store=a error: option '--store' given twice"},
      {{"a", "--store"}, "[a] error: option '--store' needs a value"},
      {{"-x", "--help"},
       " help error: unknown option '-x' (put -- before an argument that begins with -)"},
      {{"--page", "3"}, "[3] error: unknown option '--page' (put -- before an argument that begins with -)"},
  };
  // The "-x --help" case shows that an unknown option does not hide a later --help.
  for (const auto& c : cases) EXPECT_EQ(Describe(ParseCommandLine(c.args, kOptions)), c.parsed) << c.parsed;
  const ParsedCommandLine p = ParseCommandLine({"--recipient", "a", "--recipient", "b", "--store", "s"}, kOptions);
  EXPECT_EQ(p.Values("--recipient"), (Args{"a", "b"}));
  EXPECT_EQ(p.Value("--store"), "s");
  EXPECT_FALSE(p.Value("--keyword").has_value());
}

TEST(CommandLineTest, SplitCommandFindsTheCommandBehindOptions) {
  CommandCall call = SplitCommand({"--store", "tree", "list", "--keyword", "k", "--", "-x"}, kOptions);
  EXPECT_EQ(call.name, "list");
  EXPECT_EQ(call.args, (Args{"--store", "tree", "--keyword", "k", "--", "-x"}));
  EXPECT_FALSE(call.help);

  // --help before a command belongs to that command, so call.help stays false.
  call = SplitCommand({"--help", "list"}, kOptions);  // the command's own help
  EXPECT_EQ(call.name, "list");
  EXPECT_FALSE(call.help);
  EXPECT_EQ(call.args, (Args{"--help"}));

  call = SplitCommand({"--store", "s", "--help"}, kOptions);
  EXPECT_EQ(call.name, "");
  EXPECT_TRUE(call.help);
  EXPECT_TRUE(SplitCommand({"tree", "--version"}, kOptions).version);
  // After "--", "--version" is only an operand and sets no flag.
  EXPECT_FALSE(SplitCommand({"edit", "--", "--version"}, kOptions).version);
}

TEST(CommandLineTest, HelpLinesLineUpTheDescriptions) {
  const CommandHelp commands[] = {{"tree", "tree", "the folders\nand contacts"},
                                  {"export", "export FORMAT FILE [QUERY] [--store PATH]", "export"}};
  // The export synopsis with its indent passes column 35, so its description starts on the next
  // line.
  EXPECT_EQ(HelpLines(commands),
            "  tree                             the folders\n"
            "                                   and contacts\n"
            "  export FORMAT FILE [QUERY] [--store PATH]\n"
            "                                   export\n");
  EXPECT_EQ(CommandUsage("prog", commands[0]), "usage: prog tree\n  the folders\n  and contacts\n");
  EXPECT_EQ(FindCommandHelp(commands, "export"), &commands[1]);
  EXPECT_EQ(FindCommandHelp(commands, "exp"), nullptr);
}

}  // namespace
}  // namespace platform
