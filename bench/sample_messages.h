// Messages as people write them and phones keep them, the same on every run: what the
// format and desktop store benchmarks make their messages of.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "bench/bench_support.h"
#include "formats/sms_message.h"

namespace bench {

// Words in plain ASCII. The format benchmark draws from the first kFirstAsciiWords only,
// the words it has always been measured with; the store benchmark from all.
inline constexpr std::u16string_view kAsciiWords[] = {
    u"see", u"you", u"at", u"the", u"station", u"tomorrow", u"thanks", u"for", u"dinner",
    u"meeting", u"moved", u"to", u"3pm", u"call", u"me", u"when", u"land", u"ok", u"running",
    u"late", u"sorry", u"parcel", u"arrived", u"love", u"happy", u"birthday", u"can", u"we",
    u"talk", u"later", u"bring", u"the", u"keys", u"please", u"on", u"my", u"way", u"don't",
    u"forget", u"milk", u"and", u"a", u"is", u"it", u"train", u"delayed", u"20", u"minutes",
    u"your", u"code", u"is", u"appointment", u"confirmed", u"weekend", u"plans", u"yes", u"no",
};
inline constexpr size_t kFirstAsciiWords = 48;

// Latin letters that every ANSI code page of the west holds, and CJK that 1252 does not.
inline constexpr std::u16string_view kLatinWords[] = {
    u"café", u"über", u"Grüße", u"déjà", u"vu", u"Müller", u"Zürich", u"résumé", u"später",
    u"été", u"Tschüss", u"mañana",
};
inline constexpr std::u16string_view kCjkWords[] = {u"東京", u"你好", u"谢谢", u"明天见", u"ありがとう"};

// |length| characters of words, mostly from |ascii_words| with some accented and some
// CJK ones, now and then a line break for a space and punctuation after a word.
// |keyword|, when not empty, stands once: as the first word from character |keyword_at|
// on. Every character is in the BMP, so cutting the text at |length| cuts no pair.
std::u16string MessageText(Rng& rng, size_t length, std::span<const std::u16string_view> ascii_words,
                           std::u16string_view keyword = {}, size_t keyword_at = 0);

// A mobile number of one of a few countries.
std::u16string PhoneNumber(Rng& rng);

// What a phone records around a message's text, for one last changed at |modified| (a
// file time): its delivery up to a minute before, read or not, and its size.
void SetTimesAndFlags(Rng& rng, uint64_t modified, formats::SmsMessage& m);

// One of |items| at random, each as often as its |weight| says.
template <class T, size_t N>
const T& PickWeighted(Rng& rng, const T (&items)[N]) {
  uint32_t total = 0;
  for (const T& item : items) total += item.weight;
  uint32_t at = rng.Below(total);
  for (const T& item : items) {
    if (at < item.weight) return item;
    at -= item.weight;
  }
  return items[0];
}

}  // namespace bench
