/*
 * Turns a failed store call into the store's own text for why it failed. FailureReason asks one
 * object and BatchFailureReason asks the platform; both hand the answer to Answer, which copies
 * the text, frees the error buffer, and falls back to the system's out-of-memory text when no
 * reason was given for a failed allocation.
 */
#include "device/store/failure_reason.h"

#include <cerrno>

#include "device/store/platform_memory.h"
#include "platform/system_message.h"

namespace device {
namespace {

// The text of what a GetLastError-style question handed out, then freed.
std::u16string Answer(messaging::MessagingPlatform& platform, messaging::Status asked, messaging::MapiError* error,
                      messaging::Status result) {
  std::u16string reason;
  // The text is taken only when the question itself succeeded and gave a non-null error with text.
  if (asked == messaging::MAPI_OK && error && error->error) reason = error->error;
  // The buffer is freed after the text was copied, and also when no text was taken.
  ScopedBuffer hold(platform, error);
  // The fallback applies only to MAPI_E_NO_MEMORY; any other failure without a reason gives an
  // empty text.
  if (reason.empty() && result == messaging::MAPI_E_NO_MEMORY) reason = OutOfMemoryReason();
  return reason;
}

}  // namespace

std::u16string FailureReason(messaging::MessagingPlatform& platform, messaging::IMAPIProp& object,
                             messaging::Status result) {
  messaging::MapiError* error = nullptr;
  const messaging::Status asked = object.GetLastError(result, messaging::MAPI_UNICODE, &error);
  return Answer(platform, asked, error, result);
}

std::u16string BatchFailureReason(messaging::MessagingPlatform& platform, messaging::Status result) {
  messaging::MapiError* error = nullptr;
  const messaging::Status asked = platform.GetLastBatchError(result, messaging::MAPI_UNICODE, &error);
  return Answer(platform, asked, error, result);
}

std::u16string OutOfMemoryReason() { return platform::SystemMessageFor(ENOMEM); }

}  // namespace device
