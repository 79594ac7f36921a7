// The calling thread's last error and the operating system's text for it, the way
// the message-file routines report failures: a fixed prefix followed by this text.
#pragma once

#include <string>

namespace platform {

// A read that stops at the end of a file carries no operating-system error code;
// this code stands for it so that the text can say so.
inline constexpr int kErrorEndOfFile = -1;

// The calling thread's last error code: an errno value or kErrorEndOfFile.
int LastErrorCode();
void SetLastErrorCode(int code);

// The operating system's text for the calling thread's last error (strerror in the
// user's language); for kErrorEndOfFile a plain statement that the file ended.
std::u16string SystemMessage();
std::u16string SystemMessageFor(int code);

}  // namespace platform
