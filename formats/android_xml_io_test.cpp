/*
 * Tests reading and writing Android XML backups through CAndroidXmlIo, using files that the
 * fixture writes. ReadXml runs the import loop: BeginRestore, SalvageBeforeFault, ReadValidate and
 * ReadTotal, then HasNextMessage, ReadSms and ReadContent until the document ends. It collects the
 * messages, a description of each part, the error and the reader's remarks. Table-driven cases
 * compare one-line summaries of the mapped fields, error messages with their lines, text cuts,
 * limits, date handling, salvage after a fault, and UTF-16 input. The round-trip fixture writes
 * six sample messages in SetUp, reads them back through the same loop, and separately parses the
 * raw bytes with expat.
 */
#include "formats/android_xml_io.h"

#include <expat.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "formats/android_xml_fields.h"
#include "formats/base64_decoder.h"
#include "formats/test_support.h"
#include "platform/file_time.h"
#include "platform/wide_text.h"

namespace formats {
namespace {

using testing::StoredMessage;
using platform::Utf16ToUtf8;

constexpr std::string_view kDeclaration = "<?xml version='1.0' encoding='UTF-8' standalone='yes' ?>\n";

struct XmlRead {
  // Stays -1 when opening, validation or ReadTotal fails, so a test can tell no total from a total
  // of 0.
  int64_t total = -1;
  std::vector<StoredMessage> messages;
  std::u16string error;
  // Every part of every <mms> read: "type:" and its data in hex, "-" without data,
  // "?" when undecodable.
  std::vector<std::string> parts;
  // Taken after the loop, so it holds the fault and the counts of the whole reading.
  ReadRemarks remarks;
};

// Formats a part as its ct attribute, a colon and its data in lowercase hex. Reading the data also
// checks that the digest is not computed until DigestPartData runs, and that it then matches the
// SHA-256 of the bytes read.
std::string DescribePart(MmsPart part, const PartBytes& bytes) {
  std::string out = std::string(AttributeValue(part.attributes, "ct")) + ":";
  if (part.data.state == PartDataState::kNone) return out + "-";
  if (part.data.state == PartDataState::kUndecodable) return out + "?";
  std::string data(part.data.size, '\0');
  std::u16string error;
  EXPECT_TRUE(bytes.Read(part.data, 0, data.data(), data.size(), error)) << Utf16ToUtf8(error);
  EXPECT_FALSE(part.data.digested);
  EXPECT_TRUE(DigestPartData(bytes, part.data, error)) << Utf16ToUtf8(error);
  EXPECT_EQ(part.data.sha256, Sha256Of(data));
  static const char kHex[] = "0123456789abcdef";
  for (const unsigned char b : data) {
    // High nibble first, so the byte 0xd8 becomes "d8".
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

// The import job's loop for a format whose count is only a hint.
XmlRead ReadXml(const std::u16string& path, bool salvage = false) {
  XmlRead result;
  CAndroidXmlIo io;
  platform::File file;
  std::u16string ignored;
  // A failed open returns with the open error, no messages and total still -1.
  if (!io.BeginRestore(path, file, result.error)) return result;
  // Set right after opening, before any element is read.
  io.SalvageBeforeFault(salvage);
  EXPECT_FALSE(io.CountIsExact());
  uint32_t total = 0;
  if (io.ReadValidate(file, result.error) && io.ReadTotal(file, total, result.error)) {
    result.total = total;
    // The loop ends when the document does, not at the total, because the count is only a hint; a
    // failing ReadSms ends it and keeps its error.
    while (io.HasNextMessage(file)) {
      StoredMessage m;
      RecipientList recipients;
      if (!io.ReadSms(file, m.record, recipients, result.error)) break;
      // Each recipient entry is dereferenced and copied, so the stored message keeps them after
      // the RecipientList goes away.
      for (const auto& r : recipients) m.recipients.push_back(*r);
      result.messages.push_back(std::move(m));
      // Asked right after ReadSms, while this message is the current one; it is null for messages
      // without multimedia content.
      if (const MmsContent* content = io.ReadContent()) {
        for (const MmsPart& part : content->parts) result.parts.push_back(DescribePart(part, *content->bytes));
      }
    }
  }
  // Read before EndRestore, which drops the reader; after that Remarks would return an empty
  // ReadRemarks.
  result.remarks = io.Remarks();
  io.EndRestore(file, ignored);
  return result;
}

// Joins the two 32-bit halves of a file time and converts the result to the milliseconds that the
// date attribute holds.
int64_t MillisOf(uint32_t low, uint32_t high) {
  return android_xml::JavaMillisOfFileTime(platform::JoinFileTime(low, high));
}

// The fields the mapping sets, in one line: folder, flags, sender, recipients, time, text.
std::string Summary(const StoredMessage& m) {
  const SmsMessage& r = m.record;
  std::ostringstream s;
  // Flags print in hex, for example 0x21 for a read outgoing message; the sender prints as
  // name,address and each recipient as name,address,flag.
  s << Utf16ToUtf8(r.Folder) << " 0x" << std::hex << r.MsgFlag << std::dec << " " << Utf16ToUtf8(r.Sender) << ","
    << Utf16ToUtf8(r.SendAddress) << " -> [";
  for (size_t i = 0; i < m.recipients.size(); ++i) {
    const SmsRecipient& rcp = m.recipients[i];
    s << (i ? " " : "") << Utf16ToUtf8(rcp.RecName) << "," << Utf16ToUtf8(rcp.RecAddress) << "," << rcp.RecFlag;
  }
  s << "] @" << MillisOf(r.LWDTime, r.HWDTime) << " \"" << Utf16ToUtf8(r.Subject) << "\"";
  // What every message shares is only mentioned when it is not so.
  if (r.MsgClass != kSmsMessageClass) s << " class=" << Utf16ToUtf8(r.MsgClass);
  if (r.LWMTime != r.LWDTime || r.HWMTime != r.HWDTime) s << " mtime differs";
  // The size is expected to be two bytes per UTF-16 unit of the text, so "hi" gives 4 and only
  // other sizes are printed.
  if (r.MsgSize != r.Subject.size() * 2) s << " size=" << r.MsgSize;
  return s.str();
}

class AndroidXmlTest : public testing::FileTest {
 protected:
  XmlRead ReadDocument(std::string_view body, std::string_view root = "<smses>") {
    SetBytes(std::string(kDeclaration) + std::string(root) + "\n" + std::string(body) + "\n</smses>\n");
    return ReadXml(path_);
  }
};

TEST_F(AndroidXmlTest, MapsSmsAndMmsElementsToRecords) {
  const struct {
    const char* name;
    const char* xml;
    std::vector<std::string> expected;
    std::vector<std::string> parts = {};
  } cases[] = {
      {"received, read",
       R"(<sms protocol="0" address="+15551234" date="1700000000123" type="1" subject="null" body="Hi &amp; bye" )"
       R"(toa="null" sc_toa="null" service_center="+1555000" read="1" status="-1" locked="0" contact_name="Anna" />)",
       {R"(Inbox 0x1 Anna,+15551234 -> [] @1700000000123 "Hi & bye")"}},
      {"received, unread, unknown contact",
       R"~(<sms address="+1555" date="1" type="1" body="x" read="0" contact_name="(Unknown)" />)~",
       {R"(Inbox 0x0 ,+1555 -> [] @1 "x")"}},
      {"sent", R"(<sms address="+1666" date="2" type="2" body="y" read="1" contact_name="null" />)",
       {R"(Sentedbox 0x21 , -> [,+1666,1] @2 "y")"}},
      {"draft without address", R"(<sms address="null" date="3" type="3" body="z" read="1" />)",
       {R"(Draft 0x29 , -> [] @3 "z")"}},
      {"outbox", R"(<sms address="+1" date="4" type="4" body="o" read="0" contact_name="Al" />)",
       {R"(Outbox 0x28 , -> [Al,+1,1] @4 "o")"}},
      {"failed and queued",
       R"(<sms address="+1" date="5" type="5" body="f" read="1" /><sms address="+2" date="6" type="6" body="q" />)",
       {R"(Outbox 0x29 , -> [,+1,1] @5 "f")", R"(Outbox 0x28 , -> [,+2,1] @6 "q")"}},
      {"no type, no date, no read", R"(<sms address="+1" body="" />)", {R"(Inbox 0x0 ,+1 -> [] @0 "")"}},
      {"a date before 1970", R"(<sms address="+1" date="-86400000" type="1" body="b" />)",
       {R"(Inbox 0x0 ,+1 -> [] @-86400000 "b")"}},
      {"line breaks, tabs and control characters",
       "<sms address=\"+1\" date=\"7\" type=\"1\" body=\"a&#10;b&#13;&#10;c&#9;d&#1;e\x02 raw\nbreak\" />",
       {"Inbox 0x0 ,+1 -> [] @7 \"a\nb\r\nc\td\xEF\xBF\xBD" "e\xEF\xBF\xBD raw break\""}},
      {"received mms",
       R"(<mms date="1700000000000" msg_box="1" read="1" address="+1555~+1666" contact_name="Anna, Bob" sub="null">
            <parts>
              <part seq="-1" ct="application/smil" text="&lt;smil&gt;" />
              <part seq="1" ct="text/plain" text="second" />
              <part seq="0" ct="image/jpeg" data="/9j/4AAQSkZJRg==" />
              <part seq="0" ct="Text/Plain; charset=utf-8" text="first" />
            </parts>
            <addrs>
              <addr address="+1555" type="137" charset="106" />
              <addr address="+1999" type="151" charset="106" />
              <addr address="+1666" type="130" charset="106" />
            </addrs>
          </mms>)",
       {"Inbox 0x1 Anna,+1555 -> [,+1999,1 Bob,+1666,2] @1700000000000 \"first\nsecond\""},
       {"application/smil:-", "text/plain:-", "image/jpeg:ffd8ffe000104a464946", "Text/Plain; charset=utf-8:-"}},
      {"sent mms with subject",
       R"(<mms date="5" msg_box="2" read="1" address="+1777" contact_name="Carl" sub="Trip">
            <parts><part seq="0" ct="text/plain" text="see photo" /><part seq="1" ct="video/mp4" data="AAAA" />
              <part ct="text/x-vCard" data="QkVHSU4=" /></parts>
            <addrs><addr address="insert-address-token" type="137" /><addr address="+1777" type="151" />
              <addr address="+1888" type="129" /></addrs>
          </mms>)",
       {"Sentedbox 0x21 , -> [Carl,+1777,1 ,+1888,3] @5 \"Trip\nsee photo\""},
       {"text/plain:-", "video/mp4:000000", "text/x-vCard:424547494e"}},
      {"received mms without a From address: the sender is `address`",
       R"(<mms date="6" msg_box="1" address="+1444" contact_name="Dora"><parts /><addrs>
            <addr address="insert-address-token" type="151" /></addrs></mms>
          <mms date="7" msg_box="1" address="insert-address-token~+1333~+1222" contact_name="Me, Ed, Flo" />)",
       {"Inbox 0x0 Dora,+1444 -> [] @6 \"\"", "Inbox 0x0 Ed,+1333 -> [] @7 \"\""}},
      {"the owner's token is never a recipient; sent mms keep no sender",
       R"(<mms date="8" msg_box="2" address="+1333"><addrs><addr address="insert-address-token" type="137" />
            <addr address="insert-address-token" type="151" /><addr address="+1333" type="151" /></addrs></mms>)",
       {"Sentedbox 0x20 , -> [,+1333,1] @8 \"\""}},
      {"data broken by lines and references, data that is no base64, and data missing",
       "<mms date=\"9\" msg_box=\"1\"><parts><part ct=\"a/b\" data=\"Qk\r\nVH&#10;SU&#x20;4=\" />"
       "<part ct=\"c/d\" data=\"QkVH*SU4=\" /><part ct=\"e/f\" data=\"QQ==QQ==\" /><part ct=\"g/h\" data=\"Q\" />"
       "<part ct=\"i/j\" data=\"\" /><part ct=\"k/l\" /></parts></mms>",
       {"Inbox 0x0 , -> [] @9 \"\""},
       {"a/b:424547494e", "c/d:?", "e/f:?", "g/h:?", "i/j:", "k/l:-"}},
      {"one text sent to two people is one message",
       R"(<sms address="+1" date="9" type="2" body="hi" read="1" contact_name="A" />
          <sms address="+2" date="9" type="2" body="hi" read="1" contact_name="B" />
          <sms address="+2" date="9" type="2" body="hi!" read="1" contact_name="B" />)",
       {R"(Sentedbox 0x21 , -> [A,+1,1 B,+2,1] @9 "hi")", R"(Sentedbox 0x21 , -> [B,+2,1] @9 "hi!")"}},
      {"the same element twice stays twice",
       R"(<sms address="+1" date="9" type="2" body="hi" /><sms address="+1" date="9" type="2" body="hi" />)",
       {R"(Sentedbox 0x20 , -> [,+1,1] @9 "hi")", R"(Sentedbox 0x20 , -> [,+1,1] @9 "hi")"}},
      {"unknown elements are passed over",
       R"(<call number="+1" duration="3" /><sms address="+1" date="1" type="1" body="x"><extra/></sms>)",
       {R"(Inbox 0x0 ,+1 -> [] @1 "x")"}},
  };
  // Each case reads its own file. An <mms> takes its text from its text parts in seq order, joined
  // by line breaks: seq 0 "first" and seq 1 "second" give "first\nsecond", and the mixed-case
  // "Text/Plain" type counts as text.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const XmlRead read = ReadDocument(c.xml);
    // Stops the case on a read error, so summaries are never compared against a partial read.
    ASSERT_EQ(read.error, u"");
    std::vector<std::string> got;
    for (const StoredMessage& m : read.messages) got.push_back(Summary(m));
    // In these expectations 0x01 marks read messages and 0x20 outgoing ones. Consecutive sent
    // <sms> with the same date and body merge into one message with several recipients; a second
    // copy to the same address stays a separate message.
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(read.parts, c.parts);
  }
}

