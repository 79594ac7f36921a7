/*
 * Fills a phone store with invented, repeatable messages. FillDemoStore first resolves every
 * kDemoFolders path into a map, then for each message asks MakeMessage for a Draft and writes it
 * through the folder's NewMessage, setters and Save. MakeMessage draws a contact, a kind and
 * further choices from Random, whose engine starts from a fixed seed. The messages therefore
 * follow from the order and number of draws, so adding, removing or reordering any draw changes
 * every later message.
 */
#include "device/cli/demo_store.h"

#include <map>
#include <memory>
#include <random>
#include <string_view>
#include <vector>

#include "device/jobs/job_texts.h"
#include "device/store/device_message.h"
#include "device/store/folder_path.h"
#include "platform/file_time.h"

namespace device_cli {
namespace {

// A contact's circle alone decides whether its received and sent messages may go into the Family
// or Work subfolders.
struct Contact {
  std::u16string_view name;  // empty: saved without a name
  std::u16string_view address;
  std::u16string_view circle;  // "Family", "Work" or ""
};

// Numbers the phone's owner writes from; the demo phone belongs to Anna.
constexpr std::u16string_view kOwnName = u"Anna Schmidt";
// The sender of sent and outbox messages, and the recipient added to most received ones.
constexpr std::u16string_view kOwnAddress = u"+4917012345678";

// Entries with an empty name give messages with an empty sender name; some addresses are words or
// short codes rather than phone numbers.
constexpr Contact kContacts[] = {
    {u"Mum", u"+4930654321", u"Family"},
    {u"Dad", u"+4930654322", u"Family"},
    {u"Lena Schmidt", u"+4915112345671", u"Family"},
    {u"Oma", u"+49891234567", u"Family"},
    {u"Bob Miller", u"+14155550123", u"Work"},
    {u"Zoë Dubois", u"+33612345678", u"Work"},
    {u"José García", u"+34612345678", u""},
    {u"Jürgen Weiß", u"+4916098765432", u"Work"},
    {u"Γιώργος Παπαδόπουλος", u"+306912345678", u""},
    {u"Ελένη", u"+306987654321", u""},
    {u"Ольга Иванова", u"+79161234567", u"Work"},
    {u"Дмитрий Петров", u"+79031234567", u""},
    {u"田中 花子", u"+819012345678", u""},
    {u"李伟", u"+8613812345678", u"Work"},
    {u"김민준", u"+821012345678", u""},
    {u"Priya Patel", u"+447700900123", u"Work"},
    {u"Sam O'Brien", u"+353871234567", u""},
    {u"\"Big\" Tony", u"+393331234567", u""},
    {u"Marco Rossi", u"+393471234567", u""},
    {u"Chloé Martin", u"+33687654321", u""},
    {u"Noah Jensen", u"+4520123456", u"Work"},
    {u"Sofia Silva", u"+351912345678", u""},
    {u"Ken Nguyen", u"+84912345678", u""},
    {u"Mia Kowalski", u"+48501234567", u""},
    {u"Omar Haddad", u"+971501234567", u"Work"},
    {u"Hana Novak", u"+420601234567", u""},
    {u"Luis Costa", u"+5511912345678", u""},
    {u"Emma Berg", u"+46701234567", u"Family"},
    {u"Dr. Weber", u"+49301112233", u""},
    {u"Pizza Roma", u"+49302223344", u""},
    {u"", u"+4917699887766", u""},
    {u"", u"+4915233445566", u""},
    {u"", u"+12025550199", u""},
    {u"", u"MyBank", u""},
    {u"", u"DHL", u""},
    {u"", u"22000", u""},
};

// Drawn for received messages and for deleted ones.
constexpr std::u16string_view kReceivedTexts[] = {
    u"Running late, be there in 10",
    u"Can you pick up milk on the way home?",
    u"Happy birthday!! 🎂🎉",
    u"Call me when you land",
    u"Meeting moved to 3pm, room 2.14",
    u"Shopping list:\n- bread\n- eggs\n- coffee",
    u"Grüße aus Zürich! Das Wetter ist herrlich.",
    u"À demain, bisous",
    u"¿Vienes a la cena el sábado?",
    u"Καλημέρα! Τι κάνεις;",
    u"Ευχαριστώ πολύ για χθες",
    u"Привет! Как дела?",
    u"Спасибо, до встречи в пятницу",
    u"明天见",
    u"ありがとうございます！",
    u"안녕하세요, 내일 봐요",
    u"See you soon 😀👍",
    u"Thanks for dinner,\nit was lovely.\n\nLet's do it again!",
    u"The train is delayed by 20 minutes",
    u"Did you see the game last night?",
    u"Don't forget the keys please",
    u"Your parcel arrives today between 10:00 and 14:00.",
    u"Your code is 483920. Do not share it.",
    u"Reminder: dentist appointment tomorrow 9:30",
    u"Is the \"quiet\" room free, or shall we meet; outside?",
};

// Drawn for both sent and outbox messages.
constexpr std::u16string_view kSentTexts[] = {
    u"On my way",
    u"Ok, see you there",
    u"Sorry, can't talk now. Later?",
    u"Yes! 👍",
    u"No problem",
    u"Love you too ❤️",
    u"I'll bring the wine 🍷",
    u"Can we move it to Thursday?",
    u"Landed, taking a taxi now",
    u"Спасибо!",
    u"Ευχαριστώ!",
    u"谢谢，明天见",
    u"Here's the address:\nHauptstraße 5\n10115 Berlin",
    u"Happy new year 🎆 Frohes neues Jahr!",
    u"Running 5 min late",
};

constexpr std::u16string_view kDraftTexts[] = {
    u"Dear all,\nplease find",
    u"Don't forget",
    u"Remember to ask about",
    u"Note to self: 🚗 service on Monday",
    u"Список покупок:\nхлеб\nмолоко",
};

// Flags as the phone keeps them: read, unsent, sent by the owner.
constexpr uint32_t kRead = 0x01;
// Combined per kind: sent messages get kRead | kFromMe (0x21), drafts kRead | kUnsent | kFromMe
// (0x29), outbox messages kUnsent | kFromMe (0x28).
constexpr uint32_t kUnsent = 0x08;
constexpr uint32_t kFromMe = 0x20;

// Below needs n above zero; it takes a plain modulo of the engine's output, so each draw depends
// on the engine alone. Percent(p) is true for p of the 100 values 0–99, so Percent(0) is never
// true and Percent(100) always.
class Random {
 public:
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(engine_() % n); }
  bool Percent(uint32_t p) { return Below(100) < p; }
  template <class T, size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[Below(N)];
  }

