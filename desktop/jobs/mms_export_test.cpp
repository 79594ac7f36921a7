// Multimedia messages leave the store as they came: an Android backup imported and
// exported again imports into a new store with the same messages and the same parts,
// byte for byte, and overlapping backups merged into one store export as one backup
// that loses nothing and repeats nothing. The web page shows the parts from files
// beside it, which it replaces together with the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "desktop/jobs/export_job.h"
#include "desktop/jobs/import_job.h"
#include "desktop/store/message_parts.h"
#include "desktop/store/message_queries.h"
#include "desktop/store/query_plans.h"
#include "desktop/store/store_file.h"
#include "formats/base64_encoder.h"
#include "formats/message_file.h"
#include "formats/test_support.h"
#include "platform/wide_text.h"

namespace desktop_jobs {
namespace {

using formats::FileFormat;
using formats::MessageFile;

std::string Base64(std::string_view bytes) {
  formats::Base64Encoder encoder;
  std::string out;
  // In uneven pieces, as a store hands them over.
  for (size_t at = 0; at < bytes.size(); at += 1001) encoder.Feed(bytes.substr(at, 1001), out);
  encoder.Finish(out);
  return out;
}

std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

std::string Backup(const std::string& body) {
  return "<?xml version='1.0' encoding='UTF-8' standalone='yes' ?>\n<smses count=\"0\">\n" + body + "</smses>\n";
}

// An <mms> as the apps write it, with the attributes no store column holds.
std::string Mms(const std::string& date, int box, const std::string& parts, const std::string& addrs,
                const std::string& m_id) {
  return "<mms date=\"" + date + "\" rr=\"129\" sub=\"null\" ct_t=\"application/vnd.wap.multipart.related\" "
         "read_status=\"null\" seen=\"1\" msg_box=\"" + std::to_string(box) + "\" address=\"+4915100001\" "
         "sub_cs=\"null\" resp_st=\"null\" retr_st=\"null\" d_tm=\"null\" text_only=\"0\" exp=\"null\" locked=\"0\" "
         "m_id=\"" + m_id + "\" st=\"null\" retr_txt_cs=\"null\" retr_txt=\"null\" creator=\"com.example.sms\" "
         "date_sent=\"0\" read=\"1\" m_size=\"12345\" rpt_a=\"null\" ct_cls=\"null\" pri=\"129\" sub_id=\"1\" "
         "tr_id=\"T" + m_id + "\" resp_txt=\"null\" ct_l=\"null\" m_cls=\"personal\" d_rpt=\"129\" v=\"18\" "
         "_id=\"77\" m_type=\"132\" readable_date=\"01.03.2024 12:31:40\" contact_name=\"Anna\">"
         "<parts>" + parts + "</parts><addrs>" + addrs + "</addrs></mms>\n";
}

std::string Part(int seq, const std::string& ct, const std::string& name, const std::string& rest) {
  return "<part seq=\"" + std::to_string(seq) + "\" ct=\"" + ct + "\" name=\"" + name + "\" chset=\"null\" cd=\"null\" "
         "fn=\"null\" cid=\"&lt;" + name + "&gt;\" cl=\"" + name + "\" ctt_s=\"null\" ctt_t=\"null\" " + rest + " />";
}

std::string Addr(const std::string& address, int type) {
  return "<addr address=\"" + address + "\" type=\"" + std::to_string(type) + "\" charset=\"106\" />";
}

const std::string kSmil = Part(-1, "application/smil", "smil.xml",
                               "text=\"&lt;smil&gt;&lt;body&gt;&lt;par dur=&quot;5000ms&quot;&gt;&lt;img "
                               "src=&quot;IMG_1.jpg&quot;/&gt;&lt;/par&gt;&lt;/body&gt;&lt;/smil&gt;\"");

class MmsExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::u16string error;
    ASSERT_TRUE(desktop_store::OpenMessageStore(db_, dir_.File("db2.smsdb2"), error));
    ASSERT_TRUE(desktop_store::OpenMessageStore(copy_, dir_.File("copy.smsdb2"), error));
  }