TEST_F(AndroidXmlTest, SurrogateReferencesBecomeTheirCharacter) {
  const XmlRead read = ReadDocument(
      R"(<sms address="+1" date="1" type="1" contact_name="&#55357;&#56832;Anna" )"
      R"(body="&#55357;&#56832; &#xD83D;&#xDE00; &#55357; &#56832; &#55357;&#55357;&#56832;" />)");
  ASSERT_EQ(read.error, u"");
  ASSERT_EQ(read.messages.size(), 1u);
  // Two surrogate references, decimal or hex, join into one character.
  EXPECT_EQ(read.messages[0].record.Sender, u"\U0001F600Anna");
  // A lone surrogate, or a high one not followed by a low one, becomes U+FFFD, and a pair after it
  // still joins: "&#55357;&#55357;&#56832;" gives U+FFFD and then the character.
  EXPECT_EQ(read.messages[0].record.Subject, u"\U0001F600 \U0001F600 \uFFFD \uFFFD \uFFFD\U0001F600");
}

TEST_F(AndroidXmlTest, MalformedFileFailsWithTheParsersMessageAndTheLineInTheFile) {
  // The attachment and the comment span lines that the reader drops; the line
  // reported is still the file's.
  SetBytes(std::string(kDeclaration) +
           "<smses count=\"3\">\n"
           "<sms address=\"+1\" date=\"1\" type=\"1\" body=\"one\" />\n"
           "<mms date=\"2\" msg_box=\"1\"><parts><part ct=\"image/png\" data=\"AAAA\n"
           "BBBB\r\n"
           "CCCC\" /></parts></mms>\n"
           "<!-- a\n"
           "comment -->\n"
           "<sms address=\"+3\" date=\"3\" type=\"1\" body=\"a < b\" />\n"
           "</smses>\n");
  const XmlRead read = ReadXml(path_);
  // The two messages before the fault are still returned with the error.
  EXPECT_EQ(read.messages.size(), 2u);
  EXPECT_EQ(read.error, u"read xml error, line 9: not well-formed (invalid token)");
}

TEST_F(AndroidXmlTest, FilesThatAreNoBackupFail) {
  const struct {
    const char* name;
    std::string bytes;
    std::u16string error;
    size_t messages;
  } cases[] = {
      {"empty", "", u"read xml error, line 1: no element found", 0},
      {"another root", std::string(kDeclaration) + "<calls count=\"1\"><call /></calls>",
       u"File Validation Failed.", 0},
      {"cut short", std::string(kDeclaration) + "<smses count=\"2\">\n<sms body=\"x\" />\n<sms bo",
       u"read xml error, line 4: unclosed token", 1},
      {"junk after the root", std::string(kDeclaration) + "<smses><sms body=\"x\" /></smses>\n<smses/>",
       u"read xml error, line 3: junk after document element", 1},
      {"UTF-32", std::string("\xFF\xFE\0\0<\0\0\0", 8), u"read xml error, line 1: UTF-32 files cannot be read", 0},
      {"UTF-32 without a mark", std::string("<\0\0\0s\0\0\0", 8), u"read xml error, line 1: UTF-32 files cannot be read",
       0},
      {"a document type", std::string(kDeclaration) + "<!DOCTYPE smses [<!ENTITY x \"y\">]>\n<smses/>",
       u"read xml error, line 2: document type declarations are not supported", 0},
      {"a binary file", std::string("\x8a\x13\x00\x01\xff", 5), u"read xml error, line 1: not well-formed (invalid token)",
       0},
      {"every message a level too deep",
       std::string(kDeclaration) + "<smses count=\"2\"><backup><sms body=\"x\" /><mms /></backup></smses>",
       u"read xml error, count=\"2\" but no <sms> or <mms> stands directly inside <smses>; 2 stand deeper", 0},
      {"a count and nothing", std::string(kDeclaration) + "<smses count=\"3\"><call /></smses>",
       u"read xml error, count=\"3\" but no <sms> or <mms> stands directly inside <smses>", 0},
  };
  // Validation and encoding errors come before any message is read; only faults later in the
  // document leave messages behind.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetBytes(c.bytes);
    const XmlRead read = ReadXml(path_);
    EXPECT_EQ(read.error, c.error);
    // The deep-nesting cases show that a declared count with no message directly under the root is
    // an error, which names how many messages stand deeper.
    EXPECT_EQ(read.messages.size(), c.messages);
  }
}

