/*
 * Implements DeviceMessage: the constructor reads eight properties in one GetProps and maps each
 * returned tag onto a field, so error slots leave defaults. Recipients are read lazily, one row at
 * a time, and cached together with how many of them the store already holds. Save writes the
 * fields in one SetProps, then adds only recipients appended since, building the address list in
 * platform buffers that Allocations frees on every return. DeleteFromFolder removes the message by
 * its loaded entry id through the owner folder's handle.
 */
#include "device/store/device_message.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "device/store/device_folder.h"
#include "device/store/device_store_session.h"
#include "device/store/failure_reason.h"
#include "device/store/platform_memory.h"
#include "formats/address_lines.h"
#include "platform/file_time.h"

namespace device {
namespace {

using namespace messaging;

// The eight properties a message is loaded with, in the order asked.
constexpr PropTag kLoadedTags[] = {PR_ENTRYID,         PR_MESSAGE_FLAGS,         PR_SUBJECT_W,
                                   PR_LAST_MODIFICATION_TIME, PR_MESSAGE_DELIVERY_TIME,
                                   PR_SENDER_EMAIL_ADDRESS_W, PR_SENDER_NAME_W, PR_MESSAGE_SIZE};

uint64_t JoinTime(const FileTime& time) { return platform::JoinFileTime(time.low, time.high); }
FileTime SplitTime(uint64_t value) { return {platform::FileTimeLow(value), platform::FileTimeHigh(value)}; }

// A property without text reads as an empty string.
std::u16string TextOf(const PropValue& value) { return value.value.text ? value.value.text : u""; }

// Builds one value for a property write; only the union member matching the tag's type is set.
PropValue Int32Value(PropTag tag, uint32_t v) {
  PropValue value;
  value.tag = tag;
  value.value.u32 = v;
  return value;
}
PropValue TimeValue(PropTag tag, uint64_t v) {
  PropValue value;
  value.tag = tag;
  value.value.time = SplitTime(v);
  return value;
}
// The value points into |v|'s buffer without copying, so |v| must live until the write that uses
// it has returned.
PropValue TextValue(PropTag tag, const std::u16string& v) {
  PropValue value;
  value.tag = tag;
  value.value.text = v.c_str();
  return value;
}

// Everything allocated for one recipient write, freed together whatever happens.
class Allocations final {
 public:
  // Every buffer handed out is recorded so the destructor frees it whichever return Save takes,
  // early failures included.
  explicit Allocations(MessagingPlatform& platform) : platform_(platform) {}
  ~Allocations() {
    for (void* buffer : buffers_) platform_.MAPIFreeBuffer(buffer);
  }
  Allocations(const Allocations&) = delete;
  Allocations& operator=(const Allocations&) = delete;

  void* Allocate(size_t size) {
    void* buffer = nullptr;
    // MAPIAllocateBuffer takes a 32-bit size, so a larger request is refused before the call.
    if (size > UINT32_MAX || platform_.MAPIAllocateBuffer(static_cast<uint32_t>(size), &buffer) != MAPI_OK) {
      return nullptr;
    }
    buffers_.push_back(buffer);
    return buffer;
  }

