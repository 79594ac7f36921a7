// How fast the desktop store imports, pages and exports compared with plain SQLite
// doing the same work on the same files, measured in the same run:
//
//   - importing a .usms file through the import job into an empty store, against the
//     same rows inserted with one prepared statement per table in one transaction;
//   - the same import into a store that already holds a million messages, against the
//     import into the empty store;
//   - the same file imported a second time, every message a duplicate;
//   - a file of newer messages into the big store, against the same into an empty one;
//   - counting a folder, a contact and keywords (frequent, rare, within a contact, and
//     ones the search file does not take) and loading the page the window opens on,
//     against one scan of the table; the search file's build time and size, the time to
//     read and check it whole, and the time to bring it up to date after the file's
//     import into a copy, against building it anew;
//   - the real window (offscreen): start-up until the tree is painted, the first contact
//     click after it, a folder click, a contact click, a keyword search, a page flip in
//     the middle of the biggest folder
//     and the tree read again after a change, each until what the store reader read is
//     painted, against one scan of the table; beside them the longest stretch of work of
//     the window's thread during each action, and the window's resident memory;
//   - exporting every message to .usms and .csv, against the sqlite3 shell's own CSV
//     output of the table, and the export's peak memory.
//
// Every measurement except the exports is repeated and the best taken, as load from
// other processes only ever adds time. Each export runs once, in a process of its own
// (this program again, with --export-child) so that its peak memory is its own and not
// this process's, and stops after --export-limit seconds with its rate extrapolated.
// Prints a table and the targets; a missed target is reported, never turned into a
// failing exit status.
//
//   store_bench [--dir FOLDER] [--messages N] [--store-messages M] [--reps N]
//               [--export-limit SECONDS] [--big-store FILE] [--only PARTS]

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <malloc.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "bench/bench_support.h"
#include "desktop/jobs/export_job.h"
#include "desktop/jobs/import_job.h"
#include "formats/message_file.h"
#include "desktop/store/import.h"
#include "desktop/store/message_queries.h"
#include "desktop/store/query_plans.h"
#include "desktop/store/search_file/build.h"
#include "desktop/store/search_file/builder.h"
#include "desktop/store/search_file/update.h"
#include "desktop/store/sqlite_database.h"
#include "desktop/store/store_file.h"
#include "desktop/store/store_indexes.h"
#include "desktop/ui/folder_tree.h"
#include "desktop/ui/chatledger_view.h"
#include "desktop/ui/left_form.h"
#include "desktop/ui/main_frame.h"
#include "desktop/ui/message_page.h"
#include "desktop/ui/paging.h"
#include "desktop/ui/paging_bar.h"
#include "desktop/ui/store_reader.h"
#include "desktop/ui/string_table.h"
#include "desktop/ui/ui_prompts.h"
#include "formats/record_message.h"
#include "formats/sms_message.h"
#include "formats/time_text.h"
#include "formats/usms_io.h"
#include "platform/file_time.h"
#include "platform/wide_text.h"

extern char** environ;

namespace {

using namespace bench;

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "store_bench: %s\n", what.c_str());
  std::exit(1);
}

std::u16string Wide(const fs::path& path) { return platform::Utf8ToUtf16(path.string()); }

// ---------------------------------------------------------------------------
// Messages


constexpr std::u16string_view kAsciiWords[] = {
    u"see", u"you", u"at", u"the", u"station", u"tomorrow", u"thanks", u"for", u"dinner",
    u"meeting", u"moved", u"to", u"3pm", u"call", u"me", u"when", u"land", u"ok", u"running",
    u"late", u"sorry", u"parcel", u"arrived", u"love", u"happy", u"birthday", u"can", u"we",
    u"talk", u"later", u"bring", u"the", u"keys", u"please", u"on", u"my", u"way", u"don't",
    u"forget", u"milk", u"and", u"a", u"is", u"it", u"train", u"delayed", u"20", u"minutes",
    u"your", u"code", u"is", u"appointment", u"confirmed", u"weekend", u"plans", u"yes", u"no",
};
constexpr std::u16string_view kLatinWords[] = {
    u"café", u"über", u"Grüße", u"déjà", u"vu", u"Müller", u"Zürich", u"résumé", u"später",
    u"été", u"Tschüss", u"mañana",
};
constexpr std::u16string_view kCjkWords[] = {u"東京", u"你好", u"谢谢", u"明天见", u"ありがとう"};
constexpr std::u16string_view kPunctuation[] = {u".", u"!", u"?", u","};

// The keyword search looks for a word that no other word contains.
constexpr std::u16string_view kKeyword = u"voucher";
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
constexpr std::u16string_view kCountryPrefixes[] = {
    u"+49151", u"+49170", u"+336", u"+447700", u"+1415", u"+86138", u"+8190",
};
constexpr std::u16string_view kOwnAddress = u"+4917012345678";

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

struct Contact {
  std::u16string name, address;
};

// A few thousand contacts, a few of them saved without a name.
std::vector<Contact> BuildContacts(int count) {
  Rng rng(77);
  std::vector<Contact> contacts(count);
  for (Contact& c : contacts) {
    if (!rng.Percent(6)) {
      c.name = rng.Pick(kFirstNames);
      c.name += u' ';
      c.name += rng.Pick(kLastNames);
    }
    c.address = rng.Pick(kCountryPrefixes);
    const uint32_t digits = 7 + rng.Below(2);
    for (uint32_t i = 0; i < digits; ++i) c.address.push_back(static_cast<char16_t>(u'0' + rng.Below(10)));
  }
  return contacts;
}

// Skewed like a real phone: the first contacts write most of the messages (contact 0
// about 7% of them), most contacts only a handful.
const Contact& PickContact(Rng& rng, const std::vector<Contact>& contacts) {
  const double u = rng.Unit();
  const size_t at = static_cast<size_t>(static_cast<double>(contacts.size()) * u * u * u);
  return contacts[std::min(at, contacts.size() - 1)];
}

const Folder& PickFolder(Rng& rng) {
  uint32_t total = 0;
  for (const auto& f : kFolders) total += f.weight;
  uint32_t at = rng.Below(total);
  for (const auto& f : kFolders) {
    if (at < f.weight) return f;
    at -= f.weight;
  }
  return kFolders[0];
}

// 30 to 160 characters, mostly ASCII words with some accented and some CJK ones, now
// and then a line break, and the search's keyword in a few percent of them.
std::u16string MessageText(Rng& rng) {
  const size_t length = 30 + rng.Below(131);
  const bool keyword = rng.Percent(kKeywordPercent);
  const size_t keyword_at = keyword ? rng.Below(static_cast<uint32_t>(length / 2)) : 0;
  std::u16string text;
  while (text.size() < length) {
    if (!text.empty()) text += rng.Percent(3) ? u"\n" : u" ";
    if (keyword && text.size() >= keyword_at && text.find(kKeyword) == std::u16string::npos) {
      text += kKeyword;
      continue;
    }
    const uint32_t kind = rng.Below(100);
    if (kind < 6) {
      text += rng.Pick(kCjkWords);
    } else if (kind < 18) {
      text += rng.Pick(kLatinWords);
    } else {
      text += rng.Pick(kAsciiWords);
    }
    if (rng.Percent(12)) text += rng.Pick(kPunctuation);
  }
  text.resize(length);  // every character used is in the BMP: no pair is cut
  return text;
}

// Makes messages one after the other, |step| seconds apart on average.
class MessageMaker {
 public:
  MessageMaker(uint64_t seed, const std::vector<Contact>& contacts, uint64_t step_seconds,
               platform::CivilTime first = {2015, 1, 1, 8, 0, 0})
      : rng_(seed), contacts_(contacts), step_(std::max<uint64_t>(1, step_seconds)) {
    time_ = platform::CivilToFileTime(first);
  }