TEST_F(AndroidXmlTest, TheDocumentNotItsCountEndsTheReading) {
  XmlRead read = ReadDocument(R"(<sms body="1" /><sms body="2" />)", R"(<smses count="5">)");
  EXPECT_EQ(read.error, u"");
  // The count is reported as written, even when the document holds fewer messages than it
  // declares.
  EXPECT_EQ(read.total, 5);
  EXPECT_EQ(read.messages.size(), 2u);

  read = ReadDocument(R"(<sms body="1" /><sms body="2" /><sms body="3" />)", R"(<smses count="x">)");
  EXPECT_EQ(read.error, u"");
  // A count that is not a number reads as 0, and reading still goes to the end of the document.
  EXPECT_EQ(read.total, 0);
  EXPECT_EQ(read.messages.size(), 3u);

  // An empty backup promises nothing and holds nothing.
  for (const std::string_view root : {R"(<smses count="0">)", "<smses>"}) {
    // Both an explicit count of 0 and a root without a count read as an empty backup, without
    // error.
    read = ReadDocument("", root);
    EXPECT_EQ(read.error, u"") << root;
    EXPECT_EQ(read.messages.size(), 0u) << root;
  }
}

TEST_F(AndroidXmlTest, AttachmentsAreDecodedAndHugeTextsCut) {
  // 3 << 20 gives three MiB of 'Q'; each four 'Q's decode to the three bytes 0x41 0x04 0x10, as
  // built below.
  const std::string picture(3 << 20, 'Q');
  const std::string text(3 << 20, 't');
  const XmlRead read = ReadDocument("<mms msg_box=\"1\"><parts><part ct=\"image/jpeg\" data=\"" + picture +
                                    "\" /><part ct=\"text/plain\" text=\"" + text +
                                    "\" /></parts></mms>\n<sms body=\"after\" />");
  ASSERT_EQ(read.error, u"");
  ASSERT_EQ(read.messages.size(), 2u);
  // The huge text is cut to kMaxTextUnits, while the message after it is read whole.
  EXPECT_EQ(read.messages[0].record.Subject, std::u16string(AndroidXmlReader::kMaxTextUnits, u't'));
  EXPECT_EQ(read.messages[1].record.Subject, u"after");
  std::string decoded;
  for (size_t i = 0; i < picture.size() / 4; ++i) decoded += "\x41\x04\x10";
  ASSERT_EQ(read.parts.size(), 2u);
  // Two hex digits per decoded byte after "image/jpeg:" means the attachment is kept whole; only
  // texts are cut.
  EXPECT_EQ(read.parts[0].size(), std::string("image/jpeg:").size() + 2 * decoded.size());
  EXPECT_EQ(read.remarks.texts_cut, 1u);
}

