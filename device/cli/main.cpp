// parcelkeep-cli: the phone program's store and jobs without windows, on the
// simulated phone.
#include <iostream>
#include <string>
#include <vector>

#include "device/cli/job_command.h"
#include "device/cli/store_command.h"

namespace {

constexpr char kHelpHead[] =
    "usage: parcelkeep-cli COMMAND [ARGS]\n"
    "\n"
    "Commands:\n";
constexpr char kHelpTail[] =
    "  help                             show this text\n"
    "\n"
    "Exit status: 0 on success; 1 on failure, the failure text being the last line\n"
    "printed; 2 for bad usage.\n";

void PrintHelp(std::ostream& out) {
  out << kHelpHead << device_cli::kJobCommandsHelp << device_cli::kStoreCommandHelp << kHelpTail;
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
  if (command == "store") return device_cli::RunStoreCommand(args, std::cout, std::cerr);
  if (command == "backup") return device_cli::RunBackupCommand(args, std::cout, std::cerr);
  if (command == "restore") return device_cli::RunRestoreCommand(args, std::cout, std::cerr);
  if (command == "settings") return device_cli::RunSettingsCommand(args, std::cout, std::cerr);
  std::cerr << "parcelkeep-cli: unknown command '" << command << "'\n";
  PrintHelp(std::cerr);
  return 2;
}
