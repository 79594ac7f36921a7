// Where XmlPrefilter sends the value of a <part>'s `data` attribute (an attachment in
// base64) instead of passing it to the parser: the bytes as they stream, between a
// BeginData and an EndData, in pieces of any size. The parser sees the number BeginData
// gave in the value's place, so that whoever reads the element can ask for its data.
#pragma once

#include <cstdint>
#include <string_view>

namespace formats {

class PartDataSink {
 public:
  virtual ~PartDataSink() = default;
  // A value starts; the number the parser sees for it (a new one each time).
  virtual uint64_t BeginData() = 0;
  // The value's raw bytes, as in the file (base64, line breaks, references).
  virtual void WriteData(std::string_view raw) = 0;
  // The value's closing quote was reached.
  virtual void EndData() = 0;
};

}  // namespace formats
