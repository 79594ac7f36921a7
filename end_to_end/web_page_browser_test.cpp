// An exported web page as a reader gets it: Chatledger's store exported through the
// export job, opened in headless Chromium, drawn to a picture and printed to PDF. The
// printed text must hold every message's text, each in one piece however the page
// breaks it into lines, and nothing of the markup the texts carry may take effect.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "desktop/jobs/export_job.h"
#include "desktop/jobs/import_job.h"
#include "desktop/store/message_queries.h"
#include "desktop/store/store_file.h"
#include "formats/html_io.h"
#include "formats/test_support.h"
#include "formats/usms_io.h"
#include "platform/file_time.h"
#include "platform/wide_text.h"

namespace {

using formats::testing::StoredMessage;

// The program of that name on PATH, or "".
std::string OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  // The loop goes to size() so that the last entry is looked at. std::min clamps npos to the end.
  // Empty entries are skipped by end > start: "/bin::/usr/bin" looks in "/bin" and "/usr/bin"
  // only.
  for (size_t start = 0; start <= dirs.size();) {
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::filesystem::path candidate = std::filesystem::path(dirs.substr(start, end - start)) / name;
    // The error_code overload makes a missing or unreadable directory a non-match, not an
    // exception.
    std::error_code ignored;
    if (end > start && std::filesystem::is_regular_file(candidate, ignored)) return candidate.string();
    start = end + 1;
  }
  return "";
}

// Single spaces for every run of white space, so that a text wrapped over lines in the
// PDF is found as written.
std::string Squeezed(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const bool space = c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f';
    // Leading white space is dropped and each run becomes one space: "a \n\t b" gives "a b". A
    // single trailing space may remain.
    if (space && (out.empty() || out.back() == ' ')) continue;
    out += space ? ' ' : c;
  }
  return out;
}

StoredMessage Message(int day, int minute, const char16_t* folder, uint32_t flag, std::u16string text) {
  StoredMessage m;
  // The counter lives across calls, so every message in the test gets a distinct id.
  static int32_t next_id = 0;
  m.record.MsgID = ++next_id;
  m.record.MsgClass = u"IPM.SMStext";
  m.record.Folder = folder;
  m.record.MsgFlag = flag;
  // Both times are the same: 09:minute on the given day of March 2024.
  const uint64_t t = platform::CivilToFileTime({2024, 3, day, 9, minute, 0});
  m.record.LWMTime = m.record.LWDTime = platform::FileTimeLow(t);
  m.record.HWMTime = m.record.HWDTime = platform::FileTimeHigh(t);
  // Two bytes for each UTF-16 unit of the text.
  m.record.MsgSize = static_cast<uint32_t>(2 * text.size());
  m.record.Subject = std::move(text);
  // Messages with bit 0x20 set (0x21, 0x28) get a recipient; the others get a sender.
  if (flag & 0x20) {
    formats::SmsRecipient r;
    r.RecName = u"Anna";
    r.RecAddress = u"+4915100001";
    r.RecFlag = 1;
    m.recipients.push_back(r);
  } else {
    m.record.Sender = u"Anna";
    m.record.SendAddress = u"+4915100001";
  }
  return m;
}

TEST(WebPageInTheBrowser, ScreenshotAndPrintShowEveryMessage) {
  const std::string chromium = OnPath("chromium");
  // A missing chromium skips the test, but a missing pdftotext fails it, since chromium alone
  // cannot check the text.
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed (scripts/install-deps.sh installs it)";
  ASSERT_FALSE(OnPath("pdftotext").empty()) << "pdftotext is missing: scripts/install-deps.sh installs poppler-utils";

  formats::testing::TempDir dir;
  // The third text carries markup that must print as plain text, the fourth a line break, and the
  // fifth is wider than a page, so it must be found whole after wrapping.
  std::vector<StoredMessage> messages = {
      Message(1, 0, u"Inbox", 0x01, u"Are we still on for dinner on Friday?"),
      Message(1, 5, u"Sentedbox", 0x21, u"Yes! Caf\u00e9 M\u00fcller at 8, I booked a table for four."),
      Message(1, 9, u"Inbox", 0x01, u"<b>not bold</b> & <script>document.write('injected')</script> stays text"),
      Message(2, 30, u"Inbox", 0x00, u"Running late,\nsorry \u2013 ten minutes"),
      Message(3, 45, u"Draft", 0x28, u"A long one to see it wrap: " + std::u16string(12, u'x') +
                                        u" the quick brown fox jumps over the lazy dog, twice over, and then"
                                        u" once more so that the line is wider than any page is."),
  };
  formats::CUSmsIo usms;
  ASSERT_EQ(formats::testing::WriteAll(usms, dir.File("in.usms"), messages), u"");

  korr::CSqliteDatabase db;
  std::u16string error;
  ASSERT_TRUE(desktop_store::OpenMessageStore(db, dir.File("db2.smsdb2"), error));
  formats::CUSmsIo reader;
  desktop_store::ImportProgress imported;
  ASSERT_TRUE(desktop_jobs::RunImportWorker(db, dir.File("in.usms"), reader, imported));

  desktop_jobs::ExportMessageSet rows;
  ASSERT_TRUE(desktop_store::QueryAllMessages(db, rows));
  formats::CHtmlIo page;
  desktop_jobs::ExportProgress exported;
  desktop_jobs::RunExportWorker(db, dir.File("page.html"), page, rows, exported);
  ASSERT_EQ(exported.result, u"Export Completed.");

  const std::string html = platform::Utf16ToUtf8(dir.File("page.html"));
  const std::string png = platform::Utf16ToUtf8(dir.File("page.png"));
  const std::string pdf = platform::Utf16ToUtf8(dir.File("page.pdf"));
  const std::string txt = platform::Utf16ToUtf8(dir.File("page.txt"));
  // Each run is cut off after 120 seconds and uses a profile inside the temporary directory.
  const std::string browser = "timeout 120 '" + chromium + "' --headless --no-sandbox --disable-gpu --user-data-dir='" +
                              platform::Utf16ToUtf8(dir.File("profile")) + "' ";
  const std::string quiet = " > /dev/null 2>&1";
  // Exit status 0 is required from the screenshot, the PDF print and the text extraction alike;
  // their output is discarded.
  ASSERT_EQ(std::system((browser + "--window-size=900,1200 --screenshot='" + png + "' 'file://" + html + "'" + quiet).c_str()), 0);
  ASSERT_EQ(std::system((browser + "--no-pdf-header-footer --print-to-pdf='" + pdf + "' 'file://" + html + "'" + quiet).c_str()), 0);
  ASSERT_EQ(std::system(("pdftotext -enc UTF-8 '" + pdf + "' '" + txt + "'").c_str()), 0);

  // The first eight bytes must be the PNG file signature.
  EXPECT_EQ(formats::testing::ReadFileBytes(dir.File("page.png")).substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_GT(std::filesystem::file_size(png), 5000u);  // more than an empty page
  const std::string printed = Squeezed(formats::testing::ReadFileBytes(dir.File("page.txt")));
  for (const StoredMessage& m : messages) {
    // Both sides are squeezed, so the line break in the fourth text and any wrap in the PDF
    // compare as single spaces.
    const std::string text = Squeezed(platform::Utf16ToUtf8(m.record.Subject));
    EXPECT_NE(printed.find(text), std::string::npos) << "missing: " << text << "\nprinted: " << printed;
  }
  // The printed text must also hold the first day's date in this form.
  EXPECT_NE(printed.find("Friday, 2024-03-01"), std::string::npos) << printed;
}

}  // namespace
