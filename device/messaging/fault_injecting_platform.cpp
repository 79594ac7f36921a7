/*
 * Stands between the messaging code and a real platform: every session, store, folder, message and
 * table it hands out is wrapped, and each wrapped call first passes through Hit under its
 * operation name. Hit counts calls per name and, by the faults and hooks armed through FailAlways,
 * FailOnCall, FailFromCall and BeforeCall, can fail a call before it reaches the real object,
 * return a warning in place of a success, or run a hook just before it. Buffers and row sets
 * handed out are recorded, so a free of an unknown pointer is counted in bad_frees_ rather than
 * passed on. For an injected failure, GetLastError and GetLastBatchError give no reason.
 */
#include "device/messaging/fault_injecting_platform.h"

#include <algorithm>
#include <new>
#include <string>

#include "device/messaging/counted.h"

namespace messaging {

namespace {

// Runs |call| unless a failing fault stops it; a warning fault replaces a success.
template <class Call>
Status Guarded(FaultInjectingPlatform& platform, std::initializer_list<std::string_view> names, Call call) {
  const Status fault = platform.Hit(names);
  if (Failed(fault)) return fault;
  const Status status = call();
  // With a warning fault and a call that returns MAPI_OK, the warning is returned. A call that
  // fails or warns on its own keeps its own status.
  return fault != MAPI_OK && status == MAPI_OK ? fault : status;
}

// Reference counting of a wrapper: it holds one reference to the wrapped object and
// gives it back when its own count reaches 0.
template <class Interface>
class Wrapper : public Counted<Interface> {
 public:
  // ObjectMade here and ObjectGone in the destructor pair up once per wrapper lifetime.
  Wrapper(FaultInjectingPlatform& platform, Interface* inner) : platform_(platform), inner_(inner) {
    platform_.ObjectMade();
  }

 protected:
  ~Wrapper() override {
    // Gives back the reference the wrapper took over from the call that handed the object out.
    // This runs only from Counted::Release, once the wrapper's own count reaches 0.
    inner_->Release();
    platform_.ObjectGone();
  }

  // Guarded, remembering whether the object's last failure was made up here: the
  // wrapped object knows no reason for that one.
  template <class Call>
  Status Run(std::initializer_list<std::string_view> names, Call call) {
    const Status fault = platform_.Hit(names);
    if (Failed(fault)) {
      // The wrapped object is never called, so the mark lets GetLastError answer for it.
      injected_ = fault;
      return fault;
    }
    const Status status = call();
    // A real failure clears the mark, so the reason is again asked of the wrapped object.
    if (Failed(status)) injected_ = MAPI_OK;
    return fault != MAPI_OK && status == MAPI_OK ? fault : status;
  }

