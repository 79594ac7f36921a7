// A stored message record as an OutgoingMessage, with the desktop program's rules.
#pragma once

#include "formats/outgoing_message.h"

namespace formats {

// Where a stored message's recipients come from: the desktop store in the program,
// a plain list in tests.
class RecipientSource {
 public:
  virtual ~RecipientSource() = default;
  // Appends the recipients of message |msg_id|. On failure returns false with the
  // store's last error text in |store_error|, leaving |out| unchanged.
  virtual bool LoadRecipients(int64_t msg_id, RecipientList& out, std::u16string& store_error) = 0;
};

// Borrows the record and the source; both must outlive the object.
class RecordMessage final : public OutgoingMessage {
 public:
  // |mms|, when given, must outlive the object too.
  RecordMessage(const SmsMessage& record, RecipientSource& source, const OutgoingMms* mms = nullptr)
      : record_(record), source_(source), mms_(mms) {}

  const std::u16string& MessageClass() const override { return record_.MsgClass; }
  std::u16string FolderPath() const override { return record_.Folder; }
  uint64_t ModifyTime() const override;
  uint64_t DeliveryTime() const override;
  uint32_t Flags() const override { return record_.MsgFlag; }
  uint32_t Size() const override { return record_.MsgSize; }
  const std::u16string& SenderName() const override { return record_.Sender; }
  const std::u16string& SenderAddress() const override { return record_.SendAddress; }
  const std::u16string& Text() const override { return record_.Subject; }

  // Fails with "get msg rcps error, " followed by the store's error text.
  bool Recipients(RecipientList& out, std::u16string& error) const override;
  // Empty for a name without an address, otherwise SenderLine.
  std::u16string TextExportSender() const override;
  // The stored name and address as they are.
  void CsvSender(std::u16string& name, std::u16string& number) const override;
  const OutgoingMms* Mms() const override { return mms_; }

 private:
  const SmsMessage& record_;
  RecipientSource& source_;
  const OutgoingMms* mms_;
};

}  // namespace formats
