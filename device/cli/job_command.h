// The job commands of parcelkeep-cli: the very backup and restore jobs the window
// runs, on the simulated phone's store, and the folder choice they read.
//
//   backup FORMAT FILE [--passphrase TEXT]   the folders chosen in settings.dat into FILE
//   restore FILE                             a .usms file into the store
//   settings [FLAGS]                         show, or set as five 0/1 characters, the
//                                            folders a backup takes
//
// backup and restore take --phone DIR; backup and settings take --settings FILE
// (default: device_model::DefaultSettingsPath(), as the window uses). Exit status: 0
// when the job completed; 1 with the job's result text as the last line; 2 for bad
// usage.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/command_line.h"

namespace device_cli {

// |args| are the arguments after the command's name, options anywhere among them
// (platform/command_line.h); --help prints the command's usage and exits with 0.
int RunBackupCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunRestoreCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunSettingsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The commands' lines in the program's help.
extern const platform::CommandHelp kJobCommands[3];

}  // namespace device_cli
