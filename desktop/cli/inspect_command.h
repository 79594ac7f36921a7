// `chatledger-cli inspect FILE [--passphrase TEXT]`: reads a .sms, .usms or .esms file
// through its reader in the import's order and prints what it holds.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/command_line.h"

namespace desktop_cli {

// The command's line in the program's help.
const platform::CommandHelp& InspectHelp();

// |args| follow the command's name, options anywhere (platform/command_line.h).
// Exit status: 0 when the file validated and every counted message was read; 1 with
// the reader's error (behind "No.%d:" for a message) as the last line; 2 for bad usage.
int RunInspect(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace desktop_cli
