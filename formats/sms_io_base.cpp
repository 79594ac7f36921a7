#include "formats/sms_io_base.h"

#include "platform/system_message.h"

namespace formats {

bool CSmsIoBase::CreateBackupFile(const std::u16string& path, platform::File& file) {
  return file.CreateReplacement(path);
}

bool CSmsIoBase::PublishBackupFile(platform::File& file, std::u16string& error) {
  if (!file.Publish()) {
    error = kPublishErrorPrefix + platform::SystemMessage();
    return false;
  }
  return true;
}

}  // namespace formats
