/*
 * Maps string numbers to the phone program's texts.
 */
#include "device/model/string_table.h"

#include "formats/program_texts.h"

namespace device_model {

std::u16string LoadString(uint32_t id) {
  const formats::ProgramTexts& shared = formats::DeviceTexts();
  // The two texts shared with the formats code are matched first, by the ids DeviceTexts carries,
  // before the fixed table. Any other unknown number gives an empty string.
  if (id == shared.write_to_file_failed_id) return shared.write_to_file_failed;
  if (id == shared.file_validation_failed_id) return shared.file_validation_failed;
  switch (id) {
    case kIdsAppTitle: return u"Quillbright Parcelkeep v3.1";
    case kIdsAccountInitFailed: return u"SMS Account Initialization Failed.";
    case kIdsBackupCompleted: return u"Backup Completed.";
    case kIdsRestoreCompleted: return u"Restore Completed.";
    case kIdsExit: return u"Exit";
    case kIdsSave: return u"Save";
    case kIdsSaveAsSave: return u"Save";
    case kIdsDone: return u"Done";
    case kIdsFileCancel: return u"Cancel";
    case kIdsCancel: return u"Cancel";
    case kIdsMenu: return u"Menu";
    default: return {};
  }
}

}  // namespace device_model