  FaultInjectingPlatform& platform_;
  Interface* const inner_;
  Status injected_ = MAPI_OK;  // the last failure's status when it was injected
};

// Wraps what a successful call handed out; a wrapper that cannot be made gives the
// object back and fails the call.
template <class Made, class Interface>
Status WrapOutput(FaultInjectingPlatform& platform, Status status, Interface** out) {
  // A failed call or a null output is passed through unwrapped.
  if (Failed(status) || !*out) return status;
  // The wrapper takes over the reference the call handed out, and its own count starts at 1 for
  // the caller.
  Interface* wrapped = new (std::nothrow) Made(platform, *out);
  if (!wrapped) {
    (*out)->Release();
    *out = nullptr;
    return MAPI_E_NO_MEMORY;
  }
  *out = wrapped;
  return status;
}

class FaultTable final : public Wrapper<IMAPITable> {
 public:
  using Wrapper::Wrapper;
  Status SetColumns(std::span<const PropTag> columns, uint32_t flags) override {
    return Run({"IMAPITable::SetColumns"}, [&] { return inner_->SetColumns(columns, flags); });
  }
  Status QueryRows(int32_t row_count, uint32_t flags, RowSet** rows) override {
    // Cleared first, so a call stopped by an injected fault leaves null and not whatever the
    // caller held before.
    if (rows) *rows = nullptr;
    const Status status = Run({"IMAPITable::QueryRows"}, [&] { return inner_->QueryRows(row_count, flags, rows); });
    // Recorded so that FreeProws accepts this row set later.
    if (!Failed(status) && rows) platform_.TrackRowSet(*rows);
    return status;
  }
  Status GetRowCount(uint32_t flags, uint32_t* count) override {
    if (count) *count = 0;
    return Run({"IMAPITable::GetRowCount"}, [&] { return inner_->GetRowCount(flags, count); });
  }
  Status SeekRow(Bookmark bookmark, int32_t row_count, int32_t* rows_sought) override {
    if (rows_sought) *rows_sought = 0;
    return Run({"IMAPITable::SeekRow"}, [&] { return inner_->SeekRow(bookmark, row_count, rows_sought); });
  }
  Status FindRow(const Restriction& restriction, Bookmark origin, uint32_t flags) override {
    return Run({"IMAPITable::FindRow"}, [&] { return inner_->FindRow(restriction, origin, flags); });
  }
};

// GetProps and SetProps answer to the object's own name and to IMAPIProp's.
template <class Interface>
class FaultProp : public Wrapper<Interface> {
 public:
  // Both names are built once per wrapper. A message's GetProps then answers to a fault on
  // IMessage::GetProps or on IMAPIProp::GetProps.
  FaultProp(FaultInjectingPlatform& platform, Interface* inner, std::string_view own)
      : Wrapper<Interface>(platform, inner),
        get_props_(std::string(own) + "::GetProps"),
        set_props_(std::string(own) + "::SetProps") {}
  Status GetProps(std::span<const PropTag> tags, uint32_t flags, uint32_t* count, PropValue** values) override {
    if (count) *count = 0;
    if (values) *values = nullptr;
    // Each call counts under both names, and the first name with a matching fault decides the
    // status.
    const Status status = this->Run({get_props_, "IMAPIProp::GetProps"},
                                    [&] { return this->inner_->GetProps(tags, flags, count, values); });
    if (!Failed(status) && values) this->platform_.TrackBuffer(*values);
    return status;
  }
  Status SetProps(std::span<const PropValue> values, void* problems) override {
    return this->Run({set_props_, "IMAPIProp::SetProps"}, [&] { return this->inner_->SetProps(values, problems); });
  }
  // Not itself a call that can be made to fail. An injected failure has no reason.
  Status GetLastError(Status result, uint32_t flags, MapiError** error) override {
    if (error) *error = nullptr;
    // Only a result equal to the injected status counts as injected. Such a failure gives success
    // with *error left null.
    if (this->injected_ != MAPI_OK && result == this->injected_) return MAPI_OK;
    const Status status = this->inner_->GetLastError(result, flags, error);
    // The error buffer is recorded so that MAPIFreeBuffer accepts it.
    if (!Failed(status) && error) this->platform_.TrackBuffer(*error);
    return status;
  }

