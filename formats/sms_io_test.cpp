#include "formats/sms_io.h"

#include <gtest/gtest.h>

#include "formats/test_support.h"
#include "platform/code_page.h"

namespace formats {
namespace {

using testing::Describe;
using testing::ReadAll;
using testing::SampleMessage;
using testing::StoredMessage;

class SmsIoTest : public testing::FileTest {
 protected:
  CSmsIo io_;
};

TEST_F(SmsIoTest, EmptyBackupIsTwentyBytesAndReadsBack) {
  ASSERT_EQ(testing::WriteAll(io_, path_, {}), u"");
  EXPECT_EQ(Bytes().size(), 20u);
  const auto result = ReadAll(io_, path_);
  EXPECT_EQ(result.error, u"");
  EXPECT_EQ(result.total, 0);
}

TEST_F(SmsIoTest, RoundTripKeepsFieldsAndLosesOnlyWhatTheFormatCannotHold) {
  StoredMessage plain = SampleMessage(1);
  plain.record.Folder = u"Inbox\\Family\\Old";
  plain.record.Subject = u"two\r\nlines and a \"quote\"";

  StoredMessage empty;  // every text empty, no recipients
  empty.record.MsgFlag = 0xFFFFFFFF;

  StoredMessage broken = SampleMessage(3);
  broken.record.Sender = u"Ann\nMarie";  // line breaks inside names cross lines
  broken.recipients[0].RecName = u"Bob\r\nby";
  broken.record.Subject = u"Caf\u00e9 \u4e2d\u6587";

  ASSERT_EQ(testing::WriteAll(io_, path_, {plain, empty, broken}), u"");
  const auto result = ReadAll(io_, path_);
  ASSERT_EQ(result.error, u"");
  ASSERT_EQ(result.messages.size(), 3u);
  EXPECT_EQ(Describe(result.messages[0]), Describe(plain));
  EXPECT_EQ(Describe(result.messages[1]), Describe(empty));

  StoredMessage expected = broken;
  expected.record.Sender = u"Ann Marie";
  expected.recipients[0].RecName = u"Bob by";  // the break's CR is dropped, the LF becomes a space
  expected.record.Subject = u"Caf\u00e9 ??";
  EXPECT_EQ(Describe(result.messages[2]), Describe(expected));
  // An empty sender is written as two quotes and an empty pair of brackets.
  EXPECT_NE(Bytes().find("\n\"\" <>\n"), std::string::npos);
}

TEST_F(SmsIoTest, DoubleByteCodePageKeepsItsCharacters) {
  const auto page = platform::CodePage::Load(936);
  ASSERT_TRUE(page);
  platform::CodePage::OverrideAnsiForTesting(page.get());
  StoredMessage m = SampleMessage(1);
  m.record.Sender = u"\u738b\u5c0f\u660e";
  m.record.Subject = u"\u4f60\u597d\uff0c\u4e16\u754c";
  m.recipients[0].RecName = u"\u674e";
  const std::u16string error = testing::WriteAll(io_, path_, {m});
  const auto result = ReadAll(io_, path_);
  platform::CodePage::OverrideAnsiForTesting(nullptr);
  ASSERT_EQ(error, u"");
  ASSERT_EQ(result.error, u"");
  EXPECT_EQ(Describe(result.messages.at(0)), Describe(m));
}

TEST_F(SmsIoTest, LongSenderNameIsCutAndReadsBackCut) {
  StoredMessage m = SampleMessage(1);
  m.record.Sender = std::u16string(3000, u'x');
  StoredMessage next = SampleMessage(2);
  ASSERT_EQ(testing::WriteAll(io_, path_, {m, next}), u"");
  const auto result = ReadAll(io_, path_);
  ASSERT_EQ(result.error, u"");
  EXPECT_EQ(result.messages.at(0).record.Sender.size(), 1023u - 5 - m.record.SendAddress.size());
  EXPECT_EQ(Describe(result.messages.at(1)), Describe(next));
}

TEST_F(SmsIoTest, ValidationBindsTheFileToItsSize) {
  ASSERT_EQ(testing::WriteAll(io_, path_, {SampleMessage(1)}), u"");
  const std::string good = Bytes();
  SetBytes(good + "x");
  EXPECT_EQ(ReadAll(io_, path_).error, u"File Validation Failed.");
  SetBytes(good.substr(0, good.size() - 1));
  EXPECT_EQ(ReadAll(io_, path_).error, u"File Validation Failed.");
  SetBytes("short");
  EXPECT_EQ(ReadAll(io_, path_).error, u"Read validate info error, The file ended before all expected data was read.");
}

TEST_F(SmsIoTest, DamagedFilesFailWithTheFieldsText) {
  ASSERT_EQ(testing::WriteAll(io_, path_, {SampleMessage(1), SampleMessage(2)}), u"");
  const std::string good = Bytes();
  const std::u16string eof = u"The file ended before all expected data was read.";

  std::string more = good;  // a count beyond the messages present
  more[16] = 3;
  SetBytes(more);
  auto result = ReadAll(io_, path_);
  EXPECT_EQ(result.failed_at, 3);
  EXPECT_EQ(result.error, u"read m-time-low error, " + eof);

  std::string huge = good;  // the last text length at its largest value
  const size_t length_at = good.rfind("Message number 2") - 4;
  huge.replace(length_at, 4, "\xff\xff\xff\xff");
  SetBytes(huge);
  result = ReadAll(io_, path_);
  EXPECT_EQ(result.failed_at, 2);
  EXPECT_EQ(result.error, u"read subject error, " + eof);

  std::string cut = good.substr(0, good.rfind("Anna") + 2);  // inside the last sender line
  testing::ResealSms(cut);
  SetBytes(cut);
  result = ReadAll(io_, path_);
  EXPECT_EQ(result.failed_at, 2);
  EXPECT_EQ(result.error, u"fix sender error.");
}

TEST_F(SmsIoTest, EveryCutFailsCleanly) {
  ASSERT_EQ(testing::WriteAll(io_, path_, {SampleMessage(1), SampleMessage(2)}), u"");
  const std::string good = Bytes();
  for (size_t size = 0; size < good.size(); ++size) {
    std::string cut = good.substr(0, size);
    if (size >= 16) testing::ResealSms(cut);
    SetBytes(cut);
    const auto result = ReadAll(io_, path_);
    EXPECT_NE(result.error, u"") << "cut at " << size;
  }
}

TEST_F(SmsIoTest, SemicolonInARecipientNameSpoilsTheRestOfTheFile) {
  StoredMessage m = SampleMessage(1);
  m.recipients[0].RecName = u"Bob; Jr";
  ASSERT_EQ(testing::WriteAll(io_, path_, {m, SampleMessage(2)}), u"");
  const auto result = ReadAll(io_, path_);
  EXPECT_EQ(result.failed_at, 1);
  EXPECT_EQ(result.error, u"fix rcp error.");
}

TEST_F(SmsIoTest, OpenFailuresNameTheResourceText) {
  platform::File file;
  std::u16string error;
  EXPECT_FALSE(io_.BeginRestore(dir_.File("missing.sms"), file, error));
  EXPECT_EQ(error, u"Write to file failed., No such file or directory");
  EXPECT_FALSE(io_.BeginBackup(dir_.File(""), file, error));
  EXPECT_EQ(error, u"Write to file failed.,Is a directory");
}

TEST_F(SmsIoTest, WriteFailureNamesTheFieldTheSystemRefused) {
  const StoredMessage m = SampleMessage(1);
  ASSERT_EQ(testing::WriteAll(io_, path_, {m}), u"");
  const std::string good = Bytes();
  const struct {
    size_t limit;
    std::u16string error;
  } cases[] = {
      {16, u"write sms total numbers error, "},
      {20, u"write msg class error, "},
      {good.find("Inbox"), u"write folder name error, "},
      {good.find("Inbox") + 6 + 16, u"write flag error, "},
      {good.find("\"Bob\"") + 3, u"write rcps error, "},
      {good.find("\"Anna\""), u"write sender info error, "},
      {good.find("Message number") - 1, u"write subject len error, "},
      {good.find("Message number") + 4, u"write subject error, "},
  };
  for (const auto& c : cases) {
    std::u16string error;
    {
      testing::ScopedFileSizeLimit limit(c.limit);
      error = testing::WriteAll(io_, path_, {m});
    }
    EXPECT_EQ(error, c.error + u"File too large") << "limit " << c.limit;
  }
}

TEST_F(SmsIoTest, RecipientQueryFailureKeepsTheFieldsWrittenBeforeIt) {
  testing::MemoryRecipientSource source;
  source.fail = true;
  const StoredMessage m = SampleMessage(1);
  platform::File file;
  std::u16string error, ignored;
  ASSERT_TRUE(io_.BeginBackup(path_, file, error));
  ASSERT_TRUE(io_.ReserveHeader(file, error));
  ASSERT_TRUE(io_.WriteTotal(file, 1, error));
  EXPECT_FALSE(io_.WriteSms(file, RecordMessage(m.record, source), error));
  io_.PublishBackup(file, ignored);  // only to look at what the failed message left
  io_.EndBackup(file, ignored);
  EXPECT_EQ(error, u"get msg rcps error, database is locked");
  EXPECT_EQ(Bytes().size(), 20u + 12 + 6 + 24);  // class and folder lines, six numbers
}

}  // namespace
}  // namespace formats