// The spool's bytes stay valid while the message is out, across reads ahead of it.
TEST_F(AndroidXmlTest, EachMessagesPartsReadBackWhileTheReaderMovesOn) {
  std::string body;
  std::vector<std::string> pictures;
  for (int i = 0; i < 12; ++i) {
    // A quarter megabyte each, so that reads ahead cross many pieces of the file.
    pictures.push_back(std::string(size_t{256} << 10, static_cast<char>('A' + i)));
    body += "<mms date=\"" + std::to_string(i) + "\" msg_box=\"1\"><parts><part ct=\"image/png\" data=\"" +
            pictures.back() + "\" /></parts></mms>\n";
    // An <sms> follows the pictures at i = 0, 3, 6 and 9, putting four messages without content
    // among the twelve <mms>.
    if (i % 3 == 0) body += "<sms body=\"between\" />\n";
  }
  SetBytes(std::string(kDeclaration) + "<smses>\n" + body + "</smses>\n");
  CAndroidXmlIo io;
  platform::File file;
  std::u16string error;
  uint32_t total = 0;
  // Uses its own loop instead of ReadXml, so each part is read back from content->bytes while the
  // reader has moved on to that message.
  ASSERT_TRUE(io.BeginRestore(path_, file, error) && io.ReadValidate(file, error) && io.ReadTotal(file, total, error));
  int pictures_read = 0;
  while (io.HasNextMessage(file)) {
    SmsMessage m;
    RecipientList recipients;
    ASSERT_TRUE(io.ReadSms(file, m, recipients, error)) << Utf16ToUtf8(error);
    const MmsContent* content = io.ReadContent();
    if (m.Subject == u"between") {
      EXPECT_EQ(content, nullptr);
      continue;
    }
    ASSERT_NE(content, nullptr);
    ASSERT_EQ(content->parts.size(), 1u);
    const PartData& data = content->parts[0].data;
    std::string bytes(data.size, '\0');
    ASSERT_TRUE(content->bytes->Read(data, 0, bytes.data(), bytes.size(), error));
    std::string expected;
    // The expected bytes come from decoding the same base64 with Base64Decoder, Feed then Finish.
    ASSERT_TRUE([&] {
      Base64Decoder decoder;
      return decoder.Feed(pictures[pictures_read], expected) && decoder.Finish(expected);
    }());
    EXPECT_EQ(bytes, expected) << pictures_read;
    ++pictures_read;
  }
  // Only the <mms> messages count here; the four <sms> are skipped by the continue above.
  EXPECT_EQ(pictures_read, 12);
  io.EndRestore(file, error);
}

