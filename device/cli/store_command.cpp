/*
 * Implements the store command: it prints the phone's folder tree with message counts, lists
 * messages, adds one message, or fills the store with invented ones. RunStoreCommand parses the
 * arguments against kOptions, then checks the subcommand's operand count and every add or demo
 * value before anything is opened, so bad usage never touches the phone. Only after that does
 * OpenedStore open the phone store and its SMS session, under one WaitScope, and the chosen
 * subcommand runs against that session. Text that quotes names, paths or message contents goes
 * through TerminalText, so each listed message stays on one line.
 */
#include "device/cli/store_command.h"

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "device/cli/demo_store.h"
#include "device/cli/phone_store.h"
#include "device/jobs/job_texts.h"
#include "device/messaging/sqlite_platform.h"
#include "device/store/device_folder.h"
#include "device/store/device_message.h"
#include "device/store/device_message_list.h"
#include "device/store/device_store_session.h"
#include "device/store/folder_path.h"
#include "device/store/folder_tree_walk.h"
#include "formats/address_lines.h"
#include "formats/time_text.h"
#include "platform/file_time.h"
#include "platform/terminal_text.h"
#include "platform/wait_budget.h"
#include "platform/wide_text.h"

namespace device_cli {

// Each entry holds the name FindCommandHelp matches, the usage line and the description. HelpOf
// looks an entry up as "store " plus the subcommand.
const platform::CommandHelp kStoreCommands[4] = {
    {"store folders", "store folders [--phone DIR]", "the folder tree of the SMS store with message counts"},
    {"store list", "store list [FOLDER-PATH] [--phone DIR]", "the messages of every folder, or of one (Inbox\\Work)"},
    {"store add", "store add FOLDER-PATH [OPTIONS] TEXT [--phone DIR]",
     "save one message; missing subfolders are created\n"
     "OPTIONS:\n"
     "  --sender-name NAME  --sender-address ADDRESS\n"
     "  --recipient NAME:ADDRESS:TYPE (repeatable; TYPE 1 to, 2 cc, 3 bcc)\n"
     "  --delivery-time ISO  --modify-time ISO\n"
     "      (UTC, 2009-03-03T09:07:00; default now)\n"
     "  --flags N  --size N (default 0x28 and the text's size)"},
    {"store demo", "store demo N [--phone DIR]", "add N invented messages"},
};

// Printed after the store help here and, by the program's PrintHelp, in the program-wide help.
const char kStoreCommandNote[] =
    "  FOLDER-PATH starts with Draft, Inbox, Outbox, Sentedbox or Wastebox.\n"
    "  --phone DIR names the phone (default: $PARCELKEEP_PHONE_DIR, else the folder\n"
    "  'phone' in the program's data folder: the program's own folder when it runs\n"
    "  from its build tree, else $XDG_DATA_HOME/Parcelkeep, where XDG_DATA_HOME is\n"
    "  ~/.local/share unless set to an absolute path).\n";

namespace {

using device::DeviceFolder;
using device::DeviceMessage;
using device::DeviceStoreSession;
using platform::Utf8ToUtf16;

// The operands with the subcommand first, and each option's value, which stays unset when the
// option is absent. Recipients alone are a list.
struct Parsed {
  std::vector<std::string> positional;
  std::optional<std::string> phone, sender_name, sender_address, delivery_time, modify_time, flags, size;
  std::vector<std::string> recipients;
};

// --recipient, the only rule with its second field set, is also the only option ParsedOf reads
// with Values rather than Value.
constexpr platform::OptionRule kOptions[] = {
    {"--phone"},         {"--sender-name"}, {"--sender-address"}, {"--delivery-time"},
    {"--modify-time"},   {"--flags"},       {"--size"},           {"--recipient", true},
};

Parsed ParsedOf(const platform::ParsedCommandLine& line) {
  Parsed p;
  p.positional = line.operands;
  p.phone = line.Value("--phone");
  p.sender_name = line.Value("--sender-name");
  p.sender_address = line.Value("--sender-address");
  p.delivery_time = line.Value("--delivery-time");
  p.modify_time = line.Value("--modify-time");
  p.flags = line.Value("--flags");
  p.size = line.Value("--size");
  p.recipients = line.Values("--recipient");
  return p;
}

// The help of one subcommand, or of them all when |subcommand| is none of them.
std::string HelpOf(const std::string& subcommand) {
  // An empty or unknown subcommand finds no entry and yields the whole table, which is what "store
  // --help" prints.
  const platform::CommandHelp* help = platform::FindCommandHelp(kStoreCommands, "store " + subcommand);
  return (help ? platform::CommandUsage("parcelkeep-cli", *help) : platform::HelpLines(kStoreCommands)) + "\n" +
         kStoreCommandNote;
}

// Any of these outside "store add" makes the call bad usage.
bool HasMessageOptions(const Parsed& p) {
  return p.sender_name || p.sender_address || p.delivery_time || p.modify_time || p.flags || p.size ||
         !p.recipients.empty();
}

// A failure, which may quote a folder path: one line, nothing the terminal acts on.
int Fail(std::ostream& out, const std::u16string& text) {
  // Backslashes are kept because failures quote folder paths, where backslashes separate names.
  // The returned 1 becomes the command's exit status.
  out << platform::TerminalText(text, platform::Backslashes::kKeep) << "\n";
  return 1;
}

// BadUsage's line goes to standard error, followed by the subcommand's help, and the status is 2.
int Usage(std::ostream& err, const std::string& subcommand, const std::string& detail = "") {
  err << platform::BadUsage("parcelkeep-cli store", subcommand, detail) << HelpOf(subcommand);
  return 2;
}

// strtoull with base 0 takes decimal, 0x hex and leading-0 octal: "0x28" gives 40. Signs are
// refused first because strtoull would accept "-1" and negate it. An empty text is refused because
// strtoull would return 0 with |end| already at the end. "12a" fails because |end| stops at 'a',
// and "4294967296" fails because it is above UINT32_MAX.
bool ParseNumber(const std::string& text, uint32_t& value) {
  if (text.empty() || text[0] == '-' || text[0] == '+') return false;
  char* end = nullptr;
  // errno is cleared so that an ERANGE seen afterwards comes from this call alone.
  errno = 0;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
  if (*end != '\0' || errno != 0 || v > UINT32_MAX) return false;
  value = static_cast<uint32_t>(v);
  return true;
}

// "2009-03-03T09:07:00", a blank in place of the T and a trailing Z allowed; UTC.
bool ParseIsoTime(const std::string& text, uint64_t& file_time) {
  // %n records how many characters the seven fields used, so the rest can be checked.
  // "2009-03-03T09:07:00Z" leaves "Z" and is accepted, "…T09:07:00+01" leaves "+01" and is
  // refused.
  platform::CivilTime t;
  char separator = 0;
  int consumed = 0;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d%n", &t.year, &t.month, &t.day, &separator, &t.hour,
                  &t.minute, &t.second, &consumed) != 7) {
    return false;
  }
  const std::string rest = text.substr(static_cast<size_t>(consumed));
  // IsValidTime judges the fields' values, which sscanf does not range-check.
  if ((separator != 'T' && separator != ' ') || (!rest.empty() && rest != "Z") || !formats::IsValidTime(t)) {
    return false;
  }
  file_time = platform::CivilToFileTime(t);
  return true;
}

