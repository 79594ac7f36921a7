// Text from files and stores made safe for a terminal: a message or a folder name
// could otherwise carry ESC, BEL or other control characters that rewrite the user's
// screen. Each such character is written as an escape, so that every field stays on
// one line and no byte of it acts on the terminal.
//
//   line feed, carriage return, tab     \n  \r  \t
//   backslash                           \\  (or kept, where it only separates names)
//   other C0 controls and DEL           \x1b  \x7f
//   C1 controls U+0080 to U+009F        \u009b
//   a surrogate without its partner     \ud800
//
// Everything else comes out as UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace platform {

enum class Backslashes { kEscape, kKeep };

std::string TerminalText(std::u16string_view text, Backslashes backslashes = Backslashes::kEscape);

}  // namespace platform
