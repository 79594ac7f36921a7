// The conventions both command-line programs follow:
//
//   - options stand anywhere among the operands: "--store S tree" is "tree --store S";
//   - every option takes a value, as "--name VALUE" or "--name=VALUE"; a value may
//     begin with "-";
//   - "--" ends the options: every argument after it is an operand, so a text or an
//     address beginning with "-" can be passed;
//   - "--help" (or "-h") and "--version" are known to every command and take no value.
//
// A program splits off its command with SplitCommand, using the options of all its
// commands; the command then parses what remains with ParseCommandLine and its own.
#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

struct OptionRule {
  std::string_view name;    // with its dashes: "--store"
  bool repeatable = false;  // may be given more than once; every value is kept
};

struct ParsedCommandLine {
  std::vector<std::string> operands;
  std::vector<std::pair<std::string, std::string>> options;  // name and value, in order
  bool help = false;
  bool version = false;
  std::string error;  // the first argument not understood; empty when all were

  bool Has(std::string_view name) const;
  std::optional<std::string> Value(std::string_view name) const;  // the last one given
  std::vector<std::string> Values(std::string_view name) const;
};

// Never fails: an unknown option, one without its value or one given twice is named in
// |error| and parsing goes on, so that --help is still seen.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args, std::span<const OptionRule> options);

struct CommandCall {
  std::string name;               // the first operand; empty when there is none
  std::vector<std::string> args;  // every other argument, in order, "--" included
  bool help = false;              // --help before any command
  bool version = false;           // --version anywhere before "--"
  std::string error;              // as ParsedCommandLine's
};

CommandCall SplitCommand(const std::vector<std::string>& args, std::span<const OptionRule> options);

// What every program does before its commands: "--version", "help" and "--help", and
// the exit status 2 with the program's help for a missing or unknown command.
struct CommandLineProgram {
  std::string_view name;                 // "chatledger-cli"
  std::string_view version;              // "1.0.0"
  std::span<const OptionRule> options;   // of all its commands
  void (*print_help)(std::ostream& out);
};

// |run| runs the command the call names and returns its exit status, or nothing when
// the program has no such command.
int RunCommandLineProgram(const CommandLineProgram& program, const std::vector<std::string>& args,
                          const std::function<std::optional<int>(const CommandCall&)>& run, std::ostream& out,
                          std::ostream& err);

// What a program's help says about one command.
struct CommandHelp {
  std::string_view name;         // "list", or "store list" for a subcommand
  std::string_view synopsis;     // "list [QUERY] [--page N] [--store PATH]"
  std::string_view description;  // lines separated by line feeds
};

const CommandHelp* FindCommandHelp(std::span<const CommandHelp> commands, std::string_view name);

// One entry per command for the program's help: two spaces, the synopsis, and the
// description from column 35 (on the next line when the synopsis is longer).
std::string HelpLines(std::span<const CommandHelp> commands);

// A command's own help: "usage: PROGRAM SYNOPSIS" and the description below it.
std::string CommandUsage(std::string_view program, const CommandHelp& command);

// "PROGRAM COMMAND: bad usage: DETAIL" and a line feed; the command and the detail are
// left out when empty.
std::string BadUsage(std::string_view program, std::string_view command, std::string_view detail);

// The end of every program's help: where options may stand and what the exit status says.
extern const char kHelpEnding[];

}  // namespace platform