 private:
  std::mt19937_64 engine_{20090303};  // the engine's output is fixed by the standard
};

// |folder| is a key into the map FillDemoStore builds from kDemoFolders, so every folder
// MakeMessage names must be listed there.
struct Draft {
  std::u16string folder;
  std::u16string sender_name, sender_address, text;
  std::vector<formats::SmsRecipient> recipients;
  uint32_t flags = 0;
};

formats::SmsRecipient RecipientOf(std::u16string_view name, std::u16string_view address) {
  formats::SmsRecipient r;
  r.RecName = name;
  r.RecAddress = address;
  r.RecFlag = 1;
  return r;
}

// |kind| from 0 to 99 splits the messages: 0–44 received (45%), 45–79 sent (35%), 80–86 drafts
// (7%), 87–89 outbox (3%), 90–99 deleted (10%).
Draft MakeMessage(Random& rng) {
  Draft d;
  const Contact& contact = rng.Pick(kContacts);
  const uint32_t kind = rng.Below(100);
  if (kind < 45) {  // received
    d.folder = u"Inbox";
    // The Percent draw runs only for Family contacts, so the number of draws per message varies
    // with the contact.
    if (contact.circle == u"Family" && rng.Percent(70)) d.folder = u"Inbox\\Family";
    // Work contacts go to a Work subfolder 70% of the time, and 30% of those into the 2009 one:
    // about 21% in Inbox\Work\2009 and 49% in Inbox\Work.
    if (contact.circle == u"Work" && rng.Percent(70)) d.folder = rng.Percent(30) ? u"Inbox\\Work\\2009" : u"Inbox\\Work";
    d.sender_name = contact.name;
    d.sender_address = contact.address;
    d.text = rng.Pick(kReceivedTexts);
    // About 30% of received messages get no recipient at all.
    if (!rng.Percent(30)) d.recipients.push_back(RecipientOf(kOwnName, kOwnAddress));
    // 85% are marked read; the rest carry no flags.
    d.flags = rng.Percent(85) ? kRead : 0;
  } else if (kind < 80) {  // sent
    // Work contacts' sent messages land in Sentedbox\Work 60% of the time.
    d.folder = contact.circle == u"Work" && rng.Percent(60) ? u"Sentedbox\\Work" : u"Sentedbox";
    d.sender_name = kOwnName;
    d.sender_address = kOwnAddress;
    d.text = rng.Pick(kSentTexts);
    d.recipients.push_back(RecipientOf(contact.name, contact.address));
    // The second recipient is drawn from all contacts and may be the first one again.
    if (rng.Percent(10)) {  // to a group
      const Contact& other = rng.Pick(kContacts);
      d.recipients.push_back(RecipientOf(other.name, other.address));
    }
    d.flags = kRead | kFromMe;
  } else if (kind < 87) {  // drafts, half of them not addressed yet
    // Drafts keep an empty sender.
    d.folder = u"Draft";
    d.text = rng.Pick(kDraftTexts);
    if (rng.Percent(50)) d.recipients.push_back(RecipientOf(contact.name, contact.address));
    d.flags = kRead | kUnsent | kFromMe;
  } else if (kind < 90) {  // waiting to be sent
    d.folder = u"Outbox";
    d.sender_name = kOwnName;
    d.sender_address = kOwnAddress;
    d.text = rng.Pick(kSentTexts);
    d.recipients.push_back(RecipientOf(contact.name, contact.address));
    d.flags = kUnsent | kFromMe;
  } else {  // deleted
    // Deleted messages keep their original sender and get no recipients.
    d.folder = rng.Percent(40) ? u"Wastebox\\Old" : u"Wastebox";
    d.sender_name = contact.name;
    d.sender_address = contact.address;
    d.text = rng.Pick(kReceivedTexts);
    d.flags = kRead;
  }
  return d;
}

}  // namespace

