/*
 * Runs the backup, restore and settings commands of the command-line tool. Each starts with Parse,
 * which answers --help (status 0) or bad usage (status 2), or else lets the command go on. Backup
 * and restore open the phone store and run their job's worker on a thread they join at once. The
 * exit status is 0 only when the result text equals the completion text. Settings prints the five
 * folder choices, or first saves new ones given as 0/1 characters.
 */
#include "device/cli/job_command.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "device/cli/phone_store.h"
#include "device/jobs/backup_job.h"
#include "device/jobs/restore_job.h"
#include "device/model/settings.h"
#include "device/model/string_table.h"
#include "formats/esms_io.h"
#include "formats/message_file.h"
#include "formats/usms_io.h"
#include "platform/system_message.h"
#include "platform/terminal_text.h"
#include "platform/wait_budget.h"
#include "platform/wide_text.h"

namespace device_cli {

// HelpOf looks usage texts up here, so every command name the functions below pass must appear in
// this table.
const platform::CommandHelp kJobCommands[3] = {
    {"backup", "backup FORMAT FILE [--passphrase TEXT] [--phone DIR] [--settings FILE]",
     "back the folders chosen in settings.dat up into FILE;\n"
     "FORMAT is sms, usms, txt-ansi, txt-unicode, txt-utf8,\n"
     "csv-ansi, csv-utf8, android-xml or esms (passphrase\n"
     "default: $PARCELKEEP_ESMS_PASSPHRASE, else tqv)"},
    {"restore", "restore FILE [--phone DIR]", "restore a .usms file into the phone's store"},
    {"settings", "settings [FLAGS] [--settings FILE]",
     "show the folders a backup takes, or set them as five\n"
     "0/1 characters for Draft, Inbox, Outbox, Sent items\n"
     "and Deleted items (settings 01010)"},
};

namespace {

using platform::Utf8ToUtf16;

// Indexed as FolderSelection's folders, which is also the order of the characters in the settings
// FLAGS operand.
constexpr const char* kFolderLabels[device_model::kFolderCount] = {"Draft", "Inbox", "Outbox", "Sent items",
                                                                  "Deleted items"};

// Each command's accepted options, passed to ParseCommandLine as |known|.
constexpr platform::OptionRule kBackupOptions[] = {{"--passphrase"}, {"--phone"}, {"--settings"}};
constexpr platform::OptionRule kRestoreOptions[] = {{"--phone"}};
constexpr platform::OptionRule kSettingsOptions[] = {{"--settings"}};

// Negative, so it can never be mistaken for the exit statuses 0 or 2 that Parse returns.
constexpr int kRun = -1;

// |command| must be one of kJobCommands' names, since the lookup's result is dereferenced
// unchecked.
const platform::CommandHelp& HelpOf(std::string_view command) {
  return *platform::FindCommandHelp(kJobCommands, command);
}

// Prints the complaint with |detail| and then the command's usage line, both to |err|; bad usage
// always exits with 2.
int Usage(std::ostream& err, std::string_view command, const std::string& detail = "") {
  err << platform::BadUsage("parcelkeep-cli", command, detail)
      << platform::CommandUsage("parcelkeep-cli", HelpOf(command));
  return 2;
}

// |line| holds the operands and the options in |known|. kRun when the command is to
// run; otherwise the exit status, its text printed: 0 for --help, 2 for bad usage.
int Parse(const std::vector<std::string>& args, std::span<const platform::OptionRule> known, std::string_view command,
          std::ostream& out, std::ostream& err, platform::ParsedCommandLine& line) {
  // Help is checked before the parse error, so --help yields status 0 even when an error is also
  // set.
  line = platform::ParseCommandLine(args, known);
  if (line.help) {
    out << platform::CommandUsage("parcelkeep-cli", HelpOf(command));
    return 0;
  }
  if (!line.error.empty()) return Usage(err, command, line.error);
  return kRun;
}

// --settings overrides the default settings path for both backup and settings.
std::filesystem::path SettingsFile(const platform::ParsedCommandLine& line) {
  const std::optional<std::string> file = line.Value("--settings");
  return file ? std::filesystem::path(*file) : device_model::DefaultSettingsPath();
}

// A result or failure, which may quote a folder of the file or the phone's path: one
// line, and nothing in it that the terminal would act on.
int Print(std::ostream& out, const std::u16string& text, int status) {
  // Backslashes are kept because folder paths in results use them as separators.
  out << platform::TerminalText(text, platform::Backslashes::kKeep) << "\n";
  return status;
}

// Prints the job's result; success is the completion text the window would show.
int Finish(const std::u16string& result, uint32_t completed_id, std::ostream& out) {
  // Any other text, an empty result included, counts as failure with status 1.
  return Print(out, result, result == device_model::LoadString(completed_id) ? 0 : 1);
}

}  // namespace

int RunBackupCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  platform::ParsedCommandLine line;
  if (const int status = Parse(args, kBackupOptions, "backup", out, err, line); status != kRun) return status;
  const std::vector<std::string>& positional = line.operands;
  // Exactly FORMAT and FILE; any other count is a usage error.
  if (positional.size() != 2) return Usage(err, "backup");
  const std::string& format = positional[0];
  std::unique_ptr<formats::MessageFile> file;
  std::unique_ptr<formats::CESmsIo> encrypted;
  if (format == "esms") {
    const std::optional<std::string> passphrase = line.Value("--passphrase");
    encrypted = std::make_unique<formats::CESmsIo>(passphrase ? Utf8ToUtf16(*passphrase)
                                                              : formats::EsmsPassphraseSetting());
  } else if (const std::optional<formats::FileFormat> known = formats::FormatNamed(format, formats::Program::kPhone)) {
    // Rejected with status 2 but with only the one line, without the usage text.
    if (line.Has("--passphrase")) {
      err << "parcelkeep-cli backup: --passphrase applies to esms only\n";
      return 2;
    }
    file = std::make_unique<formats::MessageFile>(*known, formats::DeviceTexts());
  } else {
    return Usage(err, "backup", "unknown format '" + format + "'");
  }
  // |writer| refers into whichever object was made; both live until the function returns, after
  // the worker has finished with them.
  formats::CSmsIoBase& writer = encrypted ? static_cast<formats::CSmsIoBase&>(*encrypted) : file->io();

