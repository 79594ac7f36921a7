#include "formats/xml_prefilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace formats {
namespace {

std::string Filtered(std::string_view in, size_t piece = 0) {
  XmlPrefilter filter;
  std::string out;
  if (piece == 0) piece = in.size() + 1;
  for (size_t at = 0; at < in.size(); at += piece) {
    EXPECT_TRUE(filter.Filter(in.substr(at, piece), false, out)) << filter.error();
  }
  EXPECT_TRUE(filter.Filter({}, true, out)) << filter.error();
  return out;
}

TEST(XmlPrefilter, RepairsWhatStrictParsersRejectAndKeepsTheRest) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      // Surrogate pairs, decimal and hex, in values and in text.
      {R"(<sms body="&#55357;&#56832;!" />)", R"(<sms body="&#x1F600;!" />)"},
      {"<a>&#xD83D;&#xde00;</a>", "<a>&#x1F600;</a>"},
      // Lone halves: at the end of a value, before text, before an entity, reversed.
      {R"(<a b="&#55357;" />)", R"(<a b="&#xFFFD;" />)"},
      {R"(<a b="&#55357;x" />)", R"(<a b="&#xFFFD;x" />)"},
      {R"(<a b="&#55357;&amp;" />)", R"(<a b="&#xFFFD;&amp;" />)"},
      {R"(<a b="&#56832;&#55357;" />)", R"(<a b="&#xFFFD;&#xFFFD;" />)"},
      {R"(<a b="&#55357;&#55357;&#56832;" />)", R"(<a b="&#xFFFD;&#x1F600;" />)"},
      // Characters XML forbids, as references and raw; allowed ones stay as written.
      {"<a b=\"&#1;&#x1F;\x01\" />", R"(<a b="&#xFFFD;&#xFFFD;&#xFFFD;" />)"},
      {"<a>\x08</a>", "<a>&#xFFFD;</a>"},
      {R"(<a b="&#10;&#233;&amp;&lt;&#1114111;" />)", R"(<a b="&#10;&#233;&amp;&lt;&#1114111;" />)"},
      // Not references: passed on for the parser to judge.
      {R"(<a b="& x &#; &#12a;" />)", R"(<a b="& x &#; &#12a;" />)"},
      // Attachments go, other attributes named data stay; quotes of either kind.
      {R"(<part ct="image/png" data="iVBORw0KGgo=" text='a"b' />)", R"(<part ct="image/png" data="" text='a"b' />)"},
      {"<part data = 'QUJD\nREVG' />", "<part data = '' />"},
      {R"(<sms data="kept" />)", R"(<sms data="kept" />)"},
      // Markup inside values and comments is not markup.
      {R"(<a b="<part data='x'>" />)", R"(<a b="<part data='x'>" />)"},
      {"<!-- <part data=\"x\"> &#55357; -->\n<a/>", "<!---->\n<a/>"},
      {"<?xml version='1.0'?><![CDATA[&#55357;\x02]]><a/>", "<?xml version='1.0'?><![CDATA[&#55357; ]]><a/>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Filtered(c.in), c.out);
  }
}

// Real files arrive in pieces of whatever size the reads give; no cut may change
// the result.
TEST(XmlPrefilter, OutputDoesNotDependOnWhereTheInputIsCut) {
  const std::string document =
      "<?xml version='1.0' encoding='UTF-8'?>\r\n<!-- made\r\nby hand -->\n<smses count=\"2\">\n"
      "<sms body=\"&#55357;&#56832; &#55357;x &#1; &amp; \xC3\xA9\" contact_name='A &#xD83D;&#xDE00;' />\n"
      "<mms><parts><part seq=\"0\" ct=\"image/jpeg\" data=\"/9j/4AAQ\r\nSkZJRg==\" /></parts></mms>\n"
      "<![CDATA[ ]]> &#55357;</smses>\n";
  const std::string whole = Filtered(document);
  for (size_t piece = 1; piece <= 9; ++piece) {
    SCOPED_TRACE(piece);
    EXPECT_EQ(Filtered(document, piece), whole);
  }
}

// Records what a data sink is given.
class RecordingSink final : public PartDataSink {
 public:
  uint64_t BeginData() override {
    values.emplace_back();
    return values.size() + 40;
  }
  void WriteData(std::string_view raw) override {
    values.back() += raw;
    largest_piece = std::max(largest_piece, raw.size());
  }
  void EndData() override { ++ended; }

  std::vector<std::string> values;
  size_t largest_piece = 0;
  int ended = 0;
};

// With a sink, a part's data goes to it as the pieces arrive and the parser sees its
// number: however large the value, the filter holds none of it.
TEST(XmlPrefilter, PartDataStreamsToTheSinkInPieces) {
  const std::string picture(32 << 20, 'Q');
  const std::string document = "<mms><part ct=\"a\" data='" + picture + "'/><part data=\"QQ\r\n==\"/>"
                               "<sms data=\"kept\"/></mms>";
  RecordingSink sink;
  XmlPrefilter filter;
  filter.SetDataSink(&sink);
  std::string out;
  constexpr size_t kPiece = 64 << 10;
  for (size_t at = 0; at < document.size(); at += kPiece) {
    ASSERT_TRUE(filter.Filter(std::string_view(document).substr(at, kPiece), false, out));
    EXPECT_LT(out.size(), 256u);
  }
  ASSERT_TRUE(filter.Filter({}, true, out));
  EXPECT_EQ(out, "<mms><part ct=\"a\" data='41'/><part data=\"42\"/><sms data=\"kept\"/></mms>");
  ASSERT_EQ(sink.values.size(), 2u);
  EXPECT_EQ(sink.values[0].size(), picture.size());
  EXPECT_EQ(sink.values[1], "QQ\r\n==");
  EXPECT_EQ(sink.ended, 2);
  EXPECT_LE(sink.largest_piece, kPiece);
}

TEST(XmlPrefilter, LongValuesAreCutBetweenCharactersAndHugeMarkupFails) {
  // The cut counts UTF-16 units as the parser will give them, whatever bytes they take.
  constexpr size_t kMax = XmlPrefilter::kMaxValueUnits;
  const std::string short_value = "c=\"" + std::string(kMax / 2, 'z') + "\"";
  const std::string ascii = "<a b=\"x" + std::string(kMax, 'y') + "\" " + short_value + "/>";
  EXPECT_EQ(Filtered(ascii), "<a b=\"x" + std::string(kMax - 1, 'y') + "\" " + short_value + "/>");

  const auto repeated = [](std::string_view unit, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i) text += unit;
    return text;
  };
  const struct {
    const char* name;
    std::string value, kept;
  } cases[] = {
      {"three bytes a unit", repeated("\xE4\xB8\xAD", kMax + 3), repeated("\xE4\xB8\xAD", kMax)},
      // A pair of units in four bytes is never split: the last one passes the limit.
      {"pairs at the limit", "ab" + repeated("\xF0\x9F\x98\x80", kMax / 2 + 3),
       "ab" + repeated("\xF0\x9F\x98\x80", kMax / 2)},
      {"references one unit each", repeated("&#10;", kMax + 3), repeated("&#10;", kMax)},
      {"a pair of references two", repeated("&#55357;&#56832;", kMax / 2 + 3), repeated("&#x1F600;", kMax / 2 + 1)},
      // The parser reads a raw CR LF as one space.
      {"CR LF one unit", repeated("\r\n", kMax + 3), repeated("\r\n", kMax - 1) + "\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Filtered("<a b=\"" + c.value + "\"/>", 4096), "<a b=\"" + c.kept + "\"/>");
  }

  XmlPrefilter filter;
  std::string out;
  std::string tag = "\n\n<a";
  for (int i = 0; i < 9; ++i) tag += " v" + std::to_string(i) + "=\"" + std::string(XmlPrefilter::kMaxValueUnits, 'v') + "\"";
  EXPECT_FALSE(filter.Filter(tag, false, out));
  EXPECT_EQ(filter.error(), "element too large");
  EXPECT_EQ(filter.error_line(), 3u);

  XmlPrefilter doctype;
  EXPECT_FALSE(doctype.Filter("<?xml version='1.0'?>\n<!DOCTYPE smses [<!ENTITY a 'b'>]><smses/>", true, out));
  EXPECT_EQ(doctype.error(), "document type declarations are not supported");
  EXPECT_EQ(doctype.error_line(), 2u);
}

TEST(XmlPrefilter, RecordsTheLineEndsItDrops) {
  XmlPrefilter filter;
  std::string out;
  ASSERT_TRUE(filter.Filter("<a>\n<!--1\n2\r\n3\r-->\n<part data=\"x\ny\n\"/>\n", true, out));
  EXPECT_EQ(out, "<a>\n<!---->\n<part data=\"\"/>\n");
  // The comment's lines lie before its end in the input, the value's before its quote.
  const size_t comment_end = out.find("-->");
  const size_t data_end = out.find("\"\"") + 1;
  EXPECT_EQ(filter.DroppedLineEndsBefore(comment_end - 1), 0u);
  EXPECT_EQ(filter.DroppedLineEndsBefore(comment_end), 3u);
  EXPECT_EQ(filter.DroppedLineEndsBefore(data_end - 1), 3u);
  EXPECT_EQ(filter.DroppedLineEndsBefore(data_end), 5u);
  filter.ForgetBefore(data_end);
  EXPECT_EQ(filter.DroppedLineEndsBefore(out.size()), 5u);
}

}  // namespace
}  // namespace formats
