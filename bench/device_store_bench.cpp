// How fast the phone program's store layer walks and fills its message store compared
// with plain SQLite doing the same work on the same rows, measured in the same run:
//
//   - saving N messages with their recipients through DeviceFolder::NewMessage and
//     DeviceMessage::Save into an empty store file, against plain inserts of the same
//     rows into an empty file with the same journal settings: committed message by
//     message (the store commits every write, because its callers never commit), and,
//     for scale, all in one transaction;
//   - walking those N messages as a backup does, folder by folder in batches of ten
//     through DeviceStoreSession, DeviceMessageList and DeviceMessage, reading every
//     field and the recipients, against plain SQLite reading the same rows: one query
//     over the messages and one prepared recipient query per message.
//
// and the phone program's two jobs on whole .usms files, each against the backup of the
// same messages in the same run:
//
//   - the backup of M messages (all five folders) into a .usms file;
//   - the restore of that file into an empty phone, and again into the phone that
//     now holds every message of it, so that each one is found and replaced (the
//     restore saves in write batches, committed every few thousand messages);
//   - both restores of M/2 messages as well: linear growth doubles the time from M/2
//     to M, a search that walks the folder quadruples it.
//
// Each measurement is repeated and the best taken, as load from other processes only
// ever adds time. Prints tables of times and ratios; never fails on a slow figure.
//
//   device_store_bench [--dir FOLDER] [--messages N] [--reps N] [--job-messages M] [--job-reps N]

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_sqlite.h"
#include "bench/bench_support.h"
#include "device/jobs/backup_job.h"
#include "device/jobs/restore_job.h"
#include "device/messaging/sqlite_platform.h"
#include "device/model/settings.h"
#include "device/model/string_table.h"
#include "device/store/device_folder.h"
#include "device/store/device_message.h"
#include "device/store/device_message_list.h"
#include "device/store/device_store_session.h"
#include "device/store/folder_path.h"
#include "formats/program_texts.h"
#include "formats/usms_io.h"
#include "platform/file_time.h"