// A text is cut at exactly kMaxTextUnits units, one less where that would split a
// surrogate pair, wherever the units come from; every cut text is counted.
TEST_F(AndroidXmlTest, TextsAreCutExactlyAtTheLimitAndCounted) {
  constexpr size_t kMax = AndroidXmlReader::kMaxTextUnits;
  const auto repeated = [](std::string_view unit, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i) text += unit;
    return text;
  };
  // Four UTF-8 bytes that read as two UTF-16 units, a surrogate pair.
  const std::string emoji = "\xF0\x9F\x98\x80";
  const struct {
    const char* name;
    std::string xml;
    size_t units;  // of the text read
    // texts_cut is 1 for each message that was cut, whether the limit was crossed in one attribute
    // or across several parts.
    uint64_t cut;
  } cases[] = {
      {"at the limit", "<sms body=\"" + std::string(kMax, 'a') + "\" />", kMax, 0},
      {"one over", "<sms body=\"" + std::string(kMax + 1, 'a') + "\" />", kMax, 1},
      {"two-byte characters", "<sms body=\"" + repeated("\xC3\xA9", kMax + 9) + "\" />", kMax, 1},
      {"line breaks as references", "<sms body=\"" + repeated("&#10;", kMax + 9) + "\" />", kMax, 1},
      {"a pair across the limit", "<sms body=\"a" + repeated(emoji, kMax / 2 + 9) + "\" />", kMax - 1, 1},
      {"a pair just inside", "<sms body=\"" + repeated(emoji, kMax / 2 + 9) + "\" />", kMax, 1},
      {"parts adding up",
       "<mms msg_box=\"1\"><parts><part ct=\"text/plain\" text=\"" + std::string(kMax / 2, 'a') +
           "\" /><part ct=\"text/plain\" text=\"" + std::string(kMax / 2, 'b') + "\" /></parts></mms>",
       kMax, 1},
      {"a part after the limit",
       "<mms msg_box=\"1\"><parts><part ct=\"text/plain\" text=\"" + std::string(kMax, 'a') +
           "\" /><part ct=\"text/plain\" text=\"b\" /></parts></mms>",
       kMax, 1},
  };
  // A short message follows every case, checking that the cut leaves the next message whole and is
  // counted once. With the leading "a", the pairs end at odd unit counts, so one straddles the
  // limit and the cut falls one unit earlier.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const XmlRead read = ReadDocument(c.xml + "\n<sms body=\"short\" />");
    ASSERT_EQ(read.error, u"");
    ASSERT_EQ(read.messages.size(), 2u);
    EXPECT_EQ(read.messages[0].record.Subject.size(), c.units);
    EXPECT_EQ(read.remarks.texts_cut, c.cut);
  }
}

