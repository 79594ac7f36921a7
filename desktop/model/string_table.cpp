#include "desktop/model/string_table.h"

#include "formats/program_texts.h"

namespace desktop_model {

std::u16string LoadString(uint32_t id) {
  const formats::ProgramTexts& shared = formats::DesktopTexts();
  if (id == shared.write_to_file_failed_id) return shared.write_to_file_failed;
  if (id == shared.file_validation_failed_id) return shared.file_validation_failed;
  switch (id) {
    case kIdsAppTitle: return u"Quillbright Chatledger v3.1";
    case kIdsExportCompleted: return u"Export Completed.";
    case kIdsImportCompleted: return u"Import Completed.";
    case kIdsContactsFailed: return u"Contacts failed to load.";
    case kIdsConfirmDeleteContact: return u"Confirm to delete this contact and its SMS messages ?";
    case kIdsConfirmDeleteMessages: return u"Confirm to delete these SMS?";
    case kIdsReady: return u"Ready";
    default: return {};
  }
}

}  // namespace desktop_model
