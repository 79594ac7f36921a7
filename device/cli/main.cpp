// parcelkeep-cli: the phone program's store and jobs without windows, on the
// simulated phone.
#include <iostream>
#include <string>
#include <vector>

#include "device/cli/parcelkeep_cli.h"

int main(int argc, char** argv) {
  return device_cli::RunParcelkeepCli(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