// Shapes that would make the parser's memory grow without bound fail at the element
// that crosses a limit, with its line; at the limit they read.
TEST_F(AndroidXmlTest, HostileShapesFailWithTheirLine) {
  const auto nested = [](int depth) {
    std::string xml = "<x>";  // depth 2 under the root
    for (int i = 3; i <= depth; ++i) xml += "\n<n>";
    for (int i = 3; i <= depth; ++i) xml += "</n>";
    return xml + "</x><sms body=\"x\" />";
  };
  const auto elements = [](size_t names) {
    std::string xml;
    for (size_t i = 2; i < names; ++i) xml += "\n<e" + std::to_string(i) + " />";  // besides smses and sms
    return xml + "\n<sms body=\"x\" />";
  };
  const auto attributes = [](size_t names) {
    std::string xml;
    for (size_t i = 1; i < names; ++i) xml += "\n<x a" + std::to_string(i) + "=\"\" />";  // besides body
    return xml + "\n<sms body=\"x\" />";
  };
  const auto mms = [](const char* element, size_t count) {
    std::string xml = "<mms msg_box=\"1\"><parts>";
    for (size_t i = 0; i < count; ++i) xml += std::string("\n<") + element + " ct=\"text/plain\" text=\"\" type=\"151\" />";
    return xml + "</parts></mms>";
  };
  constexpr int kDepth = AndroidXmlReader::kMaxDepth;
  constexpr size_t kNames = AndroidXmlReader::kMaxNames;
  constexpr size_t kParts = AndroidXmlReader::kMaxParts;
  constexpr size_t kAddrs = AndroidXmlReader::kMaxAddrs;
  // The document's first lines are the declaration and the root.
  const struct {
    const char* name;
    std::string xml;
    std::u16string error;
  } cases[] = {
      {"nested at the limit", nested(kDepth), u""},
      {"nested too deep", nested(kDepth + 1), u"read xml error, line 66: elements nested more than 64 deep"},
      {"element names at the limit", elements(kNames), u""},
      {"too many element names", elements(kNames + 1),
       u"read xml error, line 1003: more than 1000 distinct element names"},
      {"attribute names at the limit", attributes(kNames), u""},
      {"too many attribute names", attributes(kNames + 1),
       u"read xml error, line 1004: more than 1000 distinct attribute names"},
      {"a long name", "\n\n<sms " + std::string(AndroidXmlReader::kMaxNameBytes + 1, 'a') + "=\"\" />",
       u"read xml error, line 5: an attribute name longer than 256 bytes"},
      {"parts at the limit", mms("part", kParts), u""},
      {"too many parts", mms("part", kParts + 1), u"read xml error, line 10004: more than 10000 parts in one <mms>"},
      {"addresses at the limit", mms("addr", kAddrs), u""},
      {"too many addresses", mms("addr", kAddrs + 1),
       u"read xml error, line 10004: more than 10000 addresses in one <mms>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const XmlRead read = ReadDocument(c.xml);
    EXPECT_EQ(read.error, c.error);
    // At the limit each document gives at least one message; over it, none, because the refused
    // element comes before the only <sms> or is itself the only message.
    EXPECT_EQ(read.messages.empty(), !c.error.empty());
    // A refusal is no damage of the file's bytes: nothing to salvage.
    EXPECT_EQ(read.remarks.fault, u"");
  }
}

// A file cut short fails, but says how many complete messages come before the cut;
// salvaging reads exactly those and ends without the failure. An <mms> cut inside
// is not complete.
TEST_F(AndroidXmlTest, SalvageReadsTheCompleteMessagesBeforeAFault) {
  // After the root come three <sms> and an <mms> left open inside <parts>. The second and third
  // <sms> share their date and body, so they read as one message.
  const std::string complete = std::string(kDeclaration) +
                               "<smses count=\"5\">\n"
                               "<sms address=\"+1\" date=\"1700000000000\" type=\"1\" body=\"one\" />\n"
                               "<sms address=\"+2\" date=\"1700000001000\" type=\"2\" body=\"two\" />\n"
                               "<sms address=\"+3\" date=\"1700000001000\" type=\"2\" body=\"two\" />\n"
                               "<mms date=\"1700000002000\" msg_box=\"1\"><parts>\n"
                               "<part ct=\"text/plain\" text=\"three\" />\n";
  const struct {
    const char* name;
    std::string bytes;
    std::u16string fault;
    uint64_t complete;
  } cases[] = {
      {"cut inside an mms", complete, u"read xml error, line 8: no element found", 2},
      {"cut inside a tag", complete + "</parts></mms>\n<sms bo", u"read xml error, line 9: unclosed token", 3},
      {"damaged", complete + "</parts></mms>\n<sms body=\"a < b\" />\n<sms body=\"after\" />\n</smses>\n",
       u"read xml error, line 9: not well-formed (invalid token)", 3},
      {"cut before the first", std::string(kDeclaration) + "<smses>\n<sms bo", u"read xml error, line 3: unclosed token",
       0},
  };
  // Each file is read twice. Without salvage the fault is the error and comes with the complete
  // messages before it. With salvage the same messages come back, the error is empty and the fault
  // stays in the remarks.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetBytes(c.bytes);
    const XmlRead whole = ReadXml(path_);
    EXPECT_EQ(whole.error, c.fault);
    EXPECT_EQ(whole.remarks.fault, c.fault);
    EXPECT_EQ(whole.remarks.complete_before_fault, c.complete);
    EXPECT_EQ(whole.messages.size(), c.complete);

    const XmlRead salvaged = ReadXml(path_, true);
    EXPECT_EQ(salvaged.error, u"");
    EXPECT_EQ(salvaged.remarks.fault, c.fault);
    EXPECT_EQ(salvaged.messages.size(), c.complete);
  }
  // A whole file has no fault; salvaging it reads it all.
  SetBytes(complete + "</parts></mms>\n</smses>\n");
  const XmlRead salvaged = ReadXml(path_, true);
  EXPECT_EQ(salvaged.error, u"");
  EXPECT_EQ(salvaged.remarks.fault, u"");
  EXPECT_EQ(salvaged.messages.size(), 3u);
}

