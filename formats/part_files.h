// Message parts as files a person keeps: the readable name a part gets and how it is
// saved in a folder without replacing anything. The names sort by time and say whose
// the part is: "YYYY-MM-DD_HHMMSS_Contact_PartName", e.g.
// "2024-03-01_122955_Ann_IMG_0042.jpg". A name never replaces a file: when taken, the
// next free one of "NAME (2).ext", "NAME (3).ext", ... is used.
//
// Used by every writer of part files (saving attachments, the web page's folder), so
// that one rule names them all. Failures are a false result and a text; nothing throws.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "formats/mms_content.h"
#include "formats/sms_message.h"
#include "platform/file.h"

namespace formats {

// Bytes of a file name piece at most; the whole name stays far below the 255 of
// common file systems.
inline constexpr size_t kMaxNamePieceBytes = 80;

// |text| as a piece of a file name: no '/', '\\', NUL or other control character
// (each becomes '_'), no leading '.', at most kMaxNamePieceBytes (whole UTF-8
// characters); |fallback| when nothing is left.
std::string SafeFileNamePiece(std::string_view text, std::string_view fallback);

// The name a part goes by: its `name`, else its `fn`; empty when neither holds one
// ("null" is none).
std::string PartName(const XmlAttributes& attributes);

// The file name for the part at place |ord| (from 0) named |part_name| of a message
// delivered at |time_text| (TimeText, local; "" when undated): the time, the contact
// (the sender's name or address, else the first recipient's name or address) and the
// part's name (else "part" and its place, from 1).
std::string AttachmentFileName(std::u16string_view time_text, std::u16string_view sender_name,
                               std::u16string_view sender_address, const RecipientList& recipients,
                               std::string_view part_name, int64_t ord);

// A part's size as people read it: "512 bytes", "3.4 KB", "1.2 MB", KB and MB being 10^3
// and 10^6 bytes as in the import's result, one decimal.
std::string PartSizeText(uint64_t bytes);

// Writes a new file's bytes; false with the whole error text. |path| is the file's
// name for error texts.
using FileContent = std::function<bool(platform::File& file, const std::u16string& path, std::u16string& error)>;

// Creates a file in |folder| under |name|, or the first free suffixed name, and has
// |write| fill it; the file appears whole and synced, or not at all. |saved| receives
// the name used.
bool SaveUnderFreeName(const std::string& folder, const std::string& name, const FileContent& write,
                       std::string& saved, std::u16string& error);

}  // namespace formats