  std::u16string Import(korr::CSqliteDatabase& db, const std::u16string& path) {
    MessageFile file(FileFormat::kAndroidXml);
    desktop_store::ImportProgress progress;
    RunImportWorker(db, path, file.io(), progress);
    return progress.result;
  }
  std::u16string ImportBytes(korr::CSqliteDatabase& db, const std::string& bytes) {
    const std::u16string path = dir_.File("in" + std::to_string(++files_) + ".xml");
    formats::testing::WriteFileBytes(path, bytes);
    return Import(db, path);
  }

  void Export(korr::CSqliteDatabase& db, FileFormat format, const std::u16string& path, ExportProgress& progress) {
    std::vector<int64_t> ids;
    desktop_store::QueryPlans plans(db);
    EXPECT_TRUE(desktop_store::PlannedAllMessageIds(plans, ids));
    StoredRows rows(db, std::move(ids), 3);  // small batches: parts are loaded a batch at a time
    MessageFile file(format);
    RunExportWorker(db, path, file.io(), rows, progress);
    EXPECT_TRUE(progress.done.load(std::memory_order_acquire));
  }

  // Every message in one text: its record and recipients, its <mms> attributes and
  // addresses, and each part's attributes, data state and the SHA-256 of its bytes read
  // back from the store; sorted, as two stores number their rows differently.
  static std::vector<std::string> Snapshot(korr::CSqliteDatabase& db) {
    korr::CSqliteVector rows;
    EXPECT_TRUE(desktop_store::QueryAllMessages(db, rows));
    std::vector<std::string> out;
    for (size_t i = 0; i < rows.size(); ++i) {
      formats::testing::StoredMessage message;
      message.record = desktop_store::ReadMessageRow(rows[i]);
      const int64_t id = message.record.MsgID;
      formats::RecipientList recipients;
      EXPECT_TRUE(desktop_store::LoadRecipients(db, id, recipients));
      for (const auto& r : recipients) message.recipients.push_back(*r);
      std::string line = formats::testing::Describe(message);
      formats::XmlAttributes attributes;
      std::vector<formats::MmsAddress> addresses;
      bool found = false;
      EXPECT_TRUE(desktop_store::LoadMmsElement(db, id, attributes, addresses, found));
      line += "\n mms " + formats::EncodeAttributes(attributes);
      for (const auto& a : addresses) line += "\n addr " + formats::EncodeAttributes(a.attributes);
      std::vector<desktop_store::StoredPart> parts;
      EXPECT_TRUE(desktop_store::LoadParts(db, {id}, parts));
      for (const auto& p : parts) {
        line += "\n part " + formats::EncodeAttributes(p.attributes) + " state " +
                std::to_string(static_cast<int>(p.state));
        if (p.state != formats::PartDataState::kDecoded) continue;
        formats::Sha256 hash;
        int64_t size = 0;
        EXPECT_TRUE(desktop_store::ReadPartData(db, p.data_id, [&](std::string_view piece) {
          hash.Update(piece);
          size += static_cast<int64_t>(piece.size());
          return true;
        }));
        const formats::Sha256Digest digest = hash.Final();
        line += " " + std::to_string(size) + " bytes ";
        for (const unsigned char b : digest) line += "0123456789abcdef"[b >> 4], line += "0123456789abcdef"[b & 15];
      }
      out.push_back(line);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  // Distinct data rows and their bytes.
  static std::pair<int64_t, int64_t> DataRows(korr::CSqliteDatabase& db) {
    int64_t rows = 0, bytes = 0;
    EXPECT_EQ(db.QueryInt(&rows, "select count(*) from MmsData"), 0);
    EXPECT_EQ(db.QueryInt(&bytes, "select coalesce(sum(Size), 0) from MmsData"), 0);
    return {rows, bytes};
  }

  formats::testing::TempDir dir_;
  korr::CSqliteDatabase db_, copy_;
  int files_ = 0;
};

TEST_F(MmsExportTest, BackupThroughStoreAndExportGivesTheSameMessagesAndParts) {
  const std::string picture = RandomBytes(700'000, 1);  // larger than a written piece
  const std::string other = RandomBytes(3000, 2);
  const std::string third = RandomBytes(5, 3);
  const std::string jpeg = Part(0, "image/jpeg", "IMG_1.jpg", "data=\"" + Base64(picture) + "\"");
  std::string body;
  // A group: from Anna to the owner and Bob, picture, text and presentation.
  body += Mms("1709296300000", 1,
              kSmil + jpeg + Part(1, "text/plain", "text_0.txt", "text=\"Look &amp; &lt;see&gt;&#10;ünd 😀\""),
              Addr("+4915100001", 137) + Addr("insert-address-token", 151) + Addr("+4930100002", 151), "g1");
  // The same picture to three people in one second: three messages.
  for (const char* to : {"+4930100003", "+4930100004", "+4930100005"}) {
    body += Mms("1709296400000", 2, jpeg, Addr("insert-address-token", 137) + Addr(to, 151), std::string("f") + to);
  }
  // A burst of picture-only messages in one second, and one without an <addr type="137">.
  body += Mms("1709296500000", 1, Part(0, "image/png", "Bild Ä.png", "data=\"" + Base64(other) + "\""),
              Addr("+4915100001", 137), "b1");
  body += Mms("1709296500000", 1, Part(0, "image/png", "b.png", "data=\"" + Base64(third) + "\""),
              Addr("+4915100001", 137), "b2");
  body += Mms("1709296500000", 1, Part(0, "video/mp4", "v.mp4", "data=\"\""), "", "b3");  // empty data
  // A part whose data was no base64: kept without bytes, and so again after the trip.
  body += Mms("1709296600000", 1, Part(0, "image/gif", "broken.gif", "data=\"@@@@\"") + Part(1, "text/plain", "t.txt", "text=\"x\""),
              Addr("+4915100001", 137), "u1");
  body += "<sms protocol=\"0\" address=\"+4915100001\" date=\"1709296700000\" type=\"1\" subject=\"null\" "
          "body=\"plain &amp; simple\" read=\"1\" contact_name=\"Anna\" />\n";
  ASSERT_EQ(ImportBytes(db_, Backup(body)),
            u"Import Completed.\n9 messages read, 9 added, 0 skipped as duplicates.\n"
            u"7 attachments kept (2.8 MB)\n1 attachment could not be decoded");

  ExportProgress exported;
  Export(db_, FileFormat::kAndroidXml, dir_.File("out.xml"), exported);
  ASSERT_EQ(exported.result, u"Export Completed.");
  const std::string file = formats::testing::ReadFileBytes(dir_.File("out.xml"));
  // The root counts the elements: eight <mms> and one <sms>.
  EXPECT_NE(file.find("<smses count=\"9\""), std::string::npos);
  EXPECT_NE(file.find(Base64(picture)), std::string::npos);

  EXPECT_EQ(Import(copy_, dir_.File("out.xml")),
            u"Import Completed.\n9 messages read, 9 added, 0 skipped as duplicates.\n"
            u"7 attachments kept (2.8 MB)\n1 attachment could not be decoded");
  const std::vector<std::string> before = Snapshot(db_);
  ASSERT_EQ(before.size(), 9u);
  EXPECT_EQ(Snapshot(copy_), before);
  EXPECT_EQ(DataRows(copy_), DataRows(db_));
  // The export is the backup again to the store it came from.
  EXPECT_EQ(Import(db_, dir_.File("out.xml")),
            u"Import Completed.\n9 messages read, 0 added, 9 skipped as duplicates.");

  // Formats that hold text only say what they left out; the smil and the part without
  // bytes are not attachments.
  for (const FileFormat format : {FileFormat::kUsms, FileFormat::kTxtUtf8, FileFormat::kCsvUtf8}) {
    SCOPED_TRACE(static_cast<int>(format));
    ExportProgress text;
    Export(db_, format, dir_.File("out.text"), text);
    EXPECT_TRUE(text.completed);
    EXPECT_EQ(text.attachments_not_exported, 7);
    EXPECT_EQ(text.result, u"Export Completed.\n7 attachments not exported");
  }
}

TEST_F(MmsExportTest, OverlappingBackupsMergeAndExportAsOneThatLosesNothing) {
  const std::string shared = RandomBytes(250'000, 4);
  const std::string only_b = RandomBytes(1000, 5);
  const auto picture = [](const std::string& bytes, const std::string& name) {
    return Part(0, "image/jpeg", name, "data=\"" + Base64(bytes) + "\"");
  };
  const std::string m1 = Mms("1709296300000", 1, picture(shared, "a.jpg"), Addr("+4915100001", 137), "m1");
  const std::string m2 = Mms("1709296400000", 2, picture(shared, "a.jpg"),
                             Addr("insert-address-token", 137) + Addr("+4930100002", 151), "m2");
  const std::string m3 = "<sms protocol=\"0\" address=\"+4915100001\" date=\"1709296450000\" type=\"1\" "
                         "body=\"hi\" read=\"1\" contact_name=\"Anna\" />\n";
  const std::string m4 = Mms("1709296500000", 1, picture(only_b, "b.jpg") + picture(shared, "again.jpg"),
                             Addr("+4915100001", 137), "m4");
  ASSERT_TRUE(ImportBytes(db_, Backup(m1 + m2 + m3)).starts_with(u"Import Completed.\n3 messages read, 3 added"));
  ASSERT_TRUE(ImportBytes(db_, Backup(m2 + m3 + m4)).starts_with(u"Import Completed.\n3 messages read, 1 added"));
  EXPECT_EQ(DataRows(db_), std::make_pair(int64_t{2}, int64_t{251'000}));

  ExportMessageSet rows;
  ASSERT_TRUE(desktop_store::QueryAllMessages(db_, rows));
  MessageFile file(FileFormat::kAndroidXml);
  ExportProgress progress;
  RunExportWorker(db_, dir_.File("merged.xml"), file.io(), rows, progress);
  ASSERT_EQ(progress.result, u"Export Completed.");
  EXPECT_TRUE(Import(copy_, dir_.File("merged.xml")).starts_with(u"Import Completed.\n4 messages read, 4 added"));
  EXPECT_EQ(Snapshot(copy_), Snapshot(db_));
  EXPECT_EQ(DataRows(copy_), DataRows(db_));
}

// A 160x100 PNG of two-coloured squares.
const std::string kPng(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\xa0\x00\x00\x00\x64\x08\x02"
    "\x00\x00\x00\x8e\xd4\xac\xd8\x00\x00\x01\x0f\x49\x44\x41\x54\x78\xda\xed\xdc\x31\x0d\x00\x20\x0c\x45"
    "\xc1\xca\x41\x04\xc2\x10\x86\x08\xe4\x20\xa1\x1e\x3a\x74\x68\x2e\x61\xff\xc9\xbb\xb5\x21\xfe\xdd\xe5\xb7"
    "\xce\x2b\x3f\xbb\x3d\xbb\x21\x34\x60\xa1\x01\x0b\x0d\x18\x30\x60\xbb\x80\xed\x02\xb6\x0b\x18\xb0\xd0\x80"
    "\x85\x06\x2c\x34\x60\xbb\x80\xed\x02\xb6\x0b\x18\xb0\xd0\x80\x85\x06\x2c\x34\x60\xc0\xad\xc0\x62\xcd\xde"
    "\x05\x0c\x58\x68\xc0\x42\x03\x06\x0c\xd8\x2e\x60\xbb\x80\xed\x02\x06\x2c\x34\x60\xa1\x01\x0b\x0d\xd8\x2e"
    "\x60\xbb\x80\xed\x02\x06\x2c\x34\x60\xa1\x01\x0b\x0d\x18\x70\x2f\xb0\x58\xae\x2a\x85\x06\x2c\x34\x60\xc0"
    "\x80\xed\x02\xb6\x0b\xd8\x2e\x60\xc0\x42\x03\x16\x1a\xb0\xd0\x80\xed\x02\xb6\x0b\xd8\x2e\x60\xc0\x42\x03"
    "\x16\x1a\xb0\xd0\x80\x01\x03\xb6\xeb\x9f\x2c\xbb\xae\x2a\xed\x02\x06\x2c\x34\x60\xa1\x01\x0b\x0d\xd8\x2e"
    "\x60\xbb\x80\xed\x02\x06\x2c\x34\x60\xa1\x01\x0b\x0d\xd8\x2e\x60\xbb\x80\xed\x02\x06\x2c\x34\x60\xa1\x01"
    "\x0b\xed\x9f\x2c\x48\xae\x2a\xed\x02\xb6\x0b\xd8\x2e\x60\xc0\x42\x03\x16\x1a\xb0\xd0\x80\xed\x02\xb6\x0b"
    "\xd8\x2e\x60\xc0\x42\x03\x16\x1a\xb0\xd0\x80\x01\x03\xb6\x0b\xd8\x2e\x60\xc0\x42\x8f\xde\x4d\x1b\x44\x8f"
    "\xfb\xef\x72\xd0\x2d\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    328);

std::string PercentDecoded(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Every `src` and `href` of |page|, in order.
std::vector<std::string> Links(const std::string& page) {
  static const std::regex link(R"re((?:src|href)="([^"]*)")re");
  std::vector<std::string> out;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), link); it != std::sregex_iterator(); ++it) {
    out.push_back((*it)[1]);
  }
  return out;
}

// Every file under |root| with its bytes, by its path from |root|.
std::map<std::string, std::string> Tree(const std::filesystem::path& root) {
  std::map<std::string, std::string> out;
  if (!std::filesystem::exists(root)) return out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string name = std::filesystem::relative(entry.path(), root).string();
    out[name] = entry.is_directory() ? "(folder)"
                                     : formats::testing::ReadFileBytes(platform::Utf8ToUtf16(entry.path().string()));
  }
  return out;
}

// Rows that fail to read from the second batch on, as a store that breaks mid-export.
class RowsFailingLater final : public ExportRows {
 public:
  explicit RowsFailingLater(ExportRows& rows) : rows_(rows) {}
  size_t Total() const override { return rows_.Total(); }
  bool NextBatch(korr::CSqliteVector& batch, std::u16string& error) override {
    if (++batches_ < 2) return rows_.NextBatch(batch, error);
    batch.Clear();
    error = u"disk gone";
    return false;
  }
  void MessageIds(std::vector<int64_t>& ids) const override { rows_.MessageIds(ids); }

 private:
  ExportRows& rows_;
  int batches_ = 0;
};

class HtmlPartsTest : public MmsExportTest {
 protected:
  // Two pictures of one name in one second, a voice note, a text part, the presentation,
  // and messages without parts after them; returns the attachments' bytes.
  std::vector<std::string> ImportMessages() {
    const std::string second_png = kPng + "trailing bytes a viewer ignores";
    const std::string voice = RandomBytes(3000, 7);
    std::string body;
    body += Mms("1709296300000", 1,
                kSmil + Part(0, "image/png", "IMG_1.png", "data=\"" + Base64(kPng) + "\"") +
                    Part(1, "text/plain", "text_0.txt", "text=\"Look &amp; &lt;see&gt;\"") +
                    Part(2, "audio/amr", "voice 1.amr", "data=\"" + Base64(voice) + "\""),
                Addr("+4915100001", 137), "p1");
    body += Mms("1709296300000", 1, Part(0, "image/png", "IMG_1.png", "data=\"" + Base64(second_png) + "\""),
                Addr("+4915100001", 137), "p2");
    for (int i = 0; i < 4; ++i) {
      body += "<sms protocol=\"0\" address=\"+4915100001\" date=\"17092967" + std::to_string(i) +
              "0000\" type=\"1\" body=\"plain " + std::to_string(i) + "\" read=\"1\" contact_name=\"Anna\" />\n";
    }
    EXPECT_TRUE(ImportBytes(db_, Backup(body)).starts_with(u"Import Completed.\n6 messages read, 6 added"));
    return {kPng, second_png, voice};
  }

  std::u16string ExportPage(const std::string& name, ExportRows& rows) {
    MessageFile file(FileFormat::kHtml);
    ExportProgress progress;
    RunExportWorker(db_, dir_.File(name), file.io(), rows, progress);
    return progress.result;
  }
  std::u16string ExportPage(const std::string& name) {
    std::vector<int64_t> ids;
    desktop_store::QueryPlans plans(db_);
    EXPECT_TRUE(desktop_store::PlannedAllMessageIds(plans, ids));
    StoredRows rows(db_, std::move(ids), 3);
    return ExportPage(name, rows);
  }

  // The page and every file in its folder.
  std::map<std::string, std::string> PageAndFiles(const std::string& name) {
    std::map<std::string, std::string> out = Tree(dir_.path() / (name + "_files"));
    out["(page)"] = formats::testing::ReadFileBytes(dir_.File(name + ".html"));
    return out;
  }
};

TEST_F(HtmlPartsTest, PageShowsPicturesAndLinksPartsFromFilesBesideIt) {
  std::vector<std::string> attachments = ImportMessages();
  // Every part written is an attachment exported: none is reported left out.
  ASSERT_EQ(ExportPage("page.html"), u"Export Completed.");
  const std::string page = formats::testing::ReadFileBytes(dir_.File("page.html"));

  // One generation of files, named by time, contact and part; no presentation file.
  std::vector<std::string> names;
  for (const auto& [name, bytes] : Tree(dir_.path() / "page_files")) names.push_back(name);
  ASSERT_EQ(names.size(), 4u) << page;
  EXPECT_EQ(names[0], "1");
  const std::string stamp = R"(1/\d{4}-\d\d-\d\d_\d{6}_Anna_)";
  EXPECT_TRUE(std::regex_match(names[1], std::regex(stamp + R"(IMG_1 \(2\)\.png)"))) << names[1];
  EXPECT_TRUE(std::regex_match(names[2], std::regex(stamp + R"(IMG_1\.png)"))) << names[2];
  EXPECT_TRUE(std::regex_match(names[3], std::regex(stamp + R"(voice 1\.amr)"))) << names[3];

  // Each link leads, relatively and percent-encoded, to a file holding a stored part's bytes.
  std::vector<std::string> linked;
  for (const std::string& link : Links(page)) {
    EXPECT_TRUE(link.starts_with("page_files/1/")) << link;
    EXPECT_EQ(link.find_first_of(" ()"), std::string::npos) << link;
    const std::string bytes = formats::testing::ReadFileBytes(dir_.File(PercentDecoded(link)));
    if (std::find(linked.begin(), linked.end(), bytes) == linked.end()) linked.push_back(bytes);
  }
  std::sort(linked.begin(), linked.end());
  std::sort(attachments.begin(), attachments.end());
  EXPECT_EQ(linked, attachments);

  // In part order with the text; pictures in place, the voice note as a link with its type and size.
  const size_t picture = page.find("<img src=\"page_files/1/");
  const size_t text = page.find("<p class=\"text\">Look &amp; &lt;see&gt;</p>");
  const size_t voice =
      page.find("voice 1.amr</a> <span class=\"type\">audio/amr</span> <span class=\"size\">3.0 KB</span>");
  ASSERT_NE(picture, std::string::npos);
  EXPECT_LT(picture, text);
  EXPECT_LT(text, voice);
  EXPECT_NE(page.find("loading=\"lazy\" alt=\"IMG_1.png\""), std::string::npos);
  EXPECT_EQ(page.find("smil"), std::string::npos);

  // A selection without parts, exported to the same page, takes the old folder away.
  ExportMessageSet all, plain;
  ASSERT_TRUE(desktop_store::QueryAllMessages(db_, all));
  for (size_t i = 0; i < all.size(); ++i) {
    if (desktop_store::ReadMessageRow(all[i]).Subject.starts_with(u"plain")) plain.AddRow(all.Shared(i));
  }
  ASSERT_EQ(plain.size(), 4u);
  LoadedRows plain_rows(plain);
  ASSERT_EQ(ExportPage("page.html", plain_rows), u"Export Completed.");
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "page_files"));
  EXPECT_EQ(Links(formats::testing::ReadFileBytes(dir_.File("page.html"))).size(), 0u);
}

TEST_F(HtmlPartsTest, FailedExportLeavesOldPageAndFilesAndNextOneSweepsLeftovers) {
  ImportMessages();
  ASSERT_EQ(ExportPage("page.html"), u"Export Completed.");
  const auto before = PageAndFiles("page");

  // The first batch's files are written before the rows fail: they go again.
  std::vector<int64_t> ids;
  desktop_store::QueryPlans plans(db_);
  ASSERT_TRUE(desktop_store::PlannedAllMessageIds(plans, ids));
  StoredRows rows(db_, ids, 3);
  RowsFailingLater failing(rows);
  EXPECT_EQ(ExportPage("page.html", failing), u"NO.4:, disk gone");
  EXPECT_EQ(PageAndFiles("page"), before);

  // A generation a killed export left, and a file a person put into the folder.
  std::filesystem::create_directory(dir_.path() / "page_files" / "57");
  formats::testing::WriteFileBytes(dir_.File("page_files/57/half.png"), "half");
  formats::testing::WriteFileBytes(dir_.File("page_files/notes.txt"), "mine");
  ASSERT_EQ(ExportPage("page.html"), u"Export Completed.");
  std::vector<std::string> names;
  for (const auto& [name, bytes] : Tree(dir_.path() / "page_files")) {
    if (name.find('/') == std::string::npos) names.push_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"58", "notes.txt"}));
  for (const std::string& link : Links(formats::testing::ReadFileBytes(dir_.File("page.html")))) {
    EXPECT_TRUE(link.starts_with("page_files/58/")) << link;
  }
}

// The pictures render in a browser: each <img> of the page has a natural width once
// loaded. The check script goes into a copy beside the page, never into the export.
TEST_F(HtmlPartsTest, BrowserRendersEveryPicture) {
  if (std::system("command -v chromium > /dev/null 2>&1") != 0) GTEST_SKIP() << "chromium is not installed";
  ImportMessages();
  ASSERT_EQ(ExportPage("page.html"), u"Export Completed.");
  std::string page = formats::testing::ReadFileBytes(dir_.File("page.html"));
  const size_t end = page.find("</body>");
  ASSERT_NE(end, std::string::npos);
  page.insert(end, "<script>window.addEventListener('load', () => { document.body.setAttribute('data-widths', "
                   "Array.from(document.images).map(i => i.naturalWidth).join(',')); });</script>\n");
  formats::testing::WriteFileBytes(dir_.File("check.html"), page);

  // A tall window: pictures load lazily, as they come near the view.
  const std::string command = "timeout 120 chromium --headless --disable-gpu --no-sandbox --window-size=1000,4000 "
                              "--virtual-time-budget=5000 --dump-dom 'file://" +
                              (dir_.path() / "check.html").string() + "' 2>/dev/null";
  std::string dom;
  FILE* out = ::popen(command.c_str(), "r");
  ASSERT_NE(out, nullptr);
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) dom.append(buffer, n);
  ::pclose(out);
  std::smatch widths;
  ASSERT_TRUE(std::regex_search(dom, widths, std::regex(R"re(data-widths="([^"]*)")re"))) << dom.substr(0, 2000);
  EXPECT_EQ(widths[1].str(), "160,160");
}

}  // namespace
}  // namespace desktop_jobs
