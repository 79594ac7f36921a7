/*
 * Implements the inspect command, which prints the contents of one .sms, .usms or .esms file
 * without touching any store. It parses one FILE operand and an optional --passphrase, then picks
 * a reader by the file's lower-cased extension. It calls the reader in a fixed order:
 * BeginRestore, ReadValidate, ReadTotal, one ReadSms per counted message, then EndRestore. Every
 * exit after a successful BeginRestore calls EndRestore first. Reader failures are printed on out
 * as the last line, prefixed by "No.N:" when a message read fails, and give status 1; bad usage
 * goes to err with status 2.
 */
#include "desktop/cli/inspect_command.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#include "formats/address_lines.h"
#include "formats/esms_io.h"
#include "formats/sms_io.h"
#include "formats/time_text.h"
#include "formats/usms_io.h"
#include "platform/terminal_text.h"
#include "platform/wide_text.h"

namespace desktop_cli {
namespace {

using platform::Utf16ToUtf8;

// The one help entry, used both for the usage text printed on errors and --help and, through
// InspectHelp, for the program's help.
constexpr platform::CommandHelp kInspectHelp = {"inspect", "inspect FILE [--passphrase TEXT]",
                                                "print what a .sms, .usms or .esms file holds"};
// The only option the command knows; a bare "--passphrase" with no value is bad usage (status 2),
// as the usage tests check.
constexpr platform::OptionRule kInspectOptions[] = {{"--passphrase"}};

// Lower-cases byte by byte so the extension match ignores case, e.g. "a.USMS" becomes "a.usms";
// the unsigned char parameter keeps std::tolower defined for bytes above 127.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  // The size test comes first so text.size() - tail.size() cannot wrap around; "sms" against
  // ".sms" returns false instead of comparing out of range.
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// One field per line, and nothing in it that the terminal would act on.
std::string Printable(const std::u16string& text) { return platform::TerminalText(text); }

// Always eight hex digits behind "0x", e.g. 255 gives "0x000000ff"; those 10 characters and the
// terminating NUL fit in the 16-byte buffer.
std::string Hex32(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", value);
  return text;
}

// A stored time comes as two 32-bit halves. TimeText renders them, and an empty rendering becomes
// "(no valid date)". The raw halves follow, high half first, so the bracket reads as one 64-bit
// hex number: high 1 and low 2 give "[0x00000001 0x00000002]".
std::string TimeLine(uint32_t low, uint32_t high) {
  std::string text = Utf16ToUtf8(formats::TimeText(low, high));
  if (text.empty()) text = "(no valid date)";
  return text + " [" + Hex32(high) + " " + Hex32(low) + "]";
}

// Prints one message as an indented block under "No.N:". Every text field passes through
// Printable, so a subject holding a newline prints as the two characters "\n" and the block keeps
// one field per line.
void PrintMessage(std::ostream& out, uint64_t number, const formats::SmsMessage& m,
                  const formats::RecipientList& recipients) {
  out << "No." << number << ":\n"
      << "  Class: " << Printable(m.MsgClass) << "\n"
      << "  Folder: " << Printable(m.Folder) << "\n"
      << "  Modified: " << TimeLine(m.LWMTime, m.HWMTime) << "\n"
      << "  Delivered: " << TimeLine(m.LWDTime, m.HWDTime) << "\n"
      << "  Flags: " << Hex32(m.MsgFlag) << "\n"
      << "  Size: " << m.MsgSize << "\n"
      << "  Sender name: " << Printable(m.Sender) << "\n"
      << "  Sender address: " << Printable(m.SendAddress) << "\n"
      << "  Text: " << Printable(m.Subject) << "\n";
  // One line per recipient, in the order the reader returned them; a message without recipients
  // prints no Recipient line.
  for (const auto& r : recipients) {
    out << "  Recipient: name=" << Printable(r->RecName) << " address=" << Printable(r->RecAddress)
        << " flag=" << r->RecFlag << "\n";
  }
}

}  // namespace

const platform::CommandHelp& InspectHelp() { return kInspectHelp; }

int RunInspect(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const std::string usage = platform::CommandUsage("chatledger-cli", kInspectHelp);
  const platform::ParsedCommandLine line = platform::ParseCommandLine(args, kInspectOptions);
  // --help is answered before operands are checked, so "inspect --help" succeeds with no FILE and
  // writes the usage to out.
  if (line.help) {
    out << usage;
    return 0;
  }
  // A parse error, no operand or two operands all give the same bad-usage text on err with status
  // 2.
  if (!line.error.empty() || line.operands.size() != 1) {
    err << platform::BadUsage("chatledger-cli", "inspect", line.error) << usage;
    return 2;
  }
  const std::string& path = line.operands[0];
  // Empty when --passphrase was not given, which the .esms branch and the check below both test.
  const std::optional<std::string> passphrase = line.Value("--passphrase");

  std::unique_ptr<formats::CSmsIoBase> reader;
  const std::string lower = Lower(path);
  if (EndsWith(lower, ".usms")) {
    reader = std::make_unique<formats::CUSmsIo>(formats::DesktopTexts());
  } else if (EndsWith(lower, ".esms")) {
    // A passphrase given on the command line is converted from UTF-8; without one, the reader gets
    // the value from EsmsPassphraseSetting.
    reader = std::make_unique<formats::CESmsIo>(
        passphrase ? platform::Utf8ToUtf16(*passphrase) : formats::EsmsPassphraseSetting(),
        formats::DesktopTexts());
  } else if (EndsWith(lower, ".sms")) {
    reader = std::make_unique<formats::CSmsIo>(formats::DesktopTexts());
  } else {
    err << "chatledger-cli inspect: FILE must end in .sms, .usms or .esms\n" << usage;
    return 2;
  }
  // Checked only after the extension is known, so a file with an unknown extension reports that
  // problem, not the misplaced passphrase.
  if (passphrase && !EndsWith(lower, ".esms")) {
    err << "chatledger-cli inspect: --passphrase applies to .esms files only\n";
    return 2;
  }

  platform::File file;
  std::u16string error;
  // Writes the label followed by the reader's latest error text to out, not err, keeping
  // backslashes, and returns 1. |error| is captured by reference, so the text printed is whatever
  // the failed call left in it.
  auto fail = [&out, &error](const std::u16string& label) {
    out << platform::TerminalText(label + error, platform::Backslashes::kKeep) << "\n";
    return 1;
  };
  // A failed BeginRestore leaves nothing open, so it returns without calling EndRestore.
  if (!reader->BeginRestore(platform::Utf8ToUtf16(path), file, error)) return fail(u"");
  // Collects EndRestore's own error so that it cannot overwrite the error already in |error| that
  // fail prints.
  std::u16string ignored;
  uint32_t total = 0;
  if (!reader->ReadValidate(file, error) || !reader->ReadTotal(file, total, error)) {
    reader->EndRestore(file, ignored);
    return fail(u"");
  }
  out << "Messages: " << total << "\n";
  // The counter is 64-bit because, with a 32-bit counter, i <= total could never be false when
  // total is 0xffffffff, and the loop would not end.
  for (uint64_t i = 1; i <= total; ++i) {
    formats::SmsMessage message;
    formats::RecipientList recipients;
    if (!reader->ReadSms(file, message, recipients, error)) {
      reader->EndRestore(file, ignored);
      // The label has no space after the colon, e.g. "No.2:read sms error, ...", as the failure
      // test expects.
      return fail(u"No." + platform::DecimalText(static_cast<int64_t>(i)) + u":");
    }
    PrintMessage(out, i, message, recipients);
  }
  // After a full read, EndRestore's outcome does not change the status.
  reader->EndRestore(file, ignored);
  return 0;
}

}  // namespace desktop_cli
