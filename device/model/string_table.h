// The phone program's own texts, by their string numbers.
#pragma once

#include <cstdint>
#include <string>

namespace device_model {

inline constexpr uint32_t kIdsAppTitle = 128;            // title and caption of result and error boxes
inline constexpr uint32_t kIdsAccountInitFailed = 129;
inline constexpr uint32_t kIdsWriteToFileFailed = 130;
inline constexpr uint32_t kIdsBackupCompleted = 131;
inline constexpr uint32_t kIdsFileValidationFailed = 132;
inline constexpr uint32_t kIdsRestoreCompleted = 133;
inline constexpr uint32_t kIdsExit = 134;                 // soft keys
inline constexpr uint32_t kIdsSave = 135;
inline constexpr uint32_t kIdsSaveAsSave = 10532;
inline constexpr uint32_t kIdsDone = 10533;
inline constexpr uint32_t kIdsFileCancel = 10623;
inline constexpr uint32_t kIdsCancel = 59281;
inline constexpr uint32_t kIdsMenu = 59282;

// The text of string |id|, or "" when the table has none.
std::u16string LoadString(uint32_t id);

}  // namespace device_model
