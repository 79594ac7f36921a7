/*
 * Matches the sender and flag patterns directly instead of with a regex engine. The address ends
 * at the last `>` (or last "> "), the name at the last `" <` before that, and the name starts at
 * the first quote. Each of these is one find or rfind, so matching is linear. AddressScanner
 * answers the same match/no-match question one byte at a time through a small state machine.
 * RecipientsScanner runs one AddressScanner per semicolon-separated segment and carries the
 * unfinished segment across Feed calls.
 */
#include "formats/address_pattern.h"

namespace formats {
namespace {

constexpr std::string_view kNameEnd = "\" <";

// The last `" <` that starts after |first_quote| and ends no later than |limit|
// (the position of the closing `>`); npos when there is none.
size_t LastNameEnd(std::string_view text, size_t first_quote, size_t limit) {
  if (limit < 3) return std::string_view::npos;
  // The search starts at limit-3, so a `" <` found there ends no later than the `>`.
  size_t p = text.rfind(kNameEnd, limit - 3);
  // The name's opening quote must come before the `" <`, so a single quote cannot serve as both.
  if (p == std::string_view::npos || p <= first_quote) return std::string_view::npos;
  return p;
}

bool MatchWithAddressEnd(std::string_view text, size_t address_end, AddressMatch& match) {
  // If any match exists, one also starts at the first quote, because the name group absorbs
  // everything in between. That makes the first quote the leftmost start.
  const size_t first_quote = text.find('"');
  if (first_quote == std::string_view::npos) return false;
  const size_t name_end = LastNameEnd(text, first_quote, address_end);
  if (name_end == std::string_view::npos) return false;
  match.name = text.substr(first_quote + 1, name_end - first_quote - 1);
  match.address = text.substr(name_end + 3, address_end - name_end - 3);
  match.digits = {};
  return true;
}

}  // namespace

bool MatchSenderPattern(std::string_view text, AddressMatch& match) {
  const size_t last_gt = text.rfind('>');
  if (last_gt == std::string_view::npos) return false;
  return MatchWithAddressEnd(text, last_gt, match);
}

bool MatchFlagPattern(std::string_view text, AddressMatch& match) {
  // Taking the last "> " makes the address group greedy.
  const size_t last_gt = text.rfind("> ");
  if (last_gt == std::string_view::npos) return false;
  if (!MatchWithAddressEnd(text, last_gt, match)) return false;
  size_t end = last_gt + 2;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  match.digits = text.substr(last_gt + 2, end - last_gt - 2);
  return true;
}

void AddressScanner::Feed(std::string_view bytes) {
  for (const char c : bytes) {
    switch (state_) {
      case kStart:
        if (c == '"') state_ = kName;
        break;
      case kName:
        if (c == '"') state_ = kNameQuote;
        break;
      case kNameQuote:
        // A second quote keeps the state at kNameQuote, since that quote may be the one that
        // starts `" <`.
        state_ = c == ' ' ? kNameSpace : c == '"' ? kNameQuote : kName;
        break;
      case kNameSpace:
        state_ = c == '<' ? kAddress : c == '"' ? kNameQuote : kName;
        break;
      case kAddress:
        // The sender pattern ends at the first '>' found after `" <`. The flag pattern still needs
        // a space after it.
        if (c == '>') state_ = pattern_ == Pattern::kSender ? kMatched : kAddressGt;
        break;
      case kAddressGt:
        // Consecutive '>' keep waiting for the space, because the last of them may be the one
        // before it.
        state_ = c == ' ' ? kMatched : c == '>' ? kAddressGt : kAddress;
        break;
      case kMatched:
        return;
    }
  }
}

void RecipientsScanner::Feed(std::string_view bytes) {
  // Tracks whether any bytes arrived, so that empty text counts as well-formed.
  if (!bytes.empty()) fed_any_ = true;
  size_t start = 0;
  for (size_t semicolon = bytes.find(';'); semicolon != std::string_view::npos;
       semicolon = bytes.find(';', start)) {
    segment_.Feed(bytes.substr(start, semicolon - start));
    // The finished segment's result is recorded before the scanner is reset for the next segment.
    closed_ok_ = closed_ok_ && segment_.Matched();
    segment_.Reset();
    start = semicolon + 1;
  }
  // The bytes after the last semicolon stay in segment_, so the next Feed continues that segment.
  segment_.Feed(bytes.substr(start));
}

}  // namespace formats
