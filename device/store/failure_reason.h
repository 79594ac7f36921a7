// The store's own words for why a call on one of its objects, or a batch's commit,
// failed, which the jobs put behind their texts ("save sms error! database or disk is
// full").
#pragma once

#include <string>

#include "device/messaging/messaging.h"

namespace device {

// Asks |object| why its last call failed with |result|. Empty when the store gives no
// reason; for a failed allocation without one, the system's text for running out of
// memory.
std::u16string FailureReason(messaging::MessagingPlatform& platform, messaging::IMAPIProp& object,
                             messaging::Status result);

// Asks |platform| why its last batch call failed with |result|, as FailureReason.
std::u16string BatchFailureReason(messaging::MessagingPlatform& platform, messaging::Status result);

// The system's text for running out of memory.
std::u16string OutOfMemoryReason();

}  // namespace device
