/*
 * Writes messages as one HTML page. BeginBackup opens the page and writes the fixed head and style
 * sheet. WriteTotal writes the header with the count and any keyword, WriteSms one article per
 * message, and WriteValidate the closing tags. PublishBackup and EndBackup then either put the
 * page and its part files in place or discard the files. Each message's HTML is built whole in a
 * string and handed to the file through a FieldBuffer, and the last day heading is kept between
 * WriteSms calls, so messages must arrive in the order the page shows them.
 */
#include "formats/html_io.h"

#include <locale.h>
#include <wctype.h>

#include "formats/android_xml_fields.h"
#include "formats/field_buffer.h"
#include "formats/markup_text.h"
#include "formats/part_files.h"
#include "formats/time_text.h"
#include "platform/file_time.h"
#include "platform/system_message.h"
#include "platform/wide_text.h"

namespace formats {
namespace {

// The page up to the opening body tag. Its classes (day, msg, out, head, from, folder, text, part,
// type, size) are the ones WriteSms and AppendParts emit. The print block swaps colours for
// borders and shows marks bold and underlined.
constexpr std::string_view kPageStart = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8" />
<meta name="viewport" content="width=device-width, initial-scale=1" />
<title>Messages</title>
<style>
body { font: 15px/1.45 system-ui, "DejaVu Sans", sans-serif; color: #111; background: #eef0f2;
       max-width: 48em; margin: 0 auto; padding: 1em; }
h1 { font-size: 1.4em; margin: 0; }
.summary { margin: .2em 0 1em; color: #555; }
h2.day { font-size: .9em; font-weight: 600; text-align: center; color: #555; margin: 1.6em 0 .6em;
         break-after: avoid; page-break-after: avoid; }
.msg { max-width: 80%; margin: .5em auto .5em 0; padding: .45em .8em; border: 1px solid #d4d7db;
       border-radius: .8em; background: #fff; break-inside: avoid; page-break-inside: avoid; }
.msg.out { margin: .5em 0 .5em auto; background: #dbf1dc; border-color: #b5dcb7; }
.head { margin: 0 0 .25em; font-size: .85em; color: #444; }
.head .from { font-weight: 600; }
.head .folder { color: #777; }
.text { margin: 0; white-space: pre-wrap; overflow-wrap: anywhere; }
mark { background: #ffe95c; color: inherit; }
.part { margin: .35em 0 0; }
.part img { display: block; max-width: 100%; max-height: 320px; width: auto; height: auto; border-radius: .4em; }
.part .type, .part .size { color: #666; font-size: .85em; }
@media print {
  body { background: none; color: #000; max-width: none; padding: 0; font-size: 10.5pt; }
  .summary, h2.day, .head, .head .folder, .part .type, .part .size { color: #000; }
  .msg, .msg.out { background: none; border: 1px solid #888; border-radius: 0; }
  .msg.out { border-left: 4px solid #000; }
  mark { background: none; color: inherit; font-weight: bold; text-decoration: underline; }
}
</style>
</head>
<body>
)";

// Closes the main element that WriteTotal opens, so the page only nests correctly when WriteTotal
// has run before WriteValidate.
constexpr std::string_view kPageEnd = "</main>\n</body>\n</html>\n";

// Indexed directly by Weekday's result, so Sunday must stay first.
constexpr const char* kWeekdays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// 0 = Sunday, for a date of the Gregorian calendar from 1601 on.
int Weekday(int year, int month, int day) {
  // One day in file-time units of 100 nanoseconds. For example, 1601-01-02 is day 1, and (1 + 1) %
  // 7 = 2 gives Tuesday.
  constexpr uint64_t kFileTimeDay = 86'400ull * 10'000'000;
  platform::CivilTime date;
  date.year = year;
  date.month = month;
  date.day = day;
  // Day 0 of the file-time count, 1601-01-01, was a Monday.
  return static_cast<int>((platform::CivilToFileTime(date) / kFileTimeDay + 1) % 7);
}

// "Friday, 2024-03-01" from "2024-03-01 12:30:00"; "No date" for the empty text.
std::u16string DayHeading(std::u16string_view time_text) {
  // Anything shorter than a full date gets the fallback, not only the empty text.
  if (time_text.size() < 10) return u"No date";
  const std::u16string date(time_text.substr(0, 10));
  // Digits are read at fixed positions without checking them, so the text must start YYYY-MM-DD.
  // For 2024-03-01 this gives 2024, 3 and 1.
  auto number = [&](size_t at, size_t length) {
    int n = 0;
    for (size_t i = at; i < at + length; ++i) n = n * 10 + (date[i] - u'0');
    return n;
  };
  const char* weekday = kWeekdays[Weekday(number(0, 4), number(5, 2), number(8, 2))];
  // Widens the ASCII weekday name unit by unit into UTF-16 before joining it to the date.
  return std::u16string(weekday, weekday + std::char_traits<char>::length(weekday)) + u", " + date;
}

// "Anna <+49151...>", the name alone, or the address alone.
std::u16string Person(std::u16string_view name, std::u16string_view address) {
  // With the name empty the address is returned even when it is empty too, and WriteSms then
  // leaves out the sender span.
  if (name.empty()) return std::u16string(address);
  // A name equal to its address is shown once, so "Me" stays "Me" and not "Me <Me>".
  if (address.empty() || address == name) return std::u16string(name);
  return std::u16string(name) + u" <" + std::u16string(address) + u">";
}

// One UTF-16 unit to one, as the program's own search marks hits: every script's
// simple lower case where the C library knows it, ASCII otherwise.
char16_t Fold(char16_t c) {
  // Created on the first call and kept for the process. If the locale cannot be made, it is null
  // and only ASCII is folded.
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  // ASCII is folded by hand, so it works even without the locale.
  if (c < 0x80) return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
  // Surrogate halves stay as they are, so characters outside the BMP only match when they are
  // identical.
  if (!utf8 || (c >= 0xD800 && c <= 0xDFFF)) return c;
  const wint_t lower = towlower_l(c, utf8);
  // A lower case that would need more than one unit is refused and the unit kept. This keeps the
  // folded text exactly as long as the original, which MarkedHtmlText relies on.
  return lower < 0x10000 && !(lower >= 0xD800 && lower <= 0xDFFF) ? static_cast<char16_t>(lower) : c;
}

// Folds unit by unit, so each index in the result is the same position in the input.
std::u16string Folded(std::u16string_view text) {
  std::u16string folded(text);
  for (char16_t& c : folded) c = Fold(c);
  return folded;
}

// The text a text part shows; false for a part that is no text or has none.
bool PartText(const OutgoingPart& part, std::u16string& text) {
  // Only parts whose ct attribute has the media type text/plain count as text.
  if (MediaType(AttributeValue(part.attributes, "ct")) != "text/plain") return false;
  const std::string_view value = AttributeValue(part.attributes, "text", "null");
  // A text value of null means no text. The caller then treats the part as a file part.
  if (value == "null") return false;
  text = platform::Utf8ToUtf16(value);
  return true;
}

}  // namespace

// Searches in folded copies but copies each hit from the original text, so marked words keep their
// own case. Because Fold maps one unit to one, positions and keyword.size() mean the same in both.
std::string MarkedHtmlText(std::u16string_view text, std::u16string_view keyword) {
  std::string out;
  // An empty keyword would match at every position, so the text is only escaped.
  if (keyword.empty()) {
    AppendHtmlText(text, out);
    return out;
  }
  const std::u16string folded_text = Folded(text);
  const std::u16string folded_keyword = Folded(keyword);
  size_t from = 0;
  for (size_t hit = folded_text.find(folded_keyword); hit != std::u16string::npos;
       hit = folded_text.find(folded_keyword, from)) {
    // Hits never overlap. In "aaa" with "aa", the hit at 0 moves from to 2, where nothing is
    // found, giving <mark>aa</mark>a.
    AppendHtmlText(text.substr(from, hit - from), out);
    out += "<mark>";
    AppendHtmlText(text.substr(hit, keyword.size()), out);
    out += "</mark>";
    from = hit + keyword.size();
  }
  // The rest after the last hit, or the whole text when nothing matched.
  AppendHtmlText(text.substr(from), out);
  return out;
}

bool CHtmlIo::BeginBackup(std::u16string path, platform::File&, std::u16string& error) {
  // Resets the per-page state, so one object can write several pages in turn.
  day_.clear();
  first_ = true;
  published_ = false;
  // PageFiles gets the page path because the parts folder is named after the page.
  files_.Begin(platform::Utf16ToUtf8(path));
  if (!CreateBackupFile(path, file_)) {
    error = texts_.write_to_file_failed + u"," + platform::SystemMessage();
    return false;
  }
  FieldBuffer buffer;
  buffer.BeginField(u"write file header error, ");
  buffer.Append(kPageStart);
  return buffer.WriteTo(file_, error);
}

bool CHtmlIo::WriteTotal(platform::File&, uint32_t total, std::u16string& error) {
  std::string header = "<header>\n<h1>Messages</h1>\n<p class=\"summary\">";
  // Singular only for exactly one: 0 messages, 1 message, 2 messages.
  header += std::to_string(total) + (total == 1 ? " message" : " messages");
  if (!keyword_.empty()) {
    // The keyword is escaped and marked in curly quotes, so the summary looks like the hits below
    // it.
    header += ", search for \u201C<mark>";
    AppendHtmlText(keyword_, header);
    header += "</mark>\u201D";
  }
  // Opens main, which kPageEnd closes.
  header += "</p>\n</header>\n<main>\n";
  FieldBuffer buffer;
  buffer.BeginField(u"write file header error, ");
  buffer.Append(header);
  return buffer.WriteTo(file_, error);
}

bool CHtmlIo::WriteSms(platform::File&, const OutgoingMessage& message, std::u16string& error) {
  RecipientList recipients;
  // Recipients are read first, so a failure writes nothing for this message.
  if (!message.Recipients(recipients, error)) return false;

  const uint64_t delivered = message.DeliveryTime();
  const std::u16string time = TimeText(platform::FileTimeLow(delivered), platform::FileTimeHigh(delivered));
  const std::u16string day = DayHeading(time);
  std::string html;
  // A heading is written whenever the day differs from the previous message's day. Messages on 1,
  // 1 and 2 March therefore get two headings, and a day that comes back after another gets its
  // heading again.
  if (first_ || day != day_) {
    html += "<h2 class=\"day\">";
    AppendHtmlText(day, html);
    html += "</h2>\n";
    day_ = day;
    first_ = false;
  }

  // Folder and flags together decide the direction, which picks the right-hand out style.
  const bool outgoing =
      android_xml::IsOutgoingBox(android_xml::BoxOf(message.FolderPath(), message.Flags()));
  html += outgoing ? "<article class=\"msg out\">\n" : "<article class=\"msg in\">\n";
  html += "<p class=\"head\">";
  const std::u16string sender = Person(message.SenderName(), message.SenderAddress());
  if (!sender.empty()) {
    html += "<span class=\"from\">";
    html += MarkedHtmlText(sender, keyword_);
    html += "</span> ";
  }
  // All recipients are joined with commas and marked as one string, so a keyword can match across
  // the boundary between two names.
  if (!recipients.empty()) {
    std::u16string to;
    for (const auto& r : recipients) {
      if (!to.empty()) to += u", ";
      to += Person(r->RecName, r->RecAddress);
    }
    html += "<span class=\"to\">to ";
    html += MarkedHtmlText(to, keyword_);
    html += "</span> ";
  }
  // The time must read YYYY-MM-DD HH:MM:SS. The datetime attribute replaces the space at position
  // 10 with T, while the visible text is only the clock part from position 11.
  if (!time.empty()) {
    html += "<time datetime=\"";
    AppendHtmlText(time.substr(0, 10) + u"T" + time.substr(11), html);
    html += "\">";
    AppendHtmlText(time.substr(11), html);
    html += "</time> ";
  }
  html += "<span class=\"folder\">";
  // The folder is escaped but never marked.
  AppendHtmlText(message.FolderPath(), html);
  html += "</span></p>\n";
  const OutgoingMms* mms = message.Mms();
  std::u16string part_text;
  bool text_in_parts = false;
  // Stops at the first text part. If there is one, message.Text() is left out and text comes only
  // from the parts, in their order.
  for (size_t i = 0; mms && i < mms->parts.size() && !text_in_parts; ++i) {
    text_in_parts = PartText(mms->parts[i], part_text);
  }
  if (!text_in_parts) AppendText(message.Text(), html);
  // On a part failure the article is dropped before anything of it reaches the file.
  if (mms && !AppendParts(message, *mms, time, recipients, html, error)) return false;
  html += "</article>\n";

  FieldBuffer buffer;
  buffer.BeginField(u"write msg error, ");
  buffer.Append(html);
  return EmitMessage(buffer, file_, error);
}

void CHtmlIo::AppendText(std::u16string_view text, std::string& html) const {
  html += "<p class=\"text\">";
  html += MarkedHtmlText(text, keyword_);
  html += "</p>\n";
}

bool CHtmlIo::AppendParts(const OutgoingMessage& message, const OutgoingMms& mms, const std::u16string& time,
                          const RecipientList& recipients, std::string& html, std::u16string& error) {
  // Walks the parts in order. Text parts become text, presentation types are skipped, and the rest
  // become a picture or a labelled entry, with only decoded parts getting a file and an href.
  for (size_t i = 0; i < mms.parts.size(); ++i) {
    const OutgoingPart& part = mms.parts[i];
    std::u16string text;
    if (PartText(part, text)) {
      AppendText(text, html);
      continue;
    }
    const std::string type = MediaType(AttributeValue(part.attributes, "ct"));
    if (IsPresentationType(type)) continue;
    const std::string name = PartName(part.attributes);
    // An unnamed part is labelled by its 1-based position, so the third part shows as "part 3".
    const std::string shown = name.empty() ? "part " + std::to_string(i + 1) : name;
    std::string href;
    // Parts in other states have no bytes to save, so they are shown without a link.
    if (part.state == PartDataState::kDecoded) {
      if (!mms.data) {
        error = u"write msg error, the part's data cannot be read";
        return false;
      }
      // Streams the part's bytes chunk by chunk from ReadPart straight into the file that files_
      // opens. The first failed write stops the reader and sets the error.
      const FileContent write = [&](platform::File& file, const std::u16string& path, std::u16string& write_error) {
        bool written = true;
        const bool read = mms.data->ReadPart(
            i,
            [&](std::string_view bytes) {
              written = file.WriteAll(bytes.data(), bytes.size());
              if (!written) write_error = u"write file error, " + path + u", " + platform::SystemMessage();
              return written;
            },
            write_error);
        // Either a reader failure or a write failure fails the save.
        return read && written;
      };
      const std::string file_name = AttachmentFileName(time, message.SenderName(), message.SenderAddress(),
                                                       recipients, name, static_cast<int64_t>(i));
      // On success, href is the page-relative, percent-encoded path of the saved file, as the
      // PageFiles test shows.
      if (!files_.Save(file_name, write, href, error)) return false;
    }
    html += "<p class=\"part\">";
    // Only a saved image is shown inline, linked to its file, with the shown name as its alt text.
    if (!href.empty() && type.starts_with("image/")) {
      html += "<a href=\"" + href + "\"><img src=\"" + href + "\" loading=\"lazy\" alt=\"";
      AppendHtmlText(platform::Utf8ToUtf16(shown), html);
      html += "\" /></a></p>\n";
      continue;
    }
    if (!href.empty()) html += "<a href=\"" + href + "\">";
    AppendHtmlText(platform::Utf8ToUtf16(shown), html);
    if (!href.empty()) html += "</a>";
    html += " <span class=\"type\">";
    AppendHtmlText(platform::Utf8ToUtf16(type.empty() ? "unknown type" : type), html);
    html += "</span> <span class=\"size\">";
    // A decoded part shows its size; any other part says why it has no link.
    html += part.state == PartDataState::kDecoded      ? PartSizeText(part.size)
            : part.state == PartDataState::kUndecodable ? "could not be decoded"
                                                          : "no data";
    html += "</span></p>\n";
  }
  return true;
}

bool CHtmlIo::WriteValidate(platform::File&, std::u16string& error) {
  // Whatever FlushHeld still holds is written before the end tags, so they follow the last
  // article.
  if (!FlushHeld(error)) return false;
  FieldBuffer buffer;
  buffer.BeginField(u"write file end error, ");
  buffer.Append(kPageEnd);
  return buffer.WriteTo(file_, error);
}

bool CHtmlIo::PublishBackup(platform::File&, std::u16string& error) {
  // The files are in place before the page that names them, and the older ones go only
  // after it (page_files.h).
  if (!FlushHeld(error) || !files_.Seal(error)) return false;
  if (!PublishBackupFile(file_, error)) {
    // Only the folder's sync failed: the page is in place, and its files must stay.
    published_ = !file_.PendingPublish();
    return false;
  }
  // Tells EndBackup to keep this export's files.
  published_ = true;
  files_.Sweep();
  return true;
}

bool CHtmlIo::EndBackup(platform::File&, std::u16string&) {
  file_.Close();
  // When no published page names the saved files, including after any earlier failure, they are
  // removed.
  if (!published_) files_.Discard();
  return true;
}

}  // namespace formats
