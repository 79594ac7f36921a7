// Multimedia messages' parts through the store: imported from Android backups, shared
// between messages and backups, deleted with their messages, swept after another
// program's delete, and the duplicate rule for messages with parts.
#include "desktop/store/message_parts.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "desktop/store/contacts.h"
#include "desktop/store/duplicate_index.h"
#include "desktop/store/message_binding.h"
#include "desktop/store/part_tables.h"
#include "desktop/store/statement_cache.h"
#include "desktop/store/store_indexes.h"
#include "desktop/store/store_test_support.h"
#include "formats/android_xml_io.h"
#include "formats/crypto.h"

namespace desktop_store {
namespace {

// Base64 of |bytes|, written by hand so the test does not lean on the decoder.
std::string Base64(std::string_view bytes) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t n = std::min<size_t>(3, bytes.size() - i);
    uint32_t v = 0;
    for (size_t k = 0; k < 3; ++k) v = (v << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0);
    for (size_t k = 0; k < 4; ++k) out += k <= n ? kAlphabet[(v >> (18 - 6 * k)) & 63] : '=';
  }
  return out;
}

// A picture's bytes: distinct per |n|, a few kilobytes, with every byte value.
std::string Picture(int n, size_t size = 5000) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + static_cast<size_t>(n) * 131) ^ (i >> 8));
  return bytes;
}

std::string PicturePart(int n, const char* name = "IMG.jpg") {
  return "<part seq=\"0\" ct=\"image/jpeg\" name=\"" + std::string(name) + "\" cl=\"" + name + "\" data=\"" +
         Base64(Picture(n)) + "\" />";
}

std::string Mms(const std::string& date, int box, const std::string& addrs, const std::string& parts,
                const std::string& extra = "") {
  return "<mms date=\"" + date + "\" msg_box=\"" + std::to_string(box) + "\" read=\"1\" m_id=\"m" + date +
         "\" ct_t=\"application/vnd.wap.multipart.related\"" + extra + "><parts>" + parts + "</parts><addrs>" + addrs +
         "</addrs></mms>\n";
}

std::string Addr(const std::string& address, int type) {
  return "<addr address=\"" + address + "\" type=\"" + std::to_string(type) + "\" charset=\"106\" />";
}

std::string Backup(const std::string& body) {
  return "<?xml version='1.0' encoding='UTF-8' standalone='yes' ?>\n<smses count=\"0\">\n" + body + "</smses>\n";
}

class MessagePartsTest : public testing::StoreTest {
 protected:
  // Imports |xml| as an Android backup; false with progress.result on failure.
  bool ImportXml(const std::string& xml, ImportProgress& progress) {
    const std::u16string path = dir_.File("backup" + std::to_string(++files_) + ".xml");
    formats::testing::WriteFileBytes(path, xml);
    formats::CAndroidXmlIo io;
    return ImportFile(db_, io, path, progress);
  }
  void ImportOk(const std::string& xml, int32_t added) {
    ImportProgress progress;
    ASSERT_TRUE(ImportXml(xml, progress)) << korr::ToUtf8(progress.result);
    EXPECT_EQ(progress.added.load(), added);
  }

  // Each stored message in one line: sender, recipients, and its parts as type:data,
  // data as "#n" for the n-th data row (or "-" none, "?" undecodable).
  std::vector<std::string> Messages() {
    korr::CSqliteVector rows;
    EXPECT_TRUE(db_.Query(rows, "select MsgID, SendAddress from SMSMsg order by MsgID"));
    std::vector<std::string> out;
    for (size_t i = 0; i < rows.size(); ++i) {
      const int64_t id = rows[i].GetInt64(u"MsgID");
      std::ostringstream line;
      line << rows[i].GetText(u"SendAddress") << " ->";
      formats::RecipientList recipients;
      EXPECT_TRUE(LoadRecipients(db_, id, recipients));
      for (const auto& r : recipients) line << " " << korr::ToUtf8(r->RecAddress);
      std::vector<StoredPart> parts;
      EXPECT_TRUE(LoadParts(db_, {id}, parts)) << korr::ToUtf8(db_.LastError());
      line << " |";
      for (const StoredPart& p : parts) {
        line << " " << p.type << ":";
        if (p.state == formats::PartDataState::kDecoded) line << "#" << p.data_id;
        if (p.state == formats::PartDataState::kNone) line << "-";
        if (p.state == formats::PartDataState::kUndecodable) line << "?";
      }
      out.push_back(line.str());
    }
    return out;
  }

