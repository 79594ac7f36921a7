// The message and recipient records that every backup file, export and store carries.
// Field names are the desktop store's column names.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace formats {

struct SmsMessage {
  int64_t MsgID = 0;            // row id in the desktop store; 0 while not stored
  std::u16string Sender;        // display name; may be empty
  std::u16string SendAddress;   // phone number as the phone's store gives it
  std::u16string Subject;       // the message text, any length, line breaks kept
  std::u16string MsgClass;      // "IPM.SMStext" for messages from the phone
  std::u16string Folder;        // folder path, see below
  uint32_t HWMTime = 0;         // last modification, FILETIME high half
  uint32_t LWMTime = 0;         //   and low half
  uint32_t HWDTime = 0;         // delivery, FILETIME high half
  uint32_t LWDTime = 0;         //   and low half
  uint32_t MsgFlag = 0;         // status flags, kept unchanged
  uint32_t MsgSize = 0;         // size as the phone gives it, kept unchanged
};

struct SmsRecipient {
  int64_t MsgRecID = 0;         // row id in the desktop store; readers leave it 0
  std::u16string RecAddress;
  std::u16string RecName;
  uint32_t RecFlag = 0;         // recipient type as the phone's store gives it
  int64_t MsgID = 0;            // owning message in the desktop store
};

// Readers append recipients they create; the list's owner frees them.
using RecipientList = std::vector<std::unique_ptr<SmsRecipient>>;

// A folder path is a top-level name, then each nested folder's name, joined by
// single backslashes: "Inbox\Family".
inline constexpr char16_t kFolderSeparator = u'\\';
inline constexpr std::u16string_view kDraftFolder = u"Draft";
inline constexpr std::u16string_view kInboxFolder = u"Inbox";
inline constexpr std::u16string_view kOutboxFolder = u"Outbox";
inline constexpr std::u16string_view kSentFolder = u"Sentedbox";
inline constexpr std::u16string_view kDeletedFolder = u"Wastebox";
inline constexpr std::array<std::u16string_view, 5> kTopLevelFolders = {
    kDraftFolder, kInboxFolder, kOutboxFolder, kSentFolder, kDeletedFolder};

// The message class of every message taken from the phone.
inline constexpr std::u16string_view kSmsMessageClass = u"IPM.SMStext";

}  // namespace formats