  const platform::WaitScope waits;  // the command's, its worker's too
  std::u16string error;
  // An empty optional means no --phone, and OpenPhoneStore decides the folder; a failure is
  // printed to |out| with status 1.
  const auto phone = OpenPhoneStore(line.Value("--phone"), error);
  if (!phone) return Print(out, error, 1);
  device_model::FolderSelection folders;
  // Its result is not checked; the backup runs with whatever selection |folders| holds afterwards.
  device_model::LoadSettings(SettingsFile(line), folders);
  std::u16string result;
  device_jobs::BackupJob job(*phone, Utf8ToUtf16(positional[1]), writer, folders, result);
  // |job| is captured by reference, which the join right after keeps valid; |budget| gives the
  // worker's waits the same limit as this command's.
  std::thread worker([&job, budget = waits.budget()] {
    const platform::WaitScope same(budget);
    device_jobs::BackupWorker(job);
  });
  worker.join();
  return Finish(result, device_model::kIdsBackupCompleted, out);
}

int RunRestoreCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  platform::ParsedCommandLine line;
  if (const int status = Parse(args, kRestoreOptions, "restore", out, err, line); status != kRun) return status;
  const std::vector<std::string>& positional = line.operands;
  // Exactly one FILE, read as .usms by the reader below, whatever its extension.
  if (positional.size() != 1) return Usage(err, "restore");
  const platform::WaitScope waits;  // the command's, its worker's too
  std::u16string error;
  const auto phone = OpenPhoneStore(line.Value("--phone"), error);
  if (!phone) return Print(out, error, 1);
  formats::CUSmsIo reader(formats::DeviceTexts());
  std::u16string result;
  device_jobs::RestoreJob job(*phone, Utf8ToUtf16(positional[0]), reader, result);
  std::thread worker([&job, budget = waits.budget()] {
    const platform::WaitScope same(budget);
    device_jobs::RestoreWorker(job);
  });
  worker.join();
  return Finish(result, device_model::kIdsRestoreCompleted, out);
}

int RunSettingsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  platform::ParsedCommandLine line;
  if (const int status = Parse(args, kSettingsOptions, "settings", out, err, line); status != kRun) return status;
  const std::vector<std::string>& positional = line.operands;
  // Either no operand, which shows the saved selection, or one operand of exactly kFolderCount
  // characters, each 0 or 1.
  const bool flags_ok = positional.empty() ||
                        (positional.size() == 1 && positional[0].size() == device_model::kFolderCount &&
                         positional[0].find_first_not_of("01") == std::string::npos);
  if (!flags_ok) return Usage(err, "settings", "FLAGS must be five 0/1 characters");
  const std::filesystem::path file = SettingsFile(line);
  device_model::FolderSelection folders;
  if (positional.empty()) {
    device_model::LoadSettings(file, folders);
  } else {
    // Character k sets folder k: "01010" turns Inbox and Sent items on and Draft, Outbox and
    // Deleted items off.
    for (size_t k = 0; k < device_model::kFolderCount; ++k) folders.folders[k] = positional[0][k] == '1';
    // A failed save prints the system's message with status 1 and lists nothing.
    if (!device_model::SaveSettings(file, folders)) return Print(out, platform::SystemMessage(), 1);
  }
  // Lists the selection just loaded or just saved; "on   " and "off  " have the same width, so the
  // labels line up.
  for (size_t k = 0; k < device_model::kFolderCount; ++k) {
    out << (folders.folders[k] ? "on   " : "off  ") << kFolderLabels[k] << "\n";
  }
  return 0;
}

}  // namespace device_cli
