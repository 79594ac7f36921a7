// Fixtures shared by the tests of the formats and of the programs built on them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "formats/record_message.h"
#include "formats/sms_io_base.h"

namespace formats::testing {

// The .csv title line as every encoding writes it (it is ASCII), spelled out apart
// from the writer's own constant.
inline const std::string kCsvTitle =
    "\"Class Name\",\"Folder\",\"Modify Time\",\"Delivery Time\",\"Msg Flag\",\"Recipients\","
    "\"Sender Name\",Sender Number,\"Subject\"\n";

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::filesystem::path path() const { return path_; }
  std::u16string File(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

// Recipients kept in memory by message id; can be told to fail like a store query.
class MemoryRecipientSource final : public RecipientSource {
 public:
  void Add(int64_t msg_id, std::u16string name, std::u16string address, uint32_t flag);
  bool LoadRecipients(int64_t msg_id, RecipientList& out, std::u16string& store_error) override;
  bool fail = false;

 private:
  std::map<int64_t, std::vector<SmsRecipient>> recipients_;
};

// A stored message and its recipients, as the tests write and read them.
struct StoredMessage {
  SmsMessage record;
  std::vector<SmsRecipient> recipients;
};

StoredMessage SampleMessage(int32_t id);

// Every field of a message and its recipients in one UTF-8 text (MsgID and the
// store's row ids left out), so that tests compare whole messages and see the diff.
std::string Describe(const StoredMessage& message);

// Writes |messages| through |io| in the jobs' order, publishing the file only when
// every step succeeded; returns the first error or "".
std::u16string WriteAll(CSmsIoBase& io, const std::u16string& path,
                        const std::vector<StoredMessage>& messages);

// Reads a file through |io| in the jobs' order: by the count, or while a format whose
// count is only a hint has a next message. |error| is "" when every message was read; otherwise the failing message's number is in |failed_at| (0 for
// the header).
struct ReadResult {
  int64_t total = -1;  // -1 until the count was read
  std::vector<StoredMessage> messages;
  std::u16string error;
  int64_t failed_at = 0;
};
ReadResult ReadAll(CSmsIoBase& io, const std::u16string& path);

// Makes the operating system refuse file bytes beyond |bytes| (writes fail with
// "File too large") while the object lives.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(uint64_t bytes);
  ~ScopedFileSizeLimit();
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

 private:
  uint64_t old_soft_limit_;
  void (*old_handler_)(int);
};

// Lets the operating system end the process with SIGXFSZ once a file would grow past
// |bytes|: a kill in the middle of a write. For a death-test child only.
void DieWhenAFileGrowsPast(uint64_t bytes);

// Gives a .sms or .usms image the validation block of its current size, so that
// tests and fuzzers can damage the body and still reach the reader.
void ResealSms(std::string& bytes);
void ResealUsms(std::string& bytes);

std::string ReadFileBytes(const std::u16string& path);
void WriteFileBytes(const std::u16string& path, const std::string& bytes);

// A test around one file in a fresh folder.
class FileTest : public ::testing::Test {
 protected:
  std::string Bytes() const { return ReadFileBytes(path_); }
  void SetBytes(const std::string& bytes) const { WriteFileBytes(path_, bytes); }

  TempDir dir_;
  std::u16string path_ = dir_.File("messages");
};

}  // namespace formats::testing
