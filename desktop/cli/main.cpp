// chatledger-cli: the desktop program's jobs without windows.
#include <iostream>
#include <string>
#include <vector>

#include "desktop/cli/chatledger_cli.h"

int main(int argc, char** argv) {
  return desktop_cli::RunChatledgerCli(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