namespace {

using namespace bench;

// ---------------------------------------------------------------------------
// Messages

constexpr std::u16string_view kWords[] = {
    u"see", u"you", u"at", u"the", u"station", u"tomorrow", u"thanks", u"for", u"dinner", u"meeting",
    u"moved", u"to", u"3pm", u"call", u"me", u"when", u"land", u"ok", u"running", u"late", u"sorry",
    u"parcel", u"arrived", u"love", u"happy", u"birthday", u"café", u"Grüße", u"Zürich", u"mañana",
    u"Привет", u"Καλημέρα", u"明天见", u"ありがとう", u"😀",
};
constexpr std::u16string_view kNames[] = {u"Anna Schmidt", u"Bob Miller", u"Zoë Dubois", u"José García",
                                          u"Ольга Иванова", u"田中 花子", u"Priya Patel", u""};

// The folders the messages go to, and how many of every hundred each gets.
struct FolderShare {
  const char16_t* path;
  uint32_t percent;
};
constexpr FolderShare kFolders[] = {{u"Inbox", 55}, {u"Inbox\\Work", 10}, {u"Sentedbox", 30}, {u"Draft", 5}};

struct Recipient {
  std::u16string name, address;
  uint32_t type;
};

struct Message {
  size_t folder;  // index into kFolders
  std::u16string sender_name, sender_address, text;
  uint64_t modify_time, delivery_time;
  uint32_t flags, size;
  std::vector<Recipient> recipients;
};

std::u16string Number(Rng& rng) {
  std::u16string n = u"+49";
  for (int i = 0; i < 10; ++i) n.push_back(static_cast<char16_t>(u'0' + rng.Below(10)));
  return n;
}

std::vector<Message> MakeMessages(int count) {
  Rng rng(4242);
  std::vector<Message> messages(static_cast<size_t>(count));
  uint64_t time = platform::CivilToFileTime({2009, 1, 1, 0, 0, 0});
  for (Message& m : messages) {
    uint32_t at = rng.Below(100);
    m.folder = 0;
    while (at >= kFolders[m.folder].percent) at -= kFolders[m.folder++].percent;
    m.sender_name = rng.Pick(kNames);
    m.sender_address = Number(rng);
    const size_t length = 20 + rng.Below(140);
    while (m.text.size() < length) {
      if (!m.text.empty()) m.text += rng.Percent(3) ? u"\n" : u" ";
      m.text += rng.Pick(kWords);
    }
    time += 10'000'000ull * (1 + rng.Below(3600));
    m.delivery_time = time;
    m.modify_time = time + 10'000'000ull * rng.Below(60);
    m.flags = rng.Percent(80) ? 0x01 : 0x21;
    m.size = static_cast<uint32_t>(m.text.size() * 2);
    const uint32_t recipients = rng.Percent(10) ? 0 : 1 + rng.Below(2);
    for (uint32_t i = 0; i < recipients; ++i) m.recipients.push_back({std::u16string(rng.Pick(kNames)), Number(rng), 1});
  }
  return messages;
}

// What a walk read, so that both sides can be seen to have read the same.
struct Tally {
  uint64_t messages = 0, recipients = 0;
  uint64_t characters = 0;  // texts, senders, folder paths and recipients: the work done on them
  bool operator==(const Tally& o) const { return messages == o.messages && recipients == o.recipients; }
};

// ---------------------------------------------------------------------------
// Through the store layer

std::unique_ptr<device::DeviceStoreSession> OpenSession(messaging::MessagingPlatform& platform) {
  auto session = std::make_unique<device::DeviceStoreSession>(platform);
  session->Open(device::kSmsStoreName);
  if (!session->IsReady()) Die("the store is not ready");
  return session;
}

[[gnu::noinline]] double SaveThroughStore(const fs::path& file, const std::vector<Message>& messages,
                                          size_t count = SIZE_MAX) {
  messaging::SqliteMessagingPlatform platform(Wide(file));
  if (!platform.IsOpen()) Die("cannot open " + file.string() + ": " + Narrow(platform.LastError()));
  auto session = OpenSession(platform);
  std::vector<device::ResolvedFolder> folders;
  for (const FolderShare& f : kFolders) {
    folders.push_back(device::ResolveFolderPath(*session, f.path));
    if (!folders.back()) Die("cannot resolve a folder");
  }
  const auto start = Clock::now();
  for (const Message& m : std::span(messages).first(std::min(count, messages.size()))) {
    std::unique_ptr<device::DeviceMessage> d = folders[m.folder].folder->NewMessage();
    if (!d) Die("NewMessage failed");
    d->SetModifyTime(m.modify_time);
    d->SetDeliveryTime(m.delivery_time);
    d->SetFlags(m.flags);
    d->SetSize(m.size);
    formats::RecipientList* list = d->Recipients();
    if (!list) Die("no recipient list");
    for (const Recipient& r : m.recipients) {
      auto recipient = std::make_unique<formats::SmsRecipient>();
      recipient->RecName = r.name;
      recipient->RecAddress = r.address;
      recipient->RecFlag = r.type;
      list->push_back(std::move(recipient));
    }
    d->SetSenderName(m.sender_name);
    d->SetSenderAddress(m.sender_address);
    d->SetText(m.text);
    if (!d->Save()) Die("Save failed");
  }
  const double t = Seconds(start, Clock::now());
  folders.clear();
  return t;
}

void WalkFolder(device::DeviceFolder& folder, Tally& tally) {
  device::DeviceMessageList* list = folder.Messages(device::kDefaultBatchSize);
  if (!list || !list->Reset()) Die("no message list");
  while (list->Next()) {
    const device::DeviceMessage& m = *list->Current();
    formats::RecipientList recipients;
    std::u16string error;
    m.Recipients(recipients, error);
    ++tally.messages;
    tally.recipients += recipients.size();
    tally.characters += m.Text().size() + m.SenderName().size() + m.SenderAddress().size() + m.FolderPath().size();
    for (const auto& r : recipients) tally.characters += r->RecName.size() + r->RecAddress.size();
  }
  const device::DeviceFolder::FolderList* subfolders = folder.Subfolders();
  if (!subfolders) Die("no subfolder list");
  for (const auto& sub : *subfolders) WalkFolder(*sub, tally);
}

[[gnu::noinline]] double WalkThroughStore(const fs::path& file, Tally& tally) {
  messaging::SqliteMessagingPlatform platform(Wide(file));
  const auto start = Clock::now();
  auto session = OpenSession(platform);
  for (size_t k = 0; k < device::kSpecialFolderCount; ++k) {
    device::DeviceFolder* folder = session->SpecialFolder(static_cast<device::SpecialFolderKind>(k));
    if (!folder) Die("a special folder is missing");
    WalkFolder(*folder, tally);
  }
  session->Close();
  return Seconds(start, Clock::now());
}

// ---------------------------------------------------------------------------
// The jobs

int64_t MessagesIn(const fs::path& store) {
  messaging::SqliteMessagingPlatform platform(Wide(store));
  return platform.CountMessages();
}

// Wall time and the processor time of the job's thread, user and system: on a busy
// machine the latter shows what a job costs apart from waiting for the processor.
template <class Run>
Timing Time(Run run) {
  const Stopwatch watch;
  run();
  return watch.Stop();
}

[[gnu::noinline]] Timing RunBackup(const fs::path& store, const fs::path& file) {
  messaging::SqliteMessagingPlatform platform(Wide(store));
  formats::CUSmsIo writer(formats::DeviceTexts());
  std::u16string result;
  const Timing t = Time([&] {
    device_jobs::BackupJob job(platform, Wide(file), writer, device_model::FolderSelection{}, result);
    device_jobs::BackupWorker(job);
  });
  if (result != device_model::LoadString(device_model::kIdsBackupCompleted)) Die("backup: " + Narrow(result));
  return t;
}

[[gnu::noinline]] Timing RunRestore(const fs::path& store, const fs::path& file) {
  messaging::SqliteMessagingPlatform platform(Wide(store));
  formats::CUSmsIo reader(formats::DeviceTexts());
  std::u16string result;
  const Timing t = Time([&] {
    device_jobs::RestoreJob job(platform, Wide(file), reader, result);
    device_jobs::RestoreWorker(job);
  });
  if (result != device_model::LoadString(device_model::kIdsRestoreCompleted)) Die("restore: " + Narrow(result));
  return t;
}

// The times of the jobs on the first |count| messages, wall and processor.
struct JobTimes {
  std::vector<double> backup, restore_empty, restore_full;
  std::vector<double> backup_cpu, restore_empty_cpu, restore_full_cpu;
  void Add(const Timing& b, const Timing& e, const Timing& f) {
    backup.push_back(b.wall);
    restore_empty.push_back(e.wall);
    restore_full.push_back(f.wall);
    backup_cpu.push_back(b.cpu());
    restore_empty_cpu.push_back(e.cpu());
    restore_full_cpu.push_back(f.cpu());
  }
};

JobTimes MeasureJobs(const fs::path& work, const std::vector<Message>& messages, size_t count, int reps) {
  const std::string tag = std::to_string(count);
  const fs::path source = work / ("jobs-source-" + tag + ".db"), file = work / ("backup-" + tag + ".usms"),
                 phone = work / ("jobs-phone-" + tag + ".db");
  SaveThroughStore(source, messages, count);
  JobTimes times;
  for (int rep = 0; rep < reps; ++rep) {
    const Timing backup = RunBackup(source, file);
    RemoveDatabase(phone);
    const Timing empty = RunRestore(phone, file);
    if (MessagesIn(phone) != static_cast<int64_t>(count)) Die("the restore into an empty phone lost messages");
    // Every delivery time is unique in its folder, so each message is replaced once.
    const Timing full = RunRestore(phone, file);
    if (MessagesIn(phone) != static_cast<int64_t>(count)) Die("the restore into a full phone did not replace");
    times.Add(backup, empty, full);
    std::fprintf(stderr, "jobs on %zu messages: repetition %d of %d done\n", count, rep + 1, reps);
  }
  RemoveDatabase(source);
  RemoveDatabase(phone);
  fs::remove(file);
  return times;
}

// ---------------------------------------------------------------------------
// Plain SQLite

void Exec(sqlite3* db, const char* sql) { Check(db, sqlite3_exec(db, sql, nullptr, nullptr, nullptr), sql); }

sqlite3* OpenPlain(const fs::path& file) {
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) Die("cannot open " + file.string());
  Exec(db, "PRAGMA journal_mode=WAL");
  Exec(db, "PRAGMA synchronous=NORMAL");
  return db;
}

