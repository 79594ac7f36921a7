// The message store of the phone, kept in one SQLite file.
//
// Opening a file that does not exist creates it with its schema and one store named
// "SMS" holding the five special folders (Drafts, Inbox, Outbox, Sent Items, Deleted
// Items) and the five store properties naming them. The path ":memory:" gives a
// store that lives as long as the object.
//
// Durability: every call that changes the store (CreateFolder, SetProps,
// ModifyRecipients, DeleteMessages) is one transaction of its own, committed before it
// returns, because callers never make a commit call: a message saved with one property
// write and one recipient write is in the file when the second returns. CreateMessage
// writes nothing; the message's first write inserts it, so saving a new message costs
// two commits, not three. A caller that saves many messages (a restore) opens a write
// batch instead (interfaces.h): its calls are savepoints of one transaction, committed
// (or undone) when the caller says, which spares a commit's log writes and lock calls per call.
// To keep the remaining small transactions cheap the file is in
// write-ahead-log mode with synchronous=NORMAL: a commit appends to the log without
// waiting for the disk, and the log is synced at each checkpoint. A crash of the
// program loses nothing that was committed; a power loss may lose the last commits
// but never corrupts the file.
//
// Statements are prepared once per platform and kept. The connection has no mutex of
// its own (the platform's objects are used by one thread at a time, possibly a
// different one from the thread that made them); several platforms may open the same
// file, each waiting for the others' write locks up to ten seconds in all for the
// command or job that writes (platform/wait_budget.h); readers never wait for a writer.
//
// Folder and store names are data only: they never become paths or SQL text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "device/messaging/interfaces.h"

namespace messaging {

namespace sqlite_store {
class Database;
}

class SqliteMessagingPlatform final : public MessagingPlatform {
 public:
  // Opens or creates the file at |path|. Failure is kept: IsOpen is false, LastError
  // says why and MAPILogonEx fails with MAPI_E_STORAGE.
  explicit SqliteMessagingPlatform(std::u16string_view path);
  ~SqliteMessagingPlatform() override;
  SqliteMessagingPlatform(const SqliteMessagingPlatform&) = delete;
  SqliteMessagingPlatform& operator=(const SqliteMessagingPlatform&) = delete;

  bool IsOpen() const;
  // The engine's text for the last failure of the file, kept until the next one.
  const std::u16string& LastError() const;

  Status MAPILogonEx(uintptr_t window, const char16_t* profile, const char16_t* password, uint32_t flags,
                     IMAPISession** session) override;
  Status MAPIAllocateBuffer(uint32_t size, void** buffer) override;
  Status MAPIFreeBuffer(void* buffer) override;
  void FreeProws(RowSet* rows) override;
  Status BeginBatch() override;
  Status CommitBatch() override;
  Status DiscardBatch() override;
  Status EndBatch() override;
  Status GetLastBatchError(Status result, uint32_t flags, MapiError** error) override;

  // Administration, outside the platform interface: for tests and tools. Stores are
  // named by display name; the first store of that exact name is meant.

  // Adds a store after the existing ones. With |special_folders| it gets the five
  // special folders and their store properties, as the "SMS" store of a new file.
  bool CreateStore(std::u16string_view display_name, bool special_folders);
  bool RenameStore(std::u16string_view display_name, std::u16string_view new_name);
  // Removes one property (say PR_CE_IPM_INBOX_ENTRYID) of a store; its folder stays.
  bool RemoveStoreProperty(std::u16string_view display_name, PropTag tag);
  // From now on the file cannot grow: a write that needs more room fails as it would
  // on a full phone, with the engine's "database or disk is full".
  bool StopGrowing();
  // Totals over every store; -1 on failure.
  int64_t CountFolders();
  int64_t CountMessages();

 private:
  // Remembers a batch call's failure with the engine's text.
  Status NoteBatch(Status status);

  std::unique_ptr<sqlite_store::Database> db_;
  Status batch_failure_ = MAPI_OK;  // the last failing batch call's status
  std::u16string batch_reason_;     // and why it failed
};

}  // namespace messaging
