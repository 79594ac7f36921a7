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
  int64_t total = -1;
  std::vector<StoredMessage> messages;
  std::u16string error;
  // Every part of every <mms> read: "type:" and its data in hex, "-" without data,
  // "?" when undecodable.
  std::vector<std::string> parts;
};

std::string DescribePart(const MmsPart& part, const PartBytes& bytes) {
  std::string out = std::string(AttributeValue(part.attributes, "ct")) + ":";
  if (part.data.state == PartDataState::kNone) return out + "-";
  if (part.data.state == PartDataState::kUndecodable) return out + "?";
  std::string data(part.data.size, '\0');
  std::u16string error;
  EXPECT_TRUE(bytes.Read(part.data, 0, data.data(), data.size(), error)) << Utf16ToUtf8(error);
  EXPECT_EQ(part.data.sha256, Sha256Of(data));
  static const char kHex[] = "0123456789abcdef";
  for (const unsigned char b : data) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

// The import job's loop for a format whose count is only a hint.
XmlRead ReadXml(const std::u16string& path) {
  XmlRead result;
  CAndroidXmlIo io;
  platform::File file;
  std::u16string ignored;
  if (!io.BeginRestore(path, file, result.error)) return result;
  EXPECT_FALSE(io.CountIsExact());
  uint32_t total = 0;
  if (io.ReadValidate(file, result.error) && io.ReadTotal(file, total, result.error)) {
    result.total = total;
    while (io.HasNextMessage(file)) {
      StoredMessage m;
      RecipientList recipients;
      if (!io.ReadSms(file, m.record, recipients, result.error)) break;
      for (const auto& r : recipients) m.recipients.push_back(*r);
      result.messages.push_back(std::move(m));
      if (const MmsContent* content = io.ReadContent()) {
        for (const MmsPart& part : content->parts) result.parts.push_back(DescribePart(part, *content->bytes));
      }
    }
  }
  io.EndRestore(file, ignored);
  return result;
}

int64_t MillisOf(uint32_t low, uint32_t high) {
  return android_xml::JavaMillisOfFileTime(platform::JoinFileTime(low, high));
}

// The fields the mapping sets, in one line: folder, flags, sender, recipients, time, text.
std::string Summary(const StoredMessage& m) {
  const SmsMessage& r = m.record;
  std::ostringstream s;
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
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const XmlRead read = ReadDocument(c.xml);
    ASSERT_EQ(read.error, u"");
    std::vector<std::string> got;
    for (const StoredMessage& m : read.messages) got.push_back(Summary(m));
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
  EXPECT_EQ(read.messages[0].record.Sender, u"\U0001F600Anna");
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
      {"UTF-16", std::string("\xFF\xFE<\0s\0", 6), u"read xml error, line 1: only UTF-8 files can be read", 0},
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
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetBytes(c.bytes);
    const XmlRead read = ReadXml(path_);
    EXPECT_EQ(read.error, c.error);
    EXPECT_EQ(read.messages.size(), c.messages);
  }
}

TEST_F(AndroidXmlTest, TheDocumentNotItsCountEndsTheReading) {
  XmlRead read = ReadDocument(R"(<sms body="1" /><sms body="2" />)", R"(<smses count="5">)");
  EXPECT_EQ(read.error, u"");
  EXPECT_EQ(read.total, 5);
  EXPECT_EQ(read.messages.size(), 2u);

  read = ReadDocument(R"(<sms body="1" /><sms body="2" /><sms body="3" />)", R"(<smses count="x">)");
  EXPECT_EQ(read.error, u"");
  EXPECT_EQ(read.total, 0);
  EXPECT_EQ(read.messages.size(), 3u);

  // An empty backup promises nothing and holds nothing.
  for (const std::string_view root : {R"(<smses count="0">)", "<smses>"}) {
    read = ReadDocument("", root);
    EXPECT_EQ(read.error, u"") << root;
    EXPECT_EQ(read.messages.size(), 0u) << root;
  }
}

