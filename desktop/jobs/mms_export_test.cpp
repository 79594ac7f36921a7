// Multimedia messages leave the store as they came: an Android backup imported and
// exported again imports into a new store with the same messages and the same parts,
// byte for byte, and overlapping backups merged into one store export as one backup
// that loses nothing and repeats nothing.
#include <gtest/gtest.h>

#include <algorithm>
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

}  // namespace
}  // namespace desktop_jobs
