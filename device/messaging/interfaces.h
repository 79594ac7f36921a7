// The messaging platform: the message store the phone program reaches its SMS through.
//
// The program never names an implementation: it is handed a MessagingPlatform and
// everything else comes from MAPILogonEx. Implementations: SqliteMessagingPlatform
// (sqlite_platform.h), the real store in one file; FaultInjectingPlatform
// (fault_injecting_platform.h), which wraps another to fail calls on demand.
//
// Ownership and lifetime
// - Objects are reference counted. Each one handed out through an output parameter
//   carries one reference, which the caller gives back with Release. The platform
//   must outlive every object it handed out.
// - Memory handed out belongs to the caller: GetProps value arrays are one buffer
//   freed with MAPIFreeBuffer; QueryRows row sets are freed with FreeProws, which
//   frees each row's values too. Both are handed out on success and on a warning;
//   on a failure the outputs are null and nothing needs freeing.
// - Memory passed in (tag lists, values, address and entry lists, names) stays the
//   caller's; the platform copies what it keeps before the call returns.
//
// Threads: an object may be used from any thread, one thread at a time (a session is
// opened on one thread and used from another). Objects of one platform must not be
// used concurrently.
#pragma once

#include <cstdint>
#include <span>

#include "device/messaging/property_tags.h"
#include "device/messaging/property_value.h"
#include "device/messaging/status.h"

namespace messaging {

class RefCounted {
 public:
  // Both return the new count; at 0 the object is gone.
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  virtual ~RefCounted() = default;
};

// A live view of a list of objects: the message stores, a folder's direct subfolders,
// its messages or a message's recipients, in creation order. The view follows changes
// made after it was opened; its position is kept across them.
class IMAPITable : public RefCounted {
 public:
  // Chooses the columns of the rows QueryRows hands out, in this order. Until set,
  // the columns are: stores and hierarchy tables PR_ENTRYID, PR_DISPLAY_NAME_W;
  // contents tables PR_ENTRYID; recipient tables PR_RECIPIENT_TYPE,
  // PR_DISPLAY_NAME_W, PR_EMAIL_ADDRESS_W. An empty list fails.
  virtual Status SetColumns(std::span<const PropTag> columns, uint32_t flags) = 0;
  // Reads up to |row_count| (> 0) rows from the current position and moves past them.
  // At the end *rows is an empty row set (row_count 0), still freed with FreeProws.
  // A value the object lacks is an error value (tag ErrorTagFor(column)).
  virtual Status QueryRows(int32_t row_count, uint32_t flags, RowSet** rows) = 0;
  virtual Status GetRowCount(uint32_t flags, uint32_t* count) = 0;
  // Moves to |bookmark| and then |row_count| rows on (negative: back), stopping at
  // either end; *rows_sought (may be null) receives the signed number of rows moved.
  virtual Status SeekRow(Bookmark bookmark, int32_t row_count, int32_t* rows_sought) = 0;
  // Moves to the first row at or after |origin| (BOOKMARK_BEGINNING, BOOKMARK_CURRENT
  // or BOOKMARK_END) that matches |restriction|, so that the next QueryRows starts
  // with it. MAPI_E_NOT_FOUND, position unchanged, when no row matches.
  // MAPI_E_TOO_COMPLEX for a restriction the table cannot evaluate and
  // MAPI_E_NO_SUPPORT for |flags| other than 0 (forward): callers then walk the rows
  // themselves.
  virtual Status FindRow(const Restriction& restriction, Bookmark origin, uint32_t flags) = 0;
};

class IMAPIProp : public RefCounted {
 public:
  // Reads the properties of |tags| in that order into one buffer of *count values
  // (an empty list reads every stored property). Status 0 when all were present;
  // MAPI_W_VALUES_MISSING when some were not, whose slots then hold error values
  // (tag ErrorTagFor(asked tag), error MAPI_E_NOT_FOUND). |flags| is 0 or
  // MAPI_UNICODE; text is always UTF-16.
  virtual Status GetProps(std::span<const PropTag> tags, uint32_t flags, uint32_t* count,
                          PropValue** values) = 0;
  // Writes |values| all or nothing, replacing earlier values of the same tags. Types
  // offered: kTypeInt32, kTypeFileTime, kTypeUnicode, kTypeBinary; PR_ENTRYID cannot
  // be written. |problems| must be null: a failure is reported for the whole call.
  // Durable in the file when it returns 0.
  virtual Status SetProps(std::span<const PropValue> values, void* problems) = 0;
  // Why this object's last failed call, which returned |result|, failed. *error is
  // one buffer freed with MAPIFreeBuffer, or null when there is nothing to add to the
  // status (|result| is not that call's, or the failure has no reason to give).
  // |flags| is 0 or MAPI_UNICODE; text is always UTF-16.
  virtual Status GetLastError(Status result, uint32_t flags, MapiError** error) = 0;
};

class IMessage : public IMAPIProp {
 public:
  // The recipients in the order they were added. MAPI_E_NO_RECIPIENTS (and no table)
  // whenever the message has none: never given any, or given an empty list.
  virtual Status GetRecipientTable(uint32_t flags, IMAPITable** table) = 0;
  // |flags| must be MODRECIP_ADD: appends one recipient per entry, each with the
  // entry's values (all or nothing). An empty list succeeds and changes nothing.
  // Durable in the file when it returns 0.
  virtual Status ModifyRecipients(uint32_t flags, const AddressList* list) = 0;
};

class IMAPIFolder : public IMAPIProp {
 public:
  virtual Status GetHierarchyTable(uint32_t flags, IMAPITable** table) = 0;
  virtual Status GetContentsTable(uint32_t flags, IMAPITable** table) = 0;
  // Creates a direct subfolder named |name| (its PR_DISPLAY_NAME_W). With
  // OPEN_IF_EXISTS an existing subfolder of exactly that name (same UTF-16 units) is
  // opened instead; without it, such a name fails. |folder_type| must be
  // FOLDER_GENERIC; |comment| is ignored.
  virtual Status CreateFolder(uint32_t folder_type, const char16_t* name, const char16_t* comment,
                              uint32_t flags, IMAPIFolder** folder) = 0;
  // Opens a message of this store by its entry identifier.
  virtual Status OpenEntry(EntryId entry_id, uint32_t flags, IMessage** message) = 0;
  // A new message of this folder, with no properties and no recipients. It is stored
  // by its first successful SetProps or ModifyRecipients, which puts it at the end of
  // the folder's contents and gives it its PR_ENTRYID; no save call follows. Before
  // that, GetProps answers every tag (PR_ENTRYID too) with an error value and
  // MAPI_W_VALUES_MISSING, and a message released unwritten leaves nothing behind.
  virtual Status CreateMessage(uint32_t flags, IMessage** message) = 0;
  // Deletes the listed messages of this folder with their recipients.
  // MAPI_W_PARTIAL_COMPLETION when some entry was not a message of this folder.
  // |window| and |progress| are ignored.
  virtual Status DeleteMessages(const EntryList& entries, uintptr_t window, void* progress,
                                uint32_t flags) = 0;
};

class IMsgStore : public IMAPIProp {
 public:
  // Opens a folder of this store by its entry identifier.
  virtual Status OpenEntry(EntryId entry_id, uint32_t flags, IMAPIFolder** folder) = 0;
};

class IMAPISession : public RefCounted {
 public:
  // One row per message store, in a stable order.
  virtual Status GetMsgStoresTable(uint32_t flags, IMAPITable** table) = 0;
  // Opens a store by its entry identifier; |flags| 0 or MAPI_BEST_ACCESS.
  virtual Status OpenEntry(EntryId entry_id, uint32_t flags, IMsgStore** store) = 0;
  // Ends the session: later calls on it fail with MAPI_E_LOGGED_OFF. Objects opened
  // through it stay usable until released.
  virtual Status Logoff(uintptr_t window, uint32_t flags, uint32_t reserved) = 0;
};

class MessagingPlatform {
 public:
  virtual ~MessagingPlatform() = default;

