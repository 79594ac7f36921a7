// What a writer reads of a multimedia message beyond its record: the <mms> element's
// attributes, its addresses and its parts, as the store kept them from the backup
// (formats/mms_content.h), and a source that streams each part's bytes. The desktop
// program fills it from its store; formats/ never sees the store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/mms_content.h"

namespace formats {

// Hands the decoded bytes of a part to |sink| in pieces, in order; a sink that returns
// false stops the reading. False with |error| (the whole text) when the bytes cannot be
// read, or when the sink stopped.
class PartDataSource {
 public:
  virtual ~PartDataSource() = default;
  virtual bool ReadPart(size_t part, const std::function<bool(std::string_view)>& sink,
                        std::u16string& error) const = 0;
};

struct OutgoingPart {
  XmlAttributes attributes;  // every attribute in stored order; `data` empty in its place
  PartDataState state = PartDataState::kNone;
  uint64_t size = 0;         // bytes of data when decoded
};

struct OutgoingMms {
  XmlAttributes attributes;  // of <mms>, in stored order
  std::vector<MmsAddress> addresses;
  std::vector<OutgoingPart> parts;
  // Where the parts' bytes come from, by index into |parts|; null when none has data.
  const PartDataSource* data = nullptr;
};

// What a writer puts in `data` for a part whose bytes could not be decoded when it was
// read: no base64 (the '(' is outside the alphabet), so a reader keeps the part as
// undecodable again instead of taking it for an empty attachment.
inline constexpr std::string_view kUndecodableDataValue = "(undecodable)";

}  // namespace formats
