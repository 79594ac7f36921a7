// Finding a message that is already stored, in time that grows with the store once per
// import rather than once per imported message.
//
// A message is already stored when a row of SMSMsg holds the same SendAddress, Sender,
// Subject, MsgClass, Folder, LWDTime, HWDTime and MsgFlag, each as the insert binds it
// (empty texts and a zero flag as NULL, and NULL matching NULL). When several rows
// match, the lowest MsgID is the answer.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "desktop/store/sqlite_database.h"
#include "formats/sms_message.h"

namespace desktop_store {

class StatementCache;
struct MessageBinding;

// The statement itself, scanning SMSMsg: -1 failure (db.LastError() has the engine's
// text), 0 not stored, 1 stored with its MsgID in |id|.
int FindDuplicate(korr::CSqliteDatabase& db, const formats::SmsMessage& message, int32_t& id);

// The same answers from a hash of the eight values of every row, read in one scan of
// SMSMsg at the first lookup; each candidate is confirmed by its primary key, so a
// hash collision costs a statement, never a wrong answer. The index knows only the
// rows it read and the rows Add reports, so it lives for one import in one transaction
// on one connection and is dropped with that transaction. About 16 bytes a row.
class DuplicateIndex final {
 public:
  // A table whose highest id reaches |parallel_from| is read in two halves at once,
  // the upper one on a second read-only connection, while the import has written
  // nothing yet.
  static constexpr int32_t kParallelScanRows = 200000;
  explicit DuplicateIndex(int32_t parallel_from = kParallelScanRows) : parallel_from_(parallel_from) {}

  // Same results as FindDuplicate. |cache|, when given, keeps the confirming
  // statement prepared; it must belong to |db|.
  int Find(korr::CSqliteDatabase& db, const formats::SmsMessage& message, int32_t& id,
           StatementCache* cache = nullptr);
  int Find(korr::CSqliteDatabase& db, const MessageBinding& message, int32_t& id,
           StatementCache* cache = nullptr);
  // Records a row just inserted with |id|, so later messages of the same import find it.
  void Add(const formats::SmsMessage& message, int32_t id);
  void Add(const MessageBinding& message, int32_t id);
  // Forget everything; the next Find reads the table again.
  void Clear();
  bool built() const { return built_; }

 private:
  bool Build(korr::CSqliteDatabase& db);

  int32_t parallel_from_;
  bool built_ = false;
  // (hash, MsgID) of the rows read at build time, sorted, so equal hashes list their
  // ids in ascending order.
  std::vector<std::pair<uint64_t, int32_t>> rows_;
  // Rows added since, by hash.
  std::unordered_map<uint64_t, std::vector<int32_t>> added_;
};

}  // namespace desktop_store