// NAME:ADDRESS:TYPE, split at the last two colons so that a name may hold colons.
bool ParseRecipient(const std::string& text, formats::SmsRecipient& r) {
  // Example: "Doe: J:+123:1" splits at the last colon for TYPE 1 and at the one before it for
  // ADDRESS "+123", leaving NAME "Doe: J". With a single colon the second search finds none and
  // the text is refused. type_at 0 is refused before type_at - 1 is used.
  const size_t type_at = text.rfind(':');
  if (type_at == std::string::npos || type_at == 0) return false;
  const size_t address_at = text.rfind(':', type_at - 1);
  if (address_at == std::string::npos) return false;
  if (!ParseNumber(text.substr(type_at + 1), r.RecFlag)) return false;
  r.RecName = Utf8ToUtf16(text.substr(0, address_at));
  r.RecAddress = Utf8ToUtf16(text.substr(address_at + 1, type_at - address_at - 1));
  return true;
}

// A zero time prints as "-". A time FileTimeToCivil cannot convert prints as its raw number rather
// than failing the listing.
std::string IsoTime(uint64_t file_time) {
  if (file_time == 0) return "-";
  platform::CivilTime t;
  if (!platform::FileTimeToCivil(file_time, t)) return std::to_string(file_time);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return text;
}

