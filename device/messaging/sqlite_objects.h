// The objects SqliteMessagingPlatform hands out. Each refers to its row of the file by
// id and reads or writes it on every call, so any number of objects may stand for the
// same row and all see its latest state. They borrow the platform's Database, which
// must outlive them (the platform's contract).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "device/messaging/counted.h"
#include "device/messaging/entry_id.h"
#include "device/messaging/interfaces.h"
#include "device/messaging/store_database.h"

namespace messaging::sqlite_store {

// Who GetLastError and GetLastBatchError say failed.
inline constexpr std::u16string_view kComponentName = u"message store";

// Bytes of computed values, which must outlive the values that point into them.
struct ComputedValues {
  EntryIdBytes entry_id;
};

// The values of |columns| for object |id| of |kind|, whose stored properties are
// |stored| (null when none of the columns needs them). PR_ENTRYID is computed; any
// other absent property becomes an error value: nothing is made up, not even a
// sender's name from its address. True when any was absent.
bool ColumnValues(ObjectKind kind, int64_t id, const PropertySet* stored, std::span<const PropTag> columns,
                  ComputedValues& computed, std::vector<ValueSource>& out);

// Each object keeps the reason for its own last failure: the engine's text, taken
// when the failure happens, for GetLastError to hand out.
template <class Interface>
class PropObject : public Counted<Interface> {
 public:
  PropObject(Database& db, ObjectKind kind, int64_t id) : db_(db), kind_(kind), id_(id) {}
  Status GetProps(std::span<const PropTag> tags, uint32_t flags, uint32_t* count, PropValue** values) override;
  Status SetProps(std::span<const PropValue> values, void* problems) override;
  Status GetLastError(Status result, uint32_t flags, MapiError** error) override;

 protected:
  // Passes |status| on; a failure is remembered with the engine's text when the file
  // failed.
  Status Note(Status status);
  Status ReadProps(std::span<const PropTag> tags, uint32_t flags, uint32_t* count, PropValue** values);

  Database& db_;
  const ObjectKind kind_;
  int64_t id_;  // 0 only for a message not stored yet

 private:
  Status last_failure_ = MAPI_OK;
  std::u16string last_reason_;  // empty when the failure has none to give
};

class Session final : public Counted<IMAPISession> {
 public:
  explicit Session(Database& db) : db_(db) {}
  Status GetMsgStoresTable(uint32_t flags, IMAPITable** table) override;
  Status OpenEntry(EntryId entry_id, uint32_t flags, IMsgStore** store) override;
  Status Logoff(uintptr_t window, uint32_t flags, uint32_t reserved) override;

 private:
  Database& db_;
  bool logged_off_ = false;
};

class Store final : public PropObject<IMsgStore> {
 public:
  Store(Database& db, int64_t id) : PropObject(db, ObjectKind::kStore, id) {}
  Status OpenEntry(EntryId entry_id, uint32_t flags, IMAPIFolder** folder) override;
};

class Folder final : public PropObject<IMAPIFolder> {
 public:
  Folder(Database& db, int64_t id, int64_t store_id) : PropObject(db, ObjectKind::kFolder, id), store_id_(store_id) {}
  Status GetHierarchyTable(uint32_t flags, IMAPITable** table) override;
  Status GetContentsTable(uint32_t flags, IMAPITable** table) override;
  Status CreateFolder(uint32_t folder_type, const char16_t* name, const char16_t* comment, uint32_t flags,
                      IMAPIFolder** folder) override;
  Status OpenEntry(EntryId entry_id, uint32_t flags, IMessage** message) override;
  Status CreateMessage(uint32_t flags, IMessage** message) override;
  Status DeleteMessages(const EntryList& entries, uintptr_t window, void* progress, uint32_t flags) override;

 private:
  const int64_t store_id_;
};

// A message made by CreateMessage has no row until its first SetProps or
// ModifyRecipients, which inserts it: so a new message costs no commit of its own.
class Message final : public PropObject<IMessage> {
 public:
  Message(Database& db, int64_t id, int64_t folder_id, int64_t store_id)
      : PropObject(db, ObjectKind::kMessage, id), folder_id_(folder_id), store_id_(store_id) {}
  Status SetProps(std::span<const PropValue> values, void* problems) override;
  Status GetRecipientTable(uint32_t flags, IMAPITable** table) override;
  Status ModifyRecipients(uint32_t flags, const AddressList* list) override;

 private:
  Status Write(std::span<const PropValue> values, const AddressList* recipients);

  const int64_t folder_id_;
  const int64_t store_id_;
};

}  // namespace messaging::sqlite_store
