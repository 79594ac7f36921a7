// Results and flags of the messaging platform.
//
// A status is 0 on success. A set top bit means failure: the call changed nothing and
// handed out nothing (every output is null or zero). Any other non-zero value is a
// warning: the call did its work and its outputs must be freed like a success's.
#pragma once

#include <cstdint>

namespace messaging {

using Status = uint32_t;

inline constexpr bool Failed(Status status) { return (status & 0x80000000u) != 0; }
inline constexpr bool IsWarning(Status status) { return status != 0 && !Failed(status); }

inline constexpr Status MAPI_OK = 0;

// Warnings.
// GetProps: at least one asked-for property is absent; its slot holds an error value.
inline constexpr Status MAPI_W_VALUES_MISSING = 0x00040380;
// DeleteMessages: some entries were not deleted (not found in the folder).
inline constexpr Status MAPI_W_PARTIAL_COMPLETION = 0x00040680;

// Failures.
inline constexpr Status MAPI_E_FAILURE = 0x80004005;          // generic failure
inline constexpr Status MAPI_E_NO_MEMORY = 0x8007000E;        // allocation failed
inline constexpr Status MAPI_E_BAD_ARGUMENT = 0x80070057;     // argument out of range
inline constexpr Status MAPI_E_NO_SUPPORT = 0x80040102;       // flag or mode not offered
inline constexpr Status MAPI_E_BAD_ENTRYID = 0x80040107;      // entry identifier malformed
inline constexpr Status MAPI_E_NOT_FOUND = 0x8004010F;        // object or property absent
inline constexpr Status MAPI_E_STORAGE = 0x80040110;          // the backing file failed
inline constexpr Status MAPI_E_LOGGED_OFF = 0x80040111;       // session used after Logoff
inline constexpr Status MAPI_E_COLLISION = 0x80040604;        // a folder of that name exists
inline constexpr Status MAPI_E_NO_RECIPIENTS = 0x80040607;    // message has no recipient
inline constexpr Status MAPI_E_TOO_COMPLEX = 0x80040117;      // restriction not offered

// Flags.
inline constexpr uint32_t MAPI_UNICODE = 0x80000000;
inline constexpr uint32_t OPEN_IF_EXISTS = 0x00000001;
inline constexpr uint32_t MAPI_BEST_ACCESS = 0x00000010;
inline constexpr uint32_t MODRECIP_ADD = 0x00000002;

// Table positions for SeekRow.
using Bookmark = uint32_t;
inline constexpr Bookmark BOOKMARK_BEGINNING = 0;
inline constexpr Bookmark BOOKMARK_CURRENT = 1;
inline constexpr Bookmark BOOKMARK_END = 2;

// Restrictions for FindRow: a property compared with a value, for equality.
inline constexpr uint32_t RES_PROPERTY = 4;
inline constexpr uint32_t RELOP_EQ = 4;

// Folder type for CreateFolder: the only one offered, an ordinary folder.
inline constexpr uint32_t FOLDER_GENERIC = 0;

}  // namespace messaging