void BindText(sqlite3_stmt* s, int i, const std::u16string& text) {
  sqlite3_bind_text16(s, i, text.data(), static_cast<int>(text.size() * 2), SQLITE_STATIC);
}

// The same rows in two tables; committed message by message, or all at once.
[[gnu::noinline]] double SavePlain(const fs::path& file, const std::vector<Message>& messages, bool per_message) {
  sqlite3* db = OpenPlain(file);
  Exec(db,
       "CREATE TABLE message(id INTEGER PRIMARY KEY, folder INTEGER, flags INTEGER, subject TEXT, "
       "modified INTEGER, delivered INTEGER, class TEXT, sender TEXT, size INTEGER);"
       "CREATE TABLE recipient(id INTEGER PRIMARY KEY, message INTEGER, address TEXT, type INTEGER, name TEXT);"
       "CREATE INDEX recipient_message ON recipient(message);");
  sqlite3_stmt *insert_message = nullptr, *insert_recipient = nullptr;
  Check(db,
        sqlite3_prepare_v2(db, "INSERT INTO message(folder,flags,subject,modified,delivered,class,sender,size) "
                               "VALUES(?,?,?,?,?,?,?,?)", -1, &insert_message, nullptr), "prepare");
  Check(db, sqlite3_prepare_v2(db, "INSERT INTO recipient(message,address,type,name) VALUES(?,?,?,?)", -1,
                               &insert_recipient, nullptr), "prepare");
  const std::u16string message_class = u"IPM.SMStext";
  const auto start = Clock::now();
  if (!per_message) Exec(db, "BEGIN");
  for (const Message& m : messages) {
    if (per_message) Exec(db, "BEGIN");
    const std::u16string sender = u"\"" + m.sender_name + u"\" <" + m.sender_address + u">";
    sqlite3_bind_int64(insert_message, 1, static_cast<int64_t>(m.folder));
    sqlite3_bind_int64(insert_message, 2, m.flags);
    BindText(insert_message, 3, m.text);
    sqlite3_bind_int64(insert_message, 4, static_cast<int64_t>(m.modify_time));
    sqlite3_bind_int64(insert_message, 5, static_cast<int64_t>(m.delivery_time));
    BindText(insert_message, 6, message_class);
    BindText(insert_message, 7, sender);
    sqlite3_bind_int64(insert_message, 8, m.size);
    Check(db, sqlite3_step(insert_message), "insert message");
    sqlite3_reset(insert_message);
    const int64_t id = sqlite3_last_insert_rowid(db);
    for (const Recipient& r : m.recipients) {
      sqlite3_bind_int64(insert_recipient, 1, id);
      BindText(insert_recipient, 2, r.address);
      sqlite3_bind_int64(insert_recipient, 3, r.type);
      BindText(insert_recipient, 4, r.name);
      Check(db, sqlite3_step(insert_recipient), "insert recipient");
      sqlite3_reset(insert_recipient);
    }
    if (per_message) Exec(db, "COMMIT");
  }
  if (!per_message) Exec(db, "COMMIT");
  const double t = Seconds(start, Clock::now());
  sqlite3_finalize(insert_message);
  sqlite3_finalize(insert_recipient);
  sqlite3_close(db);
  return t;
}

