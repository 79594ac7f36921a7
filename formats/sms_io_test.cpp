/*
 * Tests CSmsIo by writing messages with WriteAll, reading them back with ReadAll, and comparing
 * whole messages through Describe. The cases cover what survives the ANSI code page and the
 * line-per-field layout, a double-byte code page, a cut sender line, and a recipient name with a
 * semicolon.
 */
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

TEST_F(SmsIoTest, RoundTripKeepsFieldsAndLosesOnlyWhatTheFormatCannotHold) {
  StoredMessage plain = SampleMessage(1);
  plain.record.Folder = u"Inbox\\Family\\Old";
  plain.record.Subject = u"two\r\nlines and a \"quote\"";

  StoredMessage empty;  // every text empty, no recipients
  // All 32 bits set checks that the flag comes back unsigned and whole.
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
  // The test expects the ANSI code page to keep é and turn each of the two CJK characters into a
  // question mark.
  expected.record.Subject = u"Caf\u00e9 ??";
  EXPECT_EQ(Describe(result.messages[2]), Describe(expected));
  // An empty sender is written as two quotes and an empty pair of brackets.
  EXPECT_NE(Bytes().find("\n\"\" <>\n"), std::string::npos);
}

TEST_F(SmsIoTest, DoubleByteCodePageKeepsItsCharacters) {
  const auto page = platform::CodePage::Load(936);
  ASSERT_TRUE(page);
  // Code page 936 stays in force for both writing and reading. It is cleared before the asserts,
  // because a failing ASSERT returns early and would leave the override set.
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
  // With SampleMessage(1)'s 12-character address, the expected sender length is 1023 - 5 - 12 =
  // 1006. The 5 is the two quotes, the space and the two brackets seen in the empty-sender line.
  // The second message still reads intact.
  EXPECT_EQ(result.messages.at(0).record.Sender.size(), 1023u - 5 - m.record.SendAddress.size());
  EXPECT_EQ(Describe(result.messages.at(1)), Describe(next));
}

TEST_F(SmsIoTest, SemicolonInARecipientNameSpoilsTheRestOfTheFile) {
  StoredMessage m = SampleMessage(1);
  m.recipients[0].RecName = u"Bob; Jr";
  ASSERT_EQ(testing::WriteAll(io_, path_, {m, SampleMessage(2)}), u"");
  const auto result = ReadAll(io_, path_);
  // ReadAll numbers messages from 1, so the first message itself fails, with the recipient error.
  EXPECT_EQ(result.failed_at, 1);
  EXPECT_EQ(result.error, u"fix rcp error.");
}

}  // namespace
}  // namespace formats
