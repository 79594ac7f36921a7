/*
 * Tests the web-page export. MarkedHtmlText is checked on case folding, escaping and overlapping
 * hits. Written pages are parsed as strict XML with expat, collecting day headings, article
 * classes, head and text paragraphs and every mark, so escaped text can be compared exactly as a
 * reader sees it. PageFiles is tested for how its folder is named and how file references are
 * encoded.
 */
#include "formats/html_io.h"

#include <expat.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/page_files.h"
#include "formats/test_support.h"
#include "formats/time_text.h"
#include "platform/file_time.h"
#include "platform/wide_text.h"

namespace formats {
namespace {

using testing::StoredMessage;

// Covers ASCII and Cyrillic case folding, escaping inside and around marks, non-overlapping hits,
// an empty keyword that only escapes, and a keyword with no hit.
TEST(MarkedHtmlText, MarksEveryHitWhateverItsCaseAndEscapesAround) {
  const struct {
    std::u16string text, keyword;
    std::string html;
  } cases[] = {
      {u"Dinner at DINNER time", u"dinner", "<mark>Dinner</mark> at <mark>DINNER</mark> time"},
      {u"\u041F\u0440\u0438\u0432\u0435\u0442 \u041F\u0420\u0418\u0412\u0415\u0422", u"\u043F\u0440\u0438\u0432\u0435\u0442",
       "<mark>\u041F\u0440\u0438\u0432\u0435\u0442</mark> <mark>\u041F\u0420\u0418\u0412\u0415\u0422</mark>"},
      {u"a<b & A<B", u"<b", "a<mark>&lt;b</mark> &amp; A<mark>&lt;B</mark>"},
      {u"aaa", u"aa", "<mark>aa</mark>a"},
      {u"<i>\"x\" 'y'</i>", u"", "&lt;i&gt;&quot;x&quot; &#39;y&#39;&lt;/i&gt;"},
      {u"nothing here", u"zz", "nothing here"},
  };
  for (const auto& c : cases) {
    // Names the expected HTML in any failure message.
    SCOPED_TRACE(c.html);
    EXPECT_EQ(MarkedHtmlText(c.text, c.keyword), c.html);
  }
}

// The page is also well-formed XML, so a strict parser shows exactly what a browser
// shows as text, and any text that escaped its escaping would break it.
struct Page {
  std::string error;
  std::vector<std::string> day_headings;
  std::vector<std::string> article_classes;
  std::vector<std::string> heads, texts, marks;
  // While set, character data is appended to the last entry of this list. depth_in_collected
  // counts the elements nested inside it, so only the collected element's own end tag stops
  // collection.
  std::vector<std::string>* collecting = nullptr;
  int depth_in_collected = 0;
};

// Expat passes page to each handler. Elements inside a collected paragraph, such as mark and time,
// add their text to it but are not collected on their own.
Page ParsePage(const std::string& bytes) {
  Page page;
  XML_Parser parser = XML_ParserCreate(nullptr);
  XML_SetUserData(parser, &page);
  XML_SetElementHandler(
      parser,
      [](void* data, const char* name, const char** attributes) {
        Page& p = *static_cast<Page*>(data);
        const std::string element(name);
        std::string cls;
        for (const char** a = attributes; *a; a += 2) {
          if (std::string(a[0]) == "class") cls = a[1];
        }
        // Marks are counted wherever they sit, inside collected paragraphs and in the summary
        // alike.
        if (element == "mark") p.marks.emplace_back();
        if (p.collecting) {
          ++p.depth_in_collected;
          return;
        }
        if (element == "article") p.article_classes.push_back(cls);
        std::vector<std::string>* target = nullptr;
        if (element == "h2" && cls == "day") target = &p.day_headings;
        if (element == "p" && cls == "head") target = &p.heads;
        if (element == "p" && cls == "text") target = &p.texts;
        if (target) {
          target->emplace_back();
          p.collecting = target;
          p.depth_in_collected = 0;
        }
      },
      [](void* data, const char*) {
        Page& p = *static_cast<Page*>(data);
        // The post-decrement means the end tag met at depth zero is the collected element's own.
        if (p.collecting && p.depth_in_collected-- == 0) p.collecting = nullptr;
      });
  XML_SetCharacterDataHandler(parser, [](void* data, const char* s, int length) {
    Page& p = *static_cast<Page*>(data);
    if (p.collecting) p.collecting->back().append(s, static_cast<size_t>(length));
  });
  // A single call with the final flag parses the whole page. An error records its message and line
  // in page.error.
  if (XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), XML_TRUE) == XML_STATUS_ERROR) {
    page.error = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
                 std::to_string(XML_GetCurrentLineNumber(parser));
  }
  XML_ParserFree(parser);
  return page;
}

// Builds a sample message at a UTC time, storing the file time as the record's low and high words
// and the text in Subject.
StoredMessage At(int id, platform::CivilTime utc, std::u16string folder, std::u16string text) {
  StoredMessage m = testing::SampleMessage(id);
  const uint64_t t = platform::CivilToFileTime(utc);
  m.record.LWDTime = platform::FileTimeLow(t);
  m.record.HWDTime = platform::FileTimeHigh(t);
  m.record.Folder = std::move(folder);
  m.record.Subject = std::move(text);
  return m;
}

class HtmlIoTest : public testing::FileTest {
 protected:
  CHtmlIo io_;
};

