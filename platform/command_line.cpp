/*
 * Parses argument lists by the conventions in command_line.h and builds the help and error texts
 * the programs print. One internal Parse walks the arguments once, collecting operands, option
 * name and value pairs, the help and version flags and the first error. ParseCommandLine calls it
 * plainly, while SplitCommand also asks for each operand's position so it can remove the first
 * operand as the command name and pass everything else on. RunCommandLineProgram builds on
 * SplitCommand to handle version, help, a missing command and an unknown command around the
 * program's own run function. HelpLines, CommandUsage and BadUsage only format text.
 */
#include "platform/command_line.h"

#include <algorithm>
#include <ostream>

#include "platform/terminal_text.h"

namespace platform {
namespace {

// A lone "-" is not option-like, so it stays an operand, as the test's {"-"} case shows.
bool IsOptionLike(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

// Parses |args| and notes, for each operand, where it stood.
ParsedCommandLine Parse(const std::vector<std::string>& args, std::span<const OptionRule> options,
                        std::vector<size_t>* operand_at) {
  ParsedCommandLine p;
  // Only the first error is kept. Parsing goes on afterwards so that a later --help or --version
  // is still recorded.
  auto note_error = [&p](std::string text) {
    if (p.error.empty()) p.error = std::move(text);
  };
  bool options_ended = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Once "--" has been seen, every argument is an operand, including "--help" and another "--".
    if (options_ended || !IsOptionLike(arg)) {
      p.operands.push_back(arg);
      if (operand_at) operand_at->push_back(i);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    // These flags are tested before the rule table, so they need no OptionRule and never take a
    // value.
    if (arg == "--help" || arg == "-h") {
      p.help = true;
      continue;
    }
    if (arg == "--version") {
      p.version = true;
      continue;
    }
    // The name is everything before the first '=': "--store=s=t" gives the name "--store" and the
    // value "s=t".
    const size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const auto known = std::find_if(options.begin(), options.end(),
                                   [&name](const OptionRule& o) { return o.name == name; });
    // An unknown option consumes only itself, so the argument meant as its value becomes an
    // operand: "--page 3" yields the operand "3" and an error.
    if (known == options.end()) {
      note_error("unknown option '" + name + "' (put -- before an argument that begins with -)");
      continue;
    }
    std::string value;
    if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      // Without '=', the next argument is taken whatever it is, even one that begins with "-".
      value = args[++i];
    } else {
      note_error("option '" + name + "' needs a value");
      continue;
    }
    // This check comes after the value has been consumed, so a duplicate's value is skipped rather
    // than read as an operand.
    if (!known->repeatable && p.Has(name)) {
      note_error("option '" + name + "' given twice");
      continue;
    }
    p.options.emplace_back(name, std::move(value));
  }
  return p;
}

}  // namespace

bool ParsedCommandLine::Has(std::string_view name) const {
  return std::any_of(options.begin(), options.end(), [name](const auto& o) { return o.first == name; });
}

std::optional<std::string> ParsedCommandLine::Value(std::string_view name) const {
  std::optional<std::string> value;
  for (const auto& o : options) {
    // Every pair is visited and each match overwrites the last, so the value given last wins.
    if (o.first == name) value = o.second;
  }
  return value;
}

std::vector<std::string> ParsedCommandLine::Values(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto& o : options) {
    if (o.first == name) values.push_back(o.second);
  }
  return values;
}

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args, std::span<const OptionRule> options) {
  return Parse(args, options, nullptr);
}

CommandCall SplitCommand(const std::vector<std::string>& args, std::span<const OptionRule> options) {
  std::vector<size_t> operand_at;
  const ParsedCommandLine p = Parse(args, options, &operand_at);
  CommandCall call;
  call.version = p.version;
  call.error = p.error;
  // The help flag counts only when there is no command. "--help list" goes to "list" with "--help"
  // left in its arguments.
  if (operand_at.empty()) {
    call.help = p.help;
    call.args = args;
    return call;
  }
  call.name = p.operands.front();
  call.args = args;
  // The command is erased by position, not by value. With "--store list list", the option value at
  // index 1 must stay and the operand at index 2 must go.
  call.args.erase(call.args.begin() + static_cast<std::ptrdiff_t>(operand_at.front()));
  return call;
}

const CommandHelp* FindCommandHelp(std::span<const CommandHelp> commands, std::string_view name) {
  for (const CommandHelp& command : commands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

std::string HelpLines(std::span<const CommandHelp> commands) {
  constexpr size_t kDescriptionColumn = 35;
  std::string out;
  for (const CommandHelp& command : commands) {
    std::string line = "  " + std::string(command.synopsis);
    // "  tree" is 6 characters and is padded to the column. "  export FORMAT FILE [QUERY] [--store
    // PATH]" is 43 characters, so it stands alone and its description starts on a line of spaces.
    if (line.size() + 1 > kDescriptionColumn) {
      out += line + "\n";
      line.clear();
    }
    std::string_view rest = command.description;
    while (!rest.empty()) {
      const size_t end = rest.find('\n');
      // Pads with spaces up to the column: after the synopsis on the first line, from nothing on
      // later lines.
      line.resize(kDescriptionColumn, ' ');
      out += line + std::string(rest.substr(0, end)) + "\n";
      line.clear();
      // A trailing line feed leaves rest empty, so no blank line is printed after it.
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
  }
  return out;
}

std::string CommandUsage(std::string_view program, const CommandHelp& command) {
  std::string out = "usage: " + std::string(program) + " " + std::string(command.synopsis) + "\n";
  std::string_view rest = command.description;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    out += "  " + std::string(rest.substr(0, end)) + "\n";
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  return out;
}

std::string BadUsage(std::string_view program, std::string_view command, std::string_view detail) {
  std::string line(program);
  if (!command.empty()) line.append(" ").append(TerminalText(command));
  line += ": bad usage";
  // The detail quotes what was typed, which may be a pasted file name.
  if (!detail.empty()) line.append(": ").append(TerminalText(detail, Backslashes::kKeep));
  return line + "\n";
}

const char kHelpEnding[] =
    "Options may stand anywhere; -- ends them, so that an argument may begin with -.\n"
    "Every command takes --help; --version shows the program's version.\n"
    "\n"
    "Exit status: 0 on success; 1 on failure, the failure text being the last line\n"
    "printed; 2 for bad usage.\n";

int RunCommandLineProgram(const CommandLineProgram& program, const std::vector<std::string>& args,
                          const std::function<std::optional<int>(const CommandCall&)>& run, std::ostream& out,
                          std::ostream& err) {
  const CommandCall call = SplitCommand(args, program.options);
  // Version is checked first, before any command name or parse error.
  if (call.version) {
    out << program.name << " " << program.version << "\n";
    return 0;
  }
  // "help" as the command prints the program's help to out with status 0 and ignores any parse
  // error.
  if (call.name == "help" || (call.name.empty() && call.help)) {
    program.print_help(out);
    return 0;
  }
  if (call.name.empty()) {
    if (!call.error.empty()) err << BadUsage(program.name, "", call.error);
    program.print_help(err);
    return 2;
  }
  // When a command is named, its parse error is not reported here but left to run. An empty result
  // means the name is unknown.
  if (const std::optional<int> status = run(call)) return *status;
  err << program.name << ": unknown command '" << TerminalText(call.name) << "'\n";
  program.print_help(err);
  return 2;
}

}  // namespace platform
