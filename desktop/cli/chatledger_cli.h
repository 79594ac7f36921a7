// chatledger-cli as a whole: finds the command among the arguments (options may come
// first: "--store S tree"), answers help and --version, and runs the command.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace desktop_cli {

// |args| are the program's arguments without its name. Exit status: the command's;
// 0 for help and --version; 2 for no command or an unknown one.
int RunChatledgerCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace desktop_cli