  // Every data row's bytes read back match its SHA-256 and size; the number of rows.
  int64_t CheckedDataRows() {
    korr::CSqliteVector rows;
    EXPECT_TRUE(db_.Query(rows, "select DataID, Size, hex(Sha256) as Hash from MmsData order by DataID"));
    for (size_t i = 0; i < rows.size(); ++i) {
      formats::Sha256 hash;
      int64_t size = 0;
      EXPECT_TRUE(ReadPartData(db_, rows[i].GetInt64(u"DataID"), [&](std::string_view piece) {
        hash.Update(piece);
        size += static_cast<int64_t>(piece.size());
        return true;
      }, 1000));
      const formats::Sha256Digest digest = hash.Final();
      std::string hex;
      for (const unsigned char b : digest) {
        static const char kHex[] = "0123456789ABCDEF";
        hex += kHex[b >> 4];
        hex += kHex[b & 15];
      }
      EXPECT_EQ(hex, rows[i].GetText(u"Hash"));
      EXPECT_EQ(size, rows[i].GetInt64(u"Size"));
    }
    return static_cast<int64_t>(rows.size());
  }
};

TEST_F(MessagePartsTest, MmsShapesAreStoredWithEveryPart) {
  const std::string smil = "<part seq=\"-1\" ct=\"application/smil\" name=\"smil.xml\" text=\"&lt;smil&gt;&lt;/smil&gt;\" />";
  const std::string token = "insert-address-token";
  const struct {
    const char* name;
    std::string body;
    std::vector<std::string> messages;
    int64_t data_rows, kept, undecodable;
  } cases[] = {
      {"group message: presentation, text and picture",
       Mms("1709296300000", 1, Addr("+1", 137) + Addr(token, 151) + Addr("+2", 151),
           smil + "<part seq=\"0\" ct=\"text/plain\" text=\"look\" />" + PicturePart(1)),
       {"+1 -> +2 | application/smil:- text/plain:- image/jpeg:#1"}, 1, 1, 0},
      {"the same picture to three people in one second stays three messages sharing one copy",
       Mms("1709296300000", 2, Addr(token, 137) + Addr("+1", 151), PicturePart(1)) +
           Mms("1709296300000", 2, Addr(token, 137) + Addr("+2", 151), PicturePart(1)) +
           Mms("1709296300000", 2, Addr(token, 137) + Addr("+3", 151), PicturePart(1)),
       {" -> +1 | image/jpeg:#1", " -> +2 | image/jpeg:#1", " -> +3 | image/jpeg:#1"}, 1, 3, 0},
      {"a burst of pictures from one sender in one second keeps every one",
       Mms("1709296300000", 1, Addr("+1", 137), PicturePart(1)) +
           Mms("1709296300000", 1, Addr("+1", 137), PicturePart(2)) +
           Mms("1709296300000", 1, Addr("+1", 137), PicturePart(3)) +
           Mms("1709296300000", 1, Addr("+1", 137), PicturePart(4)) +
           Mms("1709296300000", 1, Addr("+1", 137), PicturePart(5)),
       {"+1 -> | image/jpeg:#1", "+1 -> | image/jpeg:#2", "+1 -> | image/jpeg:#3", "+1 -> | image/jpeg:#4",
        "+1 -> | image/jpeg:#5"},
       5, 5, 0},
      {"received without a From address, the owner's token as a recipient",
       Mms("1709296300000", 1, Addr(token, 151), PicturePart(1), " address=\"+7\""),
       {"+7 -> | image/jpeg:#1"}, 1, 1, 0},
      {"data that is no base64 leaves the part without it",
       Mms("1709296300000", 1, Addr("+1", 137),
           "<part seq=\"0\" ct=\"image/png\" data=\"not*base64\" /><part seq=\"1\" ct=\"text/plain\" text=\"hi\" />"),
       {"+1 -> | image/png:? text/plain:-"}, 0, 0, 1},
      {"an mms without parts is a plain message by the rule, its element kept",
       Mms("1709296300000", 1, Addr("+1", 137), ""), {"+1 -> |"}, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    db_.Close();
    Open(db_, "shape" + std::to_string(++files_) + ".smsdb2");
    ImportProgress progress;
    ASSERT_TRUE(ImportXml(Backup(c.body), progress)) << korr::ToUtf8(progress.result);
    EXPECT_EQ(Messages(), c.messages);
    EXPECT_EQ(CheckedDataRows(), c.data_rows);
    EXPECT_EQ(progress.attachments_kept.load(), c.kept);
    EXPECT_EQ(progress.attachments_undecodable.load(), c.undecodable);
    EXPECT_EQ(progress.attachment_bytes.load(), c.kept * 5000);

    // The element comes back as it was: attributes in order, every address.
    formats::XmlAttributes attributes;
    std::vector<formats::MmsAddress> addresses;
    bool found = false;
    ASSERT_TRUE(LoadMmsElement(db_, 1, attributes, addresses, found));
    EXPECT_TRUE(found);
    ASSERT_GE(attributes.size(), 5u);
    EXPECT_EQ(attributes[0], (formats::XmlAttribute{"date", "1709296300000"}));
    EXPECT_EQ(attributes[3].name, "m_id");
    EXPECT_FALSE(addresses.empty());
    EXPECT_EQ(addresses[0].attributes.back(), (formats::XmlAttribute{"charset", "106"}));

    // And importing the same file again adds nothing, not even a byte.
    ImportProgress again;
    ASSERT_TRUE(ImportXml(Backup(c.body), again)) << korr::ToUtf8(again.result);
    EXPECT_EQ(again.added.load(), 0);
    EXPECT_EQ(Count("select count(*) from MmsData"), c.data_rows);
  }
}

// A reading connection opened before the first picture came in reads its bytes.
TEST_F(MessagePartsTest, DataIsReadByAConnectionOpenedBeforeThePartTables) {
  korr::CSqliteDatabase reader;
  ASSERT_TRUE(reader.Open(dir_.File("store.smsdb2")));
  int64_t n = -1;
  ASSERT_EQ(reader.QueryInt(&n, "select count(*) from SMSMsg"), 0);
  ImportOk(Backup(Mms("1709296100000", 1, Addr("+1", 137), PicturePart(1))), 1);
  std::vector<StoredPart> parts;
  ASSERT_TRUE(LoadParts(db_, {1}, parts));
  ASSERT_EQ(parts.size(), 1u);
  std::string bytes;
  EXPECT_TRUE(ReadPartData(reader, parts[0].data_id, [&bytes](std::string_view piece) {
    bytes += piece;
    return true;
  })) << korr::ToUtf8(reader.LastError());
  EXPECT_EQ(bytes, Picture(1));
}

// The list's part counts come from one statement; LoadParts with IsShownPart is its oracle.
TEST_F(MessagePartsTest, ShownPartCountsAgreeWithTheLoadedParts) {
  const std::string smil = "<part seq=\"-1\" ct=\"Application/SMIL; charset=utf-8\" data=\"" + Base64("<smil/>") + "\" />";
  const std::string text = "<part seq=\"1\" ct=\"text/plain\" text=\"hi\" />";
  const std::string audio = "<part seq=\"2\" ct=\"audio/amr\" name=\"a.amr\" data=\"!!\" />";
  ImportOk(Backup(Mms("1709296100000", 1, Addr("+1", 137), smil + PicturePart(1) + text + audio) +
                  Mms("1709296200000", 1, Addr("+1", 137), smil + text) +
                  Mms("1709296300000", 1, Addr("+2", 137), PicturePart(2) + PicturePart(1, "b.jpg")) +
                  "<sms address=\"+1\" date=\"1709296400000\" type=\"1\" body=\"plain\" />\n"),
           4);
  std::vector<int64_t> ids;
  korr::CSqliteVector rows;
  ASSERT_TRUE(db_.Query(rows, "select MsgID from SMSMsg order by MsgID desc"));
  for (size_t i = 0; i < rows.size(); ++i) ids.push_back(rows[i].GetInt64(u"MsgID"));
  ids.push_back(ids.front());  // a repeated id counts once

  std::vector<std::pair<int64_t, int64_t>> counts;
  ASSERT_TRUE(CountShownParts(db_, ids, counts)) << korr::ToUtf8(db_.LastError());
  std::vector<StoredPart> parts;
  ASSERT_TRUE(LoadParts(db_, {ids.begin(), ids.end() - 1}, parts));
  std::map<int64_t, int64_t> expected;
  for (const StoredPart& part : parts) {
    if (IsShownPart(part)) ++expected[part.msg_id];
    EXPECT_EQ(IsAttachment(part), IsShownPart(part) && part.state == formats::PartDataState::kDecoded);
  }
  const std::vector<std::pair<int64_t, int64_t>> oracle(expected.begin(), expected.end());
  EXPECT_EQ(counts, oracle);
  EXPECT_EQ(counts.size(), 2u);
  EXPECT_EQ(counts[0].second, 2);  // the picture and the audio that could not be decoded

  ASSERT_TRUE(CountShownParts(db_, {}, counts));
  EXPECT_TRUE(counts.empty());
}

TEST_F(MessagePartsTest, PartAttributesComeBackExactlyAndInOrder) {
  ImportOk(Backup(Mms("5", 1, Addr("+1", 137),
                      "<part seq=\"0\" ct=\"image/jpeg\" name=\"A &amp; &quot;B&quot; &#10;\xE2\x82\xAC.jpg\" "
                      "chset=\"null\" data=\"" + Base64(Picture(1)) + "\" cid=\"&lt;0&gt;\" fn=\"x\\y\" />")),
           1);
  std::vector<StoredPart> parts;
  ASSERT_TRUE(LoadParts(db_, {1}, parts));
  ASSERT_EQ(parts.size(), 1u);
  const formats::XmlAttributes expected = {{"seq", "0"}, {"ct", "image/jpeg"}, {"name", "A & \"B\" \n\xE2\x82\xAC.jpg"},
                                           {"chset", "null"}, {"data", ""}, {"cid", "<0>"}, {"fn", "x\\y"}};
  EXPECT_EQ(parts[0].attributes, expected);
  EXPECT_EQ(parts[0].name, "A & \"B\" \n\xE2\x82\xAC.jpg");
  EXPECT_EQ(parts[0].size, 5000);
  // Any SQLite program reads the list with the engine's own JSON functions.
  EXPECT_EQ(Count("select count(*) from MmsPart, json_each(MmsPart.Attributes)"), 7);
}

// Two backups that overlap share their messages and their bytes; the second adds only
// what is new, and neither adds anything a second time.
TEST_F(MessagePartsTest, OverlappingBackupsShareMessagesAndBytes) {
  const std::string one = Mms("1000", 1, Addr("+1", 137), PicturePart(1));
  const std::string two = Mms("2000", 1, Addr("+1", 137), PicturePart(2));
  const std::string three = Mms("3000", 1, Addr("+2", 137), PicturePart(2, "again.jpg"));
  ImportOk(Backup(one + two), 2);
  ImportOk(Backup(two + three), 1);
  ImportOk(Backup(one + two + three), 0);
  EXPECT_EQ(CheckedDataRows(), 2);
  EXPECT_EQ(Count("select sum(Size) from MmsData"), 10000);
  EXPECT_EQ(Count("select count(*) from MmsPart"), 3);
}

TEST_F(MessagePartsTest, DeletesFreeBytesNothingElseUses) {
  const std::string shared = Mms("1000", 1, Addr("+1", 137), PicturePart(1)) +
                             Mms("2000", 1, Addr("+2", 137), PicturePart(1) + PicturePart(2));
  ImportOk(Backup(shared + Mms("3000", 1, Addr("+1", 137), PicturePart(3))), 3);
  ASSERT_EQ(CheckedDataRows(), 3);

  // The first message's picture is also the second's: it stays.
  ASSERT_TRUE(DeleteMessages(db_, {1}));
  EXPECT_EQ(Count("select count(*) from MmsData"), 3);
  // Its only other user gone, it goes too, with the second message's own picture.
  ASSERT_TRUE(DeleteMessages(db_, {2}));
  EXPECT_EQ(Count("select count(*) from MmsData"), 1);
  EXPECT_EQ(Count("select count(*) from MmsPart"), 1);
  EXPECT_EQ(Count("select count(*) from MmsInfo") + Count("select count(*) from MmsAddr"), 2);

  // A contact's conversation takes its parts and bytes along.
  ASSERT_TRUE(DeleteContact(db_, u"+1"));
  EXPECT_EQ(Count("select count(*) from SMSMsg"), 0);
  EXPECT_EQ(Count("select count(*) from MmsData") + Count("select count(*) from MmsPart") +
                Count("select count(*) from MmsInfo") + Count("select count(*) from MmsAddr"),
            0);

  // A delete that fails half-way keeps the parts with their message.
  ImportOk(Backup(shared), 2);
  ASSERT_TRUE(db_.Execute("CREATE TEMP TRIGGER boom BEFORE DELETE ON SMSMsg WHEN OLD.MsgID = 5 "
                          "BEGIN SELECT RAISE(ABORT, 'boom'); END"));
  EXPECT_FALSE(DeleteMessages(db_, {4, 5}));
  EXPECT_EQ(Count("select count(*) from MmsPart"), 3);
  EXPECT_EQ(Count("select count(*) from MmsData"), 2);
}

// Another program deletes with plain SQL: the parts stay out of sight, and the next
// open sweeps them and the bytes only they used.
TEST_F(MessagePartsTest, PartsOfMessagesDeletedElsewhereAreHiddenThenSwept) {
  ImportOk(Backup(Mms("1000", 1, Addr("+1", 137), PicturePart(1)) +
                  Mms("2000", 1, Addr("+2", 137), PicturePart(1) + PicturePart(2))),
           2);
  int64_t swept = -1;
  ASSERT_TRUE(SweepOrphanParts(db_, &swept));
  EXPECT_EQ(swept, 0);
  ASSERT_TRUE(db_.Execute("delete from SMSMsg where MsgID = 2"));
  std::vector<StoredPart> parts;
  ASSERT_TRUE(LoadParts(db_, {1, 2}, parts));
  EXPECT_EQ(parts.size(), 1u);
  formats::XmlAttributes attributes;
  std::vector<formats::MmsAddress> addresses;
  bool found = true;
  ASSERT_TRUE(LoadMmsElement(db_, 2, attributes, addresses, found));
  EXPECT_FALSE(found);

  ASSERT_TRUE(SweepOrphanParts(db_, &swept));
  EXPECT_EQ(swept, 5);  // two parts, the element, its address, and the second picture
  EXPECT_EQ(Count("select count(*) from MmsPart"), 1);
  EXPECT_EQ(CheckedDataRows(), 1);
}

// The import is one transaction: a fault after pictures keeps the store and its parts
// as they were.
TEST_F(MessagePartsTest, AFailedImportLeavesMessagesAndPartsAsTheyWere) {
  ImportOk(Backup(Mms("1000", 1, Addr("+1", 137), PicturePart(1))), 1);
  const std::vector<std::string> before = Messages();
  ImportProgress progress;
  EXPECT_FALSE(ImportXml(Backup(Mms("2000", 1, Addr("+1", 137), PicturePart(2)) +
                                Mms("3000", 1, Addr("+1", 137), PicturePart(3)) + "<sms body=\"x\" <broken/>"),
                         progress));
  EXPECT_NE(progress.result.find(u"read xml error"), std::u16string::npos) << korr::ToUtf8(progress.result);
  EXPECT_EQ(Messages(), before);
  EXPECT_EQ(CheckedDataRows(), 1);
  EXPECT_EQ(Count("select count(*) from MmsPart") + Count("select count(*) from MmsInfo"), 2);
}

// A message imported again takes its parts' digests from its twin's bytes where they
// are equal; bytes that differ anywhere, even in the last of several pieces, are
// hashed, so every message keeps its own picture and every digest fits its bytes.
TEST_F(MessagePartsTest, TwinsGiveDigestsOnlyForEqualBytes) {
  const std::string big = Picture(1, 600000);
  std::string last_differs = big;
  last_differs.back() ^= 1;
  std::string first_differs = big;
  first_differs.front() ^= 1;
  const auto part = [](const std::string& bytes) {
    return "<part seq=\"0\" ct=\"image/jpeg\" name=\"a.jpg\" data=\"" + Base64(bytes) + "\" />";
  };
  const std::string original = Mms("1000", 1, Addr("+1", 137), part(big));
  ImportOk(Backup(original), 1);
  // Each has the same eight values as the first, so the first is their twin.
  const std::string others = Mms("1000", 1, Addr("+1", 137), part(last_differs)) +
                             Mms("1000", 1, Addr("+1", 137), part(first_differs)) +
                             Mms("1000", 1, Addr("+1", 137), part(big.substr(1))) +
                             Mms("1000", 1, Addr("+1", 137), part(big) + PicturePart(2));
  ImportOk(Backup(original + others), 4);
  EXPECT_EQ(CheckedDataRows(), 5);
  ImportOk(Backup(others + original), 0);
  EXPECT_EQ(CheckedDataRows(), 5);
}

// The duplicate test for messages with parts, through the key's index, gives the plain
// statement's answers, also for a message without parts that matches them all.
TEST_F(MessagePartsTest, DuplicateTestWithPartsAgreesWithTheStatement) {
  ASSERT_TRUE(CreateStoreIndexes(db_)) << korr::ToUtf8(db_.LastError());
  ImportOk(Backup(Mms("1000", 2, Addr("+1", 151), PicturePart(1)) + Mms("1000", 2, Addr("+2", 151), PicturePart(1)) +
                  Mms("1000", 2, Addr("+3", 151), PicturePart(2))),
           3);
  // A copy of the first, stored again by another program: the lowest id wins.
  ASSERT_TRUE(db_.Execute("insert into SMSMsg(SendAddress, Sender, Subject, MsgClass, Folder, MTime, DTime, MsgFlag, "
                          "LWMTime, HWMTime, LWDTime, HWDTime, msgsize) select SendAddress, Sender, Subject, MsgClass, "
                          "Folder, MTime, DTime, MsgFlag, LWMTime, HWMTime, LWDTime, HWDTime, msgsize from SMSMsg "
                          "where MsgID = 1"));
  ASSERT_TRUE(db_.Execute("insert into MmsInfo(MsgID, PartsKey, Attributes) select 4, PartsKey, '[]' from MmsInfo "
                          "where MsgID = 1"));
  korr::CSqliteVector rows;
  ASSERT_TRUE(db_.Query(rows, "select * from SMSMsg order by MsgID"));
  korr::CSqliteVector keys;
  ASSERT_TRUE(db_.Query(keys, "select hex(PartsKey) as Key from MmsInfo order by MsgID"));
  const auto unhex = [](const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
  };
  formats::SmsMessage first = ReadMessageRow(rows[0]);
  formats::SmsMessage other_time = first;
  other_time.LWDTime += 1;
  const std::string key1 = unhex(keys[0].GetText(u"Key")), key2 = unhex(keys[1].GetText(u"Key")),
                    key3 = unhex(keys[2].GetText(u"Key"));
  const struct {
    const formats::SmsMessage& message;
    std::string key;
    int64_t found;
  } probes[] = {
      {first, key1, 1}, {first, key2, 2}, {first, key3, 3}, {first, std::string(32, 'x'), 0},
      {other_time, key1, 0}, {first, "", 1},  // no parts: the rule without a key
  };
  DuplicateIndex index;
  StatementCache cache(db_);
  for (const auto& p : probes) {
    int64_t plain_id = 0, fast_id = 0;
    const int plain = FindDuplicate(db_, p.message, p.key, plain_id);
    const int fast = index.Find(db_, MessageBinding(p.message), p.key, fast_id, &cache);
    EXPECT_EQ(fast, plain);
    EXPECT_EQ(plain == 1 ? plain_id : 0, p.found);
    EXPECT_EQ(fast == 1 ? fast_id : 0, p.found);
  }
}

}  // namespace
}  // namespace desktop_store
