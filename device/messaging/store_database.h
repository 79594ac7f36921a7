// The SQLite file behind SqliteMessagingPlatform: its schema, its kept statements and
// every read and write the platform's objects make.
//
// Schema (user_version 1): every store, folder, message and recipient is one row of
// `objects` (kind, parent, store); its properties are rows of `properties` keyed by
// object and full tag. Stores have parent 0; special and other top-level folders
// have their store as parent. Texts are kept as UTF-16LE blobs, so names compare by
// exact code units and any text survives unchanged.
//
// Row ids are never reused, so an entry identifier names one object for the life of
// the file: a deleted message keeps its `objects` row as a tombstone (kind 0, no
// parent, no properties), so the highest id never goes away and new rows always get
// higher ones. (AUTOINCREMENT would do the same at the cost of a page more per commit.)
//
// A partial index on the messages' delivery times (created when the file opens and
// it is missing; a file without it still works, each search then scanning its
// folder) lets a restore find the message it replaces without walking the folder.
// It indexes the value as a table reads it (CAST AS INTEGER), so that the search
// finds exactly the message a walk of the folder would, whatever a value holds.
//
// Every change runs in one transaction of its own (see sqlite_platform.h), or, inside
// a write batch, in a savepoint of the batch's one transaction, which the batch's first
// read begins, so that what a batch reads holds until its commit. The log is
// checkpointed every 10000 pages rather than 1000: each checkpoint waits for the disk
// twice, and small commits fill the log quickly. The page cache holds 16 MB, so that
// a batch's changed pages stay in memory until its commit instead of being written to
// the log early (and again), and the savepoints' undo records are kept in memory, not
// in a temporary file that every change of a page would write to. Failures of the engine return
// MAPI_E_STORAGE and leave their text in LastError.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "device/messaging/entry_id.h"
#include "device/messaging/property_value.h"
#include "device/messaging/value_buffer.h"

namespace messaging::sqlite_store {

struct ObjectInfo {
  ObjectKind kind = ObjectKind::kStore;
  int64_t parent_id = 0;
  int64_t store_id = 0;
};

// The stored properties of one object in tag order; texts and bytes point into
// |arena|, valid until the set is loaded again or destroyed.
struct PropertySet {
  std::vector<ValueSource> values;
  std::vector<uint8_t> arena;
  const ValueSource* Find(PropTag tag) const;
};

// A prepared statement kept for the life of the connection.
class Statement final {
 public:
  Statement() = default;
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  bool Prepare(sqlite3* db, const char* sql) {
    return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement_, nullptr) == SQLITE_OK;
  }
  sqlite3_stmt* get() const { return statement_; }

 private:
  sqlite3_stmt* statement_ = nullptr;
};

class Database final {
 public:
  Database() = default;
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Opens or creates the file; false with LastError set on failure.
  bool Open(std::u16string_view path);
  bool IsOpen() const { return db_ != nullptr; }
  const std::u16string& LastError() const { return last_error_; }

  // Reading. MAPI_E_NOT_FOUND when the object does not exist.
  Status Find(int64_t id, ObjectInfo* info);
  // Ids of |parent|'s children of |kind| after |after_id| in id order, at most |limit|.
  Status Children(int64_t parent, ObjectKind kind, int64_t after_id, int64_t limit, std::vector<int64_t>* ids);
  Status CountChildren(int64_t parent, ObjectKind kind, int64_t* count);
  // The child |offset| places on after |after_id| (0: the first after it), or 0 in
  // *id when there are not that many; and backwards from |upto_id| (0: itself).
  Status ChildForward(int64_t parent, ObjectKind kind, int64_t after_id, int64_t offset, int64_t* id);
  Status ChildBackward(int64_t parent, ObjectKind kind, int64_t upto_id, int64_t offset, int64_t* id);
  // Children after |after_id| / up to and including |upto_id|.
  Status CountAfter(int64_t parent, ObjectKind kind, int64_t after_id, int64_t* count);
  Status CountUpTo(int64_t parent, ObjectKind kind, int64_t upto_id, int64_t* count);
  // The first child after |after_id| whose property |tag| holds |value| (all 64 bits
  // when |whole|, else the low 32), read as a table reads it; 0 in *id when none.
  Status FindChild(int64_t parent, ObjectKind kind, int64_t after_id, PropTag tag, int64_t value, bool whole,
                   int64_t* id);
  Status LoadProps(int64_t id, PropertySet* out);
  // Children as above, each with its stored properties, in one statement: *props
  // gets one set per id (its sets are reused from call to call).
  // With |only| (at most kMaxOnlyTags tags), each set holds just those of its
  // properties.
  static constexpr size_t kMaxOnlyTags = 8;
  Status ChildrenWithProps(int64_t parent, ObjectKind kind, int64_t after_id, int64_t limit,
                           std::vector<int64_t>* ids, std::vector<PropertySet>* props,
                           std::span<const PropTag> only = {});

