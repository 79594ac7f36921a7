// What a reader noticed in the messages it gave out, for the import to report: the
// readings it had to guess at, the texts it cut, and where a damaged file stopped it.
#pragma once

#include <cstdint>
#include <string>

namespace formats {

struct ReadRemarks {
  uint64_t dates_in_seconds = 0;   // dates written in seconds, read as such
  uint64_t implausible_dates = 0;  // dates no message can have, kept as written
  uint64_t texts_cut = 0;          // texts longer than a message keeps
  // A fault in the file's bytes (the file cut short or damaged) that ended the read:
  // the reader's text for it, and how many complete messages came before it. An empty
  // text when the read met none. Salvaging reads exactly those messages.
  std::u16string fault;
  uint64_t complete_before_fault = 0;
};

}  // namespace formats
