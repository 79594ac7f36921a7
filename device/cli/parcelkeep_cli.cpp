#include "device/cli/parcelkeep_cli.h"

#include "device/cli/job_command.h"
#include "device/cli/store_command.h"
#include "platform/command_line.h"

namespace device_cli {
namespace {

// Every option of every command, so that an option's value is never taken for the command.
constexpr platform::OptionRule kAllOptions[] = {
    {"--phone"},       {"--passphrase"},    {"--settings"},    {"--sender-name"}, {"--sender-address"},
    {"--delivery-time"}, {"--modify-time"}, {"--flags"},       {"--size"},        {"--recipient", true},
};

void PrintHelp(std::ostream& out) {
  out << "usage: parcelkeep-cli COMMAND [ARGS]\n"
         "\n"
         "Commands:\n"
      << platform::HelpLines(kJobCommands) << platform::HelpLines(kStoreCommands)
      << "  help                             show this text\n"
         "\n"
      << kStoreCommandNote
      << "  --settings FILE names the folder choice (default: settings.dat beside the\n"
         "  program).\n"
         "\n"
      << platform::kHelpEnding;
}

}  // namespace

int RunParcelkeepCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const platform::CommandLineProgram program{"parcelkeep-cli", SMSKEEP_VERSION, kAllOptions, PrintHelp};
  return platform::RunCommandLineProgram(
      program, args,
      [&](const platform::CommandCall& call) -> std::optional<int> {
        if (call.name == "store") return RunStoreCommand(call.args, out, err);
        if (call.name == "backup") return RunBackupCommand(call.args, out, err);
        if (call.name == "restore") return RunRestoreCommand(call.args, out, err);
        if (call.name == "settings") return RunSettingsCommand(call.args, out, err);
        return std::nullopt;
      },
      out, err);
}

}  // namespace device_cli
