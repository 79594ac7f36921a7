// The message-file interface that every import, export, backup and restore drives.
//
// Reading:  BeginRestore, ReadValidate, ReadTotal, ReadSms once per counted message,
//           EndRestore (also after a failure, once BeginRestore succeeded).
// Writing:  BeginBackup, ReserveHeader, WriteTotal, WriteSms once per message,
//           WriteValidate, PublishBackup when the whole job succeeded, EndBackup (also
//           after a failure, once BeginBackup succeeded).
//
// A file being written is replaced whole (platform/file_replacement.h): BeginBackup
// leaves the target as it is, PublishBackup puts the complete file in its place, and
// EndBackup without PublishBackup discards everything written. The job, not the
// format, decides to publish, so a failure outside the writer also keeps the old file.
//
// Held messages: a writer may hold the bytes of many messages back and hand them to
// the operating system together (HoldMessages). A failed write then reports what the
// writer would have reported without holding: the field that held the first byte the
// system did not take, and, through UntakenMessage, which WriteSms call wrote it.
//
// Every operation returns false on failure and then replaces |error| with the reason;
// on success |error| is left alone. No operation throws. Formats that keep their own
// file ignore the |file| arguments and leave them closed; the others work on the file
// their Begin operation opened into |file|. An object serves one file at a time, from
// one thread.
#pragma once

#include <cstdint>
#include <string>

#include "formats/field_buffer.h"
#include "formats/mms_content.h"
#include "formats/outgoing_message.h"
#include "formats/read_remarks.h"
#include "formats/sms_message.h"
#include "formats/utf8_message.h"
#include "platform/file.h"

namespace formats {

// What a failed PublishBackup puts in front of the system message.
inline constexpr char16_t kPublishErrorPrefix[] = u"replace file error, ";

class CSmsIoBase {
 public:
  virtual ~CSmsIoBase() = default;

  virtual bool BeginRestore(std::u16string path, platform::File& file, std::u16string& error) = 0;
  // Fills |message| (MsgID is left as it is) and appends recipients to |recipients|.
  virtual bool ReadSms(platform::File& file, SmsMessage& message, RecipientList& recipients,
                       std::u16string& error) = 0;
  virtual bool ReadValidate(platform::File& file, std::u16string& error) = 0;
  // The count is unsigned in every format: a count beyond the messages present makes
  // the first missing one fail to read.
  virtual bool ReadTotal(platform::File& file, uint32_t& total, std::u16string& error) = 0;
  virtual bool EndRestore(platform::File& file, std::u16string& error) = 0;

  virtual bool BeginBackup(std::u16string path, platform::File& file, std::u16string& error) = 0;
  virtual bool ReserveHeader(platform::File& file, std::u16string& error) = 0;
  virtual bool WriteTotal(platform::File& file, uint32_t total, std::u16string& error) = 0;
  virtual bool WriteSms(platform::File& file, const OutgoingMessage& message, std::u16string& error) = 0;
  virtual bool WriteValidate(platform::File& file, std::u16string& error) = 0;
  // Syncs the written file and puts it in place of the target; fails with
  // kPublishErrorPrefix and the system message.
  virtual bool PublishBackup(platform::File& file, std::u16string& error) = 0;
  // Closes the file; one not published is discarded.
  virtual bool EndBackup(platform::File& file, std::u16string& error) = 0;

  // Lets WriteSms hold up to about |bytes| of messages before writing them; 0, the
  // default, hands every operation's bytes over before it returns. Set before
  // BeginBackup; kept for later files.
  void HoldMessages(size_t bytes) { hold_limit_ = bytes; }
  // Hands every held byte over. On failure |error| is the failing field's text and
  // UntakenMessage names its message; nothing stays held either way. WriteValidate
  // and PublishBackup do this first themselves.
  bool FlushHeld(std::u16string& error);
  // After a failed write of message bytes since BeginBackup: the WriteSms call,
  // counted from 1, whose bytes the system did not all take, and the text of that
  // failure; 0 and "" otherwise.
  uint32_t UntakenMessage() const { return untaken_message_; }
  const std::u16string& UntakenError() const { return untaken_error_; }

