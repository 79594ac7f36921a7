// The "store" command of parcelkeep-cli: looks at and fills the simulated phone's
// message store through the same store layer the phone program's jobs use.
//
//   store folders                 the folder tree of the SMS store with message counts
//   store list [FOLDER-PATH]      every message, of all folders or of one
//   store add FOLDER-PATH ...     one message, saved as restore saves it
//   store demo N                  N invented messages (demo_store.h)
//
// Every subcommand takes --phone DIR (default: device::PhoneFolder::FromEnvironment(),
// that is PARCELKEEP_PHONE_DIR, else "phone" in the program's data folder). Exit
// status: 0 on success; 1 on failure with the failure text as the last line printed;
// 2 for bad usage.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/command_line.h"

namespace device_cli {

// |args| are the arguments after "store", options anywhere among them
// (platform/command_line.h); --help prints the usage of the subcommand, or of all.
int RunStoreCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The subcommands' lines in the program's help ("store folders", ...).
extern const platform::CommandHelp kStoreCommands[4];
// What FOLDER-PATH and --phone mean, below the subcommands in any help.
extern const char kStoreCommandNote[];

}  // namespace device_cli
