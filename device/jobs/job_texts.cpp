/*
 * Builds the texts that backup and restore end with: the "No.N:" prefix, the create-folder error
 * and a text with its reason appended.
 */
#include "device/jobs/job_texts.h"

#include "platform/wide_text.h"

namespace device_jobs {

std::u16string MessagePrefix(uint32_t number) { return u"No." + platform::DecimalText(number) + u":"; }

std::u16string CreateFolderError(std::u16string_view path) {
  return u"create folder '" + std::u16string(path) + u"' error.";
}

std::u16string WithReason(std::u16string_view text, std::u16string_view reason) {
  std::u16string out(text);
  // An empty reason leaves the text alone, with no trailing blank.
  if (!reason.empty()) out.append(u" ").append(reason);
  return out;
}

}  // namespace device_jobs
