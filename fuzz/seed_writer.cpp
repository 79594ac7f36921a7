// Writes the seed corpora: files the real writers make, with the first byte set to
// the mode reader_driver.h reads from it, so the fuzzers start from inputs that
// reach the last message.
//
// Usage: fuzz_seed_writer OUT_DIR   (makes OUT_DIR/sms, OUT_DIR/usms, OUT_DIR/esms, OUT_DIR/xml)
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "formats/android_xml_io.h"
#include "formats/test_support.h"
#include "fuzz/reader_driver.h"

namespace {

namespace fs = std::filesystem;
using formats::testing::StoredMessage;
using smskeep_fuzz::Reader;

std::vector<StoredMessage> Messages(int count) {
  std::vector<StoredMessage> messages;
  for (int i = 1; i <= count; ++i) messages.push_back(formats::testing::SampleMessage(i));
  return messages;
}

// What the samples leave out: line breaks inside names and addresses (the .sms
// reader joins the split lines again), no sender, several or no recipients, text
// outside Latin-1 and an empty text.
std::vector<StoredMessage> AwkwardMessages() {
  std::vector<StoredMessage> messages = Messages(4);
  messages[0].record.Sender = u"Anna\nMaria";
  messages[0].recipients[0].RecName = u"Bo\r\nb";
  messages[0].recipients[0].RecAddress = u"+49 30\n123";
  messages[1].record.Sender.clear();
  messages[1].record.SendAddress.clear();
  messages[1].record.Subject = u"Zeile eins\nZeile zwei; \"quoted\" <x> 7";
  messages[1].recipients.push_back({0, u"+4930999", u"Carla \"C\" <c>", 2, 0});
  messages[1].recipients.push_back({0, u"", u"", 0, 0});
  messages[2].recipients.clear();
  messages[2].record.Subject = u"\u65E5\u672C\u8A9E \u00E9\u00FC\u20AC \U0001F600";
  messages[2].record.Folder = u"Inbox\\Family";
  messages[3].record.Subject.clear();
  messages[3].record.MsgClass.clear();
  return messages;
}

// What our writer never makes but the phones' backups hold: picture messages with
// parts and addresses, surrogate references, comments, control characters.
constexpr std::string_view kPhoneBackup =
    "<?xml version='1.0' encoding='UTF-8' standalone='yes' ?>\n"
    "<!--File Created By a phone on 01/03/2024 12:30:00-->\n"
    "<?xml-stylesheet type=\"text/xsl\" href=\"sms.xsl\"?>\n"
    "<smses count=\"4\" backup_set=\"x\" type=\"full\">\n"
    "  <sms protocol=\"0\" address=\"+15551234\" date=\"1700000000123\" type=\"1\" subject=\"null\" "
    "body=\"&#55357;&#56832; &#55357; x&#10;y &amp; &#1;\" read=\"1\" contact_name=\"(Unknown)\" />\n"
    "  <sms address=\"+1\" date=\"9\" type=\"2\" body=\"hi\" contact_name=\"A\" />\n"
    "  <sms address=\"+2\" date=\"9\" type=\"2\" body=\"hi\" contact_name=\"B\" />\n"
    "  <mms date=\"1700000000000\" msg_box=\"1\" read=\"1\" address=\"+1555~+1666\" contact_name=\"Anna, Bob\" "
    "sub=\"Trip\">\n"
    "    <parts>\n"
    "      <part seq=\"-1\" ct=\"application/smil\" text=\"&lt;smil&gt;\" />\n"
    "      <part seq=\"0\" ct=\"image/jpeg\" data=\"/9j/4AAQSkZJRgABAQ==\" />\n"
    "      <part seq=\"1\" ct=\"text/plain\" text=\"see &#xD83D;&#xDE00;\" />\n"
    "    </parts>\n"
    "    <addrs><addr address=\"+1555\" type=\"137\" /><addr address=\"+1666\" type=\"151\" />"
    "<addr address=\"+1777\" type=\"130\" /></addrs>\n"
    "  </mms>\n"
    "</smses>\n";

std::unique_ptr<formats::CSmsIoBase> Writer(Reader reader) { return smskeep_fuzz::MakeReader(reader); }

class SeedDir {
 public:
  SeedDir(const fs::path& dir, Reader reader) : dir_(dir), reader_(reader) {
    fs::create_directories(dir_);
  }

  // Writes |messages| with the real writer and stores the file under |name| with
  // |mode| as its first byte.
  std::string Write(const std::string& name, const std::vector<StoredMessage>& messages,
                    unsigned char mode = 0) {
    const fs::path path = dir_ / name;
    const std::u16string error =
        formats::testing::WriteAll(*Writer(reader_), platform::Utf8ToUtf16(path.string()), messages);
    if (!error.empty()) {
      std::cerr << name << ": " << platform::Utf16ToUtf8(error) << "\n";
      std::exit(1);
    }
    std::string bytes = formats::testing::ReadFileBytes(platform::Utf8ToUtf16(path.string()));
    Store(name, bytes, mode);
    return bytes;
  }

  void Store(const std::string& name, std::string bytes, unsigned char mode) {
    if (!bytes.empty()) bytes[0] = static_cast<char>(mode);
    smskeep_fuzz::WriteBytes((dir_ / name).string(), bytes);
  }

 private:
  fs::path dir_;
  Reader reader_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: fuzz_seed_writer OUT_DIR\n";
    return 2;
  }
  const fs::path out = argv[1];
  for (const Reader reader : smskeep_fuzz::kAllReaders) {
    SeedDir seeds(out / smskeep_fuzz::ReaderName(reader), reader);
    seeds.Write("empty", {});
    const std::string one = seeds.Write("one", Messages(1));
    seeds.Write("three", Messages(3));
    const std::string awkward = seeds.Write("awkward", AwkwardMessages());
    // Validation left to fail, on a whole file and on one too short for the block.
    seeds.Store("unrepaired", one, smskeep_fuzz::kKeepValidation);
    seeds.Store("short", "\x01", smskeep_fuzz::kKeepValidation);

    if (reader == Reader::kSms) {
      if (const platform::CodePage* page = smskeep_fuzz::DoubleBytePage()) {
        smskeep_fuzz::AnsiOverride override_page(page);
        seeds.Write("awkward-cp932", AwkwardMessages(), smskeep_fuzz::kVariant);
      }
    }
    if (reader == Reader::kEsms) {
      seeds.Store("one-plain", smskeep_fuzz::DecipherRecords(one), smskeep_fuzz::kVariant);
      seeds.Store("awkward-plain", smskeep_fuzz::DecipherRecords(awkward), smskeep_fuzz::kVariant);
    }
  }
  const fs::path xml = out / "xml";
  fs::create_directories(xml);
  const std::pair<const char*, std::vector<StoredMessage>> written[] = {
      {"empty", {}}, {"three", Messages(3)}, {"awkward", AwkwardMessages()}};
  for (const auto& [name, messages] : written) {
    formats::CAndroidXmlIo writer;
    const std::u16string error =
        formats::testing::WriteAll(writer, platform::Utf8ToUtf16((xml / name).string()), messages);
    if (!error.empty()) {
      std::cerr << "xml " << name << ": " << platform::Utf16ToUtf8(error) << "\n";
      return 1;
    }
  }
  smskeep_fuzz::WriteBytes((xml / "phone").string(), kPhoneBackup);
  return 0;
}
