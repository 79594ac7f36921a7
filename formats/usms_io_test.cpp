/*
 * Tests CUSmsIo against files it wrote itself: a round trip of messages with any characters, files
 * cut at every length, a recipient count larger than the file, and texts that hold a zero unit.
 * WriteAll and ReadAll drive the whole backup and restore sequences. ReadAll reports the error
 * text, the messages read and, on failure, failed_at, the number of the message that failed,
 * counting from 1.
 */
#include "formats/usms_io.h"

#include <gtest/gtest.h>

#include "formats/test_support.h"

namespace formats {
namespace {

using testing::Describe;
using testing::ReadAll;
using testing::SampleMessage;
using testing::StoredMessage;

const std::u16string kEndOfFile = u"The file ended before all expected data was read.";

class USmsIoTest : public testing::FileTest {
 protected:
  CUSmsIo io_;
};

TEST_F(USmsIoTest, RoundTripKeepsEveryCharacter) {
  StoredMessage wide = SampleMessage(1);
  wide.record.Sender = u"\u738b\u5c0f\u660e \U0001F600";
  wide.record.Subject = u"line\r\nbreaks; \"quotes\" <and> \u4f60\u597d";
  wide.record.Folder = u"Sentedbox\\Arbeit\\\u00c4lter";
  wide.recipients.push_back(wide.recipients[0]);
  wide.recipients[1].RecName = u"Semi;colon\nand break";
  wide.recipients[1].RecFlag = 0xFFFFFFFF;
  StoredMessage empty;  // all texts empty: two bytes each
  ASSERT_EQ(testing::WriteAll(io_, path_, {wide, empty}), u"");

  const auto result = ReadAll(io_, path_);
  ASSERT_EQ(result.error, u"");
  ASSERT_EQ(result.messages.size(), 2u);
  EXPECT_EQ(Describe(result.messages[0]), Describe(wide));
  EXPECT_EQ(Describe(result.messages[1]), Describe(empty));
  // The empty message ends the file in 38 bytes: two empty texts (4), six 32-bit values (24),
  // three empty texts (6) and a zero recipient count (4).
  EXPECT_EQ(Bytes().substr(Bytes().size() - 38), std::string(2, '\0') + std::string(2, '\0') +
                                                     std::string(24, '\0') + std::string(6, '\0') +
                                                     std::string(4, '\0'));
}

TEST_F(USmsIoTest, CutFilesFailInTheMessageTheyCut) {
  ASSERT_EQ(testing::WriteAll(io_, path_, {SampleMessage(1), SampleMessage(2)}), u"");
  const std::string good = Bytes();
  // The last UTF-16 "Mess" lies in the second message's text, and the last "IPM" is the start of
  // its class text, where that message begins.
  const size_t second_text = good.rfind(std::string("M\0e\0s\0s", 7));
  const size_t second_start = good.rfind(std::string("I\0P\0M\0", 6));
  for (size_t size = 16; size < good.size(); ++size) {
    std::string cut = good.substr(0, size);
    testing::ResealUsms(cut);
    SetBytes(cut);
    const auto result = ReadAll(io_, path_);
    // The first 16 bytes are the digest and the next 4 the total, so a cut below 20 fails at the
    // total. After ResealUsms the expected error is never a validation failure, and each longer
    // cut fails inside the message it cuts.
    if (size < 20) {
      EXPECT_EQ(result.error, u"read total error, " + kEndOfFile);
    } else {
      EXPECT_EQ(result.error, u"read sms error, " + kEndOfFile) << "cut at " << size;
      EXPECT_EQ(result.failed_at, size >= second_start ? 2 : 1) << "cut at " << size;
    }
  }
  // Cut inside the last message's text: the first message was read.
  std::string cut = good.substr(0, second_text + 6);
  testing::ResealUsms(cut);
  SetBytes(cut);
  const auto result = ReadAll(io_, path_);
  EXPECT_EQ(result.failed_at, 2);
  EXPECT_EQ(result.messages.size(), 1u);
}

TEST_F(USmsIoTest, HugeRecipientCountStopsAtTheEndOfTheFile) {
  ASSERT_EQ(testing::WriteAll(io_, path_, {SampleMessage(1)}), u"");
  std::string bytes = Bytes();
  // The recipient count is the four bytes just before the first recipient's name.
  const size_t count_at = bytes.find(std::string("B\0o\0b\0", 6)) - 4;
  bytes.replace(count_at, 4, "\x00\x00\x80\x00", 4);  // eight million recipients
  SetBytes(bytes);
  platform::File file;
  std::u16string error;
  uint32_t total = 0;
  SmsMessage message;
  RecipientList recipients;
  ASSERT_TRUE(io_.BeginRestore(path_, file, error));
  ASSERT_TRUE(io_.ReadValidate(file, error));
  ASSERT_TRUE(io_.ReadTotal(file, total, error));
  EXPECT_FALSE(io_.ReadSms(file, message, recipients, error));
  EXPECT_EQ(error, u"read sms error, " + kEndOfFile);
  // Only the recipient read in full is kept; the loop ends at the first read past the end of the
  // file.
  EXPECT_EQ(recipients.size(), 1u);  // the one recipient really there
}

TEST_F(USmsIoTest, TextWithAZeroUnitIsWrittenUpToIt) {
  StoredMessage m = SampleMessage(1);
  m.record.Subject = std::u16string(u"before\0after", 12);
  // Only the six units before the zero are written, so the second message still starts where the
  // reader expects it.
  ASSERT_EQ(testing::WriteAll(io_, path_, {m, SampleMessage(2)}), u"");
  const auto result = ReadAll(io_, path_);
  ASSERT_EQ(result.error, u"");
  EXPECT_EQ(result.messages.at(0).record.Subject, u"before");
  EXPECT_EQ(Describe(result.messages.at(1)), Describe(SampleMessage(2)));
}

}  // namespace
}  // namespace formats
