/*
 * Implements the session, store, folder and message objects over one shared Database. Calls with
 * an output pointer reject null and clear it first, resolve entry identifiers through Locate, and
 * hand out children made with new (std::nothrow) through HandOut. PropObject passes failures
 * through Note, so each object keeps its own last failure and, for MAPI_E_STORAGE, the engine's
 * text for GetLastError. Reads pack their values into one platform buffer with PackValues, and
 * writes pass Database::CheckWritable before SaveProps or WriteMessage. A Message made by
 * CreateMessage has id 0 until WriteMessage inserts its row and hands back the new id.
 */
#include "device/messaging/sqlite_objects.h"

#include <new>
#include <string_view>

#include "device/messaging/sqlite_table.h"
#include "device/messaging/value_buffer.h"

namespace messaging::sqlite_store {

// Fills |out| in column order so that row values line up with |columns|. For example, {PR_ENTRYID,
// PR_SUBJECT_W} with no subject stored gives the encoded identifier and an error value tagged
// 0x0037000A, and returns true. The identifier's ValueSource points into |computed|, so |computed|
// must outlive |out|.
bool ColumnValues(ObjectKind kind, int64_t id, const PropertySet* stored, std::span<const PropTag> columns,
                  ComputedValues& computed, std::vector<ValueSource>& out) {
  out.clear();
  bool missing = false;
  for (const PropTag tag : columns) {
    if (tag == PR_ENTRYID) {
      computed.entry_id = EncodeEntryId(kind, id);
      out.push_back(ValueSource{tag, 0, computed.entry_id.data(), computed.entry_id.size(), 0});
      continue;
    }
    // With |stored| null, every column other than PR_ENTRYID becomes an error value.
    const ValueSource* value = stored ? stored->Find(tag) : nullptr;
    if (value) {
      out.push_back(*value);
    } else {
      out.push_back(ValueSource{ErrorTagFor(tag), 0, nullptr, 0, MAPI_E_NOT_FOUND});
      missing = true;
    }
  }
  return missing;
}

namespace {

// Hands a new object to the caller, or MAPI_E_NO_MEMORY.
template <class Interface, class Object>
Status HandOut(Object* object, Interface** out) {
  // A null |object| means new (std::nothrow) failed; |*out| then keeps the null the caller already
  // stored.
  if (!object) return MAPI_E_NO_MEMORY;
  *out = object;
  return MAPI_OK;
}

// Opens a row of |kind| of |store_id| (any store when 0) named by |entry_id|.
Status Locate(Database& db, EntryId entry_id, ObjectKind kind, int64_t store_id, int64_t* id, ObjectInfo* info) {
  // A malformed identifier gives MAPI_E_BAD_ENTRYID, but a well-formed one of the wrong kind gives
  // MAPI_E_NOT_FOUND without reading the file. The row is then checked as well, because the
  // decoded kind alone doesn't prove the row has that kind or lies in |store_id|.
  const auto decoded = DecodeEntryId(entry_id);
  if (!decoded) return MAPI_E_BAD_ENTRYID;
  if (decoded->kind != kind) return MAPI_E_NOT_FOUND;
  if (const Status status = db.Find(decoded->id, info)) return status;
  if (info->kind != kind || (store_id != 0 && info->store_id != store_id)) return MAPI_E_NOT_FOUND;
  *id = decoded->id;
  return MAPI_OK;
}

}  // namespace

template <class Interface>
Status PropObject<Interface>::Note(Status status) {
  // Only failures are recorded, so a later success leaves GetLastError still able to explain the
  // earlier failure.
  if (Failed(status)) {
    last_failure_ = status;
    if (status == MAPI_E_STORAGE) {
      last_reason_ = db_.LastError();
    } else {
      // A non-storage failure has no engine text, so GetLastError hands out no error struct for
      // it.
      last_reason_.clear();
    }
  }
  return status;
}

template <class Interface>
Status PropObject<Interface>::GetLastError(Status result, uint32_t, MapiError** error) {
  if (!error) return MAPI_E_BAD_ARGUMENT;
  *error = nullptr;
  // MAPI_OK with a null |*error| means there are no details: |result| isn't this object's last
  // failure, or that failure had no text.
  if (result != last_failure_ || last_reason_.empty()) return MAPI_OK;
  *error = PackError(last_reason_, kComponentName);
  return *error ? MAPI_OK : MAPI_E_NO_MEMORY;
}

template <class Interface>
Status PropObject<Interface>::GetProps(std::span<const PropTag> tags, uint32_t flags, uint32_t* count,
                                       PropValue** values) {
  // Wrapping ReadProps lets a storage failure during the read be explained later by GetLastError.
  return Note(ReadProps(tags, flags, count, values));
}

template <class Interface>
Status PropObject<Interface>::ReadProps(std::span<const PropTag> tags, uint32_t, uint32_t* count,
                                        PropValue** values) {
  if (!count || !values) return MAPI_E_BAD_ARGUMENT;
  *count = 0;
  *values = nullptr;
  if (id_ == 0) {  // a new message before its first write has no property, not even an entry identifier
    std::vector<ValueSource> sources;
    for (const PropTag tag : tags) sources.push_back(ValueSource{ErrorTagFor(tag), 0, nullptr, 0, MAPI_E_NOT_FOUND});
    PropValue* packed = PackValues(sources);
    if (!packed) return MAPI_E_NO_MEMORY;
    *count = static_cast<uint32_t>(sources.size());
    *values = packed;
    // With an empty tag list there is nothing missing, so no warning is given.
    return tags.empty() ? MAPI_OK : MAPI_W_VALUES_MISSING;
  }
  PropertySet stored;
  if (const Status status = db_.LoadProps(id_, &stored)) return status;
  // Find tells the two cases apart and returns its failure when the row no longer exists.
  if (stored.values.empty()) {  // an object with no property, or none at all
    ObjectInfo info;
    if (const Status status = db_.Find(id_, &info)) return status;
  }
  std::vector<ValueSource> sources;
  ComputedValues computed;
  bool missing = false;
  if (tags.empty()) {
    // An empty tag list means all stored properties. PR_ENTRYID is computed only by ColumnValues,
    // so it isn't among them, and the warning is never given.
    sources = stored.values;
  } else {
    missing = ColumnValues(kind_, id_, &stored, tags, computed, sources);
  }
  PropValue* packed = PackValues(sources);
  if (!packed) return MAPI_E_NO_MEMORY;
  *count = static_cast<uint32_t>(sources.size());
  *values = packed;
  return missing ? MAPI_W_VALUES_MISSING : MAPI_OK;
}

template <class Interface>
Status PropObject<Interface>::SetProps(std::span<const PropValue> values, void* problems) {
  // Problem arrays aren't offered, so any non-null pointer is rejected.
  if (problems) return MAPI_E_BAD_ARGUMENT;
  // This failure bypasses Note, so GetLastError still describes the previous failure.
  if (const Status status = Database::CheckWritable(values)) return status;
  return Note(db_.SaveProps(id_, values));
}

// The members are defined in this file, so each interface the objects use is instantiated here.
template class PropObject<IMsgStore>;
template class PropObject<IMAPIFolder>;
template class PropObject<IMessage>;

Status Session::GetMsgStoresTable(uint32_t, IMAPITable** table) {
  if (!table) return MAPI_E_BAD_ARGUMENT;
  *table = nullptr;
  // Only this session checks the flag; objects already handed out hold the Database, not the
  // session.
  if (logged_off_) return MAPI_E_LOGGED_OFF;
  return HandOut(new (std::nothrow) Table(db_, 0, ObjectKind::kStore, {PR_ENTRYID, PR_DISPLAY_NAME_W}), table);
}

Status Session::OpenEntry(EntryId entry_id, uint32_t, IMsgStore** store) {
  if (!store) return MAPI_E_BAD_ARGUMENT;
  *store = nullptr;
  if (logged_off_) return MAPI_E_LOGGED_OFF;
  int64_t id = 0;
  ObjectInfo info;
  // Store id 0 lets the identifier name a store row of any store.
  if (const Status status = Locate(db_, entry_id, ObjectKind::kStore, 0, &id, &info)) return status;
  return HandOut(new (std::nothrow) Store(db_, id), store);
}

Status Session::Logoff(uintptr_t, uint32_t, uint32_t) {
  logged_off_ = true;
  db_.EndSnapshot();
  return MAPI_OK;
}

Status Store::OpenEntry(EntryId entry_id, uint32_t, IMAPIFolder** folder) {
  if (!folder) return MAPI_E_BAD_ARGUMENT;
  *folder = nullptr;
  int64_t id = 0;
  ObjectInfo info;
  // Passing this store's id makes folders of other stores not found.
  if (const Status status = Locate(db_, entry_id, ObjectKind::kFolder, id_, &id, &info)) return Note(status);
  return Note(HandOut(new (std::nothrow) Folder(db_, id, id_), folder));
}

Status Folder::GetHierarchyTable(uint32_t, IMAPITable** table) {
  if (!table) return MAPI_E_BAD_ARGUMENT;
  *table = nullptr;
  return HandOut(new (std::nothrow) Table(db_, id_, ObjectKind::kFolder, {PR_ENTRYID, PR_DISPLAY_NAME_W}), table);
}

Status Folder::GetContentsTable(uint32_t, IMAPITable** table) {
  if (!table) return MAPI_E_BAD_ARGUMENT;
  *table = nullptr;
  // Messages are listed by entry identifier only; callers open each one to read more.
  return HandOut(new (std::nothrow) Table(db_, id_, ObjectKind::kMessage, {PR_ENTRYID}), table);
}

Status Folder::CreateFolder(uint32_t folder_type, const char16_t* name, const char16_t*, uint32_t flags,
                            IMAPIFolder** folder) {
  if (!folder) return MAPI_E_BAD_ARGUMENT;
  *folder = nullptr;
  if (!name) return MAPI_E_BAD_ARGUMENT;
  if (folder_type != FOLDER_GENERIC) return MAPI_E_NO_SUPPORT;
  int64_t id = 0;
  // The new folder goes under this folder and into this folder's store. With OPEN_IF_EXISTS set,
  // the Database call decides what an existing name gives.
  if (const Status status = db_.CreateFolder(id_, store_id_, name, (flags & OPEN_IF_EXISTS) != 0, &id)) {
    return Note(status);
  }
  return Note(HandOut(new (std::nothrow) Folder(db_, id, store_id_), folder));
}

Status Folder::OpenEntry(EntryId entry_id, uint32_t, IMessage** message) {
  if (!message) return MAPI_E_BAD_ARGUMENT;
  *message = nullptr;
  int64_t id = 0;
  ObjectInfo info;
  if (const Status status = Locate(db_, entry_id, ObjectKind::kMessage, store_id_, &id, &info)) {
    return Note(status);
  }
  // The folder comes from the row's parent, not from this folder, because Locate checks only the
  // store. A message opened through another folder of the same store keeps its real folder.
  return Note(HandOut(new (std::nothrow) Message(db_, id, info.parent_id, store_id_), message));
}

Status Folder::CreateMessage(uint32_t, IMessage** message) {
  if (!message) return MAPI_E_BAD_ARGUMENT;
  *message = nullptr;
  // No row is written here; id 0 plus the folder and store are all the first Write needs.
  return Note(HandOut(new (std::nothrow) Message(db_, 0, id_, store_id_), message));
}

Status Folder::DeleteMessages(const EntryList& entries, uintptr_t, void*, uint32_t) {
  // A null array is accepted only when the count is zero.
  if (entries.entry_count > 0 && !entries.entries) return MAPI_E_BAD_ARGUMENT;
  bool all_deleted = false;
  if (const Status status = db_.DeleteMessages(id_, entries, &all_deleted)) return Note(status);
  // A warning, not a failure, when the Database reports that not every entry was deleted.
  return all_deleted ? MAPI_OK : MAPI_W_PARTIAL_COMPLETION;
}

Status Message::Write(std::span<const PropValue> values, const AddressList* recipients) {
  Database::MessageRow row{id_, folder_id_, store_id_};
  // For a new message |row.id| is 0, and WriteMessage fills in the inserted row's id.
  const Status status = db_.WriteMessage(row, values, recipients);
  // Copied back whatever the status, so this object follows whatever id the Database left in
  // |row|.
  id_ = row.id;
  return Note(status);
}

Status Message::SetProps(std::span<const PropValue> values, void* problems) {
  if (problems) return MAPI_E_BAD_ARGUMENT;
  if (const Status status = Database::CheckWritable(values)) return status;
  // Going through Write rather than the base SetProps lets the first write insert the row.
  return Write(values, nullptr);
}

Status Message::GetRecipientTable(uint32_t, IMAPITable** table) {
  if (!table) return MAPI_E_BAD_ARGUMENT;
  *table = nullptr;
  // An unsaved message has no row, so it has no recipients either.
  if (id_ == 0) return MAPI_E_NO_RECIPIENTS;
  int64_t count = 0;
  if (const Status status = db_.CountChildren(id_, ObjectKind::kRecipient, &count)) return Note(status);
  if (count == 0) {
    ObjectInfo info;
    const Status status = db_.Find(id_, &info);
    // Zero children may mean the message row is gone; Find's failure is reported then, otherwise
    // the message truly has no recipients.
    return status ? Note(status) : MAPI_E_NO_RECIPIENTS;
  }
  return HandOut(new (std::nothrow) Table(db_, id_, ObjectKind::kRecipient,
                                          {PR_RECIPIENT_TYPE, PR_DISPLAY_NAME_W, PR_EMAIL_ADDRESS_W}),
                 table);
}

Status Message::ModifyRecipients(uint32_t flags, const AddressList* list) {
  // Only adding is supported; other flag combinations, including MODRECIP_ADD with extra bits, are
  // refused.
  if (flags != MODRECIP_ADD) return MAPI_E_NO_SUPPORT;
  if (!list || (list->entry_count > 0 && !list->entries)) return MAPI_E_BAD_ARGUMENT;
  for (uint32_t i = 0; i < list->entry_count; ++i) {
    const AddressEntry& entry = list->entries[i];
    if (entry.value_count > 0 && !entry.values) return MAPI_E_BAD_ARGUMENT;
    // Every entry is checked before anything is written, so one bad entry means no recipient is
    // added.
    if (const Status status = Database::CheckWritable({entry.values, entry.value_count})) return status;
  }
  // Writes no message properties, but still inserts a new message's row.
  return Write({}, list);
}

}  // namespace messaging::sqlite_store
