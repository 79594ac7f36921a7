// Text from files and stores made safe for a terminal: a message, a folder name or a
// file's name could otherwise carry ESC, BEL or other control characters that rewrite
// the user's screen. Each such character is written as an escape, so that every field
// stays on one line and no byte of it acts on the terminal. The command lines pass
// every such text through here once, where they print it: a listing's fields with
// their backslashes escaped, the sentences of results and failures (which name folder
// paths and files) with them kept.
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
// The same for UTF-8 (a file name from the command line); invalid bytes show as U+FFFD.
std::string TerminalText(std::string_view utf8, Backslashes backslashes = Backslashes::kEscape);

}  // namespace platform
