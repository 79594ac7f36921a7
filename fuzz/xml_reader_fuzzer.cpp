// The libFuzzer target for the Android XML reader: its byte filter, the parser
// behind it and the mapping into records.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "fuzz/xml_reader_driver.h"

namespace {

// Removed when libFuzzer ends the run normally.
struct Scratch {
  std::string path = smskeep_fuzz::XmlScratchPath();
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Scratch scratch;
  smskeep_fuzz::RunXmlInput(std::string_view(reinterpret_cast<const char*>(data), size), scratch.path);
  return 0;
}
