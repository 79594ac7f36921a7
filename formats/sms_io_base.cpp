/*
 * Shares the holding of WriteSms bytes among writers. EmitMessage and EmitMoreOfMessage gather
 * each message's fields into one held buffer and write it to the file once it reaches the hold
 * limit. FlushHeld records which message a failed write belonged to. CreateBackupFile resets all
 * of this for each backup.
 */
#include "formats/sms_io_base.h"

#include "platform/system_message.h"

namespace formats {

bool CSmsIoBase::CreateBackupFile(const std::u16string& path, platform::File& file) {
  // Clears what an earlier file left, so UntakenMessage counts this backup's WriteSms calls from 1
  // again.
  held_.Clear();
  held_file_ = nullptr;
  messages_ = 0;
  untaken_message_ = 0;
  untaken_error_.clear();
  return file.CreateReplacement(path);
}

bool CSmsIoBase::FlushHeld(std::u16string& error) {
  if (held_.empty()) return true;
  if (held_.WriteTo(*held_file_, error, &untaken_message_)) return true;
  untaken_error_ = error;
  return false;
}

bool CSmsIoBase::EmitMessage(FieldBuffer& buffer, platform::File& file, std::u16string& error) {
  held_file_ = &file;
  held_.Take(buffer, ++messages_);
  // With the default limit 0, size() < 0 is never true, so each message is written before the call
  // returns.
  return held_.size() < hold_limit_ || FlushHeld(error);
}

bool CSmsIoBase::EmitMoreOfMessage(FieldBuffer& buffer, platform::File& file, std::u16string& error) {
  held_file_ = &file;
  held_.Take(buffer, messages_);
  return held_.size() < hold_limit_ || FlushHeld(error);
}

bool CSmsIoBase::PublishBackupFile(platform::File& file, std::u16string& error) {
  if (!FlushHeld(error)) return false;
  if (!file.Publish()) {
    error = kPublishErrorPrefix + platform::SystemMessage();
    return false;
  }
  return true;
}

}  // namespace formats
