#include "platform/system_message.h"

#include <cstring>

#include "platform/wide_text.h"

namespace platform {
namespace {
thread_local int t_last_error = 0;
}  // namespace

int LastErrorCode() { return t_last_error; }

void SetLastErrorCode(int code) { t_last_error = code; }

std::u16string SystemMessage() { return SystemMessageFor(t_last_error); }

std::u16string SystemMessageFor(int code) {
  if (code == kErrorEndOfFile) return u"The file ended before all expected data was read.";
  char buffer[256];
  // GNU strerror_r may return a static string instead of filling the buffer.
  const char* text = strerror_r(code, buffer, sizeof buffer);
  return Utf8ToUtf16(text);
}

}  // namespace platform
