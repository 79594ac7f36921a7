// One opened message of the phone's store with its properties loaded into plain
// fields: what the backup writers read (as a formats::OutgoingMessage, with the phone
// program's rules) and what restore fills and saves.
//
// Loading asks for eight properties in one read. A property the store lacks keeps its
// default (empty text, zero time, flags or size) while the others take the values
// read; a failed read leaves every default. Either way the message is still usable.
// The sender arrives as one text, "name" <address>, and is split into name and address
// through the system's ANSI code page, so characters it cannot hold do not survive the
// split. The name is the one the text holds, an empty one included; the store's own
// sender name is taken only when the text has no name part and gives none (no text,
// or an empty one).
//
// Ownership: the message owns its platform handle and its recipient list; the folder
// it was opened through is borrowed and must outlive it.
// Not thread-safe; used by one thread at a time like its session.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "device/messaging/messaging.h"
#include "formats/outgoing_message.h"
#include "formats/sms_message.h"

namespace device {

class DeviceFolder;

// The sender text is written into the store with at most this many characters.
inline constexpr size_t kMaxSenderTextLength = 255;

// The recipient type given to a recipient row that has none.
inline constexpr uint32_t kDefaultRecipientType = 1;

class DeviceMessage final : public formats::OutgoingMessage {
 public:
  // Adopts one reference to |message| and loads its properties.
  DeviceMessage(DeviceFolder& folder, messaging::IMessage* message);
  // Releases the handle and destroys the recipient list.
  ~DeviceMessage() override;
  DeviceMessage(const DeviceMessage&) = delete;
  DeviceMessage& operator=(const DeviceMessage&) = delete;

  // What the writers read.
  // Always "IPM.SMStext": the class is never read from the store.
  const std::u16string& MessageClass() const override;
  // The owner folder's path, built through its parents.
  std::u16string FolderPath() const override;
  uint64_t ModifyTime() const override { return modify_time_; }
  uint64_t DeliveryTime() const override { return delivery_time_; }
  uint32_t Flags() const override { return flags_; }
  uint32_t Size() const override { return size_; }
  const std::u16string& SenderName() const override { return sender_name_; }
  const std::u16string& SenderAddress() const override { return sender_address_; }
  const std::u16string& Text() const override { return text_; }
  // Copies of Recipients(); a list that cannot be read counts as none. Never fails.
  bool Recipients(formats::RecipientList& out, std::u16string& error) const override;
  // Empty for a name without an address, otherwise SenderText.
  std::u16string TextExportSender() const override;
  // Name and address, or the two parts of the name when the name itself has the
  // form "name" <address>.
  void CsvSender(std::u16string& name, std::u16string& number) const override;

  DeviceFolder& OwnerFolder() const { return folder_; }
  // "\"name\" <address>" with both parts always present, at most 255 characters:
  // a longer text has its name shortened, then its address, so that it keeps its
  // form and splits again into what is left of both.
  std::u16string SenderText() const;
  // The recipient list, read from the store on the first call and kept; appending
  // to it adds recipients that Save writes. Null when the recipient table cannot be
  // read; the next call asks again. A message without recipients has an empty list.
  formats::RecipientList* Recipients();
  // The entry identifier loaded with the properties; empty when the load failed.
  const std::vector<uint8_t>& EntryId() const { return entry_id_; }

  void SetModifyTime(uint64_t file_time) { modify_time_ = file_time; }
  void SetDeliveryTime(uint64_t file_time) { delivery_time_ = file_time; }
  void SetFlags(uint32_t flags) { flags_ = flags; }
  void SetSize(uint32_t size) { size_ = size; }
  void SetSenderName(std::u16string name) { sender_name_ = std::move(name); }
  void SetSenderAddress(std::u16string address) { sender_address_ = std::move(address); }
  void SetText(std::u16string text) { text_ = std::move(text); }

  // Removes the message from the folder it was opened through. True also when the
  // store reports that the entry was not there to delete.
  bool DeleteFromFolder();

  // Writes flags, text, both times, the class, the sender text and the size in one
  // property write; then, if the recipient list was ever obtained, adds in one write
  // every recipient appended since the list was read or last saved (an empty write
  // when there is none). False when either write fails; what the first wrote stays.
  bool Save();
  // Why the last Save or DeleteFromFolder that failed did, in the store's words;
  // empty when it gave no reason.
  const std::u16string& LastError() const { return last_error_; }

 private:
  void Load();
  formats::RecipientList* LoadRecipients() const;

  DeviceFolder& folder_;
  messaging::IMessage* message_;  // owned reference
  std::u16string text_;
  uint32_t flags_ = 0;
  uint64_t modify_time_ = 0;      // FILETIME
  uint64_t delivery_time_ = 0;    // FILETIME
  mutable std::unique_ptr<formats::RecipientList> recipients_;  // read on first request
  mutable size_t stored_recipients_ = 0;  // leading entries of |recipients_| the store holds
  std::vector<uint8_t> entry_id_;
  std::u16string sender_name_;
  std::u16string sender_address_;
  uint32_t size_ = 0;
  std::u16string last_error_;  // of the last failed Save or delete
};

}  // namespace device