// One line per message, and nothing in it that the terminal would act on. Backslashes
// are escaped too, except in folder paths, where they only separate the names.
std::string OneLine(const std::u16string& text) { return platform::TerminalText(text); }

std::string PathText(const std::u16string& path) {
  return platform::TerminalText(path, platform::Backslashes::kKeep);
}

// Upper-case hex with at least two digits: 40 prints as 0x28, 255 as 0xFF.
std::string FlagsText(uint32_t flags) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%02" PRIX32, flags);
  return text;
}

// The phone's store, opened as the jobs open it, for the length of one command.
class OpenedStore final {
 public:
  // Opens the phone store, then a session on its SMS store. A store that opens but whose session
  // is not ready gives the job's initialization failure text.
  bool Open(const Parsed& p, std::u16string& error) {
    platform_ = OpenPhoneStore(p.phone, error);
    if (!platform_) return false;
    session_ = std::make_unique<DeviceStoreSession>(*platform_);
    session_->Open(device::kSmsStoreName);
    if (!session_->IsReady()) {
      error = u"SMS Account Initialization Failed.";
      return false;
    }
    return true;
  }
  // Valid only after Open has returned true.
  DeviceStoreSession& session() { return *session_; }

 private:
  // Declared before |session_|, so it is destroyed after it: members go in reverse order, and the
  // session is closed while the platform still exists.
  std::unique_ptr<messaging::SqliteMessagingPlatform> platform_;
  std::unique_ptr<DeviceStoreSession> session_;  // closed before the platform goes
};

// Walks |root| and its subfolders depth first, as a backup does; false with the job's
// text when a list cannot be had.
bool Walk(DeviceFolder& root, const std::function<void(DeviceFolder&, size_t)>& visit, std::u16string& error) {
  // Next yields each folder with its depth, and Descend is asked after every visit. When Descend
  // fails, the walk stops with the job's subfolder-list error text.
  device::FolderTreeWalk walk(root);
  size_t depth = 0;
  while (DeviceFolder* folder = walk.Next(&depth)) {
    visit(*folder, depth);
    if (!walk.Descend()) {
      error = std::u16string(device_jobs::kGetSubFoldersError);
      return false;
    }
  }
  return true;
}

// Two blanks per level down to this one; a deeper folder stands at its indent with its
// level in front, so that a chain of any depth prints in room linear in its length.
constexpr size_t kMaxIndentLevel = 16;

// Example: depth 3 gives 6 blanks, and depth 20 gives 32 blanks followed by "[20] ".
std::string Indent(size_t depth) {
  if (depth <= kMaxIndentLevel) return std::string(2 * depth, ' ');
  return std::string(2 * kMaxIndentLevel, ' ') + "[" + std::to_string(depth) + "] ";
}