  void Next(formats::SmsMessage& m, std::vector<formats::SmsRecipient>& recipients) {
    m = formats::SmsMessage{};
    recipients.clear();
    const Folder& folder = PickFolder(rng_);
    m.MsgClass = formats::kSmsMessageClass;
    m.Folder = folder.path;
    m.Subject = MessageText(rng_);
    time_ += (1 + rng_.Next() % (2 * step_)) * uint64_t{10'000'000};
    const uint64_t delivered = time_ - rng_.Below(60) * uint64_t{10'000'000};
    m.LWMTime = platform::FileTimeLow(time_);
    m.HWMTime = platform::FileTimeHigh(time_);
    m.LWDTime = platform::FileTimeLow(delivered);
    m.HWDTime = platform::FileTimeHigh(delivered);
    m.MsgFlag = rng_.Percent(50) ? 0x21 : 0x01;
    m.MsgSize = static_cast<uint32_t>(2 * m.Subject.size() + 180);

    const uint32_t roll = rng_.Below(100);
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

 private:
  static void AddRecipient(std::vector<formats::SmsRecipient>& out, std::u16string_view name,
                           std::u16string_view address) {
    formats::SmsRecipient r;
    r.RecName = name;
    r.RecAddress = address;
    r.RecFlag = out.empty() ? 1 : 2;
    out.push_back(std::move(r));
  }

  Rng rng_;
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

RowSet ToRows(const formats::SmsMessage& m, const std::vector<formats::SmsRecipient>& recipients) {
  RowSet rows;
  MessageRow& r = rows.message;
  r.send_address = Narrow(m.SendAddress);
  r.sender = Narrow(m.Sender);
  r.subject = Narrow(m.Subject);
  r.msg_class = Narrow(m.MsgClass);
  r.folder = Narrow(m.Folder);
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

// The file to import, in memory too: its messages for the writer and its rows for the
// plain inserts.
class FileCorpus final : public formats::RecipientSource {
 public:
  bool LoadRecipients(int64_t msg_id, formats::RecipientList& out, std::u16string&) override {
    for (const auto& r : recipients[static_cast<size_t>(msg_id)]) {
      out.push_back(std::make_unique<formats::SmsRecipient>(r));
    }
    return true;
  }
  std::vector<formats::SmsMessage> messages;
  std::vector<std::vector<formats::SmsRecipient>> recipients;  // by index = MsgID
  std::vector<RowSet> rows;
  size_t recipient_count = 0;
};

// |n| messages from |maker| into |corpus| and written to |file| as .usms.
void MakeImportFile(MessageMaker maker, int n, const fs::path& file, FileCorpus& corpus) {
  corpus.messages.resize(n);
  corpus.recipients.resize(n + 1);
  corpus.rows.reserve(n);
  for (int i = 0; i < n; ++i) {
    formats::SmsMessage& msg = corpus.messages[i];
    maker.Next(msg, corpus.recipients[i + 1]);
    msg.MsgID = i + 1;
    corpus.recipient_count += corpus.recipients[i + 1].size();
    corpus.rows.push_back(ToRows(msg, corpus.recipients[i + 1]));
  }
  formats::CUSmsIo io;
  platform::File handle;
  std::u16string error, ignored;
  bool ok = io.BeginBackup(Wide(file), handle, error) && io.ReserveHeader(handle, error) &&
            io.WriteTotal(handle, static_cast<uint32_t>(n), error);
  for (int i = 0; ok && i < n; ++i) {
    ok = io.WriteSms(handle, formats::RecordMessage(corpus.messages[i], corpus), error);
  }
  ok = ok && io.WriteValidate(handle, error) && io.PublishBackup(handle, error);
  io.EndBackup(handle, ignored);
  if (!ok) Die("write " + file.string() + ": " + Narrow(error));
}

// ---------------------------------------------------------------------------
// Plain SQLite: the baselines, and building the big store

void Check(sqlite3* db, int rc, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    Die(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
  }
}

// The import's own statement texts, so the engine does the same work for both.
constexpr char kInsertMessage[] =
    "insert into SMSMsg(SendAddress, Sender, Subject, MsgClass, Folder, MTime, DTime, MsgFlag, LWMTime, "
    "HWMTime, LWDTime, HWDTime, msgsize) values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr char kInsertRecipient[] = "insert into MsgRec(RecAddress, RecName, RecFlag, MsgID) values(?, ?, ?, ?)";

// One transaction, one prepared statement per table, rows bound as the import binds them.
class PlainInserter {
 public:
  explicit PlainInserter(const fs::path& store) {
    Check(db_, sqlite3_open_v2(store.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr), "open");
    Check(db_, sqlite3_exec(db_, "begin", nullptr, nullptr, nullptr), "begin");
    Check(db_, sqlite3_prepare_v2(db_, kInsertMessage, -1, &message_, nullptr), "prepare");
    Check(db_, sqlite3_prepare_v2(db_, kInsertRecipient, -1, &recipient_, nullptr), "prepare");
  }
  ~PlainInserter() {
    sqlite3_finalize(message_);
    sqlite3_finalize(recipient_);
    sqlite3_close(db_);
  }

  void Insert(const RowSet& rows) {
    const MessageRow& r = rows.message;
    BindText(message_, 1, r.send_address);
    BindText(message_, 2, r.sender);
    BindText(message_, 3, r.subject);
    BindText(message_, 4, r.msg_class);
    BindText(message_, 5, r.folder);
    BindText(message_, 6, r.mtime);
    BindText(message_, 7, r.dtime);
    BindIntOrNull(message_, 8, r.flag);
    sqlite3_bind_int64(message_, 9, r.lwm);
    sqlite3_bind_int64(message_, 10, r.hwm);
    sqlite3_bind_int64(message_, 11, r.lwd);
    sqlite3_bind_int64(message_, 12, r.hwd);
    sqlite3_bind_int64(message_, 13, r.size);
    Step(message_);
    const int32_t id = static_cast<int32_t>(sqlite3_last_insert_rowid(db_));
    for (const RecipientRow& rec : rows.recipients) {
      BindText(recipient_, 1, rec.address);
      BindText(recipient_, 2, rec.name);
      BindIntOrNull(recipient_, 3, rec.flag);
      BindIntOrNull(recipient_, 4, id);
      Step(recipient_);
    }
  }

  void Commit() { Check(db_, sqlite3_exec(db_, "commit", nullptr, nullptr, nullptr), "commit"); }

 private:
  static void BindText(sqlite3_stmt* s, int at, const std::string& text) {
    if (text.empty()) {
      sqlite3_bind_null(s, at);
    } else {
      sqlite3_bind_text(s, at, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    }
  }
  static void BindIntOrNull(sqlite3_stmt* s, int at, int32_t value) {
    if (value == 0) {
      sqlite3_bind_null(s, at);
    } else {
      sqlite3_bind_int(s, at, value);
    }
  }
  void Step(sqlite3_stmt* s) {
    Check(db_, sqlite3_step(s), "insert");
    sqlite3_reset(s);
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* message_ = nullptr;
  sqlite3_stmt* recipient_ = nullptr;
};

int64_t CountRows(const fs::path& store, const char* table) {
  sqlite3* db = nullptr;
  Check(db, sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), "open");
  sqlite3_stmt* s = nullptr;
  Check(db, sqlite3_prepare_v2(db, (std::string("select count(*) from ") + table).c_str(), -1, &s, nullptr),
        "prepare count");
  Check(db, sqlite3_step(s), "count");
  const int64_t n = sqlite3_column_int64(s, 0);
  sqlite3_finalize(s);
  sqlite3_close(db);
  return n;
}

// ---------------------------------------------------------------------------
// Files

void RemoveFile(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
  fs::remove(path.string() + "-journal", ignored);
}

// The program's own start-up path: the template written to a new file.
void FreshStore(const fs::path& path) {
  RemoveFile(path);
  korr::CSqliteDatabase db;
  std::u16string error;
  if (!desktop_store::OpenMessageStore(db, Wide(path), error)) Die("create store: " + Narrow(error));
  if (!desktop_store::CreateStoreIndexes(db)) Die("index store: " + Narrow(db.LastError()));
}

// The baseline of every query figure: one scan of the table, as a keyword no message
// holds costs.
[[gnu::noinline]] double OneScan(sqlite3* db) {
  const auto start = Clock::now();
  sqlite3_stmt* s = nullptr;
  Check(db, sqlite3_prepare_v2(db, "select count(*) from SMSMsg where Subject like '%zqzq%'", -1, &s, nullptr),
        "prepare scan");
  Check(db, sqlite3_step(s), "scan");
  sqlite3_finalize(s);
  return Seconds(start, Clock::now());
}

// A plain copy, synced so that its pages do not drain into the next measurement (the
// import's commit syncs the same file).
void CopyStore(const fs::path& from, const fs::path& to) {
  RemoveFile(to);
  std::error_code ec;
  fs::copy_file(from, to, ec);
  if (ec) Die("copy " + from.string() + ": " + ec.message());
  const int fd = ::open(to.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) Die("sync " + to.string());
  ::close(fd);
}


// ---------------------------------------------------------------------------
// The measured operations. Out of line, so that a profile of the bench names them.

// The import job as the window runs it, on a store opened as the program opens it.
// A figure of this process's memory from /proc/self/status, in KB: |field| "VmRSS:"
// its resident set now, "VmHWM:" its peak since its exec.
long StatusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(field);
  while (std::getline(status, line)) {
    if (line.compare(0, n, field) == 0) return std::atol(line.c_str() + n);
  }
  return -1;
}
long RssKb() { return StatusKb("VmRSS:"); }
long PeakRssKb() { return StatusKb("VmHWM:"); }

// |rss_left_kb|, when given, gets how much more resident memory the process holds once
// the import is over, its store still open as the window keeps it.
[[gnu::noinline]] double ImportWithJob(const fs::path& store, const fs::path& file, long* rss_left_kb = nullptr) {
  korr::CSqliteDatabase db;
  std::u16string error;
  if (!desktop_store::OpenMessageStore(db, Wide(store), error)) Die("open store: " + Narrow(error));
  formats::CUSmsIo io;
  desktop_store::ImportProgress progress;
  const long rss_before = RssKb();
  const auto start = Clock::now();
  const bool ok = desktop_jobs::RunImportWorker(db, Wide(file), io, progress);
  const auto stop = Clock::now();
  if (!progress.done.load(std::memory_order_acquire) || !ok) {
    Die("import failed: " + Narrow(progress.result));
  }
  if (rss_left_kb) *rss_left_kb = std::max(*rss_left_kb, RssKb() - rss_before);
  return Seconds(start, stop);
}

[[gnu::noinline]] double UpdateSearchFileAfterImport(const fs::path& store,
                                                     const desktop_store::SearchFileBefore& before) {
  std::u16string error;
  const auto start = Clock::now();
  if (!desktop_store::UpdateSearchFile(Wide(store), before, nullptr, error)) Die("update: " + Narrow(error));
  return Seconds(start, Clock::now());
}

// What a search file records and its list order, for comparing an updated file with a
// build.
std::string SearchFileDigest(const fs::path& search_file) {
  sqlite3* db = nullptr;
  Check(db, sqlite3_open_v2(search_file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), "open search file");
  std::string digest;
  sqlite3_stmt* s = nullptr;
  Check(db,
        sqlite3_prepare_v2(db,
                           "select ids, (select counter || ' ' || pages || ' ' || schema_cookie || ' ' || max_id || "
                           "' ' || messages from search_state), (select count(*) from search_odd) from search_order",
                           -1, &s, nullptr),
        "prepare digest");
  if (sqlite3_step(s) == SQLITE_ROW) {
    digest.assign(static_cast<const char*>(sqlite3_column_blob(s, 0)), size_t(sqlite3_column_bytes(s, 0)));
    digest += reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
    digest += std::to_string(sqlite3_column_int64(s, 2));
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
  return digest;
}

[[gnu::noinline]] double ImportPlain(const fs::path& store, const std::vector<RowSet>& rows) {
  const auto start = Clock::now();
  {
    PlainInserter inserter(store);
    for (const RowSet& r : rows) inserter.Insert(r);
    inserter.Commit();
  }
  return Seconds(start, Clock::now());
}

struct PageResult {
  int32_t count = 0;
  size_t rows = 0;
  size_t bytes = 0;  // what the plain reader saw, so that the compiler keeps the reads
};

[[gnu::noinline]] double PageWithStore(desktop_store::QueryPlans& plans, const desktop_store::MessageQuery& query,
                                       PageResult& result) {
  desktop_ui::PagingState paging;
  korr::CSqliteVector rows;
  desktop_ui::TranscriptStyle style{};
  std::u16string error;
  const auto start = Clock::now();
  const bool ok = desktop_ui::LoadMessagePage(plans, query, true, paging, rows, style, error);
  const auto stop = Clock::now();
  if (!ok) Die("load page: " + Narrow(error));
  result.count = paging.total();
  result.rows = rows.size();
  return Seconds(start, stop);
}

// How long the window's thread works at a stretch: each event it handles at the top
// level, and each action the benchmark calls directly as a click would, timed by the
// wall clock and by the thread's own processor time. On a loaded machine the wall
// clock also counts the time the thread waited for a processor; its own time does not.
struct BusySpan {
  double wall_ms = 0, cpu_ms = 0;
};

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

class TimedApplication final : public QApplication {
 public:
  using QApplication::QApplication;

  // Runs |work| as one stretch of the thread's work, events it handles within included.
  template <class Work>
  auto Span(Work&& work) -> decltype(work()) {
    ++depth_;
    const auto wall = Clock::now();
    const double cpu = ThreadCpuMs();
    struct Done {
      TimedApplication* app;
      Clock::time_point wall;
      double cpu;
      ~Done() {
        --app->depth_;
        app->longest.wall_ms = std::max(app->longest.wall_ms, Seconds(wall, Clock::now()) * 1e3);
        app->longest.cpu_ms = std::max(app->longest.cpu_ms, ThreadCpuMs() - cpu);
      }
    } done{this, wall, cpu};
    return work();
  }

  bool notify(QObject* receiver, QEvent* event) override {
    if (depth_ > 0) return QApplication::notify(receiver, event);
    const double before = longest.cpu_ms;
    const int type = event->type();
    const bool handled = Span([&] { return QApplication::notify(receiver, event); });
    // STORE_BENCH_TRACE=1 names the events that took the window's thread longest.
    if (longest.cpu_ms > before && longest.cpu_ms > 30 && std::getenv("STORE_BENCH_TRACE")) {
      std::fprintf(stderr, "window thread: %.1f ms in event %d for %s\n", longest.cpu_ms, type,
                   receiver->metaObject()->className());
    }
    return handled;
  }

  BusySpan longest;  // since last reset

 private:
  int depth_ = 0;
};

TimedApplication& App() { return *static_cast<TimedApplication*>(QCoreApplication::instance()); }

// One action in the window, timed until what it asked for is on screen: the click or
// the search asks the store reader, whose results the event loop applies and paints.
// |busy| gets the longest stretch of the window thread's work meanwhile.
template <class Action>
[[gnu::noinline]] double InWindow(desktop_ui::CMainFrame& frame, Action&& action, BusySpan* busy = nullptr) {
  App().longest = {};
  const auto start = Clock::now();
  App().Span([&] { action(); });
  if (App().longest.cpu_ms > 30 && std::getenv("STORE_BENCH_TRACE")) {
    std::fprintf(stderr, "window thread: %.1f ms in the click itself\n", App().longest.cpu_ms);
  }
  frame.Reader().Wait();
  App().Span([&] { frame.repaint(); });
  QApplication::processEvents();
  const double seconds = Seconds(start, Clock::now());
  if (busy) *busy = App().longest;
  return seconds;
}

QTreeWidgetItem* TreeItem(desktop_ui::CLeftForm& left, std::u16string_view key) {
  for (QTreeWidgetItem* root : {left.FoldersRoot(), left.ContactsRoot()}) {
    for (int i = 0; root != nullptr && i < root->childCount(); ++i) {
      const desktop_ui::TreeNode* node = desktop_ui::CLeftForm::NodeOf(root->child(i));
      if (node != nullptr && node->key == key) return root->child(i);
    }
  }
  Die("no tree item for " + Narrow(key));
}

// ---------------------------------------------------------------------------
// The export, in a process of its own

void Report(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Report(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  // Lines shorter than a pipe's atomic size: the watcher's lines never interleave.
  if (n > 0) (void)!::write(STDOUT_FILENO, line, std::min<size_t>(n, sizeof line - 1));
}

// Lines on stdout for the parent: "query SECONDS ROWS PEAK_KB", "progress ROWS
// SECONDS PEAK_KB" every second while the rows are written, "done SECONDS PEAK_KB OK".
int ExportChild(const char* store, const char* out, const char* format_name) {
  const auto format = formats::FormatNamed(format_name);
  if (!format) return 2;
  korr::CSqliteDatabase db;
  std::u16string error;
  if (!desktop_store::OpenMessageStore(db, platform::Utf8ToUtf16(store), error)) return 3;
  // As File > Export does: the messages' order first, then their rows a batch at a time.
  std::vector<int64_t> ids;
  auto start = Clock::now();
  desktop_store::QueryPlans plans(db);
  if (!desktop_store::PlannedAllMessageIds(plans, ids)) return 4;
  Report("query %.6f %zu %ld\n", Seconds(start, Clock::now()), ids.size(), PeakRssKb());
  desktop_jobs::StoredRows rows(db, std::move(ids));

  formats::MessageFile file(*format);
  desktop_jobs::ExportProgress progress;
  std::mutex mutex;
  std::condition_variable wake;
  bool finished = false;
  start = Clock::now();
  std::thread watcher([&] {
    std::unique_lock lock(mutex);
    while (!wake.wait_for(lock, std::chrono::seconds(1), [&] { return finished; })) {
      Report("progress %d %.6f %ld\n", progress.current.load(), Seconds(start, Clock::now()), PeakRssKb());
    }
  });
  desktop_jobs::RunExportWorker(db, platform::Utf8ToUtf16(out), file.io(), rows, progress);
  const double seconds = Seconds(start, Clock::now());
  {
    std::lock_guard lock(mutex);
    finished = true;
  }
  wake.notify_one();
  watcher.join();
  const bool ok = progress.result == desktop_ui::LoadString(desktop_ui::kIdsExportCompleted);
  if (!ok) std::fprintf(stderr, "store_bench: export: %s\n", Narrow(progress.result).c_str());
  Report("done %.6f %ld %d\n", seconds, PeakRssKb(), ok ? 1 : 0);
  return 0;
}

struct ExportResult {
  bool ran = false, finished = false, ok = false;
  double query_seconds = 0, write_seconds = 0;  // write: until done, or until stopped
  size_t rows = 0, written = 0;
  long peak_kb = -1;       // VmHWM of the exporting process
  long wait4_peak_kb = -1;  // ru_maxrss as wait4 reports it
  size_t bytes = 0;
};

ExportResult RunExport(const fs::path& store, const fs::path& out, const char* format_name,
                       double limit_seconds) {
  ExportResult result;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) Die("pipe");
  const pid_t pid = ::fork();
  if (pid < 0) Die("fork");
  if (pid == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    ::execl("/proc/self/exe", "store_bench", "--export-child", store.c_str(), out.c_str(), format_name,
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  result.ran = true;
  const auto start = Clock::now();
  std::string buffer;
  bool stopped = false;
  for (;;) {
    const double left = limit_seconds - Seconds(start, Clock::now());
    if (left <= 0 && !stopped) {
      ::kill(pid, SIGKILL);
      stopped = true;
    }
    pollfd p{fds[0], POLLIN, 0};
    const int ready = ::poll(&p, 1, stopped ? 1000 : static_cast<int>(std::ceil(left * 1000)));
    if (ready <= 0) continue;
    char chunk[4096];
    const ssize_t n = ::read(fds[0], chunk, sizeof chunk);
    if (n <= 0) break;
    buffer.append(chunk, static_cast<size_t>(n));
    size_t end;
    while ((end = buffer.find('\n')) != std::string::npos) {
      const std::string line = buffer.substr(0, end);
      buffer.erase(0, end + 1);
      int done_ok = 0;
      if (std::sscanf(line.c_str(), "query %lf %zu %ld", &result.query_seconds, &result.rows, &result.peak_kb) == 3) {
      } else if (std::sscanf(line.c_str(), "progress %zu %lf %ld", &result.written, &result.write_seconds,
                             &result.peak_kb) == 3) {
      } else if (std::sscanf(line.c_str(), "done %lf %ld %d", &result.write_seconds, &result.peak_kb, &done_ok) == 3) {
        result.finished = true;
        result.ok = done_ok == 1;
        result.written = result.rows;
      }
    }
  }
  ::close(fds[0]);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  result.wait4_peak_kb = usage.ru_maxrss;
  if (!stopped && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
    std::fprintf(stderr, "store_bench: export child for %s ended with status %d\n", format_name, status);
    result.ok = false;
  }
  std::error_code ec;
  result.bytes = fs::file_size(out, ec);
  if (ec) result.bytes = 0;
  return result;
}

// The sqlite3 shell writing the table as CSV to a file: the engine's own export.
double ShellCsvExport(const fs::path& store, const fs::path& out, size_t& bytes) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::string store_arg = store.string();
  char a0[] = "sqlite3", a1[] = "-csv", a3[] = "select * from SMSMsg";
  char* argv[] = {a0, a1, store_arg.data(), a3, nullptr};
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "sqlite3", &actions, nullptr, argv, environ) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return -1;
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  const double t = Seconds(start, Clock::now());
  posix_spawn_file_actions_destroy(&actions);
  std::error_code ec;
  bytes = fs::file_size(out, ec);
  if (ec || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return t;
}

// ---------------------------------------------------------------------------
// Options and the report

struct Options {
  fs::path dir = fs::temp_directory_path();
  int messages = 100'000;
  int store_messages = 1'000'000;
  int reps = 3;
  double export_limit = 60;
  fs::path big_store;          // empty: built in the work folder and removed
  std::string only = "import,queries,window,export";
  bool Runs(std::string_view part) const { return ("," + only + ",").find("," + std::string(part) + ",") != std::string::npos; }
};

void Usage() {
  std::fprintf(stderr,
               "usage: store_bench [--dir FOLDER] [--messages N] [--store-messages M] [--reps N]\n"
               "                   [--export-limit SECONDS]\n"
               "  --dir             where the work folder is made and removed (default: %s)\n"
               "  --messages        messages in the imported file (default 100000)\n"
               "  --store-messages  messages in the big store (default 1000000)\n"
               "  --reps            repetitions of the imports and queries (default 3)\n"
               "  --export-limit    seconds an export may run before it is stopped and its rate\n"
               "                    extrapolated (default 60)\n"
               "  --big-store       keep the big store in FILE and reuse it when it holds M messages\n"
               "  --only            the parts to run, of import,queries,window,export (default all)\n",
               fs::temp_directory_path().c_str());
}

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (i + 1 >= argc) return false;
    const char* value = argv[++i];
    if (arg == "--dir") {
      options.dir = value;
    } else if (arg == "--messages") {
      options.messages = std::atoi(value);
    } else if (arg == "--store-messages") {
      options.store_messages = std::atoi(value);
    } else if (arg == "--reps") {
      options.reps = std::atoi(value);
    } else if (arg == "--export-limit") {
      options.export_limit = std::atof(value);
    } else if (arg == "--big-store") {
      options.big_store = value;
    } else if (arg == "--only") {
      options.only = value;
    } else {
      return false;
    }
  }
  return options.messages > 0 && options.store_messages > 0 && options.reps > 0 && options.export_limit > 0;
}


std::string Duration(double seconds) {
  char text[32];
  if (seconds < 120) {
    std::snprintf(text, sizeof text, "%.0f s", seconds);
  } else if (seconds < 7200) {
    std::snprintf(text, sizeof text, "%.0f minutes", seconds / 60);
  } else {
    std::snprintf(text, sizeof text, "%.1f hours", seconds / 3600);
  }
  return text;
}

struct Row {
  std::string name;
  double rows = 0;
  std::vector<double> times, base;
  double target = 0;  // 0: none
};

void PrintRow(const Row& r, int& misses) {
  const double t = Best(r.times), b = Best(r.base);
  const double ratio = b > 0 ? t / b : 0;
  const double median_ratio = Median(r.base) > 0 ? Median(r.times) / Median(r.base) : 0;
  char verdict[32] = "-";
  if (r.target > 0) {
    const bool pass = ratio <= r.target;
    misses += !pass;
    std::snprintf(verdict, sizeof verdict, "%s (%gx)", pass ? "PASS" : "MISS", r.target);
  }
  std::printf("%-34s %8.0f %9.1f %10.0f | %9.1f %7.2fx %7.2fx | %s\n", r.name.c_str(), r.rows, t * 1e3,
              t > 0 ? r.rows / t : 0, b * 1e3, ratio, median_ratio, verdict);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string_view(argv[1]) == "--export-child") return ExportChild(argv[2], argv[3], argv[4]);
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--help" || std::string_view(argv[i]) == "-h") {
      Usage();
      return 0;
    }
  }
  // The window is measured offscreen unless a display is asked for.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TimedApplication app(argc, argv);
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    Usage();
    return 2;
  }
  const int n = options.messages, m = options.store_messages;
  constexpr uint64_t kSpanSeconds = 8ull * 365 * 24 * 3600;
  const std::vector<Contact> contacts = BuildContacts(3000);
  // Loading the time zone is a one-time cost of the process, not of an operation.
  (void)formats::TimeText(0xD53E8000u, 0x019DB1DEu);

  WorkFolder work(options.dir, "store-bench");
  const fs::path file = work.path() / "import.usms";
  const fs::path big = options.big_store.empty() ? work.path() / "big.smsdb2" : options.big_store;
  std::printf("store_bench: file of %d messages into a store, big store of %d messages, %d repetitions\n", n, m,
              options.reps);
  std::printf("work folder: %s (removed at the end)\n", work.path().c_str());
  std::fflush(stdout);

  // The file, written by the format's own writer: its messages spread over the big
  // store's years, so that every index takes them all over; and a second file of as many
  // messages from the years after, what a phone's new backup mostly brings.
  FileCorpus corpus, newer_corpus;
  MakeImportFile(MessageMaker(20240301, contacts, kSpanSeconds / n), n, file, corpus);
  const fs::path newer_file = work.path() / "import-newer.usms";
  MakeImportFile(MessageMaker(20240302, contacts, kSpanSeconds / 8 / n, {2023, 1, 1, 8, 0, 0}), n, newer_file,
                 newer_corpus);
  std::error_code ec;
  std::printf("import file: %d messages, %zu recipients, %.1f MB\n", n, corpus.recipient_count,
              fs::file_size(file, ec) / 1e6);
  std::fflush(stdout);

  // The big store: plain inserts into the template, in one transaction. A kept one is
  // reused when it holds the messages asked for, and gains any index it lacks as the
  // program's own open would add it.
  if (!options.big_store.empty() && fs::exists(big) && CountRows(big, "SMSMsg") == m) {
    const auto start = Clock::now();
    korr::CSqliteDatabase db;
    std::u16string error;
    if (!desktop_store::OpenMessageStore(db, Wide(big), error)) Die("open kept store: " + Narrow(error));
    if (!desktop_store::CreateStoreIndexes(db)) Die("index kept store: " + Narrow(db.LastError()));
    std::printf("big store: %d messages kept in %s, %.1f MB, indexes checked in %.1f s\n", m, big.c_str(),
                fs::file_size(big, ec) / 1e6, Seconds(start, Clock::now()));
  } else {
    const auto start = Clock::now();
    FreshStore(big);
    PlainInserter inserter(big);
    MessageMaker maker(19700101, contacts, kSpanSeconds / m);
    formats::SmsMessage msg;
    std::vector<formats::SmsRecipient> recipients;
    for (int i = 0; i < m; ++i) {
      maker.Next(msg, recipients);
      inserter.Insert(ToRows(msg, recipients));
    }
    inserter.Commit();
    std::printf("big store: %d messages, %lld recipients, %.1f MB, built in %.1f s\n", m,
                static_cast<long long>(CountRows(big, "MsgRec")), fs::file_size(big, ec) / 1e6,
                Seconds(start, Clock::now()));
    std::fflush(stdout);
  }

  // Imports. Every repetition runs every operation once, so a burst of load on the
  // machine spreads over them instead of landing on one.
  Row empty_import{"import into empty store", double(n), {}, {}, 2};
  Row big_import{"import into " + std::to_string(m) + "-message store", double(n), {}, {}, 1.2};
  Row big_plain{"  (plain inserts into that store)", double(n), {}, {}, 0};
  Row again{"same file again (all duplicates)", double(n), {}, {}, 0};
  Row newer_empty{"", double(n), {}, {}, 0};  // only the base of the next
  Row newer_big{"newer messages into that store", double(n), {}, {}, 0};
  long big_import_rss_left_kb = 0;
  const fs::path store = work.path() / "store.smsdb2";
  const fs::path plain = work.path() / "plain.smsdb2";
  const fs::path big_copy = work.path() / "big-copy.smsdb2";
  for (int rep = 0; options.Runs("import") && rep < options.reps; ++rep) {
    FreshStore(store);
    empty_import.times.push_back(ImportWithJob(store, file));
    if (CountRows(store, "SMSMsg") != n) Die("the import did not store every message");

    FreshStore(plain);
    empty_import.base.push_back(ImportPlain(plain, corpus.rows));
    RemoveFile(plain);

    again.times.push_back(ImportWithJob(store, file));
    again.base.push_back(empty_import.times.back());
    if (CountRows(store, "SMSMsg") != n) Die("the second import stored duplicates");
    RemoveFile(store);

    CopyStore(big, big_copy);
    big_import.times.push_back(ImportWithJob(big_copy, file, &big_import_rss_left_kb));
    big_import.base.push_back(empty_import.times.back());
    if (CountRows(big_copy, "SMSMsg") != int64_t{m} + n) Die("the import into the big store lost messages");

    CopyStore(big, big_copy);
    big_plain.times.push_back(ImportPlain(big_copy, corpus.rows));
    big_plain.base.push_back(empty_import.base.back());

    FreshStore(store);
    newer_empty.times.push_back(ImportWithJob(store, newer_file));
    RemoveFile(store);
    CopyStore(big, big_copy);
    newer_big.times.push_back(ImportWithJob(big_copy, newer_file));
    newer_big.base.push_back(newer_empty.times.back());
    RemoveFile(big_copy);
    std::fprintf(stderr, "import repetition %d of %d done\n", rep + 1, options.reps);
  }
  // The files' rows are for the imports only; the window's memory is measured later in
  // this same process.
  for (FileCorpus* c : {&corpus, &newer_corpus}) {
    c->messages = {};
    c->recipients = {};
    c->rows = {};
  }

  // Queries on the big store, the window's way and the engine's way.
  // Keywords of three characters or more found in up to a tenth of the messages come
  // from the search file (0.3x); shorter ones, and one found in many messages, may scan.
  struct QueryCase {
    const char* label;
    desktop_store::MessageQuery query;
    double target;
  };
  const std::u16string busy_contact = contacts[0].address;
  const std::vector<QueryCase> query_cases = {
      {"folder Inbox", {u"", u"Inbox", u""}, 0.3},
      {"contact (busiest)", {busy_contact, u"", u""}, 0.3},
      {"keyword voucher (3%)", {u"", u"", std::u16string(kKeyword)}, 0.3},
      {"keyword \"e s\" (10%)", {u"", u"", u"e s"}, 0.3},
      {"keyword \"e s\", busiest contact", {busy_contact, u"", u"e s"}, 0.3},
      {"keyword \"you at\" (rare)", {u"", u"", u"you at"}, 0.3},
      {"keyword \"the\" (38%)", {u"", u"", u"the"}, 1.5},
      {"keyword \"ok\" (2 characters)", {u"", u"", u"ok"}, 1.5},
      {"keyword \"ok\", busiest contact", {busy_contact, u"", u"ok"}, 1.5},
      {"keyword \"e\" (1 character, 99%)", {u"", u"", u"e"}, 1.5},
  };
  std::vector<Row> query_rows;
  std::vector<PageResult> query_results;
  double search_build_seconds = -1, search_build_base = 0;
  double search_check_seconds = -1, search_check_base = 0;
  double search_update_seconds = -1, search_update_base = 0;
  uintmax_t search_file_bytes = 0;
  if (options.Runs("queries")) {
    // The search file, built anew as the window's worker builds it.
    {
      const fs::path search_file = fs::path(big.string() + "-search");
      RemoveFile(search_file);
      std::u16string error;
      const auto start = Clock::now();
      if (!desktop_store::BuildSearchFile(Wide(big), nullptr, error)) Die("search file: " + Narrow(error));
      search_build_seconds = Seconds(start, Clock::now());
      search_file_bytes = fs::file_size(search_file, ec);
      sqlite3* raw = nullptr;
      Check(raw, sqlite3_open_v2(big.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), "open big store");
      search_build_base = OneScan(raw);
      std::fprintf(stderr, "search file built in %.1f s\n", search_build_seconds);

      // The window's check of a search file it did not write: every page read and summed.
      for (int rep = 0; rep < options.reps; ++rep) {
        const auto check = Clock::now();
        if (!desktop_store::CheckSearchFile(Wide(big), nullptr, error)) Die("search file check: " + Narrow(error));
        const double seconds = Seconds(check, Clock::now());
        search_check_seconds = search_check_seconds < 0 ? seconds : std::min(search_check_seconds, seconds);
      }
      search_check_base = OneScan(raw);
      sqlite3_close(raw);

      // The import job's import of the file into a copy whose search file matches it,
      // then that search file brought up to date, against building it anew. The copy is
      // another store file: its search file is its own, built for it.
      const fs::path copy = work.path() / "big-copy.smsdb2";
      const fs::path copy_search = fs::path(copy.string() + "-search");
      CopyStore(big, copy);
      if (!desktop_store::BuildSearchFile(Wide(copy), nullptr, error)) Die("search file: " + Narrow(error));
      desktop_store::SearchFileBefore before;
      {
        korr::CSqliteDatabase db;
        if (!desktop_store::OpenMessageStore(db, Wide(copy), error)) Die("open store copy: " + Narrow(error));
        formats::CUSmsIo io;
        desktop_store::ImportProgress progress;
        if (!desktop_jobs::RunImportWorker(db, Wide(file), io, progress)) Die("import: " + Narrow(progress.result));
        before = progress.search_file;
      }
      if (!before.file_current) Die("the copy's search file did not match it before the import");
      search_update_seconds = UpdateSearchFileAfterImport(copy, before);
      const std::string updated = SearchFileDigest(copy_search);
      const auto rebuild = Clock::now();
      if (!desktop_store::BuildSearchFile(Wide(copy), nullptr, error)) Die("search file: " + Narrow(error));
      search_update_base = Seconds(rebuild, Clock::now());
      if (SearchFileDigest(copy_search) != updated) Die("the updated search file differs from a build");
      RemoveFile(copy);
      RemoveFile(copy_search);
      std::fprintf(stderr, "search file updated in %.1f s\n", search_update_seconds);
    }
    korr::CSqliteDatabase db;
    std::u16string error;
    if (!desktop_store::OpenMessageStore(db, Wide(big), error)) Die("open big store: " + Narrow(error));
    desktop_store::QueryPlans plans(db);
    sqlite3* raw = nullptr;
    Check(raw, sqlite3_open_v2(big.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr), "open big store");
    OneScan(raw);  // warms the file
    // Another query listed first, so that every measured query is listed anew.
    const desktop_store::MessageQuery other{u"", u"Draft", u""};
    PageResult ignored;
    for (const QueryCase& q : query_cases) {
      // The statements' answer, once: the count and the last page's ids.
      int32_t count = 0, pages = 0;
      korr::CSqliteVector want, got;
      if (!desktop_store::StatementCountQuery(db, q.query, desktop_ui::kPageSize, count, pages) ||
          !desktop_store::StatementLoadQueryPage(db, want, q.query, pages, desktop_ui::kPageSize)) {
        Die("statements: " + Narrow(db.LastError()));
      }
      Row row{std::string("count + last page, ") + q.label, 0, {}, {}, q.target};
      PageResult store_result;
      for (int rep = 0; rep < options.reps; ++rep) {
        PageWithStore(plans, other, ignored);
        row.times.push_back(PageWithStore(plans, q.query, store_result));
        row.base.push_back(OneScan(raw));
      }
      if (!desktop_store::PlannedLoadQueryPage(plans, got, q.query, pages, desktop_ui::kPageSize)) Die("page");
      bool same = store_result.count == count && got.size() == want.size();
      for (size_t i = 0; same && i < got.size(); ++i) same = got[i].GetInt(u"msgid") == want[i].GetInt(u"msgid");
      if (!same) Die("the plans and the statements disagree on " + std::string(q.label));
      row.rows = store_result.rows;
      query_rows.push_back(row);
      query_results.push_back(store_result);
    }
    // A page in the middle of the biggest folder, once its query is listed.
    {
      Row row{"page flip, middle of folder Inbox", 0, {}, {}, 0.3};
      PageWithStore(plans, query_cases[0].query, ignored);
      int32_t count = 0, pages = 0;
      if (!desktop_store::PlannedCountQuery(plans, query_cases[0].query, desktop_ui::kPageSize, count, pages)) {
        Die("count");
      }
      for (int rep = 0; rep < options.reps; ++rep) {
        korr::CSqliteVector rows;
        const auto start = Clock::now();
        if (!desktop_store::PlannedLoadQueryPage(plans, rows, query_cases[0].query, pages / 2 + rep,
                                                 desktop_ui::kPageSize)) {
          Die("page flip");
        }
        row.times.push_back(Seconds(start, Clock::now()));
        row.base.push_back(OneScan(raw));
        row.rows = static_cast<double>(rows.size());
      }
      query_rows.push_back(row);
    }
    // The tree after the store changed (as after an import): folder counts and contacts.
    {
      Row row{"tree rebuild after a change", 0, {}, {}, 0.3};
      for (int rep = 0; rep < options.reps; ++rep) {
        if (!db.Execute("update SMSMsg set MsgSize = MsgSize where MsgID = 1")) Die("touch");
        const auto start = Clock::now();
        const desktop_ui::FolderTree tree = desktop_ui::BuildFolderTree(plans);
        row.times.push_back(Seconds(start, Clock::now()));
        row.base.push_back(OneScan(raw));
        row.rows = static_cast<double>(tree.contacts.size());
      }
      query_rows.push_back(row);
    }
    sqlite3_close(raw);
  }
  std::fprintf(stderr, "queries done\n");

  // The window itself (offscreen), over the same store: start-up, the three clicks, a
  // page flip in the biggest folder and the tree read again after a change. Each click
  // is preceded by a click elsewhere, so that every measured click is a change of
  // selection, as a person's is. Beside each time: the longest the window's thread
  // went without handling its events, and the resident memory after each step.
  struct WindowStall {
    std::string name;
    BusySpan longest;
  };
  struct WindowMemory {
    std::string step;
    long rss_kb = 0;
  };
  std::vector<Row> window_rows;
  std::vector<WindowStall> window_stalls;
  std::vector<WindowMemory> window_memory;
  long rss_before_window = 0;
  if (options.Runs("window")) {
    // As the program's start does: the search file kept by a builder, which builds it
    // when stale and checks it whole before the window's searches trust it.
    desktop_store::SearchFileBuilder search_file(Wide(big));
    search_file.Poke();
    search_file.Wait();
    malloc_trim(0);
    rss_before_window = RssKb();
    korr::CSqliteDatabase db;
    std::u16string error;
    if (!desktop_store::OpenMessageStore(db, Wide(big), error)) Die("open big store: " + Narrow(error));
    desktop_store::QueryPlans plans(db);
    sqlite3* raw = nullptr;
    Check(raw, sqlite3_open_v2(big.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr), "open big store");
    desktop_ui::DialogPrompts prompts;  // nothing measured here asks a question
    const auto note_stall = [&](const std::string& name, const BusySpan& busy) {
      for (WindowStall& s : window_stalls) {
        if (s.name == name) {
          s.longest.wall_ms = std::max(s.longest.wall_ms, busy.wall_ms);
          s.longest.cpu_ms = std::max(s.longest.cpu_ms, busy.cpu_ms);
          return;
        }
      }
      window_stalls.push_back({name, busy});
    };
    {
      // Start-up: the store opened, the window built and shown, its tree read and
      // painted.
      Row row{"window: start-up to painted tree", 0, {}, {}, 0.3};
      // The first click on the busiest contact once the window has read ahead while idle.
      Row first_click{"window: first contact click", 0, {}, {}, 0.3};
      for (int rep = 0; rep < options.reps; ++rep) {
        App().longest = {};
        const auto start = Clock::now();
        korr::CSqliteDatabase fresh;
        std::unique_ptr<desktop_ui::CMainFrame> first;
        App().Span([&] {
          if (!desktop_store::OpenMessageStore(fresh, Wide(big), error)) Die("open big store");
          first = std::make_unique<desktop_ui::CMainFrame>(fresh, prompts);
          first->resize(1100, 760);
          first->show();
        });
        first->Reader().Wait();
        App().Span([&] { first->repaint(); });
        QApplication::processEvents();
        row.times.push_back(Seconds(start, Clock::now()));
        note_stall(row.name, App().longest);
        row.rows = first->LeftForm()->ContactsRoot()->childCount();
        // What the window reads ahead while idle must not share the machine with the baseline.
        first->Reader().WaitForIdleWork();
        row.base.push_back(OneScan(raw));

        BusySpan stall;
        first_click.times.push_back(InWindow(
            *first,
            [&] {
              desktop_ui::CLeftForm& first_left = *first->LeftForm();
              first_left.Tree()->setCurrentItem(TreeItem(first_left, busy_contact));
            },
            &stall));
        note_stall(first_click.name, stall);
        first_click.rows = static_cast<double>(first->View()->PageRows().size());
        first_click.base.push_back(OneScan(raw));
      }
      window_rows.push_back(row);
      window_rows.push_back(first_click);
    }
    desktop_ui::CMainFrame frame(db, prompts);
    frame.resize(1100, 760);
    frame.show();
    frame.Reader().Wait();
    frame.Reader().WaitForIdleWork();
    QApplication::processEvents();
    window_memory.push_back({"after start-up", RssKb()});
    desktop_ui::CLeftForm& left = *frame.LeftForm();
    desktop_ui::CChatledgerView& view = *frame.View();
    const auto item = [&](std::u16string_view key) { return TreeItem(left, key); };
    // Each click is a change of selection, even where the search left the tree as it was.
    const auto choose = [&](std::u16string_view key) {
      left.Tree()->clearSelection();
      left.Tree()->setCurrentItem(item(key));
    };
    const auto search = [&] {
      view.RangeBox()->setCurrentIndex(0);
      view.KeywordEdit()->setText(QString::fromStdU16String(std::u16string(kKeyword)));
      view.SearchButton()->click();
    };
    struct WindowCase {
      const char* label;
      const char* memory_step;
      std::function<void()> before, action;
      const desktop_store::MessageQuery* query;
    };
    const std::vector<WindowCase> window_cases = {
        {"window: folder click", "after a folder click", [&] { choose(u"Draft"); },
         [&] { choose(u"Inbox"); }, &query_cases[0].query},
        {"window: contact click", "after a contact click", [&] { choose(u"Inbox"); },
         [&] { choose(busy_contact); }, &query_cases[1].query},
        {"window: keyword search", "after a keyword search", [&] { choose(u"Draft"); },
         search, &query_cases[2].query},
    };
    for (const WindowCase& w : window_cases) {
      w.before();
      frame.Reader().Wait();
      InWindow(frame, w.action);
      const desktop_store::MessageQuery& ran = view.Query();
      if (ran.address != w.query->address || ran.folder != w.query->folder || ran.keyword != w.query->keyword) {
        Die(std::string(w.label) + ": the window ran another query");
      }
      Row row{w.label, 0, {}, {}, w.query->keyword.empty() ? 0.3 : 1.5};
      for (int rep = 0; rep < options.reps; ++rep) {
        w.before();
        frame.Reader().Wait();
        QApplication::processEvents();
        BusySpan stall;
        row.times.push_back(InWindow(frame, w.action, &stall));
        note_stall(row.name, stall);
        row.base.push_back(OneScan(raw));
      }
      row.rows = static_cast<double>(view.PageRows().size());
      if (row.rows == 0) Die(std::string(w.label) + ": the window shows no rows");
      window_rows.push_back(row);
      window_memory.push_back({w.memory_step, RssKb()});
    }
    // A page anywhere in the biggest folder: the bar set to a page in the middle, then
    // one step on, as the Next button takes it.
    {
      Row row{"window: page flip, middle of Inbox", 0, {}, {}, 0.3};
      left.Tree()->setCurrentItem(item(u"Inbox"));
      frame.Reader().Wait();
      desktop_ui::PagingState& paging = view.PagingBar()->MutableState();
      const int32_t middle = paging.page_count() / 2;
      for (int rep = 0; rep < options.reps; ++rep) {
        paging.GoTo(middle + 7 * rep);
        BusySpan stall;
        row.times.push_back(InWindow(frame, [&] { view.RunCommand(desktop_ui::kCmdNextPage); }, &stall));
        note_stall(row.name, stall);
        row.base.push_back(OneScan(raw));
        if (view.PagingBar()->State().current_page() != middle + 7 * rep + 1) Die("page flip: wrong page");
      }
      row.rows = static_cast<double>(view.PageRows().size());
      window_rows.push_back(row);
    }
    // The tree read again after the store changed, as after an import. The change is a
    // real one (a write of the same bytes leaves the file as it was, and the reader's
    // connection rightly keeps what it knows), undone by the next repetition.
    {
      Row row{"window: tree rebuild after a change", 0, {}, {}, 0.3};
      const auto touch = [&](int step) {
        if (!db.Execute("update SMSMsg set MsgSize = MsgSize + " + std::to_string(step) + " where MsgID = 1")) {
          Die("touch");
        }
      };
      for (int rep = 0; rep < options.reps; ++rep) {
        touch(rep % 2 == 0 ? 1 : -1);
        BusySpan stall;
        row.times.push_back(InWindow(frame, [&] { left.BuildTree(); }, &stall));
        note_stall(row.name, stall);
        frame.Reader().WaitForIdleWork();
        row.base.push_back(OneScan(raw));
      }
      if (options.reps % 2 != 0) touch(-1);
      row.rows = left.ContactsRoot()->childCount();
      window_rows.push_back(row);
    }
    sqlite3_close(raw);
  }
  std::fprintf(stderr, "window done\n");

  // Exports: each once, in a process of its own.
  const fs::path shell_csv = work.path() / "shell.csv";
  std::vector<double> shell_times;
  size_t shell_bytes = 0;
  for (int rep = 0; options.Runs("export") && rep < options.reps; ++rep) {
    const double t = ShellCsvExport(big, shell_csv, shell_bytes);
    if (t >= 0) shell_times.push_back(t);
    RemoveFile(shell_csv);
  }
  struct ExportCase {
    const char* label;
    const char* format;
    const char* file_name;
    ExportResult result;
  };
  std::vector<ExportCase> exports = {{".usms", "usms", "export.usms", {}}, {".csv UTF-8", "csv-utf8", "export.csv", {}}};
  // Not "Runs(...) ? exports : {}": that conditional is a copy, and the results would
  // land in it instead of in |exports|.
  if (!options.Runs("export")) exports.clear();
  for (ExportCase& e : exports) {
    const fs::path out = work.path() / e.file_name;
    e.result = RunExport(big, out, e.format, options.export_limit);
    RemoveFile(out);
    std::fprintf(stderr, "export %s done\n", e.label);
  }

  // The report.
  std::printf(
      "\nTimes are the best of %d repetitions (noise from other processes only ever adds time);\n"
      "\"median\" is the ratio of the medians. Baselines (\"base\"):\n"
      "  import into empty store: the same rows (same column values, same statement texts) with\n"
      "    one prepared statement per table in one transaction, into a fresh template store;\n"
      "  import into the big store: the import into the empty store (its line below it shows\n"
      "    the plain inserts into the big store against the plain inserts into an empty one);\n"
      "  same file again: the first import into the same store;\n"
      "  newer messages: a second file of as many messages, all later than the big store's,\n"
      "    into a copy of the big store, against the same file into an empty store;\n"
      "  queries, page flip, tree and window: one scan of the table on a second connection,\n"
      "    select count(*) from SMSMsg where Subject like '%%zqzq%%'; each query's answer is\n"
      "    checked against the store's plain statements (count and last page);\n"
      "  window: the time runs from the click (or the press of Search) until the page the\n"
      "    store reader read is painted; start-up from opening the store until the tree with\n"
      "    its counts and contacts is painted; the page flip from the press of Next in the\n"
      "    middle of the Inbox; the tree rebuild after a write to the store; the first\n"
      "    contact click in a new window, once it has read ahead while idle (the other\n"
      "    clicks follow earlier ones).\n\n",
      options.reps);
  std::printf("%-34s %8s %9s %10s | %9s %8s %8s | %s\n", "operation", "rows", "ms", "rows/s", "base ms", "ratio",
              "median", "target");
  std::printf("%s\n", std::string(112, '-').c_str());
  int misses = 0;
  if (options.Runs("import")) {
    PrintRow(empty_import, misses);
    PrintRow(big_import, misses);
    PrintRow(big_plain, misses);
    PrintRow(again, misses);
    PrintRow(newer_big, misses);
  }
  for (size_t i = 0; i < query_rows.size(); ++i) PrintRow(query_rows[i], misses);
  for (const Row& row : window_rows) PrintRow(row, misses);
  if (search_build_seconds >= 0) {
    std::printf("\nSearch file (%s-search): built in %.1f s (one scan %.1f ms, %.0fx), %.1f MB beside a %.1f MB store.\n",
                big.filename().c_str(), search_build_seconds, search_build_base * 1e3,
                search_build_base > 0 ? search_build_seconds / search_build_base : 0, search_file_bytes / 1e6,
                fs::file_size(big, ec) / 1e6);
  }
  if (search_check_seconds >= 0) {
    std::printf("The search file read whole and checked (the window's check of a file it did not write) in\n"
                "%.2f s (one scan %.1f ms, %.1fx).\n",
                search_check_seconds, search_check_base * 1e3,
                search_check_base > 0 ? search_check_seconds / search_check_base : 0);
  }
  if (search_update_seconds >= 0) {
    std::printf("After the import of the %d-message file into a copy: its search file brought up to date in\n"
                "%.1f s, against building the same file anew in %.1f s (%.2fx).\n",
                n, search_update_seconds, search_update_base,
                search_update_base > 0 ? search_update_seconds / search_update_base : 0);
  }
  if (!window_stalls.empty()) {
    std::printf("\nThe window's thread: its longest stretch of work during each action (one event\n"
                "handled, or the click itself), over all repetitions, in its own processor time and\n"
                "on the wall clock, which on a loaded machine adds the time it waited for a processor\n"
                "(target: never more than 100 ms of work):\n");
    std::printf("  %-34s %10s %10s | %s\n", "action", "thread ms", "wall ms", "target");
    for (const WindowStall& s : window_stalls) {
      const bool pass = s.longest.cpu_ms <= 100;
      misses += !pass;
      std::printf("  %-34s %10.1f %10.1f | %s (100 ms)\n", s.name.c_str(), s.longest.cpu_ms, s.longest.wall_ms,
                  pass ? "PASS" : "MISS");
    }
  }
  if (!window_memory.empty()) {
    std::printf("\nThe window's resident memory (VmRSS of this process; %.0f MB before the window\n"
                "opened, mostly this benchmark's own data), target under 300 MB:\n",
                rss_before_window / 1024.0);
    for (const WindowMemory& m : window_memory) {
      const bool pass = m.rss_kb >= 0 && m.rss_kb < 300 * 1024;
      misses += !pass;
      std::printf("  %-34s %8.0f MB | %s\n", m.step.c_str(), m.rss_kb / 1024.0, pass ? "PASS" : "MISS");
    }
  }
  if (options.Runs("import")) {
    std::printf("\nResident memory the import into the %d-message store leaves with the process, its\n"
                "store still open as the window keeps it: %.0f MB (the import's page cache is given back).\n",
                m, big_import_rss_left_kb / 1024.0);
  }
  std::printf("\nQuery sizes (the page is the last one, where the window opens a query):\n");
  for (size_t i = 0; i < query_results.size(); ++i) {
    std::printf("  %-28s %8d matching messages, %zu rows on the page\n", query_cases[i].label,
                query_results[i].count, query_results[i].rows);
  }

  const double shell = Best(shell_times);
  std::printf(
      "\nExports of all %d messages, each run once in a child process (this program with\n"
      "--export-child), stopped after %.0f s with the rest extrapolated from the rate so far.\n"
      "\"query\" lists the messages in delivery order (PlannedAllMessageIds), \"write\" is RunExportWorker\n"
      "reading their rows a batch at a time (.usms), or message by message straight from the statements\n"
      "(.csv UTF-8, the writer's direct path for UTF-8 texts). Baseline: the sqlite3 shell\n"
      "writing the table as CSV (sqlite3 -csv STORE \"select * from SMSMsg\" > file), best of %d:\n"
      "%s.\n\n",
      m, options.export_limit, options.reps,
      shell > 0 ? (std::to_string(shell).substr(0, 5) + " s, " + std::to_string(static_cast<int>(shell_bytes / 1e6)) +
                   " MB")
                      .c_str()
                : "not run (is the sqlite3 shell installed?)");
  std::printf("%-12s %8s %10s %10s %10s %9s %8s | %8s %8s | %s\n", "export", "query s", "write s", "written",
              "total s", "rows/s", "MB", "shell s", "ratio", "peak memory (target < 200 MB)");
  std::printf("%s\n", std::string(120, '-').c_str());
  constexpr double kPeakLimitKb = 200.0 * 1024.0;
  for (const ExportCase& e : exports) {
    const ExportResult& r = e.result;
    if (!r.ran || r.rows == 0) {
      std::printf("%-12s ERROR: the export did not run\n", e.label);
      ++misses;
      continue;
    }
    const double rate = r.write_seconds > 0 ? r.written / r.write_seconds : 0;
    const double write_total = r.finished ? r.write_seconds : (rate > 0 ? r.rows / rate : 0);
    const double total = r.query_seconds + write_total;
    const bool csv = std::string_view(e.format).rfind("csv", 0) == 0;
    const bool pass = r.peak_kb >= 0 && r.peak_kb < kPeakLimitKb &&
                      (!csv || (shell > 0 && total / shell <= 2.0));
    misses += !pass;
    char written[32];
    std::snprintf(written, sizeof written, "%zu%s", r.written, r.finished ? "" : "*");
    std::printf("%-12s %8.1f %10.1f %10s %10.1f %9.0f %8.1f | %8.2f %7.1fx | %.0f MB %s%s\n", e.label,
                r.query_seconds, write_total, written, total, total > 0 ? r.rows / total : 0, r.bytes / 1e6, shell,
                shell > 0 ? total / shell : 0, r.peak_kb / 1024.0, pass ? "PASS" : "MISS",
                r.finished && !r.ok ? " (export FAILED)" : "");
  }
  for (const ExportCase& e : exports) {
    const ExportResult& r = e.result;
    if (!r.ran || r.finished || r.written == 0) continue;
    const double rate = r.written / r.write_seconds;
    std::printf("* %s stopped at the limit after %zu of %zu rows, writing %.1f rows/s: the whole export\n"
                "  would take about %s. write s and total s are extrapolated from that rate, MB is\n"
                "  the part written, and the peak memory is the peak up to the stop (all rows loaded).\n",
                e.label, r.written, r.rows, rate, Duration(r.query_seconds + r.rows / rate).c_str());
  }
  std::printf(
      "\nPeak memory is the exporting process's VmHWM, its peak resident set since its exec; wait4's\n"
      "ru_maxrss for the same child, also shown, is at least this process's size at the fork:\n");
  for (const ExportCase& e : exports) {
    std::printf("  %-12s VmHWM %.0f MB, wait4 ru_maxrss %.0f MB\n", e.label, e.result.peak_kb / 1024.0,
                e.result.wait4_peak_kb / 1024.0);
  }

  std::printf("\nTargets: import into an empty store within 2x of plain inserts; into the %d-message\n"
              "store within 1.2x of the import into the empty store; folder and contact queries, page\n"
              "flips, the tree and the window's start-up and clicks within 0.3x of one scan, keyword\n"
              "searches of three characters or more found in up to a tenth of the messages within\n"
              "0.3x, other keyword searches within 1.5x; each export's peak memory under 200 MB, the .csv export within\n"
              "2x of the sqlite3 shell's. %d target(s) missed.\n",
              m, misses);
  return 0;
}
