// Finding a message that is already stored, in time that grows with the imported
// messages rather than with the store.
//
// A message is already stored when a row of SMSMsg holds the same SendAddress, Sender,
// Subject, MsgClass, Folder, LWDTime, HWDTime and MsgFlag, each as the insert binds it
// (empty texts and a zero flag as NULL, and NULL matching NULL). A message with parts
// (a multimedia message with at least one <part>) must in addition have the same parts
// key (part_writer.h: its recipients and its parts' types, names, texts and data), so
// that the same picture sent to three people in one second, or five pictures sent in
// one second, stay apart. When several rows match, the lowest MsgID is the answer.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "desktop/store/sqlite_database.h"
#include "desktop/store/sqlite_statement.h"
#include "formats/sms_message.h"

namespace desktop_store {

class StatementCache;
struct MessageBinding;

// The statement itself, scanning SMSMsg: -1 failure (db.LastError() has the engine's
// text), 0 not stored, 1 stored with its MsgID in |id|.
int FindDuplicate(korr::CSqliteDatabase& db, const formats::SmsMessage& message, int64_t& id);
// The same with the parts key of a message with parts; an empty key is the form above.
int FindDuplicate(korr::CSqliteDatabase& db, const formats::SmsMessage& message, std::string_view parts_key,
                  int64_t& id);

// The same answers, found one of two ways:
//  - through the store's index on the two delivery time words (ix_SMSMsg_HWDTime_LWDTime,
//    store_indexes.cpp), one probe a message, when the store has that index: the
//    statement itself, made to use it;
//  - from a hash of the eight values of every row, read in one scan of SMSMsg; each
//    candidate is confirmed by its primary key, so a hash collision costs a statement,
//    never a wrong answer. About 16 bytes a row.
// Probes that keep landing on crowds of rows sharing their time words (messages
// without a delivery time, say) would cost more than the scan; once their surplus
// work exceeds what a scan of the store costs, the rest of the import uses the hash.
// The hash knows only the rows it read and the rows Add reports, so the object lives
// for one import in one transaction on one connection and is dropped with that
// transaction.
class DuplicateIndex final {
 public:
  // Engine steps a probe may take without counting as crowded.
  static constexpr int64_t kProbeSteps = 64;

  // A table whose highest id reaches |parallel_from| is read in two halves at once,
  // the upper one on a second read-only connection, while the import has written
  // nothing yet.
  static constexpr int32_t kParallelScanRows = 200000;
  // |surplus_steps|: the crowded probes' steps beyond kProbeSteps allowed before the
  // switch to the hash; negative: about what a scan of the store costs.
  explicit DuplicateIndex(int32_t parallel_from = kParallelScanRows, int64_t surplus_steps = -1)
      : parallel_from_(parallel_from), surplus_steps_(surplus_steps) {}
  ~DuplicateIndex();
  DuplicateIndex(const DuplicateIndex&) = delete;
  DuplicateIndex& operator=(const DuplicateIndex&) = delete;

  // Same results as FindDuplicate. |cache|, when given, keeps the confirming
  // statement prepared; it must belong to |db|.
  int Find(korr::CSqliteDatabase& db, const formats::SmsMessage& message, int64_t& id,
           StatementCache* cache = nullptr);
  int Find(korr::CSqliteDatabase& db, const MessageBinding& message, int64_t& id,
           StatementCache* cache = nullptr);
  // A message with parts: the rows with its parts key (few, found through the index on
  // MmsInfo.PartsKey), each tested for the eight values by its primary key. An empty
  // key is Find above.
  int Find(korr::CSqliteDatabase& db, const MessageBinding& message, std::string_view parts_key, int64_t& id,
           StatementCache* cache = nullptr);
  // Records a row just inserted with |id|, so later messages of the same import find it.
  void Add(const formats::SmsMessage& message, int64_t id);
  void Add(const MessageBinding& message, int64_t id);
  // Forget everything; the next Find decides again how to look.
  void Clear();
  bool built() const { return built_; }
  // True while the lookups go through the store's index.
  bool probing() const { return mode_ == Mode::kProbe; }

 private:
  enum class Mode { kUndecided, kProbe, kHash };
  bool Build(korr::CSqliteDatabase& db);
  void ClearRows();
  int Probe(korr::CSqliteDatabase& db, const MessageBinding& message, int64_t& id);

  int32_t parallel_from_;
  int64_t surplus_steps_;
  Mode mode_ = Mode::kUndecided;
  // The probe statement while probing; the surplus still allowed.
  korr::SqliteStatement probe_;
  int64_t surplus_left_ = 0;
  bool built_ = false;
  // (hash, MsgID) of the rows read at build time, sorted, so equal hashes list their
  // ids in ascending order.
  std::vector<std::pair<uint64_t, int64_t>> rows_;
  // Rows added since, by hash.
  std::unordered_map<uint64_t, std::vector<int64_t>> added_;
};

}  // namespace desktop_store