std::u16string ColumnText(sqlite3_stmt* s, int i) {
  const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(s, i));
  return text ? std::u16string(text, static_cast<size_t>(sqlite3_column_bytes16(s, i)) / 2) : std::u16string();
}

[[gnu::noinline]] double WalkPlain(const fs::path& file, Tally& tally) {
  const auto start = Clock::now();
  sqlite3* db = OpenPlain(file);
  sqlite3_stmt *messages = nullptr, *recipients = nullptr;
  Check(db, sqlite3_prepare_v2(db, "SELECT id,folder,flags,subject,modified,delivered,sender,size FROM message "
                                   "ORDER BY folder,id", -1, &messages, nullptr), "prepare");
  Check(db, sqlite3_prepare_v2(db, "SELECT address,type,name FROM recipient WHERE message=? ORDER BY id", -1,
                               &recipients, nullptr), "prepare");
  int rc;
  while ((rc = sqlite3_step(messages)) == SQLITE_ROW) {
    const std::u16string text = ColumnText(messages, 3);
    const std::u16string sender = ColumnText(messages, 6);
    const std::u16string folder_path = kFolders[sqlite3_column_int64(messages, 1)].path;
    const size_t split = sender.rfind(u"\" <");
    ++tally.messages;
    // The sender's two parts and the folder path, as the store side reads them.
    tally.characters += text.size() + (split == std::u16string::npos ? 0 : sender.size() - 5) + folder_path.size();
    sqlite3_bind_int64(recipients, 1, sqlite3_column_int64(messages, 0));
    while ((rc = sqlite3_step(recipients)) == SQLITE_ROW) {
      ++tally.recipients;
      tally.characters += ColumnText(recipients, 0).size() + ColumnText(recipients, 2).size();
    }
    Check(db, rc, "recipients");
    sqlite3_reset(recipients);
  }
  Check(db, rc, "messages");
  sqlite3_finalize(messages);
  sqlite3_finalize(recipients);
  sqlite3_close(db);
  return Seconds(start, Clock::now());
}

