// chatledger-cli: the desktop program's jobs without windows.
#include <iostream>
#include <string>
#include <vector>

#include "desktop/cli/inspect_command.h"
#include "desktop/cli/store_commands.h"

namespace {

constexpr char kHelpHead[] =
    "usage: chatledger-cli COMMAND [ARGS]\n"
    "\n"
    "Commands:\n"
    "  inspect FILE [--passphrase TEXT]  print what a .sms, .usms or .esms file holds\n";
constexpr char kHelpTail[] =
    "  help                             show this text\n"
    "\n"
    "Exit status: 0 on success; 1 on failure, the failure text being the last line\n"
    "printed; 2 for bad usage.\n";

void PrintHelp(std::ostream& out) {
  out << kHelpHead << desktop_cli::kStoreCommandsHelp << kHelpTail;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    PrintHelp(std::cerr);
    return 2;
  }
  const std::string command = args.front();
  args.erase(args.begin());
  if (command == "help" || command == "--help" || command == "-h") {
    PrintHelp(std::cout);
    return 0;
  }
  if (command == "inspect") return desktop_cli::RunInspect(args, std::cout, std::cerr);
  if (desktop_cli::IsStoreCommand(command)) return desktop_cli::RunStoreCommand(command, args, std::cout, std::cerr);
  std::cerr << "chatledger-cli: unknown command '" << command << "'\n";
  PrintHelp(std::cerr);
  return 2;
}
