#include "desktop/store/duplicate_index.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <optional>
#include <thread>

#include "desktop/store/message_binding.h"
#include "desktop/store/scoped_pragma.h"
#include "desktop/store/store_indexes.h"
#include "desktop/store/statement_cache.h"

namespace desktop_store {
namespace {

constexpr char kFindDuplicate[] =
    "select MsgID from SMSMsg where SendAddress IS ? and Sender IS ? and Subject IS ? and "
    "MsgClass IS ? and Folder IS ? and LWDTime IS ? and HWDTime IS ? and MsgFlag IS ?";
// The same statement, made to use the index on the time words: without statistics the
// planner may prefer another index whose rows are far less selective.
constexpr char kProbeDuplicate[] =
    "select MsgID from SMSMsg indexed by ix_SMSMsg_HWDTime_LWDTime where SendAddress IS ? and Sender IS ? and "
    "Subject IS ? and MsgClass IS ? and Folder IS ? and LWDTime IS ? and HWDTime IS ? and MsgFlag IS ?";
// A message with parts: the plain statement with the key's condition, and the same
// answer found from the key's side.
constexpr char kFindDuplicateWithParts[] =
    "select MsgID from SMSMsg where SendAddress IS ? and Sender IS ? and Subject IS ? and "
    "MsgClass IS ? and Folder IS ? and LWDTime IS ? and HWDTime IS ? and MsgFlag IS ? and "
    "MsgID in (select MsgID from MmsInfo where PartsKey = ?) order by MsgID limit 1";
constexpr char kProbePartsKey[] =
    "select i.MsgID from MmsInfo i indexed by ix_MmsInfo_PartsKey join SMSMsg m on m.MsgID = i.MsgID "
    "where i.PartsKey = ? and m.SendAddress IS ? and m.Sender IS ? and m.Subject IS ? and m.MsgClass IS ? and "
    "m.Folder IS ? and m.LWDTime IS ? and m.HWDTime IS ? and m.MsgFlag IS ? order by i.MsgID limit 1";
constexpr char kConfirmDuplicate[] =
    "select MsgID from SMSMsg where MsgID = ? and SendAddress IS ? and Sender IS ? and Subject IS ? and "
    "MsgClass IS ? and Folder IS ? and LWDTime IS ? and HWDTime IS ? and MsgFlag IS ?";
// The scan hashes inside the engine: a function call per row costs far less than the
// eight column reads it replaces, each of which takes the connection's mutex. The name
// is the index's own and the function is removed again after the scan.
constexpr char kRowHashFunction[] = "desktop_store_duplicate_row_hash";
constexpr char kScanRows[] =
    "select MsgID, desktop_store_duplicate_row_hash(SendAddress, Sender, Subject, MsgClass, Folder, LWDTime, "
    "HWDTime, MsgFlag) from SMSMsg where MsgID > ? and MsgID <= ?";


__extension__ typedef unsigned __int128 Wide;

// Values that the engine finds equal must hash equal; anything else may collide, as
// every candidate is confirmed. So each value is hashed as the engine compares it: a
// kind, then an integer as 64 bits or a text's bytes.
class RowHash {
 public:
  void Null() { Mix(kNullKind); }
  void Integer(int64_t v) {
    Mix(kIntegerKind);
    Mix(static_cast<uint64_t>(v));
  }
  void Bytes(uint64_t kind, std::string_view bytes) {
    Mix(kind | (static_cast<uint64_t>(bytes.size()) << 8));
    size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
      uint64_t chunk;
      std::memcpy(&chunk, bytes.data() + i, 8);
      Mix(chunk);
    }
    if (i < bytes.size()) {
      uint64_t chunk = 0;
      std::memcpy(&chunk, bytes.data() + i, bytes.size() - i);
      Mix(chunk);
    }
  }
  void Text(std::string_view utf8) { Bytes(kTextKind, utf8); }
  // The insert's binding: NULL for an empty text, else the text up to a zero byte.
  void BoundText(const std::string& utf8) {
    if (utf8.empty()) {
      Null();
    } else {
      Text(desktop_store::BoundText(utf8));
    }
  }
  // A value read back from the table, whatever its storage class.
  void Value(sqlite3_value* value) {
    switch (sqlite3_value_type(value)) {
      case SQLITE_INTEGER:
        Integer(sqlite3_value_int64(value));
        break;
      case SQLITE_FLOAT: {
        // A whole number compares equal to the same integer.
        const double real = sqlite3_value_double(value);
        if (std::trunc(real) == real && real >= -9.2e18 && real <= 9.2e18) {
          Integer(static_cast<int64_t>(real));
        } else {
          uint64_t bits;
          std::memcpy(&bits, &real, sizeof bits);
          Mix(kFloatKind);
          Mix(bits);
        }
        break;
      }
      case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
        Text(std::string_view(text ? text : "", static_cast<size_t>(sqlite3_value_bytes(value))));
        break;
      }
      case SQLITE_BLOB: {
        const auto* blob = static_cast<const char*>(sqlite3_value_blob(value));
        Bytes(kBlobKind, std::string_view(blob ? blob : "", static_cast<size_t>(sqlite3_value_bytes(value))));
        break;
      }
      default:
        Null();
    }
  }
  uint64_t value() const { return h_ ^ (h_ >> 29); }

