// The desktop program's own texts, by their string numbers.
#pragma once

#include <cstdint>
#include <string>

namespace desktop_model {

inline constexpr uint32_t kIdsAppTitle = 128;
inline constexpr uint32_t kIdsWriteToFileFailed = 129;
inline constexpr uint32_t kIdsExportCompleted = 130;
inline constexpr uint32_t kIdsFileValidationFailed = 131;
inline constexpr uint32_t kIdsImportCompleted = 132;
inline constexpr uint32_t kIdsContactsFailed = 133;
inline constexpr uint32_t kIdsConfirmDeleteContact = 134;
inline constexpr uint32_t kIdsConfirmDeleteMessages = 135;
inline constexpr uint32_t kIdsReady = 57345;

// The text of string |id|, or "" when the table has none.
std::u16string LoadString(uint32_t id);

}  // namespace desktop_model
