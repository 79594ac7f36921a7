// What an <mms> element of an Android XML backup holds beyond the message record: its
// own attributes, its addresses and its parts, each with every attribute as the file
// has it (names and values in UTF-8, as the parser gives them, in file order), and the
// parts' decoded data. docs/file-formats.md gives the mapping to the store.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/crypto.h"

namespace formats {

struct XmlAttribute {
  std::string name, value;
  bool operator==(const XmlAttribute&) const = default;
};
using XmlAttributes = std::vector<XmlAttribute>;

// The value of the first attribute named |name|; |fallback| when there is none.
std::string_view AttributeValue(const XmlAttributes& attributes, std::string_view name,
                                std::string_view fallback = {});

// The media type of a part's `ct` value: lower case, without parameters or trailing
// spaces ("Text/Plain; charset=utf-8" is "text/plain").
std::string MediaType(std::string_view ct);
// Whether a part with that `ct` is the presentation (application/smil), which says how
// the other parts are laid out and is no attachment of its own.
bool IsPresentationType(std::string_view ct);

// The attributes as one text for a store column: a JSON array of [name, value] pairs
// in order, e.g. [["seq","0"],["ct","image/jpeg"]]. Decoding gives back exactly the
// list encoded; false for a text that is no such array (|out| then holds nothing).
std::string EncodeAttributes(const XmlAttributes& attributes);
bool DecodeAttributes(std::string_view text, XmlAttributes& out);

// A part's data: the decoded bytes of its `data` attribute.
enum class PartDataState : int32_t {
  kNone = 0,         // the part has no `data` (a text part, a smil part, ...)
  kDecoded = 1,      // decoded: size bytes at offset in the reader's spool
  kUndecodable = 2,  // `data` was no base64: the bytes are lost, the part stays
};
struct PartData {
  PartDataState state = PartDataState::kNone;
  uint64_t offset = 0;  // where the bytes are in the reader's spool
  uint64_t size = 0;
  // The SHA-256 of the bytes once |digested|. The reader leaves it to whoever needs it
  // (DigestPartData): a store that holds the same bytes already knows their digest, and
  // comparing bytes costs far less than hashing them.
  bool digested = false;
  Sha256Digest sha256{};
};

struct MmsPart {
  // Every attribute in file order; `data` stays in its place with an empty value, its
  // bytes are in |data|.
  XmlAttributes attributes;
  PartData data;
};

struct MmsAddress {
  XmlAttributes attributes;  // `address`, `type`, `charset` and whatever else, in order
};

// Reads decoded part data, |size| bytes from |at| within the part. False with |error|
// when the bytes cannot be read.
class PartBytes {
 public:
  virtual ~PartBytes() = default;
  virtual bool Read(const PartData& data, uint64_t at, void* out, size_t size, std::u16string& error) const = 0;
};

// Sets |data|'s digest from its bytes, read from |bytes| in pieces (nothing to do when
// it is set or the part has no bytes). False with |error| when they cannot be read.
bool DigestPartData(const PartBytes& bytes, PartData& data, std::u16string& error);

struct MmsContent {
  XmlAttributes attributes;  // every attribute of <mms>, in file order
  std::vector<MmsAddress> addresses;
  std::vector<MmsPart> parts;
  // Where the decoded data can be read; owned by the reader, valid until it reads on.
  const PartBytes* bytes = nullptr;
};

}  // namespace formats
