// The pieces of an Android XML backup as our writer makes them: the header with a
// count that is filled in at the end, and the <sms> elements of one message. They
// follow the attribute set that the Android backup apps write and read back, so
// those apps accept the file. docs/file-formats.md gives the mapping.
#pragma once

#include <cstdint>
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

}  // namespace formats::android_xml
