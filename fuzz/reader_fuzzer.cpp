// One libFuzzer target per reader; the build picks the reader by name.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/reader_driver.h"

namespace {

constexpr smskeep_fuzz::Reader kReader = smskeep_fuzz::ReaderNamed(SMSKEEP_FUZZ_READER);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Static, so the file is removed when libFuzzer ends the run normally.
  static const smskeep_fuzz::ScratchFile scratch(kReader);
  smskeep_fuzz::RunInput(kReader, std::string_view(reinterpret_cast<const char*>(data), size),
                         scratch.path());
  return 0;
}
