// Invented messages for trying the phone program without a phone: conversations with
// a few dozen contacts spread over the five special folders and some subfolders, in
// several scripts (Greek, Cyrillic, CJK, emoji beside Latin), multi-line texts,
// messages without recipients, and some that share a delivery time with another.
// The same count always gives the same messages.
#pragma once

#include <cstdint>
#include <string>

#include "device/store/device_store_session.h"

namespace device_cli {

// The folders the demo writes into, as restore would name them.
inline constexpr const char16_t* kDemoFolders[] = {
    u"Draft",     u"Inbox",           u"Inbox\\Family",   u"Inbox\\Work", u"Inbox\\Work\\2009",
    u"Outbox",    u"Sentedbox",       u"Sentedbox\\Work", u"Wastebox",    u"Wastebox\\Old"};

// Adds |count| messages to the store of |session| (which must be ready), creating the
// subfolders it needs. On failure returns false with the reason in |error|; the
// messages saved before it stay.
bool FillDemoStore(device::DeviceStoreSession& session, uint32_t count, std::u16string& error);

}  // namespace device_cli