 private:
  static constexpr uint64_t kNullKind = 1, kIntegerKind = 2, kTextKind = 3, kBlobKind = 4, kFloatKind = 5;

  void Mix(uint64_t v) {
    const Wide r = static_cast<Wide>(h_ ^ v ^ 0xA0761D6478BD642Full) * 0xE7037ED1A0B428DBull;
    h_ = static_cast<uint64_t>(r) ^ static_cast<uint64_t>(r >> 64);
  }

  uint64_t h_ = 0x8EBC6AF09C88C6E3ull;
};

void RowHashFunction(sqlite3_context* context, int count, sqlite3_value** values) {
  RowHash h;
  for (int i = 0; i < count; ++i) h.Value(values[i]);
  sqlite3_result_int64(context, static_cast<int64_t>(h.value()));
}


bool RegisterRowHash(sqlite3* handle);

// Hashes the rows with lo < MsgID <= hi into |out|, in row id order. The connection
// has the hash function registered. False when the scan failed or stopped early: a
// scan that misses stored rows would let duplicates in. |error| then holds the
// engine's text, taken before the cleanup that would replace it.
bool ScanRows(sqlite3* handle, int64_t lo, int64_t hi, std::vector<std::pair<uint64_t, int64_t>>& out,
              std::u16string* error = nullptr) {
  // A system call for every page would be most of a large store's scan.
  const ScopedMemoryMap map(handle);
  korr::SqliteStatement statement(handle, kScanRows);
  bool ok = false;
  if (statement.ok() && statement.BindInt(1, lo) && statement.BindInt(2, hi)) {
    int rc;
    while ((rc = statement.Step()) == 1) out.emplace_back(static_cast<uint64_t>(statement.Int(1)), statement.Int(0));
    ok = rc == 0;
  }
  if (!ok && error) {
    const void* message = sqlite3_errmsg16(handle);
    *error = message ? static_cast<const char16_t*>(message) : u"out of memory";
  }
  return ok;
}

