// The texts the backup and restore jobs end with, besides the formats' own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace device_jobs {

inline constexpr std::u16string_view kGetMsgListError = u"get msg list error.";
inline constexpr std::u16string_view kResetMsgListError = u"reset msg list error.";
inline constexpr std::u16string_view kGetSubFoldersError = u"get sub folders error.";
inline constexpr std::u16string_view kUnknownClassError = u"unknown message class name!";
inline constexpr std::u16string_view kCreateMessageError = u"Create message error!";
inline constexpr std::u16string_view kSaveSmsError = u"save sms error!";
// The only class restore accepts.
inline constexpr std::u16string_view kSmsMessageClass = u"IPM.SMStext";

// "No.%d:" with |number|.
std::u16string MessagePrefix(uint32_t number);
// "create folder '" + path + "' error."
std::u16string CreateFolderError(std::u16string_view path);
// |text| followed by a blank and |reason| (the system's or the store's words), or
// |text| alone when there is no reason.
std::u16string WithReason(std::u16string_view text, std::u16string_view reason);

}  // namespace device_jobs
