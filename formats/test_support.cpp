/*
 * Implements the shared test fixtures: a temporary folder, an in-memory recipient source, a sample
 * message, a text dump for comparing messages, and drivers that write and read whole files through
 * any CSmsIoBase in the jobs' order. POSIX resource limits make writes fail, or kill the process,
 * at a chosen file size. The Reseal helpers recompute an image's leading 16-byte MD5 validation
 * block for its current size, so a damaged body still reaches the reader.
 */
#include "formats/test_support.h"

#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <random>
#include <sstream>

#include "formats/crypto.h"
#include "formats/little_endian.h"
#include "formats/validation_constants.h"
#include "platform/file_time.h"
#include "platform/wide_text.h"

namespace formats::testing {

TempDir::TempDir() {
  // Two random numbers in the name make it unlikely that concurrent test processes share a folder.
  std::random_device rd;
  path_ = std::filesystem::temp_directory_path() /
          ("smskeep-test-" + std::to_string(rd()) + std::to_string(rd()));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::u16string TempDir::File(const std::string& name) const {
  return platform::Utf8ToUtf16((path_ / name).string());
}

void MemoryRecipientSource::Add(int64_t msg_id, std::u16string name, std::u16string address,
                                uint32_t flag) {
  SmsRecipient r;
  r.RecName = std::move(name);
  r.RecAddress = std::move(address);
  r.RecFlag = flag;
  r.MsgID = msg_id;
  recipients_[msg_id].push_back(std::move(r));
}

bool MemoryRecipientSource::LoadRecipients(int64_t msg_id, RecipientList& out,
                                           std::u16string& store_error) {
  if (fail) {
    store_error = u"database is locked";
    return false;
  }
  // For an unknown id, operator[] inserts an empty list, so a message without recipients loads
  // none and succeeds.
  for (const auto& r : recipients_[msg_id]) out.push_back(std::make_unique<SmsRecipient>(r));
  return true;
}

StoredMessage SampleMessage(int32_t id) {
  StoredMessage m;
  m.record.MsgID = id;
  m.record.MsgClass = u"IPM.SMStext";
  m.record.Folder = u"Inbox";
  m.record.Sender = u"Anna";
  m.record.SendAddress = u"+4915112345" + platform::DecimalText(id);
  m.record.Subject = u"Message number " + platform::DecimalText(id);
  // Each id lies one second (10,000,000 ticks of 100 ns) after the previous one, and delivery is 5
  // seconds before modification. For example, id 3 gets 12:30:03 and 12:29:58.
  const uint64_t t = platform::CivilToFileTime({2024, 3, 1, 12, 30, 0}) + uint64_t(id) * 10'000'000;
  m.record.LWMTime = platform::FileTimeLow(t);
  m.record.HWMTime = platform::FileTimeHigh(t);
  m.record.LWDTime = platform::FileTimeLow(t - 50'000'000);
  m.record.HWDTime = platform::FileTimeHigh(t - 50'000'000);
  m.record.MsgFlag = 0x21;
  m.record.MsgSize = 100 + id;
  SmsRecipient r;
  r.RecName = u"Bob";
  r.RecAddress = u"+4930123456";
  r.RecFlag = 1;
  m.recipients.push_back(r);
  return m;
}

std::string Describe(const StoredMessage& m) {
  using platform::Utf16ToUtf8;
  const SmsMessage& r = m.record;
  std::ostringstream s;
  s << "class=" << Utf16ToUtf8(r.MsgClass) << "|folder=" << Utf16ToUtf8(r.Folder)
    << "|mtime=" << r.HWMTime << ":" << r.LWMTime << "|dtime=" << r.HWDTime << ":" << r.LWDTime
    << "|flag=" << r.MsgFlag << "|size=" << r.MsgSize << "|sender=" << Utf16ToUtf8(r.Sender)
    << "|address=" << Utf16ToUtf8(r.SendAddress) << "|text=" << Utf16ToUtf8(r.Subject);
  for (const auto& rcp : m.recipients) {
    s << "|rcp=" << Utf16ToUtf8(rcp.RecName) << "," << Utf16ToUtf8(rcp.RecAddress) << "," << rcp.RecFlag;
  }
  return s.str();
}

std::u16string WriteAll(CSmsIoBase& io, const std::u16string& path,
                        const std::vector<StoredMessage>& messages) {
  MemoryRecipientSource source;
  for (const auto& m : messages) {
    // Recipients are keyed by MsgID, so two messages with the same id would each get both sets.
    for (const auto& r : m.recipients) source.Add(m.record.MsgID, r.RecName, r.RecAddress, r.RecFlag);
  }
  platform::File file;
  std::u16string error, ignored;
  // A failed BeginBackup leaves nothing to end, so this returns before EndBackup.
  if (!io.BeginBackup(path, file, error)) return error;
  bool ok = io.ReserveHeader(file, error) &&
            io.WriteTotal(file, static_cast<uint32_t>(messages.size()), error);
  for (size_t i = 0; ok && i < messages.size(); ++i) {
    ok = io.WriteSms(file, RecordMessage(messages[i].record, source), error);
  }
  // Publishing happens only after every earlier step succeeded. Otherwise EndBackup discards the
  // written bytes and the target stays as it was.
  ok = ok && io.WriteValidate(file, error) && io.PublishBackup(file, error);
  // EndBackup's own error is ignored, so the first failure is the one returned.
  io.EndBackup(file, ignored);
  return ok ? std::u16string() : error;
}

ReadResult ReadAll(CSmsIoBase& io, const std::u16string& path) {
  ReadResult result;
  platform::File file;
  std::u16string ignored;
  if (!io.BeginRestore(path, file, result.error)) return result;
  uint32_t total = 0;
  if (io.ReadValidate(file, result.error) && io.ReadTotal(file, total, result.error)) {
    result.total = total;
    const bool exact = io.CountIsExact();
    // i counts from 1 so that failed_at is the message's number. A count that is only a hint is
    // replaced by asking HasNextMessage before each message.
    for (uint32_t i = 1; exact ? i <= total : io.HasNextMessage(file); ++i) {
      StoredMessage m;
      RecipientList recipients;
      if (!io.ReadSms(file, m.record, recipients, result.error)) {
        result.failed_at = static_cast<int64_t>(i);
        break;
      }
      // Copies the recipients out of the owning list, which frees them at the end of this
      // iteration.
      for (const auto& r : recipients) m.recipients.push_back(*r);
      result.messages.push_back(std::move(m));
    }
  }
  // Runs after a failed read too, since BeginRestore succeeded.
  io.EndRestore(file, ignored);
  return result;
}

ScopedFileSizeLimit::ScopedFileSizeLimit(uint64_t bytes) {
  struct rlimit limit {};
  // Only the soft limit changes, and the destructor restores it. Ignoring SIGXFSZ makes an
  // oversized write fail instead of ending the process.
  getrlimit(RLIMIT_FSIZE, &limit);
  old_soft_limit_ = limit.rlim_cur;
  limit.rlim_cur = bytes;
  setrlimit(RLIMIT_FSIZE, &limit);
  old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
}

ScopedFileSizeLimit::~ScopedFileSizeLimit() {
  struct rlimit limit {};
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = old_soft_limit_;
  setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, old_handler_);
}

void DieWhenAFileGrowsPast(uint64_t bytes) {
  // Core dumps are switched off so that the expected kill leaves no core file behind.
  const struct rlimit no_core {0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  struct rlimit limit {};
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = bytes;
  setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, SIG_DFL);
}

void ResealSms(std::string& bytes) {
  // An image shorter than 16 bytes is padded with zeros to make room for the block.
  if (bytes.size() < 16) bytes.resize(16, '\0');
  // The hashed text is the image's whole size in decimal, block included, followed by
  // kSmsValidationText.
  const std::string text = std::to_string(static_cast<int32_t>(bytes.size())) + std::string(kSmsValidationText);
  const Md5Digest digest = Md5(text);
  bytes.replace(0, 16, reinterpret_cast<const char*>(digest.data()), 16);
}

void ResealUsms(std::string& bytes) {
  if (bytes.size() < 16) bytes.resize(16, '\0');
  // The .usms block hashes the size plus kUsmsValidationAddend, stored as four little-endian
  // bytes.
  const uint32_t sum = static_cast<uint32_t>(bytes.size()) + kUsmsValidationAddend;
  char le[4];
  StoreLE32(sum, le);
  const Md5Digest digest = Md5(std::string_view(le, 4));
  bytes.replace(0, 16, reinterpret_cast<const char*>(digest.data()), 16);
}

std::string ReadFileBytes(const std::u16string& path) {
  std::ifstream in(platform::Utf16ToUtf8(path), std::ios::binary);
  std::ostringstream s;
  // A file that cannot be opened gives an empty string.
  s << in.rdbuf();
  return s.str();
}

void WriteFileBytes(const std::u16string& path, const std::string& bytes) {
  std::ofstream out(platform::Utf16ToUtf8(path), std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace formats::testing