TEST_F(AndroidXmlTest, AttachmentsAreDecodedAndHugeTextsCut) {
  const std::string picture(3 << 20, 'Q');
  const std::string text(3 << 20, 't');
  const XmlRead read = ReadDocument("<mms msg_box=\"1\"><parts><part ct=\"image/jpeg\" data=\"" + picture +
                                    "\" /><part ct=\"text/plain\" text=\"" + text +
                                    "\" /></parts></mms>\n<sms body=\"after\" />");
  ASSERT_EQ(read.error, u"");
  ASSERT_EQ(read.messages.size(), 2u);
  EXPECT_EQ(read.messages[0].record.Subject, std::u16string(AndroidXmlReader::kMaxTextUnits, u't'));
  EXPECT_EQ(read.messages[1].record.Subject, u"after");
  std::string decoded;
  for (size_t i = 0; i < picture.size() / 4; ++i) decoded += "\x41\x04\x10";
  ASSERT_EQ(read.parts.size(), 2u);
  EXPECT_EQ(read.parts[0].size(), std::string("image/jpeg:").size() + 2 * decoded.size());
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
    if (i % 3 == 0) body += "<sms body=\"between\" />\n";
  }
  SetBytes(std::string(kDeclaration) + "<smses>\n" + body + "</smses>\n");
  CAndroidXmlIo io;
  platform::File file;
  std::u16string error;
  uint32_t total = 0;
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
    ASSERT_TRUE([&] {
      Base64Decoder decoder;
      return decoder.Feed(pictures[pictures_read], expected) && decoder.Finish(expected);
    }());
    EXPECT_EQ(bytes, expected) << pictures_read;
    ++pictures_read;
  }
  EXPECT_EQ(pictures_read, 12);
  io.EndRestore(file, error);
}

// What the writer makes, read back by a plain strict parser: element names and
// attributes, in order.
struct ParsedXml {
  std::string error;
  std::vector<std::pair<std::string, std::map<std::string, std::string>>> elements;
};

ParsedXml ParseStrictly(const std::string& bytes) {
  ParsedXml parsed;
  XML_Parser parser = XML_ParserCreate(nullptr);
  XML_SetUserData(parser, &parsed);
  XML_SetStartElementHandler(parser, [](void* data, const char* name, const char** attributes) {
    std::map<std::string, std::string> map;
    for (const char** a = attributes; *a; a += 2) map[a[0]] = a[1];
    static_cast<ParsedXml*>(data)->elements.emplace_back(name, std::move(map));
  });
  if (XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), XML_TRUE) == XML_STATUS_ERROR) {
    parsed.error = XML_ErrorString(XML_GetErrorCode(parser));
  }
  XML_ParserFree(parser);
  return parsed;
}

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
    received_ = Message(1, u"Inbox\\Family", 0x01, u"Tsch\u00fcss \U0001F600 <&>\"' \r\n\tline\x01 \xD800 end");
    sent_ = Message(2, u"Sentedbox\\Work", 0x21, u"to two");
    sent_.recipients.push_back({0, u"+4930999", u"Carla", 2, 0});
    draft_ = Message(3, u"Draft", 0x29, u"");
    draft_.recipients.clear();
    outbox_ = Message(4, u"Outbox", 0x28, u"waiting");
    deleted_ = Message(5, u"Wastebox", 0x00, u"old");
    undated_ = Message(6, u"Inbox", 0x01, u"no date");
    undated_.record.LWDTime = undated_.record.HWDTime = undated_.record.LWMTime = undated_.record.HWMTime = 0;
    ASSERT_EQ(testing::WriteAll(io_, path_, {received_, sent_, draft_, outbox_, deleted_, undated_}), u"");
  }

  // What the format keeps of |m| when read back.
  static StoredMessage Expected(StoredMessage m, std::u16string folder) {
    m.record.Folder = std::move(folder);
    m.record.LWMTime = m.record.LWDTime;
    m.record.HWMTime = m.record.HWDTime;
    m.record.MsgSize = static_cast<uint32_t>(m.record.Subject.size() * 2);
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
  received.record.Subject = u"Tsch\u00fcss \U0001F600 <&>\"' \r\n\tline\uFFFD \uFFFD end";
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
  ASSERT_EQ(parsed.elements.size(), 8u);
  EXPECT_EQ(parsed.elements[0].first, "smses");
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
  for (const char c : bytes) EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\n') << int(c);
  EXPECT_EQ(parsed.elements[1].second.at("contact_name"), "Anna");
  EXPECT_EQ(parsed.elements[2].second.at("address"), "+4930123456");
  EXPECT_EQ(parsed.elements[3].second.at("contact_name"), "Carla");
  EXPECT_EQ(parsed.elements[4].second.at("contact_name"), "(Unknown)");
  EXPECT_EQ(parsed.elements[6].second.at("type"), "1");
  EXPECT_EQ(parsed.elements[7].second.count("readable_date"), 0u);
}

}  // namespace
}  // namespace formats