// ---------------------------------------------------------------------------

struct Options {
  fs::path dir = fs::temp_directory_path();
  int messages = 100000;
  int reps = 3;
  int job_messages = 50000;
  int job_reps = 2;
};

std::vector<Option> OptionTable(Options& o) {
  return {
      PathOption("--dir", "FOLDER", "where the work folder is made and removed", o.dir),
      IntOption("--messages", "N", "messages the store layer saves and walks", o.messages),
      IntOption("--reps", "N", "repetitions of the save and the walk", o.reps),
      IntOption("--job-messages", "M", "messages in the jobs' backup file", o.job_messages, 2),
      IntOption("--job-reps", "N", "repetitions of the jobs", o.job_reps),
  };
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  const std::vector<Option> option_table = OptionTable(options);
  int exit_status = 0;
  if (!ParseOptions(argc, argv, {"device_store_bench", option_table, ""}, exit_status)) return exit_status;
  WorkFolder work(options.dir, "device_store_bench");
  std::printf("device_store_bench: %d messages, %d repetitions\nwork folder: %s (removed at the end)\n",
              options.messages, options.reps, work.path().c_str());
  const std::vector<Message> messages = MakeMessages(options.messages);
  size_t recipient_count = 0;
  for (const Message& m : messages) recipient_count += m.recipients.size();
  std::printf("messages: %zu, recipients: %zu\n\n", messages.size(), recipient_count);

  std::vector<double> save_store, save_plain, save_plain_bulk, walk_store, walk_plain;
  const fs::path store_file = work.path() / "store.db", plain_file = work.path() / "plain.db";
  for (int rep = 0; rep < options.reps; ++rep) {
    RemoveDatabase(store_file);
    RemoveDatabase(plain_file);
    const fs::path bulk_file = work.path() / ("bulk-" + std::to_string(rep) + ".db");
    save_store.push_back(SaveThroughStore(store_file, messages));
    save_plain.push_back(SavePlain(plain_file, messages, true));
    save_plain_bulk.push_back(SavePlain(bulk_file, messages, false));
    std::fprintf(stderr, "save repetition %d of %d done\n", rep + 1, options.reps);
  }
  Tally store_tally, plain_tally;
  for (int rep = 0; rep < options.reps; ++rep) {
    store_tally = plain_tally = {};
    walk_store.push_back(WalkThroughStore(store_file, store_tally));
    walk_plain.push_back(WalkPlain(plain_file, plain_tally));
    std::fprintf(stderr, "walk repetition %d of %d done\n", rep + 1, options.reps);
  }
  if (!(store_tally == plain_tally)) {
    std::fprintf(stderr, "the two walks read different things: store %llu/%llu/%llu, plain %llu/%llu/%llu\n",
                 static_cast<unsigned long long>(store_tally.messages),
                 static_cast<unsigned long long>(store_tally.recipients),
                 static_cast<unsigned long long>(store_tally.characters),
                 static_cast<unsigned long long>(plain_tally.messages),
                 static_cast<unsigned long long>(plain_tally.recipients),
                 static_cast<unsigned long long>(plain_tally.characters));
  }

  const RatioTable table{44, false};
  std::printf("Best of %d; \"base\" is plain SQLite on the same rows in the same run, WAL with\n"
              "synchronous=NORMAL like the store; the ratio is store time / base time.\n\n",
              options.reps);
  table.PrintHeader();
  const double n = static_cast<double>(messages.size());
  table.Print({"save: NewMessage+Save / commit per message", n, save_store, save_plain});
  table.Print({"save: NewMessage+Save / one transaction", n, save_store, save_plain_bulk});
  table.Print({"walk: batches of 10 with recipients / select", n, walk_store, walk_plain});

  const size_t job_count = static_cast<size_t>(options.job_messages), half = job_count / 2;
  const std::vector<Message> job_messages = MakeMessages(options.job_messages);
  const JobTimes full = MeasureJobs(work.path(), job_messages, job_count, options.job_reps);
  const JobTimes halved = MeasureJobs(work.path(), job_messages, half, options.job_reps);
  std::printf("\nThe jobs on .usms files, best of %d; \"base\" is the backup of the same messages in\n"
              "the same run (target: each restore at most 5x).\n\n",
              options.job_reps);
  table.PrintHeader();
  for (const auto& [count, times] : {std::pair{half, &halved}, std::pair{job_count, &full}}) {
    const double rows = static_cast<double>(count);
    table.Print({"backup: all folders into .usms", rows, times->backup, times->backup});
    table.Print({"restore: into an empty phone", rows, times->restore_empty, times->backup});
    table.Print({"restore: into the phone holding them", rows, times->restore_full, times->backup});
  }
  std::printf("\nThe same in processor time of the job's thread (user + system), which waiting\n"
              "for a busy processor does not add to:\n\n");
  for (const auto& [count, times] : {std::pair{half, &halved}, std::pair{job_count, &full}}) {
    const double rows = static_cast<double>(count);
    table.Print({"backup: all folders into .usms (cpu)", rows, times->backup_cpu, times->backup_cpu});
    table.Print({"restore: into an empty phone (cpu)", rows, times->restore_empty_cpu, times->backup_cpu});
    table.Print({"restore: into the phone holding them (cpu)", rows, times->restore_full_cpu, times->backup_cpu});
  }
  std::printf("\nGrowth from %zu to %zu messages: \"base\" is the time for %zu; linear growth gives\n"
              "a ratio of 2, a search that walks the folder 4.\n\n",
              half, job_count, half);
  table.PrintHeader();
  const double rows = static_cast<double>(job_count);
  table.Print({"backup", rows, full.backup, halved.backup});
  table.Print({"restore: into an empty phone", rows, full.restore_empty, halved.restore_empty});
  table.Print({"restore: into the phone holding them", rows, full.restore_full, halved.restore_full});
  return 0;
}
