#include "formats/esms_io.h"

#include <gtest/gtest.h>

#include "formats/encoding.h"
#include "formats/little_endian.h"
#include "formats/test_support.h"
#include "formats/validation_constants.h"

namespace formats {
namespace {

using testing::Describe;
using testing::ReadAll;
using testing::SampleMessage;
using testing::StoredMessage;

uint32_t U32At(const std::string& bytes, size_t at) {
  return LoadLE32(reinterpret_cast<const unsigned char*>(bytes.data()) + at);
}

// A message without recipients whose .usms record takes 38 + 2 * |text length| bytes.
StoredMessage MessageWithRecordSize(size_t size) {
  StoredMessage m;
  m.record.Subject = std::u16string((size - 38) / 2, u'x');
  return m;
}

class ESmsIoTest : public testing::FileTest {
 protected:
  CESmsIo io_{u"tqv"};
};

TEST_F(ESmsIoTest, EmptyBackupIsThirtySixBytes) {
  ASSERT_EQ(testing::WriteAll(io_, path_, {}), u"");
  EXPECT_EQ(Bytes().size(), 36u);
  EXPECT_EQ(ReadAll(io_, path_).error, u"");
}

// The count is unsigned: one of 2^31 or more fails at its first missing message.
TEST_F(ESmsIoTest, HugeCountFailsAtTheFirstMissingMessage) {
  ASSERT_EQ(testing::WriteAll(io_, path_, {}), u"");
  for (const uint32_t huge : {0x80000000u, 0xFFFFFFFFu}) {
    std::string bytes = Bytes();
    for (int k = 0; k < 4; ++k) bytes[32 + k] = static_cast<char>(huge >> (8 * k));
    SetBytes(bytes);
    const auto result = ReadAll(io_, path_);
    EXPECT_EQ(result.total, huge);
    EXPECT_EQ(result.failed_at, 1);
    EXPECT_TRUE(result.error.starts_with(u"read sms error(get ecryption), "));
  }
}

TEST_F(ESmsIoTest, RoundTripAndRecordLengths) {
  StoredMessage wide = SampleMessage(1);
  wide.record.Subject = u"\u4f60\u597d \U0001F600\r\nbye";
  ASSERT_EQ(testing::WriteAll(io_, path_, {MessageWithRecordSize(100), MessageWithRecordSize(96), wide}), u"");
  const std::string bytes = Bytes();
  EXPECT_EQ(U32At(bytes, 36), 112u);
  EXPECT_EQ(U32At(bytes, 36 + 4 + 112), 96u);

  const auto result = ReadAll(io_, path_);
  ASSERT_EQ(result.error, u"");
  ASSERT_EQ(result.messages.size(), 3u);
  EXPECT_EQ(Describe(result.messages[0]), Describe(MessageWithRecordSize(100)));
  EXPECT_EQ(Describe(result.messages[2]), Describe(wide));
}

TEST_F(ESmsIoTest, SameMessageEncryptsTheSameWay) {
  ASSERT_EQ(testing::WriteAll(io_, path_, {SampleMessage(1), SampleMessage(1)}), u"");
  const std::string bytes = Bytes();
  const uint32_t length = U32At(bytes, 36);
  EXPECT_EQ(bytes.substr(40, length), bytes.substr(40 + length + 4, length));
}

TEST_F(ESmsIoTest, PassphraseDecidesTheValidationBlock) {
  ASSERT_EQ(testing::WriteAll(io_, path_, {SampleMessage(1)}), u"");
  const std::string first = Bytes();
  const std::u16string other_path = dir_.File("other.esms");
  CESmsIo other(u"Geheimnis \u00e4\U0001F511");
  ASSERT_EQ(testing::WriteAll(other, other_path, {}), u"");
  const std::string second = testing::ReadFileBytes(other_path);
  EXPECT_NE(first.substr(0, 32), second.substr(0, 32));

  CESmsIo same(u"tqv");
  ASSERT_EQ(testing::WriteAll(same, other_path, {}), u"");
  EXPECT_EQ(first.substr(0, 32), testing::ReadFileBytes(other_path).substr(0, 32));

  const auto wrong = ReadAll(other, path_);
  EXPECT_EQ(wrong.error, u"File Validation Failed.");
  EXPECT_TRUE(wrong.messages.empty());

  // The key is the MD5 of the per-unit UTF-8 bytes: a character outside the Basic
  // Multilingual Plane counts as two three-byte sequences.
  std::string key_text;
  AppendPerUnitUtf8(u"Geheimnis \u00e4\U0001F511", key_text);
  EXPECT_EQ(key_text, "Geheimnis \xc3\xa4\xed\xa0\xbd\xed\xb4\x91");
  const Md5Digest key = Md5(key_text);
  AesKey aes;
  std::copy(key.begin(), key.end(), aes.begin());
  EXPECT_EQ(AesDecryptEcb(aes, second.substr(0, 32)), kEsmsValidationText);
}

TEST_F(ESmsIoTest, DamagedRecordsFailWithoutReadingPastThem) {
  ASSERT_EQ(testing::WriteAll(io_, path_, {SampleMessage(1)}), u"");
  const std::string good = Bytes();
  const std::u16string prefix = u"read sms error(get ecryption), ";
  const struct {
    std::string bytes;
    std::u16string error;
  } cases[] = {
      {good.substr(0, 36) + "\xff\xff\xff\x7f" + good.substr(40),
       prefix + u"The file ended before all expected data was read."},
      {good.substr(0, 36) + std::string("\x0f\x00\x00\x00", 4) + good.substr(40),
       prefix + u"the record length is not a multiple of 16."},
      {good.substr(0, 36) + std::string("\x10\x00\x00\x00", 4) + good.substr(40, 16),
       prefix + u"the record ended before its last field."},
      {good.substr(0, 30), u"read validate info error, The file ended before all expected data was read."},
      {good.substr(0, 34), u"read total error, The file ended before all expected data was read."},
  };
  for (const auto& c : cases) {
    SetBytes(c.bytes);
    EXPECT_EQ(ReadAll(io_, path_).error, c.error);
  }
}

TEST_F(ESmsIoTest, EveryCutFailsCleanly) {
  ASSERT_EQ(testing::WriteAll(io_, path_, {SampleMessage(1), SampleMessage(2)}), u"");
  const std::string good = Bytes();
  for (size_t size = 0; size < good.size(); ++size) {
    SetBytes(good.substr(0, size));
    const auto result = ReadAll(io_, path_);
    EXPECT_NE(result.error, u"") << "cut at " << size;
    EXPECT_LE(result.messages.size(), 1u);
  }
}

TEST_F(ESmsIoTest, FailuresAndTheirTexts) {
  platform::File file;
  std::u16string error;
  EXPECT_FALSE(io_.BeginRestore(dir_.File("missing.esms"), file, error));
  EXPECT_EQ(error, u"open file to read error, No such file or directory");
  EXPECT_FALSE(io_.BeginBackup(dir_.File(""), file, error));
  EXPECT_EQ(error, u"open file to write error, Is a directory");
  const struct {
    size_t limit;
    std::u16string error;
  } cases[] = {
      {0, u"write validate error, File too large"},
      {32, u"write total error, File too large"},
      {40, u"write sms error, File too large"},
  };
  for (const auto& c : cases) {
    testing::ScopedFileSizeLimit limit(c.limit);
    EXPECT_EQ(testing::WriteAll(io_, path_, {SampleMessage(1)}), c.error);
  }
}

TEST(EsmsPassphraseSettingTest, DefaultsToItsSettingValue) {
  if (std::getenv("PARCELKEEP_ESMS_PASSPHRASE")) GTEST_SKIP() << "passphrase set by the environment";
  EXPECT_EQ(EsmsPassphraseSetting(), u"tqv");
}

}  // namespace
}  // namespace formats
