#include "device/store/failure_reason.h"

#include <cerrno>

#include "device/store/platform_memory.h"
#include "platform/system_message.h"

namespace device {

std::u16string FailureReason(messaging::MessagingPlatform& platform, messaging::IMAPIProp& object,
                             messaging::Status result) {
  messaging::MapiError* error = nullptr;
  std::u16string reason;
  if (object.GetLastError(result, messaging::MAPI_UNICODE, &error) == messaging::MAPI_OK && error) {
    if (error->error) reason = error->error;
  }
  ScopedBuffer hold(platform, error);
  if (reason.empty() && result == messaging::MAPI_E_NO_MEMORY) reason = OutOfMemoryReason();
  return reason;
}

std::u16string OutOfMemoryReason() { return platform::SystemMessageFor(ENOMEM); }

}  // namespace device
