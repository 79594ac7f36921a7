// The two patterns that read a sender or a recipient entry back out of its text form:
//   sender: "((\w|\W)*)" <((\w|\W)*)>
//   flag:   "((\w|\W)*)" <((\w|\W)*)> (\d*)
// matched on the text's ANSI bytes with the results of a Perl-style search: the
// leftmost match, each repetition greedy. So the name starts after the first quote
// and runs to the last `" <` that still leaves a match, the address runs to the last
// `>` (flag pattern: the last `> `), and the digits are those right after it.
//
// Hand-written so that any input, however long or damaged, is matched in linear time.
#pragma once

#include <string_view>

namespace formats {

struct AddressMatch {
  std::string_view name;     // group 1
  std::string_view address;  // group 3
  std::string_view digits;   // group 5, flag pattern only; may be empty
};

bool MatchSenderPattern(std::string_view text, AddressMatch& match);
bool MatchFlagPattern(std::string_view text, AddressMatch& match);

// Tells whether a text fed to it piece by piece contains a match, without keeping it.
// Appending bytes never turns a match into none, so the answer only ever turns true.
class AddressScanner {
 public:
  enum class Pattern { kSender, kFlag };
  explicit AddressScanner(Pattern pattern) : pattern_(pattern) {}

  void Feed(std::string_view bytes);
  bool Matched() const { return state_ == kMatched; }
  void Reset() { state_ = kStart; }

 private:
  enum State {
    kStart,        // looking for the opening quote
    kName,         // inside the name: looking for `" <`
    kNameQuote,    // seen `"`
    kNameSpace,    // seen `" `
    kAddress,      // inside the address: looking for `>`
    kAddressGt,    // flag pattern: seen `>`, looking for the space
    kMatched,
  };
  Pattern pattern_;
  State state_ = kStart;
};

// A recipients text is well-formed when it is empty or when every segment between
// semicolons (an empty last one included) contains a flag-pattern match. Fed piece
// by piece like AddressScanner; pieces may split segments anywhere.
class RecipientsScanner {
 public:
  void Feed(std::string_view bytes);
  bool WellFormed() const { return !fed_any_ || (closed_ok_ && segment_.Matched()); }

 private:
  AddressScanner segment_{AddressScanner::Pattern::kFlag};
  bool closed_ok_ = true;  // every segment before the last semicolon matched
  bool fed_any_ = false;
};

}  // namespace formats
