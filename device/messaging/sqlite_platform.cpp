/*
 * Owns the Database and maps the platform calls onto it: logon makes a Session that borrows the
 * Database, buffer calls go to the value_buffer allocator, and batch calls go to the Database. The
 * constructor ignores whether Open succeeded, so most calls check IsOpen first and fail, return a
 * neutral result, or give false or -1 when the file isn't open. Batch failures are recorded by
 * NoteBatch for GetLastBatchError, just as objects record theirs for GetLastError.
 */
#include "device/messaging/sqlite_platform.h"

#include <new>

#include "device/messaging/sqlite_objects.h"
#include "device/messaging/store_database.h"
#include "device/messaging/value_buffer.h"

namespace messaging {

using sqlite_store::ObjectKind;

SqliteMessagingPlatform::SqliteMessagingPlatform(std::u16string_view path)
    : db_(std::make_unique<sqlite_store::Database>()) {
  // The result isn't kept here; IsOpen and LastError report it.
  db_->Open(path);
}

SqliteMessagingPlatform::~SqliteMessagingPlatform() = default;

bool SqliteMessagingPlatform::IsOpen() const { return db_->IsOpen(); }

const std::u16string& SqliteMessagingPlatform::LastError() const { return db_->LastError(); }

Status SqliteMessagingPlatform::MAPILogonEx(uintptr_t, const char16_t*, const char16_t*, uint32_t,
                                            IMAPISession** session) {
  if (!session) return MAPI_E_BAD_ARGUMENT;
  *session = nullptr;
  // Without an open file, logon fails with a storage error rather than handing out a session.
  if (!db_->IsOpen()) return MAPI_E_STORAGE;
  db_->EndSnapshot();  // a new session starts from what is in the file now
  *session = new (std::nothrow) sqlite_store::Session(*db_);
  return *session ? MAPI_OK : MAPI_E_NO_MEMORY;
}

Status SqliteMessagingPlatform::MAPIAllocateBuffer(uint32_t size, void** buffer) {
  if (!buffer) return MAPI_E_BAD_ARGUMENT;
  *buffer = sqlite_store::AllocateBuffer(size);
  return *buffer ? MAPI_OK : MAPI_E_NO_MEMORY;
}

Status SqliteMessagingPlatform::MAPIFreeBuffer(void* buffer) {
  sqlite_store::FreeBuffer(buffer);
  return MAPI_OK;
}

void SqliteMessagingPlatform::FreeProws(RowSet* rows) { sqlite_store::FreeRowSet(rows); }

// On a closed file only BeginBatch fails with a storage error. CommitBatch and EndBatch then
// return MAPI_OK, and DiscardBatch returns MAPI_E_NO_SUPPORT.
Status SqliteMessagingPlatform::BeginBatch() { return db_->IsOpen() ? db_->BeginBatch() : MAPI_E_STORAGE; }

Status SqliteMessagingPlatform::CommitBatch() { return db_->IsOpen() ? NoteBatch(db_->CommitBatch()) : MAPI_OK; }

Status SqliteMessagingPlatform::DiscardBatch() {
  return db_->IsOpen() ? NoteBatch(db_->DiscardBatch()) : MAPI_E_NO_SUPPORT;
}

Status SqliteMessagingPlatform::EndBatch() { return db_->IsOpen() ? NoteBatch(db_->EndBatch()) : MAPI_OK; }

// Only failures overwrite the record, and engine text is kept only for MAPI_E_STORAGE.
Status SqliteMessagingPlatform::NoteBatch(Status status) {
  if (Failed(status)) {
    batch_failure_ = status;
    batch_reason_ = status == MAPI_E_STORAGE ? db_->LastError() : std::u16string();
  }
  return status;
}

Status SqliteMessagingPlatform::GetLastBatchError(Status result, uint32_t, MapiError** error) {
  if (!error) return MAPI_E_BAD_ARGUMENT;
  *error = nullptr;
  // Details are given only for the last batch failure, and only when it has text; otherwise the
  // call returns MAPI_OK with a null |*error|.
  if (result != batch_failure_ || batch_reason_.empty()) return MAPI_OK;
  *error = sqlite_store::PackError(batch_reason_, sqlite_store::kComponentName);
  return *error ? MAPI_OK : MAPI_E_NO_MEMORY;
}

bool SqliteMessagingPlatform::CreateStore(std::u16string_view display_name, bool special_folders) {
  return db_->IsOpen() && db_->CreateStore(display_name, special_folders);
}

bool SqliteMessagingPlatform::RenameStore(std::u16string_view display_name, std::u16string_view new_name) {
  return db_->IsOpen() && db_->RenameStore(display_name, new_name);
}

bool SqliteMessagingPlatform::RemoveStoreProperty(std::u16string_view display_name, PropTag tag) {
  return db_->IsOpen() && db_->RemoveStoreProperty(display_name, tag);
}

bool SqliteMessagingPlatform::StopGrowing() { return db_->IsOpen() && db_->StopGrowing(); }

int64_t SqliteMessagingPlatform::CountFolders() {
  // -1 means the file isn't open, which sets it apart from a store holding no folders.
  return db_->IsOpen() ? db_->CountObjects(ObjectKind::kFolder) : -1;
}

int64_t SqliteMessagingPlatform::CountMessages() {
  return db_->IsOpen() ? db_->CountObjects(ObjectKind::kMessage) : -1;
}

}  // namespace messaging
