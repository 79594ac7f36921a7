/*
 * Checks the CSV writer against exact file bytes. The first test writes a sample message whose
 * text holds quotes, a comma, a line break and a non-ASCII character, with a negative-looking
 * flag, followed by an empty stored message, and compares the file with rows built by hand. The
 * second writes a message with rules of its own through both the CSV writer and the text writer.
 * It checks that the class, folder and split sender come from the message itself.
 */
#include "formats/csv_io.h"

#include <gtest/gtest.h>

#include "formats/test_support.h"
#include "formats/text_io.h"
#include "formats/time_text.h"

namespace formats {
namespace {

using testing::kCsvTitle;
using testing::SampleMessage;
using testing::StoredMessage;

// A message from elsewhere than the store, with rules of its own: the writers must
// take the folder, the senders and the recipients from the message, not rebuild them.
class OtherRulesMessage final : public OutgoingMessage {
 public:
  // Class, sender and text all return "t". The CSV row must show "t" in the class and text fields,
  // but not in the sender fields.
  const std::u16string& MessageClass() const override { return text_; }
  std::u16string FolderPath() const override { return u"Inbox\\Built"; }
  // Zero times make empty time fields in the expected row.
  uint64_t ModifyTime() const override { return 0; }
  uint64_t DeliveryTime() const override { return 0; }
  uint32_t Flags() const override { return 1; }
  uint32_t Size() const override { return 2; }
  const std::u16string& SenderName() const override { return text_; }
  const std::u16string& SenderAddress() const override { return text_; }
  const std::u16string& Text() const override { return text_; }
  // Succeeds with no recipients, so the recipients field stays empty.
  bool Recipients(RecipientList&, std::u16string&) const override { return true; }
  std::u16string TextExportSender() const override { return u"from rule"; }
  // These values, not the "t" from SenderName and SenderAddress, must fill the two CSV sender
  // fields.
  void CsvSender(std::u16string& name, std::u16string& number) const override {
    name = u"split name";
    number = u"split number";
  }

 private:
  std::u16string text_ = u"t";
};

using CsvIoTest = testing::FileTest;

TEST_F(CsvIoTest, RowsQuoteEveryFieldAndKeepLineBreaks) {
  StoredMessage m = SampleMessage(1);
  m.record.Subject = u"say \"hi\",\nthen \u4e2d";
  // Read as int32_t this is -2147483647, the value the expected row holds.
  m.record.MsgFlag = 0x80000001;
  // A default stored message gives empty quoted fields everywhere except the flag, which is "0".
  StoredMessage bare;  // no recipients, no valid dates
  UTF8Encoding utf8;
  CCSVIo io(utf8);
  ASSERT_EQ(testing::WriteAll(io, path_, {m, bare}), u"");
  // The expected times come from the same TimeText, so the test does not depend on the local time
  // zone.
  const std::u16string mtime = TimeText(m.record.LWMTime, m.record.HWMTime);
  const std::u16string dtime = TimeText(m.record.LWDTime, m.record.HWDTime);
  const std::u16string rows =
      u"\"IPM.SMStext\",\"Inbox\",\"" + mtime + u"\",\"" + dtime +
      u"\",\"-2147483647\",\"\"\"Bob\"\" <+4930123456>\",\"Anna\",\"+49151123451\","
      u"\"say \"\"hi\"\",\nthen \u4e2d\"\n"
      u"\"\",\"\",\"\",\"\",\"0\",\"\",\"\",\"\",\"\"\n";
  // The title line comes first, with no byte-order mark, then the rows in UTF-8. The line break
  // inside the text stays inside its quotes.
  EXPECT_EQ(Bytes(), kCsvTitle + utf8.Encode(rows));
}

TEST_F(CsvIoTest, WritersFollowTheMessagesOwnRules) {
  UTF8Encoding utf8;
  CCSVIo csv(utf8);
  CTextIO text(utf8);
  platform::File file;
  std::u16string error;
  ASSERT_TRUE(csv.BeginBackup(path_, file, error));
  ASSERT_TRUE(csv.WriteSms(file, OtherRulesMessage(), error));
  ASSERT_TRUE(csv.PublishBackup(file, error));
  csv.EndBackup(file, error);
  EXPECT_EQ(Bytes(),
            kCsvTitle + "\"t\",\"Inbox\\Built\",\"\",\"\",\"1\",\"\",\"split name\",\"split number\",\"t\"\n");

  const std::u16string txt = dir_.File("export.txt");
  ASSERT_TRUE(text.BeginBackup(txt, file, error));
  ASSERT_TRUE(text.WriteSms(file, OtherRulesMessage(), error));
  ASSERT_TRUE(text.PublishBackup(file, error));
  text.EndBackup(file, error);
  // Skips the 3-byte UTF-8 mark. The 19 bytes are "Sender: " (8), "from rule" (9) and CR LF (2).
  EXPECT_EQ(testing::ReadFileBytes(txt).substr(3, 19), "Sender: from rule\r\n");
}

}  // namespace
}  // namespace formats
