#include "device/jobs/job_texts.h"

#include "platform/wide_text.h"

namespace device_jobs {

std::u16string MessagePrefix(uint32_t number) { return u"No." + platform::DecimalText(number) + u":"; }

std::u16string CreateFolderError(std::u16string_view path) {
  return u"create folder '" + std::u16string(path) + u"' error.";
}

}  // namespace device_jobs
