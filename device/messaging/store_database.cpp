#include "device/messaging/store_database.h"

#include <bit>
#include <climits>
#include <deque>
#include <string>

#include "device/messaging/property_tags.h"
#include "platform/wait_budget.h"
#include "platform/wide_text.h"

namespace messaging::sqlite_store {

namespace {

constexpr int kSchemaVersion = 1;
// Kind of the row a deleted message leaves behind (see store_database.h).
constexpr int64_t kTombstone = 0;

// The special folders of a store made with them, in the program's fixed order.
struct SpecialFolder {
  const char16_t* name;
  PropTag tag;
};
constexpr SpecialFolder kSpecialFolders[] = {
    {u"Drafts", PR_CE_IPM_DRAFTS_ENTRYID},         {u"Inbox", PR_CE_IPM_INBOX_ENTRYID},
    {u"Outbox", PR_IPM_OUTBOX_ENTRYID},            {u"Sent Items", PR_IPM_SENTMAIL_ENTRYID},
    {u"Deleted Items", PR_IPM_WASTEBASKET_ENTRYID},
};

constexpr const char* kSchema[] = {
    "CREATE TABLE objects("
    " id INTEGER PRIMARY KEY,"
    " kind INTEGER NOT NULL,"
    " parent_id INTEGER NOT NULL,"
    " store_id INTEGER NOT NULL)",
    "CREATE INDEX objects_by_parent ON objects(parent_id, kind, id)",
    "CREATE TABLE properties("
    " object_id INTEGER NOT NULL,"
    " tag INTEGER NOT NULL,"
    " value,"
    " PRIMARY KEY(object_id, tag)) WITHOUT ROWID",
    "PRAGMA user_version = 1",
};

int64_t Kind(ObjectKind kind) { return static_cast<int64_t>(kind); }

// A value as a number, exactly as a table reads it (sqlite3_column_int64): whatever
// its storage class, and NULL as 0. Searches compare this, not the stored value.
const std::string kValueAsNumber = "ifnull(CAST(value AS INTEGER), 0)";

// The delivery-time index and the search that uses it. The tag is written into both
// texts, as a partial index serves only statements that name its condition literally;
// the search starts from the index (CROSS JOIN fixes the order), which holds the few
// messages with that time, rather than from the folder.
const std::string kDeliveryIndexSql = "CREATE INDEX IF NOT EXISTS properties_by_delivery_time ON properties(" +
                                      kValueAsNumber + ", object_id) WHERE tag = " +
                                      std::to_string(PR_MESSAGE_DELIVERY_TIME);
const std::string kFindByDeliveryTimeSql =
    "SELECT object_id FROM properties CROSS JOIN objects o WHERE tag = " + std::to_string(PR_MESSAGE_DELIVERY_TIME) +
    " AND " + kValueAsNumber + " = ?4 AND object_id > ?3 AND o.id = object_id AND o.parent_id = ?1 AND o.kind = ?2 "
    "ORDER BY object_id LIMIT 1";
// Any other search scans the children in order; a 32-bit value is compared by its low
// 32 bits (?6 masks), as a table reads no more of it.
const std::string kFindChildByValueSql =
    "SELECT o.id FROM objects o CROSS JOIN properties WHERE o.parent_id = ?1 AND o.kind = ?2 AND o.id > ?3 "
    "AND object_id = o.id AND tag = ?4 AND (" + kValueAsNumber + " & ?6) = ?5 ORDER BY o.id LIMIT 1";

// Binds to a kept statement for one use; resets it and clears the bindings when the
// use ends. Bound bytes are not copied: they must outlive the use.
class Use final {
 public:
  explicit Use(const Statement& statement) : statement_(statement.get()) {}
  ~Use() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;

