/*
 * Runs a backup or restore command from start to end on the calling thread. A file dialog picks
 * the file, a job is built over it, and a worker thread runs the job while ShowProgress blocks on
 * the job's counters and done flag. The thread is joined before the job and the format object are
 * destroyed. JobCommands builds the format object for each command and passes its own borrowed
 * references in a CommandContext; its clock supplies the local time the proposed backup name is
 * made from.
 */
#include "device/app/job_commands.h"

#include <thread>

#include "device/app/open_dialog.h"
#include "device/app/progress_dialog.h"
#include "device/app/save_as_dialog.h"
#include "device/jobs/backup_job.h"
#include "device/jobs/restore_job.h"
#include "device/model/settings.h"
#include "formats/message_file.h"
#include "formats/program_texts.h"
#include "platform/wait_budget.h"
#include "platform/wide_text.h"

namespace device_app {
namespace {

std::tm LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills a tm owned by the caller rather than a shared static one, which matters now
  // that jobs run on other threads.
  localtime_r(&now, &local);
  return local;
}

// Goes through the path's narrow string, taken as UTF-8, to the UTF-16 the jobs take.
std::u16string Wide(const std::filesystem::path& path) { return platform::Utf8ToUtf16(path.string()); }

}  // namespace

std::u16string DefaultBackupName(const std::tm& local) {
  return formats::DefaultMessageFileName(formats::Program::kPhone, local) + u".*";
}

void RunBackupCommand(const CommandContext& context, formats::CSmsIoBase& writer, const std::u16string& filter,
                      const std::tm& now) {
  std::u16string device_path;
  std::filesystem::path host_path;
  if (!AskSaveAs(context.window, context.phone, context.prompts, u"Save as", DefaultBackupName(now), filter,
                 device_path, host_path)) {
    return;
  }
  device_model::FolderSelection folders;
  // The folders are read again for every backup, so a selection saved in the settings dialog
  // applies to the next backup without a restart.
  device_model::LoadSettings(context.settings_file, folders);
  std::u16string result;
  // The job opens the store here and works on the worker: one budget for its waits.
  const platform::WaitScope waits;
  device_jobs::BackupJob job(context.platform, Wide(host_path), writer, folders, result);
  // Joined only after the dialog has seen done: the worker's last act is to set it.
  std::thread worker([&job, budget = waits.budget()] {
    const platform::WaitScope same(budget);
    device_jobs::BackupWorker(job);
  });
  ShowProgress(context.window, context.prompts, job.written, job.total, job.done, result);
  // join must happen before returning, because the lambda holds a reference to job, which lives in
  // this stack frame.
  worker.join();
}

void RunRestoreCommand(const CommandContext& context, formats::CSmsIoBase& reader, const std::u16string& pattern) {
  std::u16string device_path;
  std::filesystem::path host_path;
  if (!AskOpen(context.window, context.phone, context.prompts, u"Open", pattern, device_path, host_path)) return;
  std::u16string result;
  const platform::WaitScope waits;
  device_jobs::RestoreJob job(context.platform, Wide(host_path), reader, result);
  std::thread worker([&job, budget = waits.budget()] {
    const platform::WaitScope same(budget);
    device_jobs::RestoreWorker(job);
  });
  ShowProgress(context.window, context.prompts, job.index, job.total, job.done, result);
  worker.join();
}

JobCommands::JobCommands(messaging::MessagingPlatform& platform, const device::PhoneFolder& phone,
                         DevicePrompts& prompts, std::filesystem::path settings_file)
    : platform_(platform), phone_(phone), prompts_(prompts), settings_file_(std::move(settings_file)),
      clock_(LocalNow) {}

void JobCommands::Backup(QWidget* window, formats::FileFormat format) {
  formats::MessageFile file(format, formats::DeviceTexts());
  // Label and pattern joined by a bar, the form the Save as dialog takes.
  const std::u16string filter = std::u16string(file.info().filter_label) + u"|" + file.info().pattern;
  RunBackupCommand({window, platform_, phone_, prompts_, settings_file_}, file.io(), filter, clock_());
}

void JobCommands::Restore(QWidget* window) {
  // Restore always reads the Unicode format, whichever restore item or button started it.
  formats::MessageFile file(formats::FileFormat::kUsms, formats::DeviceTexts());
  RunRestoreCommand({window, platform_, phone_, prompts_, settings_file_}, file.io(), u"*.usms");
}

}  // namespace device_app
