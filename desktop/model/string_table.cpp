/*
 * Supplies the desktop program's texts. LoadString answers two ids from the shared program texts
 * and the rest from its own table. The count helpers build the delete confirmations.
 */
#include "desktop/model/string_table.h"

#include "formats/program_texts.h"
#include "platform/wide_text.h"

namespace desktop_model {

std::u16string LoadString(uint32_t id) {
  const formats::ProgramTexts& shared = formats::DesktopTexts();
  // The shared ids are checked before the switch, so they win over any case below with the same
  // number.
  if (id == shared.write_to_file_failed_id) return shared.write_to_file_failed;
  if (id == shared.file_validation_failed_id) return shared.file_validation_failed;
  switch (id) {
    case kIdsAppTitle: return u"Quillbright Chatledger v3.1";
    case kIdsExportCompleted: return u"Export Completed.";
    case kIdsImportCompleted: return u"Import Completed.";
    case kIdsContactsFailed: return u"Contacts failed to load.";
    case kIdsReady: return u"Ready";
    default: return {};
  }
}

std::u16string CountText(int64_t count, std::u16string_view one, std::u16string_view many) {
  // Only exactly 1 takes the singular: 0 gives "0 messages".
  return platform::DecimalText(count) + u" " + std::u16string(count == 1 ? one : many);
}

namespace {

std::u16string Messages(int64_t count) { return CountText(count, u"message", u"messages"); }

}  // namespace

std::u16string DeleteMessagesQuestion(int64_t count) { return u"Delete " + Messages(count) + u"?"; }

std::u16string DeleteConversationQuestion(const std::u16string& label, int64_t count) {
  return u"Delete the conversation with " + label + u", " + Messages(count) + u"?";
}

}  // namespace desktop_model