  Use& Int(int index, int64_t value) {
    if (rc_ == SQLITE_OK) rc_ = sqlite3_bind_int64(statement_, index, value);
    return *this;
  }
  Use& Blob(int index, const void* bytes, size_t size) {
    if (rc_ != SQLITE_OK) return *this;
    if (size > INT_MAX) {
      rc_ = SQLITE_TOOBIG;
    } else if (size == 0) {
      rc_ = sqlite3_bind_zeroblob(statement_, index, 0);
    } else {
      rc_ = sqlite3_bind_blob(statement_, index, bytes, static_cast<int>(size), SQLITE_STATIC);
    }
    return *this;
  }
  // Texts are kept as UTF-16LE bytes.
  Use& Text(int index, std::u16string_view text) {
    if constexpr (std::endian::native == std::endian::little) {
      return Blob(index, text.data(), text.size() * sizeof(char16_t));
    } else {
      std::u16string& swapped = scratch_.emplace_back();
      for (const char16_t unit : text) swapped.push_back(static_cast<char16_t>((unit >> 8) | (unit << 8)));
      return Blob(index, swapped.data(), swapped.size() * sizeof(char16_t));
    }
  }
  Use& Value(int index, const PropValue& value) {
    switch (PropType(value.tag)) {
      case kTypeInt32:
        return Int(index, value.value.u32);
      case kTypeFileTime:
        return Int(index, static_cast<int64_t>((uint64_t{value.value.time.high} << 32) | value.value.time.low));
      case kTypeUnicode:
        return Text(index, value.value.text);
      case kTypeBinary:
        return Blob(index, value.value.binary.bytes, value.value.binary.size);
      default:
        rc_ = SQLITE_MISUSE;
        return *this;
    }
  }

  int Step() { return rc_ == SQLITE_OK ? sqlite3_step(statement_) : rc_; }
  // Steps a statement that yields no row.
  bool Run() { return Step() == SQLITE_DONE; }
  int64_t Column(int index) const { return sqlite3_column_int64(statement_, index); }
  sqlite3_stmt* get() const { return statement_; }

