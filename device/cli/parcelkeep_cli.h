// parcelkeep-cli as a whole: finds the command among the arguments (options may come
// first: "--phone DIR store list"), answers help and --version, and runs the command.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace device_cli {

// |args| are the program's arguments without its name. Exit status: the command's;
// 0 for help and --version; 2 for no command or an unknown one.
int RunParcelkeepCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace device_cli