  // |window|, |profile|, |password| are ignored (0 and null are passed).
  virtual Status MAPILogonEx(uintptr_t window, const char16_t* profile, const char16_t* password,
                             uint32_t flags, IMAPISession** session) = 0;
  // A buffer of |size| bytes, aligned for any value, or MAPI_E_NO_MEMORY.
  virtual Status MAPIAllocateBuffer(uint32_t size, void** buffer) = 0;
  // Frees a buffer of MAPIAllocateBuffer or a GetProps value array; null is allowed.
  virtual Status MAPIFreeBuffer(void* buffer) = 0;
  // Frees a row set of QueryRows with every row's values; null is allowed.
  virtual void FreeProws(RowSet* rows) = 0;

  // Write batches, for a long run of saves (a restore). Without one, every change is
  // committed by the call that makes it. Between BeginBatch and EndBatch the reads and
  // changes made through this platform's objects run in one open transaction instead,
  // which holds the store for writing from the first of them after a commit until
  // CommitBatch commits it (or DiscardBatch undoes it): what a read in a batch sees
  // stays true until the commit, so a message looked for and replaced in one batch is
  // one that no other program replaced in between. Inside a batch each call stays all
  // or nothing, and reads through this platform see the batch's changes; other
  // programs see a batch whole, once committed, and wait for it to end (as long as
  // they wait for any lock) before they change anything. A process that dies loses
  // what was changed since the last commit, and nothing else.
  //
  // A failure of the store itself (a full file, an I/O error, another program that
  // holds the store beyond the wait) may undo everything since the last commit, or
  // keep the batch from taking the store. From then on every change fails with that
  // reason until the next CommitBatch, DiscardBatch or EndBatch; the first and last
  // report the loss with a failing status: a failing commit means that nothing
  // changed since the previous one is kept.
  //
  // A platform without batches returns MAPI_E_NO_SUPPORT from BeginBatch and keeps
  // committing call by call; CommitBatch and EndBatch outside a batch succeed and do
  // nothing. Batches do not nest. A platform destroyed with a batch open keeps only
  // what was committed.
  virtual Status BeginBatch() { return MAPI_E_NO_SUPPORT; }
  virtual Status CommitBatch() { return MAPI_OK; }
  // Undoes every change since the last commit, so that a run of calls that failed
  // part-way leaves nothing; batching goes on. MAPI_E_NO_SUPPORT outside a batch (and
  // on a platform without batches): nothing can be undone there.
  virtual Status DiscardBatch() { return MAPI_E_NO_SUPPORT; }
  // Commits (as CommitBatch) and goes back to committing call by call, whatever the
  // commit's outcome.
  virtual Status EndBatch() { return MAPI_OK; }
  // Why the last of CommitBatch, DiscardBatch and EndBatch that failed, returning
  // |result|, did: as IMAPIProp::GetLastError answers for an object's call.
  virtual Status GetLastBatchError(Status result, uint32_t flags, MapiError** error) {
    (void)result;
    (void)flags;
    if (error) *error = nullptr;
    return MAPI_OK;
  }
};

}  // namespace messaging