// |k| runs from 0 to kSpecialFolderCount - 1 in the callers and is taken as a SpecialFolderKind.
DeviceFolder* SpecialFolder(DeviceStoreSession& session, size_t k, std::u16string& error) {
  const auto kind = static_cast<device::SpecialFolderKind>(k);
  DeviceFolder* folder = session.SpecialFolder(kind);
  if (!folder) error = u"open folder '" + std::u16string(device::SpecialFolderName(kind)) + u"' error.";
  return folder;
}

// The existing folder at |path|, reached through the subfolder lists so that its
// messages carry their whole path; null when there is none. Creates nothing.
DeviceFolder* FindFolder(DeviceStoreSession& session, std::u16string_view path) {
  // Splits at every separator, so a path with n separators yields n + 1 names. A path without one
  // yields just the top folder's name.
  std::vector<std::u16string_view> names;
  for (size_t start = 0;;) {
    const size_t end = path.find(formats::kFolderSeparator, start);
    names.push_back(path.substr(start, end == std::u16string_view::npos ? end : end - start));
    if (end == std::u16string_view::npos) break;
    start = end + 1;
  }
  DeviceFolder* folder = nullptr;
  // The first name must equal a special folder's name exactly. Otherwise |folder| stays null and
  // null is returned.
  for (size_t k = 0; k < device::kSpecialFolderCount && !folder; ++k) {
    const auto kind = static_cast<device::SpecialFolderKind>(k);
    if (names[0] == device::SpecialFolderName(kind)) folder = session.SpecialFolder(kind);
  }
  // Each further name must match a direct subfolder's Name exactly. The first miss, or a folder
  // without a subfolder list, ends the search with null.
  for (size_t i = 1; folder && i < names.size(); ++i) {
    const DeviceFolder::FolderList* subfolders = folder->Subfolders();
    DeviceFolder* next = nullptr;
    for (size_t j = 0; subfolders && j < subfolders->size() && !next; ++j) {
      if ((*subfolders)[j]->Name() == names[i]) next = (*subfolders)[j].get();
    }
    folder = next;
  }
  return folder;
}

// A folder whose message list cannot be had shows "?" and the walk goes on. The command fails only
// after that special folder's whole tree is printed.
int Folders(DeviceStoreSession& session, std::ostream& out) {
  std::u16string error;
  for (size_t k = 0; k < device::kSpecialFolderCount; ++k) {
    DeviceFolder* top = SpecialFolder(session, k, error);
    if (!top) return Fail(out, error);
    bool lists_ok = true;
    const bool walked = Walk(
        *top,
        [&](DeviceFolder& folder, size_t depth) {
          device::DeviceMessageList* list = folder.Messages(device::kDefaultBatchSize);
          if (!list) lists_ok = false;
          out << Indent(depth) << OneLine(folder.Name()) << " (" << (list ? std::to_string(list->Count()) : "?")
              << ")\n";
        },
        error);
    if (!walked) return Fail(out, error);
    if (!lists_ok) return Fail(out, u"get msg list error.");
  }
  return 0;
}

