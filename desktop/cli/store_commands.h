// The store commands of chatledger-cli: import, export, list, tree, delete,
// delete-contact, edit, attachments and save-attachments. Each opens the store as the window does and runs the same
// store and job code; it adds argument parsing and printing only.
//
// Exit status: 0 on success; 1 on failure with the failure text as the last line
// printed; 2 for bad usage.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/command_line.h"

namespace desktop_cli {

// |args| are the arguments after the command's name, options anywhere among them
// (platform/command_line.h); --help prints the command's usage and exits with 0.
int RunStoreCommand(const std::string& command, const std::vector<std::string>& args, std::ostream& out,
                    std::ostream& err);

bool IsStoreCommand(const std::string& command);

// The store commands' part of the program's help.
std::string StoreCommandsHelp();


}  // namespace desktop_cli
