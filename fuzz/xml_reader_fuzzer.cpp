// The libFuzzer target for the Android XML reader: its byte filter, the parser
// behind it and the mapping into records.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/xml_reader_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const smskeep_fuzz::ScratchFile scratch("xml");
  smskeep_fuzz::RunXmlInput(std::string_view(reinterpret_cast<const char*>(data), size), scratch.path());
  return 0;
}