 private:
  sqlite3_stmt* statement_;
  int rc_ = SQLITE_OK;
  std::deque<std::u16string> scratch_;
};

}  // namespace

const ValueSource* PropertySet::Find(PropTag tag) const {
  for (const ValueSource& value : values) {
    if (value.tag == tag) return &value;
  }
  return nullptr;
}

// Nests: only the outermost one begins and commits. A nested one left uncommitted
// dooms the outer one, whose Commit then fails. Inside a write batch the outermost one
// is a savepoint of the batch's transaction (begun by its first read or change): its
// commit releases the savepoint and a failure rolls back to it, leaving the batch's
// earlier changes in place.
class Database::Transaction final {
 public:
  explicit Transaction(Database& db) : db_(db) {
    if (db_.depth_ == 0) {
      db_.EndSnapshot();
      ++db_.generation_;
      if (!Begin()) return;
      db_.doomed_ = false;
    }
    ++db_.depth_;
    open_ = true;
  }
  ~Transaction() {
    if (!open_) return;
    --db_.depth_;
    if (db_.depth_ > 0) {
      db_.doomed_ = true;
    } else if (db_.batch_ == Batch::kOff) {
      Use(db_.rollback_).Run();
    } else if (!db_.BatchGone()) {
      Use(db_.rollback_to_).Run();
      Use(db_.release_).Run();
    }
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  bool began() const { return open_; }

  Status Commit() {
    if (!open_) return MAPI_E_STORAGE;
    if (db_.depth_ > 1) {
      --db_.depth_;
      open_ = false;
      return MAPI_OK;
    }
    if (db_.doomed_) return MAPI_E_STORAGE;  // the destructor rolls back
    Use commit(db_.batch_ == Batch::kOff ? db_.commit_ : db_.release_);
    if (!commit.Run()) return db_.StorageError();
    --db_.depth_;
    open_ = false;
    return MAPI_OK;
  }

 private:
  bool Begin() {
    switch (db_.batch_) {
      case Batch::kOff:
        if (Use(db_.begin_).Run()) return true;
        db_.StorageError();
        return false;
      case Batch::kLost:
        db_.last_error_ = db_.lost_reason_;
        return false;
      case Batch::kIdle:
        if (!db_.OpenBatch()) return false;
        break;
      case Batch::kOpen:
        if (db_.BatchGone()) {
          db_.last_error_ = db_.lost_reason_;
          return false;
        }
        break;
    }
    if (Use(db_.savepoint_).Run()) return true;
    db_.StorageError();
    db_.BatchGone();
    return false;
  }

  Database& db_;
  bool open_ = false;
};

bool Database::BatchGone() {
  if (batch_ == Batch::kLost) return true;
  if (batch_ != Batch::kOpen || !sqlite3_get_autocommit(db_)) return false;
  batch_ = Batch::kLost;
  lost_reason_ = last_error_.empty() ? u"the open batch of changes was rolled back" : last_error_;
  ++generation_;
  return true;
}

bool Database::OpenBatch() {
  EndSnapshot();
  ++generation_;
  if (Use(begin_).Run()) {
    batch_ = Batch::kOpen;
    return true;
  }
  // Whatever the batch reads from now on could change before it writes: it is lost
  // until its commit or discard, and every change fails with the reason.
  StorageError();
  batch_ = Batch::kLost;
  lost_reason_ = last_error_;
  return false;
}

Status Database::BeginBatch() {
  if (batch_ != Batch::kOff) return MAPI_E_NO_SUPPORT;  // batches do not nest
  batch_ = Batch::kIdle;
  return MAPI_OK;
}

Status Database::CommitBatch() {
  if (batch_ == Batch::kOff || batch_ == Batch::kIdle) return MAPI_OK;
  ++generation_;
  if (BatchGone()) {
    batch_ = Batch::kIdle;
    last_error_ = lost_reason_;
    return MAPI_E_STORAGE;
  }
  batch_ = Batch::kIdle;
  if (Use(commit_).Run()) return MAPI_OK;
  const Status status = StorageError();
  // A commit that fails may leave the transaction open: nothing of it is kept.
  if (!sqlite3_get_autocommit(db_)) Use(rollback_).Run();
  return status;
}

Status Database::DiscardBatch() {
  if (batch_ == Batch::kOff) return MAPI_E_NO_SUPPORT;
  EndSnapshot();  // a lost batch reads in snapshots of its own
  ++generation_;
  const bool open = batch_ == Batch::kOpen && !sqlite3_get_autocommit(db_);
  batch_ = Batch::kIdle;
  if (!open || Use(rollback_).Run()) return MAPI_OK;
  return StorageError();
}

Status Database::EndBatch() {
  const Status status = CommitBatch();
  batch_ = Batch::kOff;
  return status;
}

namespace {

// Long enough to spread the lock's cost thin, short enough that a reader sees other
// programs' writes soon.
constexpr int kReadsPerSnapshot = 1000;

}  // namespace

void Database::ReadSnapshot() {
  // A write transaction, a batch's included, reads its own state. A batch's begins
  // with its first read: what that read sees then holds until the batch commits.
  if (depth_ > 0) return;
  if (batch_ == Batch::kIdle && OpenBatch()) return;
  if (batch_ == Batch::kOpen && !BatchGone()) return;
  if (reading_ && ++reads_ < kReadsPerSnapshot) return;
  EndSnapshot();
  // A failed begin leaves each read to run on its own, as it would anyway.
  reading_ = Use(begin_read_).Run();
  reads_ = 0;
  ++generation_;
}

void Database::EndSnapshot() {
  if (!reading_) return;
  reading_ = false;
  ++generation_;
  Use(commit_).Run();
}

bool Database::Unchanged(uint64_t generation) {
  // While a batch holds the write lock only its own changes, each of which moves the
  // generation, can change what reads see.
  if (batch_ == Batch::kOpen && !BatchGone()) return generation == generation_;
  ReadSnapshot();
  // Outside a snapshot every read is its own and may see other programs' writes.
  return reading_ && generation == generation_;
}

Database::~Database() {
  // The kept statements are finalized after this body; close_v2 waits for them.
  if (db_) sqlite3_close_v2(db_);
}

Status Database::StorageError() {
  const void* message = db_ ? sqlite3_errmsg16(db_) : nullptr;
  last_error_ = message ? std::u16string(static_cast<const char16_t*>(message)) : u"out of memory";
  return MAPI_E_STORAGE;
}

bool Database::Exec(const char* sql) {
  if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
  StorageError();
  return false;
}

bool Database::Open(std::u16string_view path) {
  const std::string utf8 = platform::Utf16ToUtf8(path);
  // One thread at a time, but not always the same one: the engine's own mutex is
  // not needed.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(utf8.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    StorageError();
    sqlite3_close_v2(db_);
    db_ = nullptr;
    return false;
  }
  // Another program's write (a second restore, say) holds the file for as long as its
  // transaction runs: wait for it, within the budget of the command (wait_budget.h).
  sqlite3_busy_handler(db_, platform::LockWaitHandler, nullptr);
  const bool ready = Exec("PRAGMA journal_mode=WAL") && Exec("PRAGMA synchronous=NORMAL") &&
                     Exec("PRAGMA wal_autocheckpoint=10000") &&
                     Exec("PRAGMA cache_size=-16384") && Exec("PRAGMA temp_store=MEMORY") &&
                     begin_.Prepare(db_, "BEGIN IMMEDIATE") && begin_read_.Prepare(db_, "BEGIN") &&
                     commit_.Prepare(db_, "COMMIT") &&
                     rollback_.Prepare(db_, "ROLLBACK") && savepoint_.Prepare(db_, "SAVEPOINT change") &&
                     release_.Prepare(db_, "RELEASE change") && rollback_to_.Prepare(db_, "ROLLBACK TO change") &&
                     CreateSchema();
  if (!ready) {
    if (last_error_.empty()) StorageError();
    sqlite3_close_v2(db_);
    db_ = nullptr;
    return false;
  }
  CreateIndexes();
  return true;
}

void Database::CreateIndexes() {
  // Files of earlier builds lack the index. Making it is one statement, atomic on its
  // own; if it cannot be made now (another program holds the file), searches scan
  // their folder instead and the next open tries again.
  delivery_index_ = sqlite3_exec(db_, kDeliveryIndexSql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK &&
                    find_by_delivery_time_.Prepare(db_, kFindByDeliveryTimeSql.c_str());
}

bool Database::CreateSchema() {
  Statement version;
  if (!version.Prepare(db_, "PRAGMA user_version")) return false;
  auto read_version = [&]() {
    Use use(version);
    return use.Step() == SQLITE_ROW ? static_cast<int>(use.Column(0)) : -1;
  };
  int current = read_version();
  if (current == kSchemaVersion) return PrepareStatements();
  if (current != 0) {
    last_error_ = u"not a message store file of a known version";
    return false;
  }
  Transaction transaction(*this);
  if (!transaction.began()) return false;
  // Another program may have made the file meanwhile.
  current = read_version();
  if (current == kSchemaVersion) return PrepareStatements() && transaction.Commit() == MAPI_OK;
  for (const char* sql : kSchema) {
    if (!Exec(sql)) return false;
  }
  return PrepareStatements() && CreateStore(u"SMS", true) && transaction.Commit() == MAPI_OK;
}

bool Database::PrepareStatements() {
  struct Entry {
    Statement* statement;
    const char* sql;
  };
  const Entry entries[] = {
      {&find_, "SELECT kind, parent_id, store_id FROM objects WHERE id = ?1 AND kind <> ?2"},
      {&insert_object_, "INSERT INTO objects(kind, parent_id, store_id) VALUES(?1, ?2, ?3)"},
      {&set_own_store_, "UPDATE objects SET store_id = id WHERE id = ?1"},
      {&children_,
       "SELECT id FROM objects WHERE parent_id = ?1 AND kind = ?2 AND id > ?3 ORDER BY id LIMIT ?4"},
      {&count_children_, "SELECT count(*) FROM objects WHERE parent_id = ?1 AND kind = ?2"},
      {&forward_,
       "SELECT id FROM objects WHERE parent_id = ?1 AND kind = ?2 AND id > ?3 ORDER BY id LIMIT 1 OFFSET ?4"},
      {&backward_,
       "SELECT id FROM objects WHERE parent_id = ?1 AND kind = ?2 AND id <= ?3 ORDER BY id DESC LIMIT 1 "
       "OFFSET ?4"},
      {&count_after_, "SELECT count(*) FROM objects WHERE parent_id = ?1 AND kind = ?2 AND id > ?3"},
      {&count_upto_, "SELECT count(*) FROM objects WHERE parent_id = ?1 AND kind = ?2 AND id <= ?3"},
      {&find_child_by_value_, kFindChildByValueSql.c_str()},
      {&load_props_, "SELECT tag, value FROM properties WHERE object_id = ?1 ORDER BY tag"},
      {&children_with_props_,
       "SELECT o.id, p.tag, p.value FROM "
       "(SELECT id FROM objects WHERE parent_id = ?1 AND kind = ?2 AND id > ?3 ORDER BY id LIMIT ?4) o "
       "LEFT JOIN properties p ON p.object_id = o.id ORDER BY o.id, p.tag"},
      {&children_with_some_props_,
       "SELECT o.id, p.tag, p.value FROM "
       "(SELECT id FROM objects WHERE parent_id = ?1 AND kind = ?2 AND id > ?3 ORDER BY id LIMIT ?4) o "
       "LEFT JOIN properties p ON p.object_id = o.id AND p.tag IN (?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12) "
       "ORDER BY o.id, p.tag"},
      {&save_prop_, "INSERT OR REPLACE INTO properties(object_id, tag, value) VALUES(?1, ?2, ?3)"},
      {&delete_prop_, "DELETE FROM properties WHERE object_id = ?1 AND tag = ?2"},
      {&find_named_child_,
       "SELECT o.id FROM objects o JOIN properties p ON p.object_id = o.id "
       "WHERE o.parent_id = ?1 AND o.kind = ?2 AND p.tag = ?3 AND p.value = ?4 ORDER BY o.id LIMIT 1"},
      {&find_store_,
       "SELECT o.id FROM objects o JOIN properties p ON p.object_id = o.id "
       "WHERE o.parent_id = 0 AND o.kind = ?1 AND p.tag = ?2 AND p.value = ?3 ORDER BY o.id LIMIT 1"},
      {&delete_recipient_props_,
       "DELETE FROM properties WHERE object_id IN "
       "(SELECT id FROM objects WHERE parent_id = ?1 AND kind = ?2)"},
      {&delete_recipients_, "DELETE FROM objects WHERE parent_id = ?1 AND kind = ?2"},
      {&delete_props_, "DELETE FROM properties WHERE object_id = ?1"},
      {&delete_object_, "UPDATE objects SET kind = ?2, parent_id = 0 WHERE id = ?1"},
      {&count_kind_, "SELECT count(*) FROM objects WHERE kind = ?1"},
  };
  for (const Entry& entry : entries) {
    if (!entry.statement->Prepare(db_, entry.sql)) {
      StorageError();
      return false;
    }
  }
  return true;
}

Status Database::Find(int64_t id, ObjectInfo* info) {
  ReadSnapshot();
  Use use(find_);
  use.Int(1, id).Int(2, kTombstone);
  const int rc = use.Step();
  if (rc == SQLITE_DONE) return MAPI_E_NOT_FOUND;
  if (rc != SQLITE_ROW) return StorageError();
  info->kind = static_cast<ObjectKind>(use.Column(0));
  info->parent_id = use.Column(1);
  info->store_id = use.Column(2);
  return MAPI_OK;
}

Status Database::Children(int64_t parent, ObjectKind kind, int64_t after_id, int64_t limit,
                          std::vector<int64_t>* ids) {
  ReadSnapshot();
  ids->clear();
  Use use(children_);
  use.Int(1, parent).Int(2, Kind(kind)).Int(3, after_id).Int(4, limit);
  int rc;
  while ((rc = use.Step()) == SQLITE_ROW) ids->push_back(use.Column(0));
  return rc == SQLITE_DONE ? MAPI_OK : StorageError();
}

namespace {

// Runs a statement that yields one number, or none (0).
template <class Bind>
int RunNumber(const Statement& statement, Bind bind, int64_t* out) {
  Use use(statement);
  bind(use);
  const int rc = use.Step();
  *out = rc == SQLITE_ROW ? use.Column(0) : 0;
  return rc == SQLITE_ROW || rc == SQLITE_DONE ? SQLITE_OK : rc;
}

}  // namespace

Status Database::CountChildren(int64_t parent, ObjectKind kind, int64_t* count) {
  ReadSnapshot();
  const int rc = RunNumber(count_children_, [&](Use& use) { use.Int(1, parent).Int(2, Kind(kind)); }, count);
  return rc == SQLITE_OK ? MAPI_OK : StorageError();
}

Status Database::ChildForward(int64_t parent, ObjectKind kind, int64_t after_id, int64_t offset, int64_t* id) {
  ReadSnapshot();
  const int rc = RunNumber(
      forward_, [&](Use& use) { use.Int(1, parent).Int(2, Kind(kind)).Int(3, after_id).Int(4, offset); }, id);
  return rc == SQLITE_OK ? MAPI_OK : StorageError();
}

Status Database::ChildBackward(int64_t parent, ObjectKind kind, int64_t upto_id, int64_t offset, int64_t* id) {
  ReadSnapshot();
  const int rc = RunNumber(
      backward_, [&](Use& use) { use.Int(1, parent).Int(2, Kind(kind)).Int(3, upto_id).Int(4, offset); }, id);
  return rc == SQLITE_OK ? MAPI_OK : StorageError();
}

Status Database::CountAfter(int64_t parent, ObjectKind kind, int64_t after_id, int64_t* count) {
  ReadSnapshot();
  const int rc =
      RunNumber(count_after_, [&](Use& use) { use.Int(1, parent).Int(2, Kind(kind)).Int(3, after_id); }, count);
  return rc == SQLITE_OK ? MAPI_OK : StorageError();
}

Status Database::CountUpTo(int64_t parent, ObjectKind kind, int64_t upto_id, int64_t* count) {
  ReadSnapshot();
  const int rc =
      RunNumber(count_upto_, [&](Use& use) { use.Int(1, parent).Int(2, Kind(kind)).Int(3, upto_id); }, count);
  return rc == SQLITE_OK ? MAPI_OK : StorageError();
}

Status Database::FindChild(int64_t parent, ObjectKind kind, int64_t after_id, PropTag tag, int64_t value,
                           bool whole, int64_t* id) {
  ReadSnapshot();
  int rc;
  if (delivery_index_ && whole && tag == PR_MESSAGE_DELIVERY_TIME) {
    rc = RunNumber(
        find_by_delivery_time_,
        [&](Use& use) { use.Int(1, parent).Int(2, Kind(kind)).Int(3, after_id).Int(4, value); }, id);
  } else {
    const int64_t mask = whole ? -1 : int64_t{0xFFFFFFFF};
    rc = RunNumber(
        find_child_by_value_,
        [&](Use& use) {
          use.Int(1, parent).Int(2, Kind(kind)).Int(3, after_id).Int(4, tag).Int(5, value).Int(6, mask);
        },
        id);
  }
  return rc == SQLITE_OK ? MAPI_OK : StorageError();
}

namespace {

// Appends the property in columns |tag| and |tag| + 1 of the current row. Texts and
// bytes are kept as arena offsets until FinishSet turns them into pointers.
void AppendProperty(sqlite3_stmt* statement, int tag_column, PropertySet& set) {
  if (sqlite3_column_type(statement, tag_column) == SQLITE_NULL) return;  // no property at all
  ValueSource value;
  value.tag = static_cast<PropTag>(sqlite3_column_int64(statement, tag_column));
  switch (PropType(value.tag)) {
    case kTypeInt32:
    case kTypeFileTime:
      value.number = static_cast<uint64_t>(sqlite3_column_int64(statement, tag_column + 1));
      break;
    case kTypeUnicode:
    case kTypeBinary: {
      const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(statement, tag_column + 1));
      const int size = sqlite3_column_bytes(statement, tag_column + 1);
      value.number = set.arena.size();
      value.size = size > 0 && bytes ? static_cast<size_t>(size) : 0;
      set.arena.insert(set.arena.end(), bytes, bytes + value.size);
      break;
    }
    default:
      return;  // a type this store never writes
  }
  set.values.push_back(value);
}

void FinishSet(PropertySet& set) {
  for (ValueSource& value : set.values) {
    const uint16_t type = PropType(value.tag);
    if (type == kTypeUnicode || type == kTypeBinary) {
      value.bytes = set.arena.data() + value.number;
      value.number = 0;
    }
  }
}

}  // namespace

Status Database::LoadProps(int64_t id, PropertySet* out) {
  ReadSnapshot();
  out->values.clear();
  out->arena.clear();
  Use use(load_props_);
  use.Int(1, id);
  int rc;
  while ((rc = use.Step()) == SQLITE_ROW) AppendProperty(use.get(), 0, *out);
  if (rc != SQLITE_DONE) return StorageError();
  FinishSet(*out);
  return MAPI_OK;
}

Status Database::ChildrenWithProps(int64_t parent, ObjectKind kind, int64_t after_id, int64_t limit,
                                   std::vector<int64_t>* ids, std::vector<PropertySet>* props,
                                   std::span<const PropTag> only) {
  ReadSnapshot();
  ids->clear();
  const bool some = !only.empty() && only.size() <= kMaxOnlyTags;
  Use use(some ? children_with_some_props_ : children_with_props_);
  use.Int(1, parent).Int(2, Kind(kind)).Int(3, after_id).Int(4, limit);
  // Unused places stay NULL, which no tag equals.
  for (size_t i = 0; some && i < only.size(); ++i) use.Int(5 + static_cast<int>(i), only[i]);
  int rc;
  while ((rc = use.Step()) == SQLITE_ROW) {
    const int64_t id = use.Column(0);
    if (ids->empty() || ids->back() != id) {
      ids->push_back(id);
      if (props->size() < ids->size()) props->emplace_back();
      PropertySet& set = (*props)[ids->size() - 1];
      set.values.clear();
      set.arena.clear();
    }
    AppendProperty(use.get(), 1, (*props)[ids->size() - 1]);
  }
  if (rc != SQLITE_DONE) return StorageError();
  for (size_t i = 0; i < ids->size(); ++i) FinishSet((*props)[i]);
  return MAPI_OK;
}

Status Database::CheckWritable(std::span<const PropValue> values) {
  for (const PropValue& value : values) {
    if (value.tag == PR_ENTRYID) return MAPI_E_BAD_ARGUMENT;
    switch (PropType(value.tag)) {
      case kTypeInt32:
      case kTypeFileTime:
        break;
      case kTypeUnicode:
        if (!value.value.text) return MAPI_E_BAD_ARGUMENT;
        break;
      case kTypeBinary:
        if (value.value.binary.size > 0 && !value.value.binary.bytes) return MAPI_E_BAD_ARGUMENT;
        break;
      default:
        return MAPI_E_BAD_ARGUMENT;
    }
  }
  return MAPI_OK;
}

Status Database::WriteProps(int64_t id, std::span<const PropValue> values) {
  for (const PropValue& value : values) {
    Use use(save_prop_);
    use.Int(1, id).Int(2, value.tag).Value(3, value);
    if (!use.Run()) return StorageError();
  }
  return MAPI_OK;
}

Status Database::InsertObject(ObjectKind kind, int64_t parent_id, int64_t store_id, int64_t* id) {
  Use use(insert_object_);
  use.Int(1, Kind(kind)).Int(2, parent_id).Int(3, store_id);
  if (!use.Run()) return StorageError();
  *id = sqlite3_last_insert_rowid(db_);
  return MAPI_OK;
}

Status Database::SaveProps(int64_t id, std::span<const PropValue> values) {
  Transaction transaction(*this);
  if (!transaction.began()) return MAPI_E_STORAGE;
  ObjectInfo info;
  if (const Status status = Find(id, &info)) return status;
  if (const Status status = WriteProps(id, values)) return status;
  return transaction.Commit();
}

Status Database::CreateFolder(int64_t parent_id, int64_t store_id, std::u16string_view name, bool open_if_exists,
                              int64_t* id) {
  // A restore opens the folder of every message it restores, which nearly always
  // exists: look before taking the write lock (folders are never deleted, so what is
  // seen holds), and again under it.
  {
    ReadSnapshot();
    Use use(find_named_child_);
    use.Int(1, parent_id).Int(2, Kind(ObjectKind::kFolder)).Int(3, PR_DISPLAY_NAME_W).Text(4, name);
    const int rc = use.Step();
    if (rc == SQLITE_ROW) {
      if (!open_if_exists) return MAPI_E_COLLISION;
      *id = use.Column(0);
      return MAPI_OK;
    }
    if (rc != SQLITE_DONE) return StorageError();
  }
  Transaction transaction(*this);
  if (!transaction.began()) return MAPI_E_STORAGE;
  {
    Use use(find_named_child_);
    use.Int(1, parent_id).Int(2, Kind(ObjectKind::kFolder)).Int(3, PR_DISPLAY_NAME_W).Text(4, name);
    const int rc = use.Step();
    if (rc == SQLITE_ROW) {
      if (!open_if_exists) return MAPI_E_COLLISION;
      *id = use.Column(0);
      return MAPI_OK;  // nothing written: the rollback is harmless
    }
    if (rc != SQLITE_DONE) return StorageError();
  }
  if (const Status status = InsertObject(ObjectKind::kFolder, parent_id, store_id, id)) return status;
  const std::u16string terminated(name);
  PropValue display_name;
  display_name.tag = PR_DISPLAY_NAME_W;
  display_name.value.text = terminated.c_str();
  if (const Status status = WriteProps(*id, {&display_name, 1})) return status;
  return transaction.Commit();
}

Status Database::WriteMessage(MessageRow& message, std::span<const PropValue> values,
                              const AddressList* recipients) {
  if (message.id != 0 && values.empty() && (!recipients || recipients->entry_count == 0)) {
    // Nothing to write (a save's recipient write with no recipient): no transaction.
    ObjectInfo info;
    return Find(message.id, &info);
  }
  Transaction transaction(*this);
  if (!transaction.began()) return MAPI_E_STORAGE;
  int64_t id = message.id;
  if (id == 0) {
    if (const Status status = InsertObject(ObjectKind::kMessage, message.folder_id, message.store_id, &id)) {
      return status;
    }
  } else {
    ObjectInfo info;
    if (const Status status = Find(id, &info)) return status;
  }
  if (const Status status = WriteProps(id, values)) return status;
  for (uint32_t i = 0; recipients && i < recipients->entry_count; ++i) {
    const AddressEntry& entry = recipients->entries[i];
    int64_t recipient = 0;
    if (const Status status = InsertObject(ObjectKind::kRecipient, id, message.store_id, &recipient)) return status;
    if (const Status status = WriteProps(recipient, {entry.values, entry.value_count})) return status;
  }
  if (const Status status = transaction.Commit()) return status;
  message.id = id;
  return MAPI_OK;
}

Status Database::DeleteOne(int64_t folder_id, EntryId entry, bool* deleted) {
  *deleted = false;
  const auto decoded = DecodeEntryId(entry);
  if (!decoded || decoded->kind != ObjectKind::kMessage) return MAPI_OK;
  ObjectInfo info;
  const Status found = Find(decoded->id, &info);
  if (found == MAPI_E_NOT_FOUND) return MAPI_OK;
  if (found != MAPI_OK) return found;
  if (info.kind != ObjectKind::kMessage || info.parent_id != folder_id) return MAPI_OK;
  const int64_t id = decoded->id;
  const int64_t recipient = Kind(ObjectKind::kRecipient);
  if (!Use(delete_recipient_props_).Int(1, id).Int(2, recipient).Run() ||
      !Use(delete_recipients_).Int(1, id).Int(2, recipient).Run() || !Use(delete_props_).Int(1, id).Run() ||
      !Use(delete_object_).Int(1, id).Int(2, kTombstone).Run()) {
    return StorageError();
  }
  *deleted = true;
  return MAPI_OK;
}

Status Database::DeleteMessages(int64_t folder_id, const EntryList& entries, bool* all_deleted) {
  *all_deleted = true;
  Transaction transaction(*this);
  if (!transaction.began()) return MAPI_E_STORAGE;
  for (uint32_t i = 0; i < entries.entry_count; ++i) {
    bool deleted = false;
    if (const Status status = DeleteOne(folder_id, entries.entries[i], &deleted)) return status;
    if (!deleted) *all_deleted = false;
  }
  return transaction.Commit();
}

bool Database::CreateStore(std::u16string_view display_name, bool special_folders) {
  Transaction transaction(*this);
  if (!transaction.began()) return false;
  int64_t store_id = 0;
  if (InsertObject(ObjectKind::kStore, 0, 0, &store_id) != MAPI_OK) return false;
  if (!Use(set_own_store_).Int(1, store_id).Run()) {
    StorageError();
    return false;
  }
  const std::u16string name(display_name);
  PropValue value;
  value.tag = PR_DISPLAY_NAME_W;
  value.value.text = name.c_str();
  if (WriteProps(store_id, {&value, 1}) != MAPI_OK) return false;
  if (special_folders) {
    for (const SpecialFolder& folder : kSpecialFolders) {
      int64_t folder_id = 0;
      PropValue folder_name;
      folder_name.tag = PR_DISPLAY_NAME_W;
      folder_name.value.text = folder.name;
      if (InsertObject(ObjectKind::kFolder, store_id, store_id, &folder_id) != MAPI_OK ||
          WriteProps(folder_id, {&folder_name, 1}) != MAPI_OK) {
        return false;
      }
      const EntryIdBytes entry_id = EncodeEntryId(ObjectKind::kFolder, folder_id);
      PropValue link;
      link.tag = folder.tag;
      link.value.binary = Binary{static_cast<uint32_t>(entry_id.size()), entry_id.data()};
      if (WriteProps(store_id, {&link, 1}) != MAPI_OK) return false;
    }
  }
  return transaction.Commit() == MAPI_OK;
}

Status Database::FindStore(std::u16string_view display_name, int64_t* id) {
  Use use(find_store_);
  use.Int(1, Kind(ObjectKind::kStore)).Int(2, PR_DISPLAY_NAME_W).Text(3, display_name);
  const int rc = use.Step();
  if (rc == SQLITE_DONE) return MAPI_E_NOT_FOUND;
  if (rc != SQLITE_ROW) return StorageError();
  *id = use.Column(0);
  return MAPI_OK;
}

bool Database::RenameStore(std::u16string_view display_name, std::u16string_view new_name) {
  int64_t id = 0;
  if (FindStore(display_name, &id) != MAPI_OK) return false;
  const std::u16string name(new_name);
  PropValue value;
  value.tag = PR_DISPLAY_NAME_W;
  value.value.text = name.c_str();
  return SaveProps(id, {&value, 1}) == MAPI_OK;
}

bool Database::RemoveStoreProperty(std::u16string_view display_name, PropTag tag) {
  int64_t id = 0;
  if (FindStore(display_name, &id) != MAPI_OK) return false;
  if (Use(delete_prop_).Int(1, id).Int(2, tag).Run()) return sqlite3_changes(db_) > 0;
  StorageError();
  return false;
}

int64_t Database::CountObjects(ObjectKind kind) {
  int64_t count = 0;
  if (RunNumber(count_kind_, [&](Use& use) { use.Int(1, Kind(kind)); }, &count) != SQLITE_OK) {
    StorageError();
    return -1;
  }
  return count;
}

bool Database::StopGrowing() {
  // The engine never sets the limit below the pages in use, so 1 means "as it is now".
  return Exec("PRAGMA max_page_count = 1");
}

}  // namespace messaging::sqlite_store