 private:
  MessagingPlatform& platform_;
  std::vector<void*> buffers_;
};

}  // namespace

// Loading runs at once; a failed load leaves default fields rather than failing construction.
DeviceMessage::DeviceMessage(DeviceFolder& folder, IMessage* message) : folder_(folder), message_(message) {
  Load();
}

DeviceMessage::~DeviceMessage() { message_->Release(); }

void DeviceMessage::Load() {
  MessagingPlatform& platform = folder_.Owner().Platform();
  uint32_t count = 0;
  PropValue* values = nullptr;
  // MAPI_UNICODE asks for text as UTF-16; ScopedBuffer frees the returned array on every path out.
  const Status status = message_->GetProps(kLoadedTags, MAPI_UNICODE, &count, &values);
  ScopedBuffer hold(platform, values);
  // A warning means some properties are missing: their slots hold error values,
  // which the walk below skips, so only those keep their defaults.
  if (Failed(status) || !values) return;

  bool named = false;  // the sender text held a name part, perhaps an empty one
  for (uint32_t i = 0; i < count; ++i) {
    const PropValue& v = values[i];
    // The switch matches the full tag, type included, so a slot returned as an error value falls
    // to default.
    switch (v.tag) {
      case PR_ENTRYID:
        if (v.value.binary.bytes) entry_id_.assign(v.value.binary.bytes, v.value.binary.bytes + v.value.binary.size);
        break;
      case PR_MESSAGE_FLAGS: flags_ = v.value.u32; break;
      case PR_MESSAGE_SIZE: size_ = v.value.u32; break;
      case PR_SUBJECT_W: text_ = TextOf(v); break;
      case PR_LAST_MODIFICATION_TIME: modify_time_ = JoinTime(v.value.time); break;
      case PR_MESSAGE_DELIVERY_TIME: delivery_time_ = JoinTime(v.value.time); break;
      // This case runs before PR_SENDER_NAME_W because kLoadedTags asks for the address first and
      // values come back in that order, so named is already decided there. Text without a name
      // part fills both fields with the whole text: "+123" gives name and address "+123".
      case PR_SENDER_EMAIL_ADDRESS_W: {
        const std::u16string sender = TextOf(v);
        named = formats::ParseSenderField(sender, sender_name_, sender_address_);
        if (!named) {
          sender_address_ = sender;
          sender_name_ = sender;
        }
        break;
      }
      case PR_SENDER_NAME_W:
        // The name the sender text holds is kept even when empty: filling it in would
        // make a message restored from a backup come back with another sender.
        if (!named && sender_name_.empty()) sender_name_ = TextOf(v);
        break;
      default: break;  // an error value in place of a property
    }
  }
}

const std::u16string& DeviceMessage::MessageClass() const {
  static const std::u16string kClass(formats::kSmsMessageClass);
  return kClass;
}

std::u16string DeviceMessage::FolderPath() const { return folder_.Path(); }

std::u16string DeviceMessage::SenderText() const {
  std::u16string_view name = sender_name_;
  std::u16string_view address = sender_address_;
  // kRoom is 250. Name 200 and address 100 total 300: the address keeps its 100, the name is cut
  // to 150, and with the five extra characters the text is 255. An address of 260 keeps 250 and
  // leaves no room for a name.
  constexpr size_t kRoom = kMaxSenderTextLength - 5;  // the quotes, " <" and ">"
  if (name.size() + address.size() > kRoom) {
    address = address.substr(0, kRoom);
    name = name.substr(0, kRoom - address.size());
  }
  return formats::SenderField(name, address);
}

std::u16string DeviceMessage::TextExportSender() const {
  // A sender known only by name exports no sender text.
  if (sender_address_.empty() && !sender_name_.empty()) return {};
  return SenderText();
}

void DeviceMessage::CsvSender(std::u16string& name, std::u16string& number) const {
  // Both fields are copied first; ParseSenderField then writes the two parts when the name itself
  // has the form "name" <address>.
  name = sender_name_;
  number = sender_address_;
  formats::ParseSenderField(sender_name_, name, number);
}

formats::RecipientList* DeviceMessage::Recipients() { return LoadRecipients(); }

bool DeviceMessage::Recipients(formats::RecipientList& out, std::u16string&) const {
  if (const formats::RecipientList* list = LoadRecipients()) {
    // Each recipient is copied, so |out| owns objects independent of the cached list; the error
    // text is never written.
    for (const auto& r : *list) out.push_back(std::make_unique<formats::SmsRecipient>(*r));
  }
  return true;
}

formats::RecipientList* DeviceMessage::LoadRecipients() const {
  // The list lives in mutable members, so const callers share one read.
  if (recipients_) return recipients_.get();
  Ref<IMAPITable> table;
  const Status status = message_->GetRecipientTable(0, table.put());
  // MAPI_E_NO_RECIPIENTS yields an empty list that is cached; any other failure returns null
  // uncached, so the next call asks again.
  if (status != MAPI_OK && status != MAPI_E_NO_RECIPIENTS) return nullptr;

  auto list = std::make_unique<formats::RecipientList>();
  if (status == MAPI_OK) {
    ScopedRows row(folder_.Owner().Platform());
    // Rows are read one at a time until a read fails or returns no row.
    while (!Failed(table->QueryRows(1, 0, row.put())) && row.size() > 0) {
      auto recipient = std::make_unique<formats::SmsRecipient>();
      // A row without a recipient type keeps the default.
      recipient->RecFlag = kDefaultRecipientType;
      for (uint32_t i = 0; i < row[0].value_count; ++i) {
        const PropValue& v = row[0].values[i];
        if (v.tag == PR_RECIPIENT_TYPE) recipient->RecFlag = v.value.u32;
        else if (v.tag == PR_DISPLAY_NAME_W) recipient->RecName = TextOf(v);
        else if (v.tag == PR_EMAIL_ADDRESS_W) recipient->RecAddress = TextOf(v);
      }
      list->push_back(std::move(recipient));
    }
  }
  // Everything read counts as stored, so Save adds only entries appended after this.
  stored_recipients_ = list->size();
  recipients_ = std::move(list);
  return recipients_.get();
}

bool DeviceMessage::DeleteFromFolder() {
  // Cleared first so LastError speaks only of this call; a folder without a handle fails with it
  // empty.
  last_error_.clear();
  IMAPIFolder* folder = folder_.Handle();
  if (!folder) return false;
  // The id loaded with the properties; empty when that load failed.
  const messaging::EntryId entry{static_cast<uint32_t>(entry_id_.size()), entry_id_.data()};
  const EntryList entries{1, &entry};
  const Status status = folder->DeleteMessages(entries, 0, nullptr, 0);
  if (status == MAPI_OK || status == MAPI_W_PARTIAL_COMPLETION) return true;
  last_error_ = FailureReason(folder_.Owner().Platform(), *folder, status);
  return false;
}

bool DeviceMessage::Save() {
  // The values below point into sender, message_class and text_, which all live until SetProps
  // returns.
  const std::u16string sender = SenderText();
  const std::u16string message_class(formats::kSmsMessageClass);
  const PropValue values[] = {
      Int32Value(PR_MESSAGE_FLAGS, flags_),
      TextValue(PR_SUBJECT_W, text_),
      TimeValue(PR_LAST_MODIFICATION_TIME, modify_time_),
      TimeValue(PR_MESSAGE_DELIVERY_TIME, delivery_time_),
      TextValue(PR_MESSAGE_CLASS_W, message_class),
      TextValue(PR_SENDER_EMAIL_ADDRESS_W, sender),
      Int32Value(PR_MESSAGE_SIZE, size_),
  };
  last_error_.clear();
  if (const Status status = message_->SetProps(values, nullptr); status != MAPI_OK) {
    last_error_ = FailureReason(folder_.Owner().Platform(), *message_, status);
    return false;
  }
  if (!recipients_) return true;

  // Recipients the store already holds (read with the list, or written by an earlier
  // save) are not added a second time.
  const size_t first = std::min(stored_recipients_, recipients_->size());
  // Two recipients read and one appended give first 2 and added 1; the min keeps a list shorter
  // than the stored count from underflowing, as stored 3 with size 1 gives added 0.
  const size_t added = recipients_->size() - first;
  // Keeps the entry count within uint32_t with room for the list's byte size; too many counts as
  // out of memory.
  if (added > UINT32_MAX / sizeof(AddressEntry)) {
    last_error_ = OutOfMemoryReason();
    return false;
  }
  const auto entry_count = static_cast<uint32_t>(added);
  Allocations allocations(folder_.Owner().Platform());
  // One buffer holds the list header and its entries; each entry's three values get their own
  // buffer, all freed when allocations leaves scope.
  void* list_buffer = allocations.Allocate(AddressListSize(entry_count));
  if (!list_buffer) {
    last_error_ = OutOfMemoryReason();
    return false;
  }
  AddressList* list = MakeAddressList(list_buffer, entry_count);
  for (uint32_t i = 0; i < entry_count; ++i) {
    const formats::SmsRecipient& r = *(*recipients_)[first + i];
    auto* entry_values = static_cast<PropValue*>(allocations.Allocate(3 * sizeof(PropValue)));
    if (!entry_values) {
      last_error_ = OutOfMemoryReason();
      return false;
    }
    // The buffer is raw platform memory, so each value is constructed in place.
    new (&entry_values[0]) PropValue(TextValue(PR_EMAIL_ADDRESS_W, r.RecAddress));
    new (&entry_values[1]) PropValue(Int32Value(PR_RECIPIENT_TYPE, r.RecFlag));
    new (&entry_values[2]) PropValue(TextValue(PR_DISPLAY_NAME_W, r.RecName));
    list->entries[i] = {3, entry_values};
  }
  // MODRECIP_ADD appends; on failure stored_recipients_ stays, so a later Save writes the same
  // entries again.
  if (const Status status = message_->ModifyRecipients(MODRECIP_ADD, list); status != MAPI_OK) {
    last_error_ = FailureReason(folder_.Owner().Platform(), *message_, status);
    return false;
  }
  // All current entries now count as stored, so the next Save adds none unless more are appended.
  stored_recipients_ = recipients_->size();
  return true;
}

}  // namespace device
