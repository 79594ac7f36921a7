/*
 * Tests the encrypted format: the record lengths stored in the file, the read-back of what was
 * written, that equal messages encrypt to equal bytes, and that the passphrase alone decides the
 * validation block.
 */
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

// Reads the little-endian 32-bit value at byte offset at.
uint32_t U32At(const std::string& bytes, size_t at) {
  return LoadLE32(reinterpret_cast<const unsigned char*>(bytes.data()) + at);
}

// A message without recipients whose .usms record takes 38 + 2 * |text length| bytes.
StoredMessage MessageWithRecordSize(size_t size) {
  // Size 100 gives 31 units of text and size 96 gives 29.
  StoredMessage m;
  m.record.Subject = std::u16string((size - 38) / 2, u'x');
  return m;
}

class ESmsIoTest : public testing::FileTest {
 protected:
  CESmsIo io_{u"tqv"};
};

TEST_F(ESmsIoTest, RoundTripAndRecordLengths) {
  StoredMessage wide = SampleMessage(1);
  wide.record.Subject = u"\u4f60\u597d \U0001F600\r\nbye";
  // The expected lengths are 112 for the 100-byte record, rounded up to whole blocks, and 96 for
  // the 96-byte one.
  ASSERT_EQ(testing::WriteAll(io_, path_, {MessageWithRecordSize(100), MessageWithRecordSize(96), wide}), u"");
  const std::string bytes = Bytes();
  // Offset 36 is the 32-byte validation block plus the 4-byte count.
  EXPECT_EQ(U32At(bytes, 36), 112u);
  // The second length follows the first record's 4-byte length and 112 bytes.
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
  // ECB under a fixed key turns equal records into equal ciphertext. The second record starts 4
  // bytes after the end of the first.
  EXPECT_EQ(bytes.substr(40, length), bytes.substr(40 + length + 4, length));
}

TEST_F(ESmsIoTest, PassphraseDecidesTheValidationBlock) {
  ASSERT_EQ(testing::WriteAll(io_, path_, {SampleMessage(1)}), u"");
  const std::string first = Bytes();
  const std::u16string other_path = dir_.File("other.esms");
  CESmsIo other(u"Geheimnis \u00e4\U0001F511");
  // An export with no messages still writes the validation block, which is all this test compares.
  ASSERT_EQ(testing::WriteAll(other, other_path, {}), u"");
  const std::string second = testing::ReadFileBytes(other_path);
  EXPECT_NE(first.substr(0, 32), second.substr(0, 32));

  CESmsIo same(u"tqv");
  ASSERT_EQ(testing::WriteAll(same, other_path, {}), u"");
  EXPECT_EQ(first.substr(0, 32), testing::ReadFileBytes(other_path).substr(0, 32));

  // Reading with the other passphrase stops at validation, before any message is read.
  const auto wrong = ReadAll(other, path_);
  EXPECT_EQ(wrong.error, u"File Validation Failed.");
  EXPECT_TRUE(wrong.messages.empty());

  // The key is the MD5 of the per-unit UTF-8 bytes: a character outside the Basic
  // Multilingual Plane counts as two three-byte sequences.
  std::string key_text;
  AppendPerUnitUtf8(u"Geheimnis \u00e4\U0001F511", key_text);
  // ä becomes C3 A4, and the character outside the Basic Multilingual Plane becomes two three-byte
  // sequences.
  EXPECT_EQ(key_text, "Geheimnis \xc3\xa4\xed\xa0\xbd\xed\xb4\x91");
  const Md5Digest key = Md5(key_text);
  AesKey aes;
  std::copy(key.begin(), key.end(), aes.begin());
  // Decrypts with a key built here, not taken from CESmsIo, so the key rule itself is checked.
  EXPECT_EQ(AesDecryptEcb(aes, second.substr(0, 32)), kEsmsValidationText);
}

TEST(EsmsPassphraseSettingTest, DefaultsToItsSettingValue) {
  // Skips rather than fails when the environment supplies a passphrase.
  if (std::getenv("PARCELKEEP_ESMS_PASSPHRASE")) GTEST_SKIP() << "passphrase set by the environment";
  EXPECT_EQ(EsmsPassphraseSetting(), u"tqv");
}

}  // namespace
}  // namespace formats
