/*
 * Tests the address-line writers and readers together: the exact text each writer produces, that
 * the recipient and sender forms parse back into the same fields, and that a segment which does
 * not parse is dropped. It also covers flag saturation, characters lost in the ANSI conversion,
 * shortening to kMaxAddressFieldLength and each branch of SenderLine.
 */
#include "formats/address_lines.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/code_page.h"

namespace formats {
namespace {

// Copies each recipient into its own heap object, which is the form RecipientList holds.
RecipientList Recipients(std::initializer_list<SmsRecipient> items) {
  RecipientList list;
  for (const auto& r : items) list.push_back(std::make_unique<SmsRecipient>(r));
  return list;
}

SmsRecipient Rcp(std::u16string name, std::u16string address, uint32_t flag) {
  SmsRecipient r;
  r.RecName = std::move(name);
  r.RecAddress = std::move(address);
  r.RecFlag = flag;
  return r;
}

TEST(AddressLinesTest, RecipientsFieldJoinsEntriesWithOneSemicolon) {
  EXPECT_EQ(RecipientsField({}), u"");
  const RecipientList two = Recipients({Rcp(u"Bob", u"+1", 1), Rcp(u"", u"+2", 0x80000000)});
  // 0x80000000 is written through int32, so it appears as its negative decimal.
  EXPECT_EQ(RecipientsField(two), u"\"Bob\" <+1> 1;\"\" <+2> -2147483648");
  EXPECT_EQ(RecipientsFieldWithoutFlags(two), u"\"Bob\" <+1>;\"\" <+2>");
  EXPECT_EQ(SenderField(u"Anna", u"+123"), u"\"Anna\" <+123>");
  EXPECT_EQ(SenderField(u"", u""), u"\"\" <>");
}

TEST(AddressLinesTest, RecipientsTextReadsBack) {
  const RecipientList two = Recipients({Rcp(u"Bob", u"+1", 1), Rcp(u"Carl", u"+2", 2)});
  RecipientList back;
  const std::u16string text = RecipientsField(two);
  EXPECT_TRUE(IsWellFormedRecipients(text));
  SplitRecipients(text, back);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[1]->RecName, u"Carl");
  EXPECT_EQ(back[1]->RecAddress, u"+2");
  EXPECT_EQ(back[1]->RecFlag, 2u);

  RecipientList none;
  EXPECT_TRUE(IsWellFormedRecipients(u""));
  SplitRecipients(u"", none);
  EXPECT_TRUE(none.empty());
}

TEST(AddressLinesTest, SegmentsThatDoNotParseAreDropped) {
  // A semicolon inside a name splits it; neither half parses, the other entry does.
  RecipientList back;
  // The text splits into `"A`, `B" <+1> 1` and `"C" <+2> 2`. The middle piece has a single quote,
  // which cannot both open and close the name.
  const std::u16string text = RecipientsField(Recipients({Rcp(u"A;B", u"+1", 1), Rcp(u"C", u"+2", 2)}));
  EXPECT_FALSE(IsWellFormedRecipients(text));
  SplitRecipients(text, back);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0]->RecName, u"C");
  // The trailing semicolon leaves an empty last segment, and that segment has no match.
  EXPECT_FALSE(IsWellFormedRecipients(u"\"A\" <1> 1;"));
}

TEST(AddressLinesTest, ParseRecipientEntry) {
  SmsRecipient r;
  ASSERT_TRUE(ParseRecipientEntry(u"\"Anna\" <+123> ", r));
  // The flag pattern's digit group may be empty, which parses as 0.
  EXPECT_EQ(r.RecFlag, 0u);  // no digits
  ASSERT_TRUE(ParseRecipientEntry(u"\"A\" <1> 99999999999", r));
  // Eleven nines pass UINT32_MAX, so ParseFlagDigits clamps the value there.
  EXPECT_EQ(r.RecFlag, 0xFFFFFFFFu);  // too many digits saturate
  // A quoted name with `" <` in it comes back shifted but still parses.
  ASSERT_TRUE(ParseRecipientEntry(u"\"Ann\" <x\" <+1> 3", r));
  // The name runs to the last `" <` before the address, so the inner `" <` stays in the name.
  EXPECT_EQ(r.RecName, u"Ann\" <x");
  EXPECT_EQ(r.RecAddress, u"+1");
  // The flag pattern needs "> " after the address, and this text ends at '>'.
  EXPECT_FALSE(ParseRecipientEntry(u"\"Anna\" <+123>", r));  // export form: no flag
}

TEST(AddressLinesTest, ParseSenderFieldLeavesFieldsAloneWithoutAMatch) {
  std::u16string name = u"old", address = u"old";
  EXPECT_FALSE(ParseSenderField(u"+123", name, address));
  EXPECT_EQ(name, u"old");
  ASSERT_TRUE(ParseSenderField(u"\"Zo\u00eb \u4e2d\" <+1>", name, address));
  // U+00EB survives because the test expects it in the ANSI code page, while U+4E2D comes back as
  // '?'.
  EXPECT_EQ(name, u"Zo\u00eb ?");  // outside the ANSI code page
  EXPECT_EQ(address, u"+1");
}

TEST(AddressLinesTest, LongFieldsAreShortenedButKeepTheirForm) {
  const std::u16string long_name(2000, u'n');
  const std::u16string field = SenderField(long_name, u"+123");
  EXPECT_EQ(field.size(), kMaxAddressFieldLength);
  std::u16string name, address;
  ASSERT_TRUE(ParseSenderField(field, name, address));
  // 1023 minus 5 fixed characters minus the 4 of "+123" leaves 1014 for the name.
  EXPECT_EQ(name, long_name.substr(0, kMaxAddressFieldLength - 9));
  EXPECT_EQ(address, u"+123");

  const std::u16string entry = RecipientEntry(Rcp(long_name, std::u16string(1500, u'7'), 12));
  // The ";" prefix and " 12" suffix make 9 fixed characters and 1014 of room. The 1500-digit
  // address fills all of it, so the name is cut to nothing.
  EXPECT_EQ(entry.size(), kMaxAddressFieldLength);
  SmsRecipient r;
  // The entry starts with its ';' separator, which is not part of the pattern.
  ASSERT_TRUE(ParseRecipientEntry(entry.substr(1), r));
  EXPECT_TRUE(r.RecName.empty());
  EXPECT_EQ(r.RecFlag, 12u);
  EXPECT_EQ(RecipientEntry(Rcp(u"B", u"1", 1)), u";\"B\" <1> 1");
}

TEST(AddressLinesTest, SenderLine) {
  const struct {
    std::u16string sender, address, line;
  } cases[] = {
      {u"Anna", u"+123", u"\"Anna\"<+123>"},
      {u"Anna", u"", u"\"Anna\""},
      {u"", u"+123", u"<+123>"},
      {u"", u"", u""},
      {u"+123", u"+123", u"\"+123\""},
      {u"anna", u"Anna", u"\"anna\"<Anna>"},  // the comparison is case-sensitive
  };
  for (const auto& c : cases) {
    SmsMessage m;
    m.Sender = c.sender;
    m.SendAddress = c.address;
    EXPECT_EQ(SenderLine(m), c.line);
  }
}

}  // namespace
}  // namespace formats
