// The pieces of an Android XML backup as our writer makes them: the header with a
// count that is filled in at the end, and the <sms> elements of one message. They
// follow the attribute set that the Android backup apps write and read back, so
// those apps accept the file. docs/file-formats.md gives the mapping.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "formats/outgoing_message.h"

namespace formats::android_xml {

// The XML declaration and the root's start tag. The count's digits are followed by
// spaces up to a fixed width, so the count can be overwritten in place once known.
std::string Header(uint32_t count);
// Where in Header the count's field starts, and how long the field is.
size_t CountFieldOffset();
std::string CountField(uint32_t count);

inline constexpr std::string_view kFooter = "</smses>\n";

// Appends the <sms> elements of |message|, one line each, and returns how many. A
// received message is one element from its sender. A message of the phone's owner
// is one element per recipient, as an SMS goes to one address; without recipients
// it is one element with an empty address.
uint32_t AppendSmsElements(const OutgoingMessage& message, const RecipientList& recipients, std::string& out);

// Appends the <mms> element of |message| (whose Mms() is |mms|): its attributes in
// stored order (`read` from the record's flags, which the user may have changed), every
// <part> in stored order with `data` as base64 streamed from mms.data, and every
// <addr>. Whenever |out| holds |piece| bytes or more, |flush| is called to take them
// (and empty |out|), so memory holds a piece and not an attachment. False with |error|
// when a part's bytes cannot be read or |flush| fails (its error).
using FlushBytes = std::function<bool(std::u16string& error)>;
bool AppendMmsElement(const OutgoingMessage& message, const OutgoingMms& mms, std::string& out,
                      const FlushBytes& flush, std::u16string& error, size_t piece = size_t{192} << 10);

}  // namespace formats::android_xml