// With a folder path operand, only that folder's tree is listed, otherwise the trees of all
// special folders. A header line comes first and the message count last.
int List(DeviceStoreSession& session, const Parsed& p, std::ostream& out) {
  std::vector<DeviceFolder*> roots;
  std::u16string error;
  if (p.positional.size() == 2) {
    const std::u16string path = Utf8ToUtf16(p.positional[1]);
    DeviceFolder* folder = FindFolder(session, path);
    if (!folder) return Fail(out, u"no folder '" + path + u"'.");
    roots.push_back(folder);
  } else {
    for (size_t k = 0; k < device::kSpecialFolderCount; ++k) {
      DeviceFolder* top = SpecialFolder(session, k, error);
      if (!top) return Fail(out, error);
      roots.push_back(top);
    }
  }

  out << "folder\tmodified\tdelivered\tflags\tsize\tsender\trecipients\ttext\n";
  uint64_t count = 0;
  for (DeviceFolder* root : roots) {
    bool lists_ok = true;
    const bool walked = Walk(
        *root,
        [&](DeviceFolder& folder, size_t) {
          device::DeviceMessageList* list = folder.Messages(device::kDefaultBatchSize);
          // A list that cannot be had or reset leaves this folder unprinted, and the command fails
          // once the walk of this root ends.
          if (!list || !list->Reset()) {
            lists_ok = false;
            return;
          }
          while (list->Next()) {
            const DeviceMessage& m = *list->Current();
            formats::RecipientList recipients;
            // The recipients' error text is dropped, so a message whose recipients cannot be read
            // is still listed, with the list as Recipients left it.
            std::u16string ignored;
            m.Recipients(recipients, ignored);
            // The folder path keeps its backslashes, while every other free-text field is escaped
            // by OneLine. Fields are tab separated in the header's order.
            out << PathText(m.FolderPath()) << "\t" << IsoTime(m.ModifyTime()) << "\t" << IsoTime(m.DeliveryTime())
                << "\t" << FlagsText(m.Flags()) << "\t" << m.Size() << "\t" << OneLine(m.SenderText()) << "\t"
                << OneLine(formats::RecipientsField(recipients)) << "\t" << OneLine(m.Text()) << "\n";
            ++count;
          }
        },
        error);
    if (!walked) return Fail(out, error);
    if (!lists_ok) return Fail(out, u"get msg list error.");
  }
  out << count << " message(s)\n";
  return 0;
}

// What "store add" saves, checked before the store is opened.
struct AddRequest {
  std::u16string path, text, sender_name, sender_address;
  // Times are in 100-nanosecond units, as Now's factor of 10,000,000 per second shows.
  uint64_t delivery_time = 0, modify_time = 0;
  // Unset leaves SetFlags uncalled.
  std::optional<uint32_t> flags;
  uint32_t size = 0;
  std::vector<formats::SmsRecipient> recipients;
};

// The file time of 1970-01-01 plus whole seconds since the Unix epoch times 10,000,000. Sub-second
// parts are dropped.
uint64_t Now() {
  const uint64_t unix_epoch = platform::CivilToFileTime({1970, 1, 1, 0, 0, 0});
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  return unix_epoch + static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count()) *
                          10'000'000;
}

// Expects the operand count already checked (three, subcommand included). Any value that fails to
// parse makes the whole call bad usage.
bool ParseAdd(const Parsed& p, AddRequest& r) {
  r.path = Utf8ToUtf16(p.positional[1]);
  r.text = Utf8ToUtf16(p.positional[2]);
  r.sender_name = p.sender_name ? Utf8ToUtf16(*p.sender_name) : u"";
  r.sender_address = p.sender_address ? Utf8ToUtf16(*p.sender_address) : u"";
  r.delivery_time = Now();
  if (p.delivery_time && !ParseIsoTime(*p.delivery_time, r.delivery_time)) return false;
  // The modify time defaults to the delivery time, so giving only --delivery-time sets both.
  r.modify_time = r.delivery_time;
  if (p.modify_time && !ParseIsoTime(*p.modify_time, r.modify_time)) return false;
  if (p.flags) {
    uint32_t flags = 0;
    if (!ParseNumber(*p.flags, flags)) return false;
    r.flags = flags;
  }
  // The default size is two bytes per UTF-16 code unit: "hello" gives 10.
  r.size = static_cast<uint32_t>(r.text.size() * 2);
  if (p.size && !ParseNumber(*p.size, r.size)) return false;
  // Recipients keep the order they were given in, and one malformed recipient refuses the request.
  r.recipients.resize(p.recipients.size());
  for (size_t i = 0; i < r.recipients.size(); ++i) {
    if (!ParseRecipient(p.recipients[i], r.recipients[i])) return false;
  }
  return true;
}