// Reads the upper half of a large table on a second, read-only connection of its own,
// on a second thread, while the caller reads the lower half. Only while the caller's
// transaction has written nothing (|main_written| false), so that both connections see
// the same rows.
class ParallelScan {
 public:
  ParallelScan(sqlite3* main, bool main_written, int64_t from) : from_(from) {
    const char* file = sqlite3_db_filename(main, "main");
    if (!file || !*file || main_written || std::thread::hardware_concurrency() < 2) return;
    if (sqlite3_open_v2(file, &reader_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK || !RegisterRowHash(reader_)) {
      return;
    }
    sqlite3_busy_handler(reader_, platform::LockWaitHandler, nullptr);
    // Its waits are the import's.
    thread_ = std::thread([this, budget = platform::CurrentWaitBudget()] {
      const platform::WaitScope waits(budget);
      ok_ = ScanRows(reader_, from_, INT64_MAX, rows_);
    });
  }
  ~ParallelScan() {
    if (thread_.joinable()) thread_.join();
    sqlite3_close(reader_);
  }
  ParallelScan(const ParallelScan&) = delete;
  ParallelScan& operator=(const ParallelScan&) = delete;

  bool running() const { return thread_.joinable(); }
  // Waits for the upper half; false when it could not be read that way.
  bool Finish(std::vector<std::pair<uint64_t, int64_t>>& out) {
    if (!thread_.joinable()) return false;
    thread_.join();
    if (!ok_) return false;
    out.insert(out.end(), rows_.begin(), rows_.end());
    return true;
  }

 private:
  int64_t from_;
  sqlite3* reader_ = nullptr;
  std::thread thread_;
  bool ok_ = false;
  std::vector<std::pair<uint64_t, int64_t>> rows_;
};

bool RegisterRowHash(sqlite3* handle) {
  return sqlite3_create_function_v2(handle, kRowHashFunction, 8, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                    RowHashFunction, nullptr, nullptr, nullptr) == SQLITE_OK;
}

uint64_t HashOf(const MessageBinding& m) {
  RowHash h;
  h.BoundText(m.send_address);
  h.BoundText(m.sender);
  h.BoundText(m.subject);
  h.BoundText(m.msg_class);
  h.BoundText(m.folder);
  h.Integer(StoredWord(m.message.LWDTime));
  h.Integer(StoredWord(m.message.HWDTime));
  if (m.message.MsgFlag == 0) {
    h.Null();
  } else {
    h.Integer(static_cast<int32_t>(m.message.MsgFlag));
  }
  return h.value();
}

// QueryInt's answer as a duplicate test's: 1 found (|id| set), 0 none, -1 failure.
int Found(int query_result, int64_t found, int64_t& id) {
  if (query_result == 0) id = found;
  return query_result == 0 ? 1 : query_result == 1 ? 0 : -1;
}

}  // namespace

int FindDuplicate(korr::CSqliteDatabase& db, const formats::SmsMessage& message, std::string_view parts_key,
                  int64_t& id) {
  if (parts_key.empty()) return FindDuplicate(db, message, id);
  const MessageBinding bound(message);
  korr::CSqliteParams params = bound.DuplicateParams();
  params.push_back(korr::MakeBlob(parts_key));
  int64_t found = 0;
  const int result = db.QueryInt(&found, kFindDuplicateWithParts, params);
  return Found(result, found, id);
}

int DuplicateIndex::Find(korr::CSqliteDatabase& db, const MessageBinding& message, std::string_view parts_key,
                         int64_t& id, StatementCache* cache) {
  if (parts_key.empty()) return Find(db, message, id, cache);
  korr::CSqliteParams params = message.DuplicateParams();
  params.insert(params.begin(), korr::MakeBlob(parts_key));
  int64_t found = 0;
  const int result = StatementRunner(db, cache).QueryInt(&found, kProbePartsKey, params);
  return Found(result, found, id);
}

int FindDuplicate(korr::CSqliteDatabase& db, const formats::SmsMessage& message, int64_t& id) {
  const MessageBinding bound(message);
  int64_t found = 0;
  const int result = db.QueryInt(&found, kFindDuplicate, bound.DuplicateParams());
  return Found(result, found, id);
}

