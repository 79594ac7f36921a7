/*
 * Generates reproducible synthetic SMS data for the store benchmark: a contact list, messages
 * drawn one at a time from a seeded MessageMaker, the plain table rows for each message, and a
 * complete .usms file written through the format's own writer. MessageMaker keeps a running
 * timestamp and random state, so each Next call continues where the last one stopped.
 * MakeImportFile drives a maker n times, gives the messages to FileMessages so the writer can
 * fetch their recipients by MsgID, and can also keep the matching rows for the plain-insert
 * baseline.
 */
#include "bench/store_bench/messages.h"

#include <algorithm>
#include <memory>

#include "bench/sample_messages.h"
#include "formats/record_message.h"
#include "formats/time_text.h"
#include "formats/usms_io.h"
#include "platform/file.h"

namespace store_bench {
namespace {

using bench::Narrow;
using bench::Rng;

// Percent of message texts that contain the search keyword.
constexpr uint32_t kKeywordPercent = 3;

constexpr std::u16string_view kFirstNames[] = {
    u"Anna", u"Bob", u"José", u"Zoë", u"Chloé", u"Jürgen", u"Lena", u"Marco", u"Sam", u"Priya",
    u"Tom", u"Mia", u"Ali", u"Sofia", u"Ken", u"Olga", u"Luis", u"Emma", u"Noah", u"Hana",
    u"李", u"田中", u"Dr.", u"Ines", u"Omar",
};
constexpr std::u16string_view kLastNames[] = {
    u"Schmidt", u"García", u"Müller", u"Dubois", u"Weiß", u"Rossi", u"Patel", u"Smith", u"Kowalski",
    u"Nguyen", u"Jensen", u"Silva", u"伟", u"花子", u"O'Brien", u"Novak", u"Costa", u"Berg",
};
// The phone owner's number: the first recipient of every received message and the send address of
// every sent one.
constexpr std::u16string_view kOwnAddress = u"+4917012345678";

// A message folder. Its weight sets how often PickWeighted chooses it, and received decides
// whether a contact is the sender or only the recipients.
struct Folder {
  std::u16string_view path;
  uint32_t weight;
  bool received;
};
constexpr Folder kFolders[] = {
    {u"Inbox", 38, true},           {u"Inbox\\Family", 8, true},   {u"Inbox\\Work", 6, true},
    {u"Sentedbox", 25, false},      {u"Sentedbox\\Work", 8, false}, {u"Draft", 4, false},
    {u"Outbox", 2, false},          {u"Wastebox", 6, true},         {u"Wastebox\\Old", 3, false},
};

// Skewed like a real phone: the first contacts write most of the messages.
const Contact& PickContact(Rng& rng, const std::vector<Contact>& contacts) {
  // Cubing a uniform draw skews it toward low indexes; with u = 0.5 and 3000 contacts, 3000 ×
  // 0.125 picks index 375. The min clamps the result to the last contact.
  const double u = rng.Unit();
  const size_t at = static_cast<size_t>(static_cast<double>(contacts.size()) * u * u * u);
  return contacts[std::min(at, contacts.size() - 1)];
}

// 30 to 160 characters, the search's keyword in a few percent of them.
std::u16string MessageText(Rng& rng) {
  // Below(131) gives the 0 to 130 extra characters above the 30-character minimum.
  const size_t length = 30 + rng.Below(131);
  const bool keyword = rng.Percent(kKeywordPercent);
  // The keyword is placed in the first half of the text, so it fits before the text ends.
  const size_t keyword_at = keyword ? rng.Below(static_cast<uint32_t>(length / 2)) : 0;
  return bench::MessageText(rng, length, bench::kAsciiWords, keyword ? kKeyword : u"", keyword_at);
}

void AddRecipient(std::vector<formats::SmsRecipient>& out, std::u16string_view name, std::u16string_view address) {
  formats::SmsRecipient r;
  r.RecName = name;
  r.RecAddress = address;
  // The first recipient gets flag 1 and every later one gets flag 2.
  r.RecFlag = out.empty() ? 1 : 2;
  out.push_back(std::move(r));
}

// The messages of a file being written, for its writer.
class FileMessages final : public formats::RecipientSource {
 public:
  // msg_id is used directly as an index, so it must lie between 1 and n. Recipients are copied, so
  // the corpus keeps its own.
  bool LoadRecipients(int64_t msg_id, formats::RecipientList& out, std::u16string&) override {
    for (const auto& r : recipients[static_cast<size_t>(msg_id)]) {
      out.push_back(std::make_unique<formats::SmsRecipient>(r));
    }
    return true;
  }
  std::vector<formats::SmsMessage> messages;
  // Sized n + 1 because MsgIDs start at 1; slot 0 stays empty.
  std::vector<std::vector<formats::SmsRecipient>> recipients;  // by index = MsgID
};

}  // namespace

std::vector<Contact> BuildContacts(int count) {
  // A fixed seed gives the same contacts on every run, so separate runs compare like with like.
  Rng rng(77);
  std::vector<Contact> contacts(count);
  for (Contact& c : contacts) {
    // About 6 percent of contacts have no name, only a number.
    if (!rng.Percent(6)) {
      c.name = rng.Pick(kFirstNames);
      c.name += u' ';
      c.name += rng.Pick(kLastNames);
    }
    c.address = bench::PhoneNumber(rng);
  }
  return contacts;
}

MessageMaker::MessageMaker(uint64_t seed, const std::vector<Contact>& contacts, uint64_t step_seconds,
                           platform::CivilTime first)
    : rng_(seed), contacts_(contacts), step_(std::max<uint64_t>(1, step_seconds)) {
  time_ = platform::CivilToFileTime(first);
}

void MessageMaker::Next(formats::SmsMessage& m, std::vector<formats::SmsRecipient>& recipients) {
  m = formats::SmsMessage{};
  recipients.clear();
  const Folder& folder = bench::PickWeighted(rng_, kFolders);
  m.MsgClass = formats::kSmsMessageClass;
  m.Folder = folder.path;
  m.Subject = MessageText(rng_);
  // Advances 1 to 2·step seconds, averaging about one step, in 100-nanosecond units. With step 10,
  // between 10⁷ and 2·10⁸ ticks are added.
  time_ += (1 + rng_.Next() % (2 * step_)) * uint64_t{10'000'000};
  bench::SetTimesAndFlags(rng_, time_, m);

  const uint32_t roll = rng_.Below(100);
  // 70 percent of messages have one party, 20 percent two and 10 percent three.
  const int count = roll < 70 ? 1 : roll < 90 ? 2 : 3;
  if (folder.received) {
    const Contact& from = PickContact(rng_, contacts_);
    m.Sender = from.name;
    m.SendAddress = from.address;
    AddRecipient(recipients, u"", kOwnAddress);
    for (int i = 1; i < count; ++i) {
      const Contact& to = PickContact(rng_, contacts_);
      AddRecipient(recipients, to.name, to.address);
    }
  } else {
    m.SendAddress = kOwnAddress;
    for (int i = 0; i < count; ++i) {
      const Contact& to = PickContact(rng_, contacts_);
      AddRecipient(recipients, to.name, to.address);
    }
  }
}

RowSet ToRows(const formats::SmsMessage& m, const std::vector<formats::SmsRecipient>& recipients) {
  RowSet rows;
  MessageRow& r = rows.message;
  r.send_address = Narrow(m.SendAddress);
  r.sender = Narrow(m.Sender);
  r.subject = Narrow(m.Subject);
  r.msg_class = Narrow(m.MsgClass);
  r.folder = Narrow(m.Folder);
  // Each time is stored twice: as text and as its raw low and high halves.
  r.mtime = Narrow(formats::TimeText(m.LWMTime, m.HWMTime));
  r.dtime = Narrow(formats::TimeText(m.LWDTime, m.HWDTime));
  r.flag = static_cast<int32_t>(m.MsgFlag);
  r.lwm = static_cast<int32_t>(m.LWMTime);
  r.hwm = static_cast<int32_t>(m.HWMTime);
  r.lwd = static_cast<int32_t>(m.LWDTime);
  r.hwd = static_cast<int32_t>(m.HWDTime);
  r.size = static_cast<int32_t>(m.MsgSize);
  for (const auto& recipient : recipients) {
    rows.recipients.push_back({Narrow(recipient.RecAddress), Narrow(recipient.RecName),
                               static_cast<int32_t>(recipient.RecFlag)});
  }
  return rows;
}

ImportFile MakeImportFile(MessageMaker maker, int n, const fs::path& path, bool keep_rows) {
  ImportFile file{path, n, 0, {}};
  FileMessages corpus;
  corpus.messages.resize(n);
  // Recipients are stored at index i + 1 to match MsgID i + 1.
  corpus.recipients.resize(n + 1);
  if (keep_rows) file.rows.reserve(n);
  for (int i = 0; i < n; ++i) {
    formats::SmsMessage& msg = corpus.messages[i];
    maker.Next(msg, corpus.recipients[i + 1]);
    msg.MsgID = i + 1;
    file.recipients += corpus.recipients[i + 1].size();
    if (keep_rows) file.rows.push_back(ToRows(msg, corpus.recipients[i + 1]));
  }
  formats::CUSmsIo io;
  platform::File handle;
  std::u16string error, ignored;
  bool ok = io.BeginBackup(bench::Wide(path), handle, error) && io.ReserveHeader(handle, error) &&
            io.WriteTotal(handle, static_cast<uint32_t>(n), error);
  for (int i = 0; ok && i < n; ++i) {
    ok = io.WriteSms(handle, formats::RecordMessage(corpus.messages[i], corpus), error);
  }
  ok = ok && io.WriteValidate(handle, error) && io.PublishBackup(handle, error);
  // Runs even after a failure so the file handle is closed. Its own error goes into ignored,
  // keeping the first error for the message.
  io.EndBackup(handle, ignored);
  if (!ok) bench::Die("write " + path.string() + ": " + Narrow(error));
  return file;
}

}  // namespace store_bench
