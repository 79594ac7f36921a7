// The text forms of senders and recipients: as the .sms file writes them, as the text
// and CSV exports write them, and as the desktop program shows a sender.
#pragma once

#include <string>
#include <string_view>

#include "formats/sms_message.h"

namespace formats {

// A sender or recipient entry in a .sms file is at most this many characters.
inline constexpr size_t kMaxAddressFieldLength = 1023;

// "\"name\" <address>". Neither part is escaped. Longer than 1023 characters, the
// name (then the address) is shortened so that the field keeps its closing marks
// and still reads back.
std::u16string SenderField(std::u16string_view name, std::u16string_view address);
// ";\"name\" <address> flag", the flag as signed decimal; at most 1023 characters,
// shortened like SenderField.
std::u16string RecipientEntry(const SmsRecipient& recipient);
// Every entry in list order, joined, the leading semicolon removed; "" for none.
std::u16string RecipientsField(const RecipientList& recipients);
// The form of the text and CSV exports: entries ";\"name\" <address>" without flags
// and without a length limit, joined, the leading semicolon removed.
std::u16string RecipientsFieldWithoutFlags(const RecipientList& recipients);

// Search the sender pattern; on a match fill |name| and |address|, otherwise leave
// them as they are. Characters the ANSI code page cannot hold do not survive.
bool ParseSenderField(std::u16string_view text, std::u16string& name, std::u16string& address);
// The same on text already in the ANSI code page.
bool ParseSenderFieldAnsi(std::string_view text, std::u16string& name, std::u16string& address);
// Search the flag pattern; on a match fill RecName, RecAddress and RecFlag.
bool ParseRecipientEntry(std::u16string_view text, SmsRecipient& recipient);
// The same on text already in the ANSI code page.
bool ParseRecipientEntryAnsi(std::string_view text, SmsRecipient& recipient);

// Empty, or every semicolon-separated segment contains a flag-pattern match.
bool IsWellFormedRecipients(std::u16string_view text);
// Split at every semicolon and append each segment that parses; others are dropped.
void SplitRecipients(std::u16string_view text, RecipientList& recipients);
void SplitRecipientsAnsi(std::string_view text, RecipientList& recipients);

// The desktop program's sender text: "\"name\"" unless the name is empty, then
// "<address>" unless the address is empty or equal to the name; no space between.
std::u16string SenderLine(const SmsMessage& message);

}  // namespace formats
