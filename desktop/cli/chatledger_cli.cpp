/*
 * Describes the program by its name, version, shared option table and help printer.
 * RunCommandLineProgram then parses the arguments, answers help and version, and calls back with
 * the command it found. The callback sends inspect and the store commands to their runners. For
 * any other name it returns nullopt, which leaves reporting the unknown command to
 * RunCommandLineProgram.
 */
#include "desktop/cli/chatledger_cli.h"

#include "desktop/cli/inspect_command.h"
#include "desktop/cli/store_commands.h"
#include "desktop/store/store_file.h"
#include "platform/command_line.h"
#include "platform/terminal_text.h"

namespace desktop_cli {
namespace {

// Every option of every command, so that an option's value is never taken for the command.
constexpr platform::OptionRule kAllOptions[] = {{"--store"}, {"--folder"},     {"--contact"}, {"--keyword"},
                                                {"--page"},  {"--passphrase"}, {"--salvage"}};

// The default store path is printed through TerminalText with its backslashes kept.
void PrintHelp(std::ostream& out) {
  const platform::CommandHelp inspect[] = {InspectHelp()};
  out << "usage: chatledger-cli COMMAND [ARGS]\n"
         "\n"
         "Commands:\n"
      << platform::HelpLines(inspect) << StoreCommandsHelp()
      << "  help                             show this text\n"
         "\n"
      << "Store used without --store: "
      << platform::TerminalText(desktop_store::DefaultStorePath(), platform::Backslashes::kKeep) << "\n\n"
      << platform::kHelpEnding;
}

}  // namespace

int RunChatledgerCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const platform::CommandLineProgram program{"chatledger-cli", SMSKEEP_VERSION, kAllOptions, PrintHelp};
  return platform::RunCommandLineProgram(
      program, args,
      [&](const platform::CommandCall& call) -> std::optional<int> {
        if (call.name == "inspect") return RunInspect(call.args, out, err);
        if (IsStoreCommand(call.name)) return RunStoreCommand(call.name, call.args, out, err);
        return std::nullopt;
      },
      out, err);
}

}  // namespace desktop_cli