// Saved as restore saves a message: folder resolved (and made), message created,
// fields set in restore's order, saved.
int Add(DeviceStoreSession& session, const AddRequest& r, std::ostream& out) {
  // ResolveFolderPath makes missing subfolders. Its failure is reported as the job's create-folder
  // text with the reason it gives.
  device::ResolvedFolder folder = device::ResolveFolderPath(session, r.path);
  if (!folder) return Fail(out, device_jobs::WithReason(device_jobs::CreateFolderError(r.path), folder.error));
  std::unique_ptr<DeviceMessage> m = folder.folder->NewMessage();
  if (!m) return Fail(out, device_jobs::WithReason(device_jobs::kCreateMessageError, folder.folder->LastError()));
  m->SetModifyTime(r.modify_time);
  m->SetDeliveryTime(r.delivery_time);
  if (r.flags) m->SetFlags(*r.flags);
  m->SetSize(r.size);
  // The recipient list is filled in place through the pointer Recipients returns, before the
  // sender and text are set.
  formats::RecipientList* list = m->Recipients();
  if (!list) return Fail(out, device_jobs::WithReason(device_jobs::kSaveSmsError, m->LastError()));
  for (const formats::SmsRecipient& recipient : r.recipients) {
    list->push_back(std::make_unique<formats::SmsRecipient>(recipient));
  }
  m->SetSenderName(r.sender_name);
  m->SetSenderAddress(r.sender_address);
  m->SetText(r.text);
  // A failed Save reports the message's own last error, for example "save sms error! database is
  // locked".
  if (!m->Save()) return Fail(out, device_jobs::WithReason(device_jobs::kSaveSmsError, m->LastError()));
  out << "Saved a message to " << PathText(r.path) << ".\n";
  return 0;
}

int Demo(DeviceStoreSession& session, uint32_t count, std::ostream& out) {
  std::u16string error;
  // FillDemoStore supplies its own failure text. On success the count echoed is the one requested.
  if (!FillDemoStore(session, count, error)) return Fail(out, error);
  out << "Added " << count << " message(s).\n";
  return 0;
}

}  // namespace

// Help is checked before parse errors, and parse errors before the subcommand's operands and
// values. Only then is the store opened, so neither help nor bad usage touches the phone.
int RunStoreCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const platform::ParsedCommandLine line = platform::ParseCommandLine(args, kOptions);
  const std::string subcommand = line.operands.empty() ? "" : line.operands[0];
  if (line.help) {
    out << HelpOf(subcommand);
    return 0;
  }
  if (!line.error.empty()) return Usage(err, subcommand, line.error);
  if (subcommand.empty()) return Usage(err, "");
  const Parsed p = ParsedOf(line);
  const size_t n = p.positional.size();  // the subcommand included
  const bool add = subcommand == "add";
  // Counts include the subcommand: folders takes nothing more, list at most a folder path, add a
  // path and a text, and demo a count.
  bool usage_ok = (subcommand == "folders" && n == 1) || (subcommand == "list" && n <= 2) || (add && n == 3) ||
                  (subcommand == "demo" && n == 2);
  if (!add && HasMessageOptions(p)) usage_ok = false;
  AddRequest request;
  if (usage_ok && add) usage_ok = ParseAdd(p, request);
  uint32_t demo_count = 0;
  if (usage_ok && subcommand == "demo") usage_ok = ParseNumber(p.positional[1], demo_count);
  if (!usage_ok) return Usage(err, subcommand);

  // Declared before the store, so it outlives every store call of the command.
  const platform::WaitScope waits;  // one budget for every wait of the command
  OpenedStore store;
  std::u16string error;
  if (!store.Open(p, error)) return Fail(out, error);
  if (subcommand == "folders") return Folders(store.session(), out);
  if (subcommand == "list") return List(store.session(), p, out);
  if (add) return Add(store.session(), request, out);
  // Only demo can reach this line, because usage_ok refused every other subcommand.
  return Demo(store.session(), demo_count, out);
}

}  // namespace device_cli