TEST_F(HtmlIoTest, PageShowsEachTextUnderItsHeaderWithEverythingEscaped) {
  // The first message puts tags, quotes and an ampersand into the folder, sender and text.
  StoredMessage hostile = At(1, {2024, 3, 1, 12, 0, 0}, u"Inbox\\<b>&", u"<script>alert(\"x\")</script> & 'q'\n\tnext");
  hostile.record.Sender = u"</p><h1>Eve";
  // Holds an emoji, a control character and a lone high surrogate; the expected text shows the
  // last two as two replacement characters.
  StoredMessage reply = At(2, {2024, 3, 1, 12, 5, 0}, u"Sentedbox", u"\U0001F600 ok\x01\xD83D");
  reply.record.Sender = u"Me";
  reply.record.SendAddress = u"Me";
  StoredMessage next_day = At(3, {2024, 3, 2, 12, 0, 0}, u"Inbox", u"dinner at 8?");
  // A recipient with an address only, expected after Bob without a name.
  next_day.recipients.push_back({0, u"+4930777", u"", 2, 0});
  ASSERT_EQ(testing::WriteAll(io_, path_, {hostile, reply, next_day}), u"");

  const std::string bytes = Bytes();
  // No message text may turn into script, a link or a style import. A page without parts has no
  // href either.
  for (const char* outside : {"<script", "src=", "href=", "url(", "@import"}) {
    EXPECT_EQ(bytes.find(outside), std::string::npos) << outside;
  }
  const Page page = ParsePage(bytes);
  ASSERT_EQ(page.error, "");
  EXPECT_EQ(page.texts, (std::vector<std::string>{"<script>alert(\"x\")</script> & 'q'\n\tnext",
                                                  "\xF0\x9F\x98\x80 ok\xEF\xBF\xBD\xEF\xBF\xBD", "dinner at 8?"}));
  EXPECT_EQ(page.article_classes, (std::vector<std::string>{"msg in", "msg out", "msg in"}));
  ASSERT_EQ(page.day_headings.size(), 2u);
  // The first heading ends with the date part of the first message's time.
  EXPECT_EQ(page.day_headings[0].substr(page.day_headings[0].size() - 10),
            platform::Utf16ToUtf8(TimeText(hostile.record.LWDTime, hostile.record.HWDTime).substr(0, 10)));
  ASSERT_EQ(page.heads.size(), 3u);
  const std::string time = platform::Utf16ToUtf8(TimeText(hostile.record.LWDTime, hostile.record.HWDTime).substr(11));
  // The head's text joins sender, recipients, time and folder, with the sender's tags kept as
  // plain text.
  EXPECT_EQ(page.heads[0], "</p><h1>Eve <+49151123451> to Bob <+4930123456> " + time + " Inbox\\<b>&");
  EXPECT_EQ(page.heads[1].substr(0, 3), "Me ");
  EXPECT_NE(page.heads[2].find("to Bob <+4930123456>, +4930777 "), std::string::npos);
  // Without a keyword, nothing is marked.
  EXPECT_TRUE(page.marks.empty());
}

TEST_F(HtmlIoTest, KeywordIsMarkedInTextsAndNamedAtTheTop) {
  io_.SetKeyword(u"DINNER");
  // One message whose text holds two hits differing only in case.
  ASSERT_EQ(testing::WriteAll(io_, path_, {At(1, {2024, 3, 1, 12, 0, 0}, u"Inbox", u"Dinner? dinner!")}), u"");
  const Page page = ParsePage(Bytes());
  ASSERT_EQ(page.error, "");
  EXPECT_EQ(page.marks.size(), 3u);  // the summary's keyword and the two hits
  EXPECT_NE(Bytes().find("<mark>Dinner</mark>? <mark>dinner</mark>!"), std::string::npos);
  EXPECT_NE(Bytes().find("@media print"), std::string::npos);
  EXPECT_NE(Bytes().find("break-inside: avoid"), std::string::npos);
}

}  // namespace
}  // namespace formats

namespace formats {
namespace {

// The folder takes the page's name without its last extension; the page names each
// file relatively, every piece percent-encoded, and a taken name gets a suffix.
TEST(PageFiles, FolderIsNamedAfterThePageAndReferencesAreRelative) {
  // Covers a name with spaces and an ampersand, a dotted name that loses only its last extension,
  // no extension, and a leading dot kept whole.
  const struct {
    std::string page, folder, first_href;
  } cases[] = {
      {"page.html", "page_files", "page_files/1/a%20b%20%26%20%C3%A4.png"},
      {"Anna & Bob.2024.htm", "Anna & Bob.2024_files", "Anna%20%26%20Bob.2024_files/1/a%20b%20%26%20%C3%A4.png"},
      {"noextension", "noextension_files", "noextension_files/1/a%20b%20%26%20%C3%A4.png"},
      {".hidden", ".hidden_files", ".hidden_files/1/a%20b%20%26%20%C3%A4.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    testing::TempDir dir;
    PageFiles files;
    // The folder name is derived from the page path passed to Begin.
    files.Begin(dir.path().string() + "/" + c.page);
    EXPECT_EQ(files.folder(), dir.path().string() + "/" + c.folder);
    const FileContent write = [](platform::File& file, const std::u16string&, std::u16string&) {
      return file.WriteAll("x", 1);
    };
    std::string href;
    std::u16string error;
    ASSERT_TRUE(files.Save("a b & \xC3\xA4.png", write, href, error)) << platform::Utf16ToUtf8(error);
    EXPECT_EQ(href, c.first_href);
    // Saving the same name again adds " (2)" before the extension, encoded as %20%282%29 in the
    // href.
    ASSERT_TRUE(files.Save("a b & \xC3\xA4.png", write, href, error));
    EXPECT_TRUE(href.ends_with("/1/a%20b%20%26%20%C3%A4%20%282%29.png")) << href;
    // On disk the file keeps its unencoded name under the same subfolder.
    EXPECT_EQ(testing::ReadFileBytes(platform::Utf8ToUtf16(files.folder() + "/1/a b & \xC3\xA4 (2).png")), "x");
  }
}

}  // namespace
}  // namespace formats