bool DuplicateIndex::Build(korr::CSqliteDatabase& db) {
  ClearRows();
  sqlite3* handle = db.handle();
  // The span of the ids bounds the row count and costs two lookups: growing the vector
  // as rows arrive would copy it a dozen times over a large store.
  MessageIdRange range;
  if (!ReadMessageIdRange(db, range)) return false;
  const int64_t rows = range.Count();
  if (rows > 0) rows_.reserve(static_cast<size_t>(std::min(rows, int64_t{1} << 24)));
  if (!RegisterRowHash(handle)) {
    db.RecordError();
    return false;
  }
  bool ok = false;
  {
    // Ids outside the range read are read too: each half is open at its end.
    const int64_t middle = range.Middle();
    std::optional<ParallelScan> upper;
    // An immediate transaction holds the write lock before it writes anything; the
    // other connection can still read, and sees the same rows until the first write.
    const bool written = sqlite3_txn_state(handle, "main") == SQLITE_TXN_WRITE && db.TransactionHasWritten();
    if (rows >= parallel_from_) upper.emplace(handle, written, middle);
    const bool split = upper && upper->running();
    std::u16string error;
    ok = ScanRows(handle, INT64_MIN, split ? middle : INT64_MAX, rows_, &error);
    // The upper half is read again here when its own reader failed, so that a
    // failure's text is this connection's.
    if (ok && split && !upper->Finish(rows_)) ok = ScanRows(handle, middle, INT64_MAX, rows_, &error);
    if (!ok) db.RecordError(error);
  }
  sqlite3_create_function_v2(handle, kRowHashFunction, 8, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (!ok) {
    ClearRows();
    return false;
  }
  std::sort(rows_.begin(), rows_.end());
  rows_.shrink_to_fit();
  built_ = true;
  return true;
}

DuplicateIndex::~DuplicateIndex() = default;

void DuplicateIndex::Clear() {
  mode_ = Mode::kUndecided;
  probe_ = korr::SqliteStatement();
  ClearRows();
}

void DuplicateIndex::ClearRows() {
  built_ = false;
  rows_.clear();
  rows_.shrink_to_fit();
  added_.clear();
}

int DuplicateIndex::Find(korr::CSqliteDatabase& db, const formats::SmsMessage& message, int64_t& id,
                         StatementCache* cache) {
  return Find(db, MessageBinding(message), id, cache);
}

int DuplicateIndex::Probe(korr::CSqliteDatabase& db, const MessageBinding& message, int64_t& id) {
  // Prepared on the bare connection: a failure is recorded here.
  int64_t found = 0;
  const int result = probe_.BindParams(message.DuplicateParams()) ? probe_.StepFirstInt(&found) : -1;
  if (result < 0) db.RecordError();
  probe_.ResetBindings();
  const int64_t steps = sqlite3_stmt_status(probe_.get(), SQLITE_STMTSTATUS_VM_STEP, 1);
  if (steps > kProbeSteps) {
    surplus_left_ -= steps - kProbeSteps;
    // The answer stands; later messages are looked up in the hash.
    if (surplus_left_ < 0) {
      probe_ = korr::SqliteStatement();
      mode_ = Mode::kHash;
    }
  }
  return Found(result, found, id);
}

int DuplicateIndex::Find(korr::CSqliteDatabase& db, const MessageBinding& message, int64_t& id,
                         StatementCache* cache) {
  if (mode_ == Mode::kUndecided) {
    // A store without the index (opened by an older build, say, or read-only) is read
    // in one scan.
    int64_t rows = -1;
    if (probe_.Prepare(db.handle(), kProbeDuplicate) && (rows = StoreMessageCount(db)) >= 0) {
      mode_ = Mode::kProbe;
      // A scan reads each row once, at a few steps a row.
      surplus_left_ = surplus_steps_ >= 0 ? surplus_steps_ : 100000 + 8 * std::min(rows, int64_t{1} << 40);
    } else {
      probe_ = korr::SqliteStatement();
      mode_ = Mode::kHash;
    }
  }
  if (mode_ == Mode::kProbe) return Probe(db, message, id);
  if (!built_ && !Build(db)) return -1;
  const uint64_t hash = HashOf(message);
  std::vector<int64_t> candidates;
  for (auto it = std::lower_bound(rows_.begin(), rows_.end(), std::make_pair(hash, INT64_MIN));
       it != rows_.end() && it->first == hash; ++it) {
    candidates.push_back(it->second);
  }
  if (const auto added = added_.find(hash); added != added_.end()) {
    candidates.insert(candidates.end(), added->second.begin(), added->second.end());
  }
  if (candidates.empty()) return 0;
  std::sort(candidates.begin(), candidates.end());

  StatementRunner runner(db, cache);
  korr::CSqliteParams params = message.DuplicateParams();
  params.insert(params.begin(), korr::MakeInt64(0));
  for (const int64_t candidate : candidates) {
    params[0] = korr::MakeInt64(candidate);
    int64_t found = 0;
    switch (runner.QueryInt(&found, kConfirmDuplicate, params)) {
      case 0:
        id = found;
        return 1;
      case 1:
        break;
      default:
        return -1;
    }
  }
  return 0;
}

void DuplicateIndex::Add(const formats::SmsMessage& message, int64_t id) { Add(MessageBinding(message), id); }

void DuplicateIndex::Add(const MessageBinding& message, int64_t id) {
  // Probes see the rows themselves, and a scan made later reads them.
  if (!built_) return;
  added_[HashOf(message)].push_back(id);
}

}  // namespace desktop_store
