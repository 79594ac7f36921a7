// chatledger-cli: the desktop program's jobs without windows.
#include <iostream>
#include <string>
#include <vector>

#include "desktop/cli/inspect_command.h"

namespace {

constexpr char kHelp[] =
    "usage: chatledger-cli COMMAND [ARGS]\n"
    "\n"
    "Commands:\n"
    "  inspect FILE [--passphrase TEXT]\n"
    "      Read a .sms, .usms or .esms backup file as an import would and print its\n"
    "      messages. Exit status 0 when every message was read, 1 with the reader's\n"
    "      error as the last line otherwise.\n"
    "  help\n"
    "      Show this text.\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::cerr << kHelp;
    return 2;
  }
  const std::string command = args.front();
  args.erase(args.begin());
  if (command == "help" || command == "--help" || command == "-h") {
    std::cout << kHelp;
    return 0;
  }
  if (command == "inspect") return desktop_cli::RunInspect(args, std::cout, std::cerr);
  std::cerr << "chatledger-cli: unknown command '" << command << "'\n" << kHelp;
  return 2;
}
