/*
 * Checks the plain-text export of CTextIO: each message becomes Sender, Recipients, Time and
 * Content lines ended by CR LF and then an empty line. Of the three encodings tested, UTF-8 and
 * UTF-16 output begin with a byte-order mark and ANSI output has none. Export writes through
 * testing::WriteAll into the fixture's file and returns the bytes found there.
 */
#include "formats/text_io.h"

#include <gtest/gtest.h>

#include "formats/test_support.h"
#include "formats/time_text.h"

namespace formats {
namespace {

using testing::SampleMessage;
using testing::StoredMessage;

class TextIoTest : public testing::FileTest {
 protected:
  // An empty text from WriteAll means every step succeeded; the file's bytes are returned either
  // way, so the caller's comparison still runs.
  std::string Export(const EncodingHandler& encoding, const std::vector<StoredMessage>& messages) {
    CTextIO io(encoding);
    EXPECT_EQ(testing::WriteAll(io, path_, messages), u"");
    return Bytes();
  }

};

TEST_F(TextIoTest, BlockLayout) {
  StoredMessage m = SampleMessage(1);
  m.record.Subject = u"one\ntwo \u4e2d";
  m.recipients.push_back(m.recipients[0]);
  m.recipients[1].RecName = u"Carl";
  const uint64_t t = platform::CivilToFileTime({2024, 3, 1, 12, 0, 5});
  m.record.LWDTime = platform::FileTimeLow(t);
  m.record.HWDTime = platform::FileTimeHigh(t);
  // The expected time comes from TimeText itself, so the test holds in any local time zone.
  const std::u16string time = TimeText(m.record.LWDTime, m.record.HWDTime);

  // The subject's bare LF stays inside the content while the block's own line ends are CR LF; the
  // two recipients are joined by a semicolon.
  const std::u16string block = u"Sender: \"Anna\"<+49151123451>\r\n"
                               u"Recipients: \"Bob\" <+4930123456>;\"Carl\" <+4930123456>\r\n"
                               u"Time: " + time + u"\r\n"
                               u"Content:\r\none\ntwo \u4e2d\r\n\r\n";
  EXPECT_EQ(Export(UTF8Encoding(), {m}), "\xef\xbb\xbf" + UTF8Encoding().Encode(block));
  EXPECT_EQ(Export(UnicodeEncoding(), {m}),
            "\xff\xfe" + UnicodeEncoding().Encode(block));
  EXPECT_EQ(Export(ANSIEncoding(), {m}), ANSIEncoding().Encode(block));
}

TEST_F(TextIoTest, SenderRecipientsAndTimeLines) {
  // A name alone gives an empty sender, an address alone goes in angle brackets, and a name equal
  // to its address is shown once in quotes.
  const struct {
    std::u16string sender, address, line;
  } senders[] = {
      {u"Anna", u"", u"Sender: \r\n"},
      {u"", u"+1", u"Sender: <+1>\r\n"},
      {u"+1", u"+1", u"Sender: \"+1\"\r\n"},
      {u"", u"", u"Sender: \r\n"},
  };
  for (const auto& s : senders) {
    StoredMessage m = SampleMessage(1);
    m.record.Sender = s.sender;
    m.record.SendAddress = s.address;
    m.recipients.clear();
    m.record.LWDTime = m.record.HWDTime = 0;
    const std::string out = Export(UTF8Encoding(), {m});
    // Skips the three mark bytes and stops at Content:. With no recipients and a zero time, the
    // Recipients and Time lines stay empty.
    EXPECT_EQ(out.substr(3, out.find("Content:") - 3),
              UTF8Encoding().Encode(s.line + u"Recipients: \r\nTime: \r\n"));
  }
}

// The text export is never read: every restore operation fails and leaves the error
// text as it was.
TEST_F(TextIoTest, RestoreOperationsFailWithoutAText) {
  UTF8Encoding utf8;
  CTextIO io(utf8);
  platform::File file;
  std::u16string error = u"untouched";
  SmsMessage record;
  RecipientList recipients;
  uint32_t total = 0;
  EXPECT_FALSE(io.BeginRestore(path_, file, error));
  EXPECT_FALSE(io.ReadValidate(file, error));
  EXPECT_FALSE(io.ReadTotal(file, total, error));
  EXPECT_FALSE(io.ReadSms(file, record, recipients, error));
  EXPECT_FALSE(io.EndRestore(file, error));
  EXPECT_EQ(error, u"untouched");
}

}  // namespace
}  // namespace formats
