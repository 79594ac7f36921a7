// Reads a fuzz input as an Android XML backup, the way the import reads one: root,
// count, then messages while the reader says one follows. Shared by the libFuzzer
// target, the seed writer and the regression test. The XML reader has no checksum
// to get past, so the input is the file as it is.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "formats/android_xml_io.h"
#include "fuzz/reader_driver.h"
#include "platform/wide_text.h"

namespace smskeep_fuzz {

struct XmlOutcome {
  bool validated = false;
  int32_t read = 0;  // messages read before the end or the first failure
};

inline XmlOutcome ReadXmlFile(const std::string& path) {
  XmlOutcome outcome;
  formats::CAndroidXmlIo io;
  platform::File file;
  std::u16string error, ignored;
  if (!io.BeginRestore(platform::Utf8ToUtf16(path), file, error)) return outcome;
  uint32_t total = 0;
  if (io.ReadValidate(file, error) && io.ReadTotal(file, total, error)) {
    outcome.validated = true;
    while (outcome.read < kMaxMessages && io.HasNextMessage(file)) {
      formats::SmsMessage message;
      formats::RecipientList recipients;
      if (!io.ReadSms(file, message, recipients, error)) break;
      ++outcome.read;
    }
  }
  io.EndRestore(file, ignored);
  return outcome;
}

inline XmlOutcome RunXmlInput(std::string_view input, const std::string& path) {
  WriteBytes(path, input);
  return ReadXmlFile(path);
}

}  // namespace smskeep_fuzz
