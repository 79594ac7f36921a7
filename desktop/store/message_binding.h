// The values a message's row is written with, made once so that the insert, the plain
// duplicate test and the duplicate index bind and compare exactly the same values.
#pragma once

#include <cstdint>
#include <string>

#include "desktop/store/sqlite_database.h"
#include "desktop/store/sqlite_param.h"
#include "formats/sms_message.h"

namespace desktop_store {

// A text column's value: NULL for an empty text. The engine takes a bound text up to
// its first zero byte, so a text holding U+0000 is stored shortened, and the duplicate
// index must hash it the same way.
inline korr::CSqliteParam TextOrNull(const std::string& utf8) {
  return utf8.empty() ? korr::MakeNull() : korr::MakeText(utf8);
}
inline std::string_view BoundText(const std::string& utf8) { return std::string_view(utf8.c_str()); }

// The 32-bit words are kept as signed 64-bit values, sign-extended.
inline int64_t StoredWord(uint32_t word) { return static_cast<int32_t>(word); }

// Holds the UTF-8 texts the parameters point at: keep it alive while they are bound.
struct MessageBinding {
  explicit MessageBinding(const formats::SmsMessage& m)
      : send_address(korr::ToUtf8(m.SendAddress)),
        sender(korr::ToUtf8(m.Sender)),
        subject(korr::ToUtf8(m.Subject)),
        msg_class(korr::ToUtf8(m.MsgClass)),
        folder(korr::ToUtf8(m.Folder)),
        message(m) {}

  // The eight columns that make two messages the same, in their compared order:
  // SendAddress, Sender, Subject, MsgClass, Folder, LWDTime, HWDTime, MsgFlag.
  korr::CSqliteParams DuplicateParams() const {
    return {TextOrNull(send_address), TextOrNull(sender), TextOrNull(subject),
            TextOrNull(msg_class),    TextOrNull(folder), korr::MakeInt64(static_cast<int32_t>(message.LWDTime)),
            korr::MakeInt64(static_cast<int32_t>(message.HWDTime)), FlagParam()};
  }

  korr::CSqliteParam FlagParam() const {
    return message.MsgFlag == 0 ? korr::MakeNull() : korr::MakeInt(static_cast<int32_t>(message.MsgFlag));
  }

  std::string send_address, sender, subject, msg_class, folder;
  const formats::SmsMessage& message;
};

}  // namespace desktop_store