  // A format whose count is only a hint (the Android XML backup) returns false here;
  // a reading loop then asks HasNextMessage before each message and ends on false,
  // instead of reading exactly ReadTotal's count. HasNextMessage may read ahead; when
  // that fails it returns true, so that the ReadSms that follows reports the failure.
  virtual bool CountIsExact() const { return true; }
  virtual bool HasNextMessage(platform::File&) { return false; }
  // What the message ReadSms gave last holds beyond its record (an MMS's attributes,
  // addresses and parts); null for a plain message and for formats without such
  // content. Valid until the next HasNextMessage, ReadSms or EndRestore.
  // Whoever reads it may fill in what the reader leaves open (the parts' digests).
  virtual MmsContent* ReadContent() { return nullptr; }
  // What the reader noticed in the messages read so far, until EndRestore; nothing for
  // formats whose records are taken as they stand.
  virtual ReadRemarks Remarks() const { return {}; }
  // Set after BeginRestore: a reader that can tell a fault in the file's bytes from
  // the messages before it then ends there, as if the file did, instead of failing;
  // Remarks names the fault. Other faults still fail. Formats that cannot tell
  // (whose every fault is the file's whole) ignore it.
  virtual void SalvageBeforeFault(bool) {}
  // The writer's direct path for messages with UTF-8 texts, when it has one for its
  // current settings; null otherwise. Lives as long as the object.
  virtual Utf8MessageWriter* Utf8Writer() { return nullptr; }
  // Whether WriteSms writes a message's parts (OutgoingMessage::Mms); the others write
  // text only, and the job reports the attachments left out.
  virtual bool WritesParts() const { return false; }

 protected:
  // Creates |file| as the replacement of |path| (false with the last error set), and
  // publishes it after the held bytes; for the formats' Begin and Publish operations.
  bool CreateBackupFile(const std::u16string& path, platform::File& file);
  bool PublishBackupFile(platform::File& file, std::u16string& error);
  // WriteSms's bytes, called once for each call that gets as far as writing: held,
  // or written with everything held before them. All go to the one |file| of the
  // backup. Fails as a write of them and of the held ones would.
  bool EmitMessage(FieldBuffer& buffer, platform::File& file, std::u16string& error);
  // More bytes of the message the last EmitMessage began, for a message too large to
  // collect whole (an attachment streamed in pieces): counted as that message.
  bool EmitMoreOfMessage(FieldBuffer& buffer, platform::File& file, std::u16string& error);

 private:
  size_t hold_limit_ = 0;
  FieldBuffer held_;
  platform::File* held_file_ = nullptr;  // where the held bytes go
  uint32_t messages_ = 0;                // EmitMessage calls since BeginBackup
  uint32_t untaken_message_ = 0;
  std::u16string untaken_error_;
};

// Formats that only write: every restore operation fails at once, touching nothing.
class CWriteOnlyIo : public CSmsIoBase {
 public:
  bool BeginRestore(std::u16string, platform::File&, std::u16string&) override { return false; }
  bool ReadSms(platform::File&, SmsMessage&, RecipientList&, std::u16string&) override { return false; }
  bool ReadValidate(platform::File&, std::u16string&) override { return false; }
  bool ReadTotal(platform::File&, uint32_t&, std::u16string&) override { return false; }
  bool EndRestore(platform::File&, std::u16string&) override { return false; }
  // Nothing to reserve, count or validate.
  bool ReserveHeader(platform::File&, std::u16string&) override { return true; }
  bool WriteTotal(platform::File&, uint32_t, std::u16string&) override { return true; }
  bool WriteValidate(platform::File&, std::u16string&) override { return true; }
};

}  // namespace formats