  // Writing; each call is one transaction.
  Status SaveProps(int64_t id, std::span<const PropValue> values);
  // The subfolder named exactly |name|, made unless it exists; an existing one is
  // returned only with |open_if_exists| (else MAPI_E_COLLISION).
  Status CreateFolder(int64_t parent_id, int64_t store_id, std::u16string_view name, bool open_if_exists,
                      int64_t* id);
  // Writes |values| and appends one recipient per entry of |recipients| (may be
  // null). A message with id 0 has not been stored yet: it is inserted into its folder
  // first, in the same transaction, and gets its id when that commits.
  struct MessageRow {
    int64_t id = 0;
    int64_t folder_id = 0;
    int64_t store_id = 0;
  };
  Status WriteMessage(MessageRow& message, std::span<const PropValue> values, const AddressList* recipients);
  // Deletes those of |entries| that are messages of |folder_id|; *all_deleted tells
  // whether every entry was one.
  Status DeleteMessages(int64_t folder_id, const EntryList& entries, bool* all_deleted);

  // Administration.
  bool CreateStore(std::u16string_view display_name, bool special_folders);
  bool RenameStore(std::u16string_view display_name, std::u16string_view new_name);
  bool RemoveStoreProperty(std::u16string_view display_name, PropTag tag);
  int64_t CountObjects(ObjectKind kind);
  // Caps the file at its present size (a full phone).
  bool StopGrowing();

  // Write batches (interfaces.h): the batch's transaction begins with its first read
  // or change and holds the file's write lock until it is committed or discarded.
  Status BeginBatch();
  Status CommitBatch();
  Status DiscardBatch();
  Status EndBatch();

  // Ends the snapshot that reads share (see ReadSnapshot), so that the next read sees
  // what other connections have written since. A session's logoff calls it.
  void EndSnapshot();
  // A number that changes whenever what reads see may have changed: a write, or a new
  // snapshot. Rows read under a generation stay valid while Unchanged(it) holds.
  uint64_t Generation() const { return generation_; }
  bool Unchanged(uint64_t generation);

  // MAPI_E_BAD_ARGUMENT unless every value can be stored.
  static Status CheckWritable(std::span<const PropValue> values);

 private:
  class Transaction;

  bool CreateSchema();
  void CreateIndexes();
  bool PrepareStatements();
  Status StorageError();
  Status InsertObject(ObjectKind kind, int64_t parent_id, int64_t store_id, int64_t* id);
  Status WriteProps(int64_t id, std::span<const PropValue> values);
  Status FindStore(std::u16string_view display_name, int64_t* id);
  Status DeleteOne(int64_t folder_id, EntryId entry, bool* deleted);
  bool Exec(const char* sql);
  // Reads run inside one read transaction, renewed every kReadsPerSnapshot reads and
  // ended before every write: a statement on its own would take and drop the file's
  // read lock each time, which costs more than most of the reads themselves.
  void ReadSnapshot();

  enum class Batch {
    kOff,   // every change commits on its own
    kIdle,  // batching; no transaction open yet
    kOpen,  // batching; the batch's transaction is open
    kLost,  // the open transaction was undone, or could not begin: changes fail until the
            // next commit or discard
  };
  // Begins the batch's transaction; false, and the batch lost, when the engine
  // refuses (another program's write lock held beyond the wait).
  bool OpenBatch();
  // Whether the open batch's transaction has gone (the engine rolls a transaction
  // back by itself after some failures); if so the batch is lost, with the reason
  // last_error_ holds.
  bool BatchGone();

  sqlite3* db_ = nullptr;
  std::u16string last_error_;
  int depth_ = 0;        // open Transaction objects
  bool doomed_ = false;  // a nested one failed: the outer one must not commit
  Batch batch_ = Batch::kOff;
  std::u16string lost_reason_;  // why the batch was lost, while kLost
  bool reading_ = false;  // a read transaction is open
  bool delivery_index_ = false;  // the file has the delivery-time index
  uint64_t generation_ = 0;
  int reads_ = 0;         // reads since it began

  Statement begin_, begin_read_, commit_, rollback_;
  Statement savepoint_, release_, rollback_to_;  // one change inside a batch
  Statement find_, insert_object_, set_own_store_;
  Statement children_, count_children_, forward_, backward_, count_after_, count_upto_;
  Statement find_by_delivery_time_, find_child_by_value_;
  Statement load_props_, children_with_props_, children_with_some_props_, save_prop_, delete_prop_;
  Statement find_named_child_, find_store_;
  Statement delete_recipient_props_, delete_recipients_, delete_props_, delete_object_;
  Statement count_kind_;
};

}  // namespace messaging::sqlite_store