// Dates written in seconds are read as seconds when nothing says otherwise; dates no
// message can have are kept as written and counted.
TEST_F(AndroidXmlTest, DatesInSecondsAreReadAsSecondsAndImplausibleDatesCounted) {
  const struct {
    const char* attributes;
    int64_t millis;
    uint64_t seconds, implausible;
  } cases[] = {
      {R"(date="1709296195000")", 1709296195000, 0, 0},
      {R"(date="1709296195")", 1709296195000, 1, 0},
      {R"(date="1709296195" readable_date="Mar 1, 2024 12:29:55 PM")", 1709296195000, 1, 0},
      // Local time: New Year's Eve in UTC may be New Year's Day where it was written.
      {R"(date="1704063600" readable_date="2024-01-01 00:00:00")", 1704063600000, 1, 0},
      // The app read the number as milliseconds itself: 1970 it is, and doubtful.
      {R"(date="1709296195" readable_date="Jan 20, 1970 18:48:16")", 1709296195, 0, 1},
      {R"(date="0")", 0, 0, 1},
      {"", 0, 0, 1},
      {R"(date="-86400000")", -86400000, 0, 1},
      {R"(date="99999999")", 99999999, 0, 1},  // before 1973 both ways
      {R"(date="100000000")", 100000000000, 1, 0},
      {R"(date="99999999999")", 99999999999, 0, 1},
      {R"(date="100000000000")", 100000000000, 0, 0},
      {R"(date="4102444799999")", 4102444799999, 0, 0},
      {R"(date="4102444800000")", 4102444800000, 0, 1},  // 2100
  };
  // Each case runs on both <sms> and <mms>, each in a fresh file, so a remark count is 0 or 1. For
  // example, the ten-digit "1709296195" reads as seconds, giving 1709296195000 and one date in
  // seconds.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attributes);
    for (const char* element : {"sms", "mms"}) {
      const XmlRead read = ReadDocument(std::string("<") + element + " " + c.attributes + " body=\"x\" />");
      ASSERT_EQ(read.error, u"");
      ASSERT_EQ(read.messages.size(), 1u);
      const SmsMessage& m = read.messages[0].record;
      EXPECT_EQ(MillisOf(m.LWDTime, m.HWDTime), c.millis);
      EXPECT_EQ(read.remarks.dates_in_seconds, c.seconds);
      EXPECT_EQ(read.remarks.implausible_dates, c.implausible);
    }
  }
}

// Encodes the units in the chosen byte order, optionally after U+FEFF; the unit 0x003C gives 3C 00
// little-endian and 00 3C big-endian.
std::string AsUtf16Bytes(std::u16string_view text, bool big_endian, bool mark) {
  std::u16string units = mark ? u"\uFEFF" : u"";
  units += text;
  std::string bytes;
  for (const char16_t unit : units) {
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    bytes += big_endian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

// A UTF-16 file, in either byte order, with or without a byte-order mark, reads as
// the same file in UTF-8, faults at the same line.
TEST_F(AndroidXmlTest, Utf16FilesReadAsTheirUtf8Form) {
  // CRLF line ends and non-ASCII text, including a character that takes a surrogate pair in
  // UTF-16, exercise both the conversion and the line counting.
  const std::string body =
      "<smses count=\"2\">\r\n"
      "<sms address=\"+49\" date=\"1709296195000\" type=\"1\" body=\"Gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80&#10;\xE4\xB8\xAD\" "
      "contact_name=\"\xC3\x85sa\" />\r\n"
      "<sms address=\"+1\" date=\"1709296196000\" type=\"2\" body=\"b\" />\r\n";
  for (const bool whole : {true, false}) {
    SCOPED_TRACE(whole ? "whole" : "damaged");
    // The damaged tail adds an element with a raw '<' inside an attribute, a fault after the two
    // messages.
    const std::string tail = whole ? "</smses>\r\n" : "<sms body=\"<\" />\r\n</smses>\r\n";
    SetBytes("<?xml version='1.0' encoding='UTF-8'?>\r\n" + body + tail);
    const XmlRead utf8 = ReadXml(path_);
    ASSERT_EQ(utf8.messages.size(), 2u);
    // Declares UTF-16 but holds the same characters, so the error, line number included, must
    // equal the one from the UTF-8 file.
    const std::u16string text = platform::Utf8ToUtf16("<?xml version='1.0' encoding='UTF-16'?>\r\n" + body + tail);
    for (const bool big_endian : {false, true}) {
      for (const bool mark : {true, false}) {
        SCOPED_TRACE(std::string(big_endian ? "BE" : "LE") + (mark ? " with mark" : ""));
        SetBytes(AsUtf16Bytes(text, big_endian, mark));
        const XmlRead utf16 = ReadXml(path_);
        EXPECT_EQ(utf16.error, utf8.error);
        ASSERT_EQ(utf16.messages.size(), utf8.messages.size());
        for (size_t i = 0; i < utf8.messages.size(); ++i) {
          EXPECT_EQ(testing::Describe(utf16.messages[i]), testing::Describe(utf8.messages[i]));
        }
      }
    }
  }
}

// What the writer makes, read back by a plain strict parser: element names and
// attributes, in order.
struct ParsedXml {
  std::string error;
  std::vector<std::pair<std::string, std::map<std::string, std::string>>> elements;
};

// Runs expat over the whole buffer in one call, recording each start tag with its name and value
// pairs; on an error it keeps the elements seen before it and expat's message.
ParsedXml ParseStrictly(const std::string& bytes) {
  ParsedXml parsed;
  XML_Parser parser = XML_ParserCreate(nullptr);
  XML_SetUserData(parser, &parsed);
  XML_SetStartElementHandler(parser, [](void* data, const char* name, const char** attributes) {
    std::map<std::string, std::string> map;
    for (const char** a = attributes; *a; a += 2) map[a[0]] = a[1];
    static_cast<ParsedXml*>(data)->elements.emplace_back(name, std::move(map));
  });
  // XML_TRUE marks this as the final chunk, so an unclosed document is an error too.
  if (XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), XML_TRUE) == XML_STATUS_ERROR) {
    parsed.error = XML_ErrorString(XML_GetErrorCode(parser));
  }
  XML_ParserFree(parser);
  return parsed;
}

// Starts from the sample message for |id| and replaces only its folder, flags and text.
StoredMessage Message(int id, std::u16string folder, uint32_t flags, std::u16string text) {
  StoredMessage m = testing::SampleMessage(id);
  m.record.Folder = std::move(folder);
  m.record.MsgFlag = flags;
  m.record.Subject = std::move(text);
  return m;
}

