/*
 * Holds both programs' string numbers with the same words; each table is built once, on first
 * call, and lives as long as the program.
 */
#include "formats/program_texts.h"

namespace formats {
namespace {
constexpr char16_t kWriteToFileFailed[] = u"Write to file failed.";
constexpr char16_t kFileValidationFailed[] = u"File Validation Failed.";
}  // namespace

const ProgramTexts& DesktopTexts() {
  static const ProgramTexts texts{129, kWriteToFileFailed, 131, kFileValidationFailed};
  return texts;
}

const ProgramTexts& DeviceTexts() {
  static const ProgramTexts texts{130, kWriteToFileFailed, 132, kFileValidationFailed};
  return texts;
}

}  // namespace formats
