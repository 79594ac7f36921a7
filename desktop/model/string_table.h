// The desktop program's own texts, by their string numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace desktop_model {

inline constexpr uint32_t kIdsAppTitle = 128;
inline constexpr uint32_t kIdsWriteToFileFailed = 129;
inline constexpr uint32_t kIdsExportCompleted = 130;
inline constexpr uint32_t kIdsFileValidationFailed = 131;
inline constexpr uint32_t kIdsImportCompleted = 132;
inline constexpr uint32_t kIdsContactsFailed = 133;
inline constexpr uint32_t kIdsReady = 57345;

// The text of string |id|, or "" when the table has none.
std::u16string LoadString(uint32_t id);

// "1 message", "3 messages": |count| and the word that fits it.
std::u16string CountText(int64_t count, std::u16string_view one, std::u16string_view many);

// The confirmations say what goes: "Delete 3 messages?", "Delete 1 message?".
std::u16string DeleteMessagesQuestion(int64_t count);
// "Delete the conversation with +491111(Anna), 42 messages?"; |label| is the contact's
// as the tree shows it.
std::u16string DeleteConversationQuestion(const std::u16string& label, int64_t count);

// What the message pane says while the store holds no message.
inline constexpr char16_t kEmptyStoreHint[] =
    u"No messages yet. Choose File \u203a Import to bring them in from a backup: .sms, .usms, or an Android "
    u"backup (.xml).";

}  // namespace desktop_model