 private:
  const std::string get_props_;
  const std::string set_props_;
};

class FaultMessage final : public FaultProp<IMessage> {
 public:
  FaultMessage(FaultInjectingPlatform& platform, IMessage* inner) : FaultProp(platform, inner, "IMessage") {}
  Status GetRecipientTable(uint32_t flags, IMAPITable** table) override {
    if (table) *table = nullptr;
    const Status status = Run({"IMessage::GetRecipientTable"}, [&] { return inner_->GetRecipientTable(flags, table); });
    // Tables are wrapped too, so their calls can also be made to fail.
    return WrapOutput<FaultTable>(platform_, status, table);
  }
  Status ModifyRecipients(uint32_t flags, const AddressList* list) override {
    return Run({"IMessage::ModifyRecipients"}, [&] { return inner_->ModifyRecipients(flags, list); });
  }
};

class FaultFolder final : public FaultProp<IMAPIFolder> {
 public:
  FaultFolder(FaultInjectingPlatform& platform, IMAPIFolder* inner) : FaultProp(platform, inner, "IMAPIFolder") {}
  Status GetHierarchyTable(uint32_t flags, IMAPITable** table) override {
    if (table) *table = nullptr;
    const Status status =
        Run({"IMAPIFolder::GetHierarchyTable"}, [&] { return inner_->GetHierarchyTable(flags, table); });
    return WrapOutput<FaultTable>(platform_, status, table);
  }
  Status GetContentsTable(uint32_t flags, IMAPITable** table) override {
    if (table) *table = nullptr;
    const Status status =
        Run({"IMAPIFolder::GetContentsTable"}, [&] { return inner_->GetContentsTable(flags, table); });
    return WrapOutput<FaultTable>(platform_, status, table);
  }
  Status CreateFolder(uint32_t folder_type, const char16_t* name, const char16_t* comment, uint32_t flags,
                      IMAPIFolder** folder) override {
    if (folder) *folder = nullptr;
    const Status status = Run({"IMAPIFolder::CreateFolder"},
                              [&] { return inner_->CreateFolder(folder_type, name, comment, flags, folder); });
    // A created folder is wrapped in turn, so faults reach the folders and messages below it.
    return WrapOutput<FaultFolder>(platform_, status, folder);
  }
  Status OpenEntry(EntryId entry_id, uint32_t flags, IMessage** message) override {
    if (message) *message = nullptr;
    const Status status = Run({"IMAPIFolder::OpenEntry"}, [&] { return inner_->OpenEntry(entry_id, flags, message); });
    return WrapOutput<FaultMessage>(platform_, status, message);
  }
  Status CreateMessage(uint32_t flags, IMessage** message) override {
    if (message) *message = nullptr;
    const Status status = Run({"IMAPIFolder::CreateMessage"}, [&] { return inner_->CreateMessage(flags, message); });
    return WrapOutput<FaultMessage>(platform_, status, message);
  }
  Status DeleteMessages(const EntryList& entries, uintptr_t window, void* progress, uint32_t flags) override {
    return Run({"IMAPIFolder::DeleteMessages"},
               [&] { return inner_->DeleteMessages(entries, window, progress, flags); });
  }
};

class FaultStore final : public FaultProp<IMsgStore> {
 public:
  FaultStore(FaultInjectingPlatform& platform, IMsgStore* inner) : FaultProp(platform, inner, "IMsgStore") {}
  Status OpenEntry(EntryId entry_id, uint32_t flags, IMAPIFolder** folder) override {
    if (folder) *folder = nullptr;
    const Status status = Run({"IMsgStore::OpenEntry"}, [&] { return inner_->OpenEntry(entry_id, flags, folder); });
    return WrapOutput<FaultFolder>(platform_, status, folder);
  }
};

class FaultSession final : public Wrapper<IMAPISession> {
 public:
  using Wrapper::Wrapper;
  Status GetMsgStoresTable(uint32_t flags, IMAPITable** table) override {
    if (table) *table = nullptr;
    const Status status =
        Run({"IMAPISession::GetMsgStoresTable"}, [&] { return inner_->GetMsgStoresTable(flags, table); });
    return WrapOutput<FaultTable>(platform_, status, table);
  }
  Status OpenEntry(EntryId entry_id, uint32_t flags, IMsgStore** store) override {
    if (store) *store = nullptr;
    const Status status = Run({"IMAPISession::OpenEntry"}, [&] { return inner_->OpenEntry(entry_id, flags, store); });
    return WrapOutput<FaultStore>(platform_, status, store);
  }
  Status Logoff(uintptr_t window, uint32_t flags, uint32_t reserved) override {
    return Run({"IMAPISession::Logoff"}, [&] { return inner_->Logoff(window, flags, reserved); });
  }
};

}  // namespace

void FaultInjectingPlatform::FailAlways(std::string_view operation, Status status) {
  // on_call 0 means every call under this name fails from now on. Arming a name again replaces its
  // fault.
  faults_.insert_or_assign(std::string(operation), Fault{status, 0});
}

void FaultInjectingPlatform::FailOnCall(std::string_view operation, uint64_t nth, Status status) {
  // Armed relative to the calls counted so far: with 3 calls counted and nth 2, only the 5th call
  // fails. nth 0 is taken as 1, the next call.
  faults_.insert_or_assign(std::string(operation), Fault{status, CallCount(operation) + std::max<uint64_t>(nth, 1)});
}

void FaultInjectingPlatform::FailFromCall(std::string_view operation, uint64_t nth, Status status) {
  // The onwards flag makes every call from that number on fail: with on_call 5, calls 5, 6, 7 and
  // so on.
  faults_.insert_or_assign(std::string(operation),
                           Fault{status, CallCount(operation) + std::max<uint64_t>(nth, 1), true});
}

void FaultInjectingPlatform::BeforeCall(std::string_view operation, uint64_t nth, std::function<void()> hook) {
  // One hook per name, run once on that call, before the call's fault is looked up.
  hooks_.insert_or_assign(std::string(operation),
                          Hook{CallCount(operation) + std::max<uint64_t>(nth, 1), std::move(hook)});
}

// Call counts are kept, so faults armed afterwards are still counted from the calls made so far.
void FaultInjectingPlatform::ClearFaults() {
  faults_.clear();
  hooks_.clear();
}

uint64_t FaultInjectingPlatform::CallCount(std::string_view operation) const {
  const auto it = calls_.find(operation);
  return it == calls_.end() ? 0 : it->second;
}

// Every name's count is raised even after a fault has matched, so the counts do not depend on
// which faults are set. Only the first matching name's status is returned.
Status FaultInjectingPlatform::Hit(std::initializer_list<std::string_view> names) {
  Status result = MAPI_OK;
  bool matched = false;
  for (const std::string_view name : names) {
    auto call = calls_.find(name);
    if (call == calls_.end()) call = calls_.emplace(std::string(name), 0).first;
    const uint64_t number = ++call->second;
    if (const auto hook = hooks_.find(name); hook != hooks_.end() && hook->second.on_call == number) {
      // Taken out first: the hook may take long, and runs once.
      const std::function<void()> run = std::move(hook->second.run);
      hooks_.erase(hook);
      run();
    }
    if (matched) continue;
    const auto fault = faults_.find(name);
    if (fault == faults_.end()) continue;
    const uint64_t on_call = fault->second.on_call;
    // Fires on every call when on_call is 0, on exactly call on_call, or, with onwards, on any
    // later call too.
    if (on_call == 0 || on_call == number || (fault->second.onwards && number > on_call)) {
      result = fault->second.status;
      matched = true;
    }
  }
  return result;
}

Status FaultInjectingPlatform::MAPILogonEx(uintptr_t window, const char16_t* profile, const char16_t* password,
                                           uint32_t flags, IMAPISession** session) {
  if (session) *session = nullptr;
  // The session is wrapped, so every object reached from it passes through the wrappers.
  const Status status = Guarded(*this, {"MAPILogonEx"},
                                [&] { return inner_.MAPILogonEx(window, profile, password, flags, session); });
  return WrapOutput<FaultSession>(*this, status, session);
}

Status FaultInjectingPlatform::MAPIAllocateBuffer(uint32_t size, void** buffer) {
  if (buffer) *buffer = nullptr;
  const Status status = Guarded(*this, {"MAPIAllocateBuffer"}, [&] { return inner_.MAPIAllocateBuffer(size, buffer); });
  // Recorded so MAPIFreeBuffer accepts this buffer later.
  if (!Failed(status) && buffer) TrackBuffer(*buffer);
  return status;
}

Status FaultInjectingPlatform::MAPIFreeBuffer(void* buffer) {
  // A null buffer is never recorded and goes straight to the inner platform.
  if (!buffer) return inner_.MAPIFreeBuffer(buffer);
  // A pointer not handed out, or already freed, is counted and refused without reaching the inner
  // platform.
  if (buffers_.erase(buffer) == 0) {
    ++bad_frees_;
    return MAPI_E_BAD_ARGUMENT;
  }
  return inner_.MAPIFreeBuffer(buffer);
}

void FaultInjectingPlatform::FreeProws(RowSet* rows) {
  if (!rows) return;
  // Same rule as for buffers. With no status to return, only bad_frees_ shows the refusal.
  if (row_sets_.erase(rows) == 0) {
    ++bad_frees_;
    return;
  }
  inner_.FreeProws(rows);
}

// Raises the count only: no hook runs and no fault is looked up.
void FaultInjectingPlatform::Count(std::string_view operation) {
  auto call = calls_.find(operation);
  if (call == calls_.end()) call = calls_.emplace(std::string(operation), 0).first;
  ++call->second;
}

Status FaultInjectingPlatform::BeginBatch() {
  Count("BeginBatch");
  return inner_.BeginBatch();
}

Status FaultInjectingPlatform::CommitBatch() {
  const Status fault = Hit({"CommitBatch"});
  if (Failed(fault)) {
    // An injected commit failure also discards the inner batch, so none of the batch's changes are
    // kept, as the returned failure says.
    inner_.DiscardBatch();
    // Marks the failure as made up, for GetLastBatchError.
    injected_commit_ = fault;
    return fault;
  }
  const Status status = inner_.CommitBatch();
  // A real commit failure clears the mark, so its reason comes from the inner platform.
  if (Failed(status)) injected_commit_ = MAPI_OK;
  return fault != MAPI_OK && status == MAPI_OK ? fault : status;
}

Status FaultInjectingPlatform::DiscardBatch() {
  Count("DiscardBatch");
  const Status status = inner_.DiscardBatch();
  // A failed discard is now the last batch failure, so an earlier injected mark no longer applies.
  if (Failed(status)) injected_commit_ = MAPI_OK;
  return status;
}

Status FaultInjectingPlatform::EndBatch() {
  Count("EndBatch");
  const Status status = inner_.EndBatch();
  if (Failed(status)) injected_commit_ = MAPI_OK;
  return status;
}

Status FaultInjectingPlatform::GetLastBatchError(Status result, uint32_t flags, MapiError** error) {
  if (error) *error = nullptr;
  // An injected commit failure has no reason: success with *error left null.
  if (injected_commit_ != MAPI_OK && result == injected_commit_) return MAPI_OK;
  const Status status = inner_.GetLastBatchError(result, flags, error);
  // The error buffer is recorded so MAPIFreeBuffer accepts it.
  if (!Failed(status) && error) TrackBuffer(*error);
  return status;
}

}  // namespace messaging
