// Wraps any messaging platform, and every object it hands out, so that a test can
// make a named call fail or warn and can check that everything handed out was given
// back.
//
// Operation names are those of the interface: "MAPILogonEx", "MAPIAllocateBuffer",
// "IMAPISession::GetMsgStoresTable", "IMAPISession::OpenEntry", "IMAPISession::Logoff",
// "IMsgStore::OpenEntry", "IMAPIFolder::GetHierarchyTable",
// "IMAPIFolder::GetContentsTable", "IMAPIFolder::CreateFolder", "IMAPIFolder::OpenEntry",
// "IMAPIFolder::CreateMessage", "IMAPIFolder::DeleteMessages",
// "IMessage::GetRecipientTable", "IMessage::ModifyRecipients", "IMAPITable::SetColumns",
// "IMAPITable::QueryRows", "IMAPITable::GetRowCount", "IMAPITable::SeekRow",
// "IMAPITable::FindRow", and for
// properties both "IMAPIProp::GetProps" (any object) and the object's own
// "IMsgStore::GetProps", "IMAPIFolder::GetProps", "IMessage::GetProps" (same for
// SetProps). A call counts under each of its names and takes the first fault that
// matches, own name first.
//
// A test can also run code of its own as a named call begins (BeforeCall), to make
// something happen at exactly that point of a job, say another program's write.
//
// A failing status (top bit set) stops the call before the wrapped platform sees it:
// outputs are null, and the object's GetLastError gives no reason for it (it passes
// every other question on). A warning status lets the call run and, if it succeeded, replaces
// its status, outputs kept (GetProps with MAPI_W_VALUES_MISSING hands out its values).
//
// Accounting: objects handed out and not yet fully released, buffers from
// MAPIAllocateBuffer and GetProps not yet given to MAPIFreeBuffer, row sets not yet
// given to FreeProws. Freeing memory this platform never handed out (or twice) is
// counted as a bad free and not passed on.
//
// The wrapped platform must outlive this one; this one must outlive its objects.
// One thread at a time, like the platform it wraps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "device/messaging/interfaces.h"

namespace messaging {

class FaultInjectingPlatform final : public MessagingPlatform {
 public:
  explicit FaultInjectingPlatform(MessagingPlatform& inner) : inner_(inner) {}
  FaultInjectingPlatform(const FaultInjectingPlatform&) = delete;
  FaultInjectingPlatform& operator=(const FaultInjectingPlatform&) = delete;

  // Every later call of |operation| returns |status|.
  void FailAlways(std::string_view operation, Status status);
  // Only the |nth| call (1 = the next one) of |operation| from now returns |status|.
  void FailOnCall(std::string_view operation, uint64_t nth, Status status);
  // The |nth| call of |operation| from now and every later one return |status|.
  void FailFromCall(std::string_view operation, uint64_t nth, Status status);
  // Runs |hook| once, on the calling thread, as the |nth| call of |operation| from now
  // begins: before any fault and before the wrapped platform sees the call. The hook
  // must not call this platform or its objects.
  void BeforeCall(std::string_view operation, uint64_t nth, std::function<void()> hook);
  // Drops every fault and every hook not yet run.
  void ClearFaults();

  // Calls of |operation| since construction, faulted ones included.
  uint64_t CallCount(std::string_view operation) const;

  size_t OutstandingObjects() const { return objects_; }
  size_t OutstandingBuffers() const { return buffers_.size(); }
  size_t OutstandingRowSets() const { return row_sets_.size(); }
  size_t BadFrees() const { return bad_frees_; }
  // Nothing outstanding and no bad free.
  bool AllReturned() const { return objects_ == 0 && buffers_.empty() && row_sets_.empty() && bad_frees_ == 0; }

  Status MAPILogonEx(uintptr_t window, const char16_t* profile, const char16_t* password, uint32_t flags,
                     IMAPISession** session) override;
  Status MAPIAllocateBuffer(uint32_t size, void** buffer) override;
  Status MAPIFreeBuffer(void* buffer) override;
  void FreeProws(RowSet* rows) override;
  // Counted under their names. Only "CommitBatch" can be made to fail: the wrapped
  // store then undoes what it holds since its last commit (DiscardBatch), so that
  // nothing is kept of what the failure reports lost; such a failure has no reason
  // (GetLastBatchError passes every other question on).
  Status BeginBatch() override;
  Status CommitBatch() override;
  Status DiscardBatch() override;
  Status EndBatch() override;
  Status GetLastBatchError(Status result, uint32_t flags, MapiError** error) override;

  // For the wrappers of the objects; not for tests.
  // Counts the call under each name; 0 when no fault applies, else the fault's status.
  Status Hit(std::initializer_list<std::string_view> names);
  MessagingPlatform& inner() const { return inner_; }
  void ObjectMade() { ++objects_; }
  void ObjectGone() { --objects_; }
  void TrackBuffer(const void* buffer) {
    if (buffer) buffers_.insert(buffer);
  }
  void TrackRowSet(const RowSet* rows) {
    if (rows) row_sets_.insert(rows);
  }

 private:
  struct Fault {
    Status status = 0;
    uint64_t on_call = 0;  // the call count at which it fires; 0: every call
    bool onwards = false;  // and at every call after that one
  };
  struct Hook {
    uint64_t on_call = 0;
    std::function<void()> run;
  };

  void Count(std::string_view operation);

  MessagingPlatform& inner_;
  std::map<std::string, uint64_t, std::less<>> calls_;
  std::map<std::string, Fault, std::less<>> faults_;
  std::map<std::string, Hook, std::less<>> hooks_;
  size_t objects_ = 0;
  std::set<const void*> buffers_;
  std::set<const RowSet*> row_sets_;
  size_t bad_frees_ = 0;
  Status injected_commit_ = MAPI_OK;  // the last failing commit's status when it was injected
};

}  // namespace messaging
