// What a message-file writer reads of one message.
//
// The two programs hand their writers different messages: the desktop program a
// stored record (RecordMessage) whose recipients come from the store, the phone
// program a message opened in the phone's store. Where the programs' rules differ,
// the difference lives in the implementation of this interface, so every writer
// exists once.
#pragma once

#include <cstdint>
#include <string>

#include "formats/outgoing_mms.h"
#include "formats/sms_message.h"

namespace formats {

class OutgoingMessage {
 public:
  virtual ~OutgoingMessage() = default;

  virtual const std::u16string& MessageClass() const = 0;
  // The message's folder path: the stored one, or built from the folder chain.
  virtual std::u16string FolderPath() const = 0;
  virtual uint64_t ModifyTime() const = 0;    // FILETIME
  virtual uint64_t DeliveryTime() const = 0;  // FILETIME
  virtual uint32_t Flags() const = 0;
  virtual uint32_t Size() const = 0;
  virtual const std::u16string& SenderName() const = 0;
  virtual const std::u16string& SenderAddress() const = 0;
  virtual const std::u16string& Text() const = 0;

  // Appends the message's recipients to |out|. On failure |error| holds the whole
  // error text and |out| is unchanged.
  virtual bool Recipients(RecipientList& out, std::u16string& error) const = 0;

  // The sender as the text export writes it after "Sender: ".
  virtual std::u16string TextExportSender() const = 0;
  // The sender name and number as the CSV export writes them.
  virtual void CsvSender(std::u16string& name, std::u16string& number) const = 0;

  // The multimedia content the message came with (attributes, addresses, parts); null
  // for a plain message. Valid as long as the message object.
  virtual const OutgoingMms* Mms() const { return nullptr; }
};

}  // namespace formats
