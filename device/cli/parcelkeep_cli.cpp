/*
 * Dispatches parcelkeep-cli's arguments to the store, backup, restore and settings commands.
 * RunCommandLineProgram is given every option of every command, so that it can tell an option's
 * value from the command's name. It is also given a callback that maps the name to its runner, and
 * a name the callback does not know comes back as nullopt. PrintHelp builds the program-wide help
 * from the job and store command tables and shows the phone folder and settings file used by
 * default.
 */
#include "device/cli/parcelkeep_cli.h"

#include "device/cli/job_command.h"
#include "device/cli/store_command.h"
#include "device/model/settings.h"
#include "device/phone/phone_folder.h"
#include "platform/command_line.h"
#include "platform/terminal_text.h"
#include "platform/wide_text.h"

namespace device_cli {
namespace {

// Every option of every command, so that an option's value is never taken for the command.
constexpr platform::OptionRule kAllOptions[] = {
    {"--phone"},       {"--passphrase"},    {"--settings"},    {"--sender-name"}, {"--sender-address"},
    {"--delivery-time"}, {"--modify-time"}, {"--flags"},       {"--size"},        {"--recipient", true},
};

// Control characters are escaped but backslashes are kept, since in a path they only separate
// names.
std::string PathText(const std::filesystem::path& path) {
  return platform::TerminalText(platform::Utf8ToUtf16(path.string()), platform::Backslashes::kKeep);
}

void PrintHelp(std::ostream& out) {
  out << "usage: parcelkeep-cli COMMAND [ARGS]\n"
         "\n"
         "Commands:\n"
      << platform::HelpLines(kJobCommands) << platform::HelpLines(kStoreCommands)
      << "  help                             show this text\n"
         "\n"
      << kStoreCommandNote
      << "  --settings FILE names the folder choice (default: settings.dat in the\n"
         "  program's data folder).\n"
         "\n"
      << "Phone used without --phone: " << PathText(device::PhoneFolder::FromEnvironment().Root()) << "\n"
      << "Settings used without --settings: " << PathText(device_model::DefaultSettingsPath()) << "\n"
      << "\n"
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
