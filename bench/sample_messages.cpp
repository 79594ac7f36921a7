/*
 * Builds random sample message content from a caller's Rng: mixed-language text of an exact length
 * with an optional keyword, phone numbers under a few country prefixes, and times, flags and size
 * for an SmsMessage.
 */
#include "bench/sample_messages.h"

#include "platform/file_time.h"

namespace bench {
namespace {

constexpr std::u16string_view kPunctuation[] = {u".", u"!", u"?", u","};
constexpr std::u16string_view kCountryPrefixes[] = {
    u"+49151", u"+49170", u"+336", u"+447700", u"+1415", u"+86138", u"+8190",
};

}  // namespace

// About 6 in 100 words come from kCjkWords, 12 from kLatinWords and the rest from ascii_words,
// sometimes followed by punctuation. The result is cut to exactly |length|, so the last word may
// be split.
std::u16string MessageText(Rng& rng, size_t length, std::span<const std::u16string_view> ascii_words,
                           std::u16string_view keyword, size_t keyword_at) {
  std::u16string text;
  while (text.size() < length) {
    if (!text.empty()) text += rng.Percent(3) ? u"\n" : u" ";
    // The keyword goes in at most once, as the first word starting at or past keyword_at; the
    // final resize can still cut it.
    if (!keyword.empty() && text.size() >= keyword_at && text.find(keyword) == std::u16string::npos) {
      text += keyword;
      continue;
    }
    const uint32_t kind = rng.Below(100);
    if (kind < 6) {
      text += rng.Pick(kCjkWords);
    } else if (kind < 18) {
      text += rng.Pick(kLatinWords);
    } else {
      text += ascii_words[rng.Below(static_cast<uint32_t>(ascii_words.size()))];
    }
    if (rng.Percent(12)) text += rng.Pick(kPunctuation);
  }
  text.resize(length);
  return text;
}

std::u16string PhoneNumber(Rng& rng) {
  std::u16string number(rng.Pick(kCountryPrefixes));
  // 7 or 8 digits follow the prefix.
  const uint32_t digits = 7 + rng.Below(2);
  for (uint32_t i = 0; i < digits; ++i) number.push_back(static_cast<char16_t>(u'0' + rng.Below(10)));
  return number;
}

void SetTimesAndFlags(Rng& rng, uint64_t modified, formats::SmsMessage& m) {
  // Delivery comes 0 to 59 steps of 10,000,000 before modification.
  const uint64_t delivered = modified - rng.Below(60) * uint64_t{10'000'000};
  m.LWMTime = platform::FileTimeLow(modified);
  m.HWMTime = platform::FileTimeHigh(modified);
  m.LWDTime = platform::FileTimeLow(delivered);
  m.HWDTime = platform::FileTimeHigh(delivered);
  m.MsgFlag = rng.Percent(50) ? 0x21 : 0x01;
  // Two bytes per subject unit plus 180, e.g. a 10-unit subject gives 200.
  m.MsgSize = static_cast<uint32_t>(2 * m.Subject.size() + 180);
}

}  // namespace bench