class AndroidXmlRoundTrip : public AndroidXmlTest {
 protected:
  void SetUp() override {
    // The text holds characters XML must escape, CR LF and tab, the control character 0x01 and a
    // lone high surrogate, so each case of the writer's encoding is exercised.
    received_ = Message(1, u"Inbox\\Family", 0x01, u"Tsch\u00fcss \U0001F600 <&>\"' \r\n\tline\x01 \xD800 end");
    sent_ = Message(2, u"Sentedbox\\Work", 0x21, u"to two");
    sent_.recipients.push_back({0, u"+4930999", u"Carla", 2, 0});
    draft_ = Message(3, u"Draft", 0x29, u"");
    draft_.recipients.clear();
    outbox_ = Message(4, u"Outbox", 0x28, u"waiting");
    deleted_ = Message(5, u"Wastebox", 0x00, u"old");
    undated_ = Message(6, u"Inbox", 0x01, u"no date");
    undated_.record.LWDTime = undated_.record.HWDTime = undated_.record.LWMTime = undated_.record.HWMTime = 0;
    // SetUp stops the test unless WriteAll reports an empty error for the six messages.
    ASSERT_EQ(testing::WriteAll(io_, path_, {received_, sent_, draft_, outbox_, deleted_, undated_}), u"");
  }

  // What the format keeps of |m| when read back.
  static StoredMessage Expected(StoredMessage m, std::u16string folder) {
    m.record.Folder = std::move(folder);
    // The format carries one date, so the modification time comes back equal to the delivery time.
    m.record.LWMTime = m.record.LWDTime;
    m.record.HWMTime = m.record.HWDTime;
    // Recomputed at two bytes per UTF-16 unit, the way the reader sets the size.
    m.record.MsgSize = static_cast<uint32_t>(m.record.Subject.size() * 2);
    // Outgoing messages come back without a sender, and every recipient becomes a To recipient;
    // incoming messages come back without recipients.
    const bool outgoing = (m.record.MsgFlag & android_xml::kFlagFromMe) != 0;
    if (outgoing) {
      m.record.Sender.clear();
      m.record.SendAddress.clear();
      for (SmsRecipient& r : m.recipients) r.RecFlag = android_xml::kRecipientTo;
    } else {
      m.recipients.clear();
    }
    return m;
  }

  CAndroidXmlIo io_;
  StoredMessage received_, sent_, draft_, outbox_, deleted_, undated_;
};

TEST_F(AndroidXmlRoundTrip, RecordsComeBackWithEverythingTheFormatCarries) {
  const XmlRead read = ReadXml(path_);
  ASSERT_EQ(read.error, u"");
  EXPECT_EQ(read.total, 7);  // the sent message is one element per recipient

  StoredMessage received = Expected(received_, u"Inbox");
  // The control character and the lone surrogate come back as U+FFFD; everything else, including
  // <&>"' and CR LF tab, survives.
  received.record.Subject = u"Tsch\u00fcss \U0001F600 <&>\"' \r\n\tline\uFFFD \uFFFD end";
  // Recomputed because the expected text changed above.
  received.record.MsgSize = static_cast<uint32_t>(received.record.Subject.size() * 2);
  const std::vector<StoredMessage> expected = {
      received,
      Expected(sent_, u"Sentedbox"),
      Expected(draft_, u"Draft"),
      Expected(outbox_, u"Outbox"),
      Expected(deleted_, u"Inbox"),
      Expected(undated_, u"Inbox"),
  };
  ASSERT_EQ(read.messages.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(testing::Describe(read.messages[i]), testing::Describe(expected[i])) << i;
  }
}

TEST_F(AndroidXmlRoundTrip, WrittenFileIsStrictXmlWithTheAttributesTheAppsWrite) {
  const std::string bytes = Bytes();
  const ParsedXml parsed = ParseStrictly(bytes);
  ASSERT_EQ(parsed.error, "");
  // The root plus seven <sms>, the sent message giving one element per recipient.
  ASSERT_EQ(parsed.elements.size(), 8u);
  EXPECT_EQ(parsed.elements[0].first, "smses");
  // The count that WriteValidate filled in equals the elements written.
  EXPECT_EQ(parsed.elements[0].second.at("count"), "7");
  for (size_t i = 1; i < parsed.elements.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& [name, attributes] = parsed.elements[i];
    EXPECT_EQ(name, "sms");
    std::set<std::string> names;
    for (const auto& [attribute, value] : attributes) names.insert(attribute);
    // A message without a date has no readable one.
    names.erase("readable_date");
    EXPECT_EQ(names, (std::set<std::string>{"protocol", "address", "date", "type", "subject", "body", "toa", "sc_toa",
                                            "service_center", "read", "status", "locked", "date_sent",
                                            "contact_name"}));
  }
  // Outside the Basic Multilingual Plane as itself; nothing XML cannot carry.
  EXPECT_NE(bytes.find("\xF0\x9F\x98\x80"), std::string::npos);
  // Every byte is printable or a newline, so the CR and tab that come back intact must have been
  // written as character references.
  for (const char c : bytes) EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\n') << int(c);
  EXPECT_EQ(parsed.elements[1].second.at("contact_name"), "Anna");
  // Elements 2 and 3 are the sent message, one per recipient.
  EXPECT_EQ(parsed.elements[2].second.at("address"), "+4930123456");
  EXPECT_EQ(parsed.elements[3].second.at("contact_name"), "Carla");
  // Element 4 is the draft, which has no recipient and still gets a contact_name.
  EXPECT_EQ(parsed.elements[4].second.at("contact_name"), "(Unknown)");
  // Element 6 is the deleted message, written as received.
  EXPECT_EQ(parsed.elements[6].second.at("type"), "1");
  // Element 7 is the undated message, written without a readable date.
  EXPECT_EQ(parsed.elements[7].second.count("readable_date"), 0u);
}

}  // namespace
}  // namespace formats
