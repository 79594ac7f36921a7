/*
 * Converts senders and recipient lists to and from their text forms. The writers build `"name"
 * <address>` fields, and those written for the .sms file pass through BoundedAddressField to stay
 * within kMaxAddressFieldLength. The readers convert wide text to ANSI code page bytes, run the
 * hand-written matchers in address_pattern, and widen the matched views back into the caller's
 * strings. SplitRecipients cuts a recipients text at each semicolon and parses each segment on its
 * own. IsWellFormedRecipients applies the same per-segment rule through RecipientsScanner without
 * building any records.
 */
#include "formats/address_lines.h"

#include <algorithm>
#include <limits>

#include "formats/address_pattern.h"
#include "platform/code_page.h"
#include "platform/wide_text.h"

namespace formats {
namespace {

// Builds |prefix|"name" <address>|suffix|, shortening the name and then the address
// so that the whole stays within kMaxAddressFieldLength.
std::u16string BoundedAddressField(std::u16string_view prefix, std::u16string_view name,
                                   std::u16string_view address, std::u16string_view suffix) {
  // The five fixed characters are the opening quote, the three of `" <` and the closing `>`.
  const size_t fixed = prefix.size() + suffix.size() + 5;  // the quotes, " <" and ">"
  // When prefix and suffix alone reach the limit, room is 0, so name and address both come out
  // empty.
  const size_t room = kMaxAddressFieldLength > fixed ? kMaxAddressFieldLength - fixed : 0;
  // The address is cut first and the name gets what is left. Example: a 2000-character name with
  // "+123" gives fixed 5 and room 1018, so the address stays 4 and the name keeps 1014, for 1023
  // in all.
  if (name.size() + address.size() > room) {
    address = address.substr(0, room);
    name = name.substr(0, room - address.size());
  }
  std::u16string out;
  out.reserve(fixed + name.size() + address.size());
  out.append(prefix).append(u"\"").append(name).append(u"\" <").append(address).append(u">");
  out.append(suffix);
  return out;
}

std::u16string Widen(std::string_view ansi) { return platform::CodePage::Ansi().ToWide(ansi); }

// Only '0'..'9' reach here, because MatchFlagPattern collects only those. Each step clamps to
// UINT32_MAX, so value*10+9 always fits in 64 bits. "99999999999" gives 4294967295, and empty
// digits give 0.
uint32_t ParseFlagDigits(std::string_view digits) {
  uint64_t value = 0;
  for (const char c : digits) {
    value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(c - '0'),
                               std::numeric_limits<uint32_t>::max());
  }
  return static_cast<uint32_t>(value);
}

}  // namespace

std::u16string SenderField(std::u16string_view name, std::u16string_view address) {
  return BoundedAddressField({}, name, address, {});
}

std::u16string RecipientEntry(const SmsRecipient& recipient) {
  // The cast makes flags with the top bit set print negative, so 0x80000000 becomes "-2147483648".
  const std::u16string flag = u" " + platform::DecimalText(static_cast<int32_t>(recipient.RecFlag));
  return BoundedAddressField(u";", recipient.RecName, recipient.RecAddress, flag);
}

std::u16string RecipientsField(const RecipientList& recipients) {
  std::u16string out;
  for (const auto& r : recipients) out += RecipientEntry(*r);
  // Removes the ';' that RecipientEntry puts before the first entry.
  if (!out.empty()) out.erase(0, 1);
  return out;
}

std::u16string RecipientsFieldWithoutFlags(const RecipientList& recipients) {
  std::u16string out;
  for (const auto& r : recipients) {
    // This export form has no flag and no length bound, so the parse functions here do not read it
    // back.
    out.append(u";\"").append(r->RecName).append(u"\" <").append(r->RecAddress).append(u">");
  }
  if (!out.empty()) out.erase(0, 1);
  return out;
}

bool ParseSenderField(std::u16string_view text, std::u16string& name, std::u16string& address) {
  // Characters the ANSI code page cannot hold come back from the conversion as a substitute, so
  // the parsed name can differ from the input.
  return ParseSenderFieldAnsi(platform::CodePage::Ansi().FromWide(text), name, address);
}

bool ParseSenderFieldAnsi(std::string_view text, std::u16string& name, std::u16string& address) {
  AddressMatch match;
  if (!MatchSenderPattern(text, match)) return false;
  name = Widen(match.name);
  address = Widen(match.address);
  return true;
}

bool ParseRecipientEntryAnsi(std::string_view text, SmsRecipient& recipient) {
  AddressMatch match;
  if (!MatchFlagPattern(text, match)) return false;
  recipient.RecName = Widen(match.name);
  recipient.RecAddress = Widen(match.address);
  recipient.RecFlag = ParseFlagDigits(match.digits);
  return true;
}

bool ParseRecipientEntry(std::u16string_view text, SmsRecipient& recipient) {
  return ParseRecipientEntryAnsi(platform::CodePage::Ansi().FromWide(text), recipient);
}

bool IsWellFormedRecipients(std::u16string_view text) {
  RecipientsScanner scanner;
  scanner.Feed(platform::CodePage::Ansi().FromWide(text));
  return scanner.WellFormed();
}

void SplitRecipients(std::u16string_view text, RecipientList& recipients) {
  // The ANSI code pages never use ';' as the second byte of a pair, so splitting
  // the converted bytes splits the text at the same places.
  SplitRecipientsAnsi(platform::CodePage::Ansi().FromWide(text), recipients);
}

void SplitRecipientsAnsi(std::string_view all, RecipientList& recipients) {
  // Without this return, empty text would parse one empty segment that the match then rejects.
  if (all.empty()) return;
  size_t start = 0;
  for (;;) {
    const size_t semicolon = all.find(';', start);
    // With no semicolon left, the segment runs to the end. A trailing ';' therefore leaves an
    // empty last segment, which is dropped.
    const std::string_view segment = all.substr(start, semicolon == std::string_view::npos
                                                           ? std::string_view::npos
                                                           : semicolon - start);
    // A record is allocated for every segment and released again when its parse fails.
    auto recipient = std::make_unique<SmsRecipient>();
    if (ParseRecipientEntryAnsi(segment, *recipient)) recipients.push_back(std::move(recipient));
    if (semicolon == std::string_view::npos) break;
    start = semicolon + 1;
  }
}

std::u16string SenderLine(const SmsMessage& message) {
  std::u16string out;
  if (!message.Sender.empty()) out.append(u"\"").append(message.Sender).append(u"\"");
  // The comparison is exact and case-sensitive, so the address is shown only when its text differs
  // from the sender name.
  if (!message.SendAddress.empty() && message.SendAddress != message.Sender) {
    out.append(u"<").append(message.SendAddress).append(u">");
  }
  return out;
}

}  // namespace formats