// All folders are resolved before any message is written, so a folder that cannot be created stops
// the run with nothing saved.
bool FillDemoStore(device::DeviceStoreSession& session, uint32_t count, std::u16string& error) {
  Random rng;
  std::map<std::u16string, device::ResolvedFolder> folders;
  for (const char16_t* path : kDemoFolders) {
    device::ResolvedFolder folder = device::ResolveFolderPath(session, path);
    if (!folder) {
      error = device_jobs::WithReason(device_jobs::CreateFolderError(path), folder.error);
      return false;
    }
    folders.emplace(path, std::move(folder));
  }

  // The clock only moves forward, so delivery times never decrease in creation order.
  uint64_t time = platform::CivilToFileTime({2009, 1, 5, 8, 30, 0});
  // File times count 100-nanosecond ticks: a minute is 60 × 10,000,000 = 600,000,000.
  constexpr uint64_t kMinute = 60ull * 10'000'000;
  for (uint32_t i = 0; i < count; ++i) {
    const Draft d = MakeMessage(rng);
    // Now and then two messages arrive within the same second.
    if (i == 0 || !rng.Percent(4)) time += kMinute * (1 + rng.Below(12 * 60));
    // at() throws for a folder missing from the map.
    std::unique_ptr<device::DeviceMessage> m = folders.at(d.folder).folder->NewMessage();
    if (!m) {
      error = device_jobs::WithReason(device_jobs::kCreateMessageError, folders.at(d.folder).folder->LastError());
      return false;
    }
    m->SetDeliveryTime(time);
    // Modified zero to two minutes after delivery.
    m->SetModifyTime(time + kMinute * rng.Below(3));
    m->SetFlags(d.flags);
    // The text's UTF-16 length in bytes: two per code unit.
    m->SetSize(static_cast<uint32_t>(d.text.size() * 2));
    formats::RecipientList* recipients = m->Recipients();
    // Without a recipient list the message is still filled in, then fails below with the save
    // error and is never saved.
    if (recipients) {
      for (const formats::SmsRecipient& r : d.recipients) {
        recipients->push_back(std::make_unique<formats::SmsRecipient>(r));
      }
    }
    m->SetSenderName(d.sender_name);
    m->SetSenderAddress(d.sender_address);
    m->SetText(d.text);
    // A null list short-circuits, so Save is not called; messages saved earlier stay in the store.
    if (!recipients || !m->Save()) {
      error = device_jobs::WithReason(device_jobs::kSaveSmsError, m->LastError());
      return false;
    }
  }
  return true;
}

}  // namespace device_cli
