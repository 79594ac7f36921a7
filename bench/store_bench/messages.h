// The messages the store bench works on, the same on every run: a few thousand contacts
// who write as unevenly as a real phone's do, texts of mixed scripts with the search's
// keyword in a few percent of them, and .usms files of them written by the format's own
// writer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_support.h"
#include "formats/sms_message.h"
#include "platform/file_time.h"

namespace store_bench {

namespace fs = std::filesystem;

// The keyword search looks for a word that no other word contains.
inline constexpr std::u16string_view kKeyword = u"voucher";

struct Contact {
  std::u16string name, address;
};

// |count| contacts, a few of them saved without a name. The first ones write most of the
// messages (contact 0 about 7% of them), most only a handful.
std::vector<Contact> BuildContacts(int count);

// Makes messages one after the other, |step_seconds| apart on average, from |first| on.
// Borrows |contacts|, which must outlive it.
class MessageMaker {
 public:
  MessageMaker(uint64_t seed, const std::vector<Contact>& contacts, uint64_t step_seconds,
               platform::CivilTime first = {2015, 1, 1, 8, 0, 0});

  void Next(formats::SmsMessage& m, std::vector<formats::SmsRecipient>& recipients);

 private:
  bench::Rng rng_;
  const std::vector<Contact>& contacts_;
  uint64_t step_;
  uint64_t time_ = 0;
};

// A message as the store's row holds it, with the import's rules: empty texts and a
// zero flag are NULL, the 32-bit words sign-extended, the times as their text.
struct MessageRow {
  std::string send_address, sender, subject, msg_class, folder, mtime, dtime;
  int32_t flag = 0;
  int32_t lwm = 0, hwm = 0, lwd = 0, hwd = 0, size = 0;
};
struct RecipientRow {
  std::string address, name;
  int32_t flag = 0;
};
struct RowSet {
  MessageRow message;
  std::vector<RecipientRow> recipients;
};
RowSet ToRows(const formats::SmsMessage& m, const std::vector<formats::SmsRecipient>& recipients);

// A file to import and, where asked for, its messages as rows for plain inserts.
struct ImportFile {
  fs::path path;
  int messages = 0;
  size_t recipients = 0;
  std::vector<RowSet> rows;
};

// Writes |n| messages from |maker| to |path| as .usms; dies when it cannot.
ImportFile MakeImportFile(MessageMaker maker, int n, const fs::path& path, bool keep_rows);

}  // namespace store_bench
