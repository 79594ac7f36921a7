// Texts that the message-file formats show from the program's string table. Both
// programs carry the same words under different string numbers.
#pragma once

#include <cstdint>
#include <string>

namespace formats {

struct ProgramTexts {
  uint32_t write_to_file_failed_id;
  std::u16string write_to_file_failed;     // "Write to file failed."
  uint32_t file_validation_failed_id;
  std::u16string file_validation_failed;   // "File Validation Failed."
};

const ProgramTexts& DesktopTexts();  // strings 129 and 131
const ProgramTexts& DeviceTexts();   // strings 130 and 132

}  // namespace formats
