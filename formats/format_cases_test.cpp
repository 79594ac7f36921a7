// What the message-file formats do alike, as tables of formats × cases: one body per
// case, and a named row for each format and input it is checked with. A format's own
// rules (its layout, what it loses, how it is encrypted) stay in its own test file.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "formats/esms_io.h"
#include "formats/message_file.h"
#include "formats/test_support.h"

namespace formats {
namespace {

using testing::kCsvTitle;
using testing::ReadAll;
using testing::SampleMessage;
using testing::StoredMessage;

const std::u16string kEndOfFile = u"The file ended before all expected data was read.";

// A row's format: a file format of the menus, or the encrypted .esms, which the menus
// do not offer, with the phone program's default passphrase.
using Format = std::optional<FileFormat>;
constexpr Format kEsms = std::nullopt;

// A format's reader-writer and what it borrows, made afresh for each row.
class FormatIo {
 public:
  explicit FormatIo(Format format) {
    if (format) {
      file_.emplace(*format);
    } else {
      esms_.emplace(u"tqv");
    }
  }
  CSmsIoBase& io() { return esms_ ? static_cast<CSmsIoBase&>(*esms_) : file_->io(); }

 private:
  std::optional<MessageFile> file_;
  std::optional<CESmsIo> esms_;
};

// SampleMessage(1) to SampleMessage(count).
std::vector<StoredMessage> Samples(int count) {
  std::vector<StoredMessage> messages;
  for (int id = 1; id <= count; ++id) messages.push_back(SampleMessage(id));
  return messages;
}

// A row shows as its name, in test names and in failures.
template <typename Row>
  requires requires(const Row& row) { row.name; row.format; }
void PrintTo(const Row& row, std::ostream* os) {
  *os << row.name;
}

struct RowName {
  template <typename Info>
  std::string operator()(const Info& info) const {
    return info.param.name;
  }
};

// A file test whose rows are of type |Row|.
template <typename Row>
class FormatCase : public testing::FileTest, public ::testing::WithParamInterface<Row> {
 protected:
  FormatIo format_{this->GetParam().format};
  CSmsIoBase& io_ = format_.io();
};

// ---------------------------------------------------------------------------------
// A backup without messages holds the format's header alone, and one the format
// reads back reads as no messages.
struct EmptyExportRow {
  const char* name;
  Format format;
  size_t size;
  std::string bytes;  // the whole file, where it is text; "" checks the size alone
  bool read_back;     // the format is read as well as written
};

using EmptyExportTest = FormatCase<EmptyExportRow>;

TEST_P(EmptyExportTest, HoldsTheHeaderAlone) {
  const EmptyExportRow& row = GetParam();
  ASSERT_EQ(testing::WriteAll(io_, path_, {}), u"");
  EXPECT_EQ(Bytes().size(), row.size);
  if (!row.bytes.empty()) {
    EXPECT_EQ(Bytes(), row.bytes);
  }
  if (row.read_back) {
    const auto result = ReadAll(io_, path_);
    EXPECT_EQ(result.error, u"");
    EXPECT_EQ(result.total, 0);
    EXPECT_TRUE(result.messages.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, EmptyExportTest,
    ::testing::Values(
        EmptyExportRow{"Sms_IsTwentyBytes", FileFormat::kSms, 20, "", true},
        EmptyExportRow{"Usms_IsTwentyBytes", FileFormat::kUsms, 20, "", true},
        EmptyExportRow{"Esms_IsThirtySixBytes", kEsms, 36, "", true},
        EmptyExportRow{"TxtAnsi_IsEmpty", FileFormat::kTxtAnsi, 0, "", false},
        EmptyExportRow{"TxtUnicode_IsTheByteOrderMarkAlone", FileFormat::kTxtUnicode, 2, "\xff\xfe", false},
        EmptyExportRow{"TxtUtf8_IsTheByteOrderMarkAlone", FileFormat::kTxtUtf8, 3, "\xef\xbb\xbf", false},
        EmptyExportRow{"CsvUtf8_IsTheTitleLineWithoutByteOrderMark", FileFormat::kCsvUtf8, kCsvTitle.size(),
                       kCsvTitle, false},
        EmptyExportRow{"CsvAnsi_IsTheTitleLineWithoutByteOrderMark", FileFormat::kCsvAnsi, kCsvTitle.size(),
                       kCsvTitle, false},
        EmptyExportRow{"AndroidXml_IsAnEmptyBackup", FileFormat::kAndroidXml, 93,
                       "<?xml version='1.0' encoding='UTF-8' standalone='yes' ?>\n"
                       "<smses count=\"0\"         >\n"
                       "</smses>\n",
                       true}),
    RowName());

// ---------------------------------------------------------------------------------
// A file that cannot be opened fails with the format's own text before the system's.
struct OpenFailureRow {
  const char* name;
  Format format;
  std::u16string missing_file_error;  // reading a file that is not there; "" where the format is not read
  std::u16string folder_error;        // writing over a folder
};

using OpenFailureTest = FormatCase<OpenFailureRow>;

TEST_P(OpenFailureTest, NamesTheFormatsTextAndTheSystems) {
  const OpenFailureRow& row = GetParam();
  platform::File file;
  std::u16string error;
  if (!row.missing_file_error.empty()) {
    EXPECT_FALSE(io_.BeginRestore(dir_.File("missing"), file, error));
    EXPECT_EQ(error, row.missing_file_error);
  }
  EXPECT_FALSE(io_.BeginBackup(dir_.File(""), file, error));
  EXPECT_EQ(error, row.folder_error);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, OpenFailureTest,
    ::testing::Values(
        OpenFailureRow{"Sms", FileFormat::kSms, u"Write to file failed., No such file or directory",
                       u"Write to file failed.,Is a directory"},
        OpenFailureRow{"Usms", FileFormat::kUsms, u"begin restore error, No such file or directory",
                       u"begin backup error, Is a directory"},
        OpenFailureRow{"Esms", kEsms, u"open file to read error, No such file or directory",
                       u"open file to write error, Is a directory"},
        OpenFailureRow{"TxtUtf8", FileFormat::kTxtUtf8, u"", u"Write to file failed.,Is a directory"},
        OpenFailureRow{"CsvUtf8", FileFormat::kCsvUtf8, u"", u"open file to write error, Is a directory"}),
    RowName());

// ---------------------------------------------------------------------------------
// When the system stops taking bytes (the file may not grow past a limit), the backup
// fails with the text of the field it was writing and the system's reason.
struct WriteFailureRow {
  const char* name;
  Format format;
  int messages;        // how many sample messages the backup writes
  const char* marker;  // the limit: where this stands in the file written without one...
  ptrdiff_t offset;    // ...plus this; from the file's start when |marker| is ""
  std::u16string field_error;
};

using WriteFailureTest = FormatCase<WriteFailureRow>;

TEST_P(WriteFailureTest, NamesTheFieldTheSystemRefused) {
  const WriteFailureRow& row = GetParam();
  ASSERT_EQ(testing::WriteAll(io_, path_, Samples(row.messages)), u"");
  const size_t at = std::string_view(row.marker).empty() ? 0 : Bytes().find(row.marker);
  ASSERT_NE(at, std::string::npos) << row.marker;
  std::u16string error;
  {
    testing::ScopedFileSizeLimit limit(at + row.offset);
    error = testing::WriteAll(io_, path_, Samples(row.messages));
  }
  EXPECT_EQ(error, row.field_error + u"File too large");
}

INSTANTIATE_TEST_SUITE_P(
    Formats, WriteFailureTest,
    ::testing::Values(
        WriteFailureRow{"Sms_Total", FileFormat::kSms, 1, "", 16, u"write sms total numbers error, "},
        WriteFailureRow{"Sms_MessageClass", FileFormat::kSms, 1, "", 20, u"write msg class error, "},
        WriteFailureRow{"Sms_FolderName", FileFormat::kSms, 1, "Inbox", 0, u"write folder name error, "},
        WriteFailureRow{"Sms_Flag", FileFormat::kSms, 1, "Inbox", 6 + 16, u"write flag error, "},
        WriteFailureRow{"Sms_Recipients", FileFormat::kSms, 1, "\"Bob\"", 3, u"write rcps error, "},
        WriteFailureRow{"Sms_Sender", FileFormat::kSms, 1, "\"Anna\"", 0, u"write sender info error, "},
        WriteFailureRow{"Sms_TextLength", FileFormat::kSms, 1, "Message number", -1, u"write subject len error, "},
        WriteFailureRow{"Sms_Text", FileFormat::kSms, 1, "Message number", 4, u"write subject error, "},
        WriteFailureRow{"Usms_Total", FileFormat::kUsms, 1, "", 16, u"write total error, "},
        WriteFailureRow{"Usms_Message", FileFormat::kUsms, 1, "", 40, u"write sms content error, "},
        WriteFailureRow{"Esms_Validation", kEsms, 1, "", 0, u"write validate error, "},
        WriteFailureRow{"Esms_Total", kEsms, 1, "", 32, u"write total error, "},
        WriteFailureRow{"Esms_Message", kEsms, 1, "", 40, u"write sms error, "},
        WriteFailureRow{"TxtUtf8_Header", FileFormat::kTxtUtf8, 0, "", 0, u"write file header error, "},
        WriteFailureRow{"TxtUtf8_Sender", FileFormat::kTxtUtf8, 1, "", 3 + 12, u"write sender info error, "},
        WriteFailureRow{"TxtUtf8_Recipients", FileFormat::kTxtUtf8, 1, "", 3 + 45, u"write rcps error, "},
        WriteFailureRow{"CsvUtf8_Title", FileFormat::kCsvUtf8, 0, "", 10, u"write title error, "},
        WriteFailureRow{"CsvUtf8_Row", FileFormat::kCsvUtf8, 1, "", static_cast<ptrdiff_t>(kCsvTitle.size()) + 5,
                        u"write msg error, "}),
    RowName());

// ---------------------------------------------------------------------------------
// A message whose recipients the store cannot give fails with the store's text, and
// what the writer wrote of it before the recipients stays in the file.
struct RecipientFailureRow {
  const char* name;
  Format format;
  size_t kept_size;  // the file's size after the failed message
  std::string kept;  // the whole file, where it is text; "" checks the size alone
};

using RecipientFailureTest = FormatCase<RecipientFailureRow>;

TEST_P(RecipientFailureTest, FailsWithTheStoresTextAndKeepsWhatCameBefore) {
  const RecipientFailureRow& row = GetParam();
  testing::MemoryRecipientSource source;
  source.fail = true;
  const StoredMessage m = SampleMessage(1);
  platform::File file;
  std::u16string error, ignored;
  ASSERT_TRUE(io_.BeginBackup(path_, file, error));
  ASSERT_TRUE(io_.ReserveHeader(file, error) && io_.WriteTotal(file, 1, error));
  EXPECT_FALSE(io_.WriteSms(file, RecordMessage(m.record, source), error));
  io_.PublishBackup(file, ignored);  // only to look at what the failed message left
  io_.EndBackup(file, ignored);
  EXPECT_EQ(error, u"get msg rcps error, database is locked");
  EXPECT_EQ(Bytes().size(), row.kept_size);
  if (!row.kept.empty()) {
    EXPECT_EQ(Bytes(), row.kept);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, RecipientFailureTest,
    ::testing::Values(
        // The header, the class and folder lines and six numbers.
        RecipientFailureRow{"Sms_KeepsTheFieldsBeforeTheRecipients", FileFormat::kSms, 20 + 12 + 6 + 24, ""},
        // The header and fields 1 to 11, texts in UTF-16 with their ending zero.
        RecipientFailureRow{"Usms_KeepsTheFieldsBeforeTheRecipients", FileFormat::kUsms,
                            20 + 2 * (12 + 6 + 5 + 13 + 17) + 6 * 4, ""},
        RecipientFailureRow{"TxtUtf8_KeepsTheSenderLine", FileFormat::kTxtUtf8, 33,
                            "\xef\xbb\xbfSender: \"Anna\"<+49151123451>\r\n"},
        RecipientFailureRow{"CsvUtf8_KeepsNothingOfTheRow", FileFormat::kCsvUtf8, kCsvTitle.size(), kCsvTitle}),
    RowName());

// ---------------------------------------------------------------------------------
// A damaged file fails with the text of what could not be read, in the message it
// damaged, and never reads past the damage.
struct DamagedFileRow {
  const char* name;
  Format format;
  int messages;                                    // how many sample messages the file held
  std::string (*damage)(const std::string& good);  // the damaged file
  std::u16string error;                            // "" where the damage goes unseen
  int64_t failed_at;                               // the message that failed, 0 for the header
  int64_t total;                                   // the count read, -1 when none was
};

using DamagedFileTest = FormatCase<DamagedFileRow>;

TEST_P(DamagedFileTest, FailsWithTheTextOfWhatCouldNotBeRead) {
  const DamagedFileRow& row = GetParam();
  ASSERT_EQ(testing::WriteAll(io_, path_, Samples(row.messages)), u"");
  SetBytes(row.damage(Bytes()));
  const auto result = ReadAll(io_, path_);
  EXPECT_EQ(result.error, row.error);
  EXPECT_EQ(result.failed_at, row.failed_at);
  EXPECT_EQ(result.total, row.total);
}

// |bytes| with the 32-bit little-endian |value| at |at|.
std::string WithValue(std::string bytes, size_t at, uint32_t value) {
  for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<char>(value >> (8 * k));
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, DamagedFileTest,
    ::testing::Values(
        // .sms binds the file to its size.
        DamagedFileRow{"Sms_ByteAddedFailsValidation", FileFormat::kSms, 1,
                       [](const std::string& good) { return good + "x"; }, u"File Validation Failed.", 0, -1},
        DamagedFileRow{"Sms_ByteRemovedFailsValidation", FileFormat::kSms, 1,
                       [](const std::string& good) { return good.substr(0, good.size() - 1); },
                       u"File Validation Failed.", 0, -1},
        DamagedFileRow{"Sms_ShorterThanTheValidationBlock", FileFormat::kSms, 1,
                       [](const std::string&) { return std::string("short"); },
                       u"Read validate info error, " + kEndOfFile, 0, -1},
        // .sms names the field it could not read.
        DamagedFileRow{"Sms_CountBeyondTheMessages", FileFormat::kSms, 2,
                       [](const std::string& good) { return WithValue(good, 16, 3); },
                       u"read m-time-low error, " + kEndOfFile, 3, 3},
        DamagedFileRow{"Sms_TextLengthAtItsLargest", FileFormat::kSms, 2,
                       [](const std::string& good) { return WithValue(good, good.rfind("Message number 2") - 4, ~0u); },
                       u"read subject error, " + kEndOfFile, 2, 2},
        DamagedFileRow{"Sms_CutInsideTheLastSenderLine", FileFormat::kSms, 2,
                       [](const std::string& good) {
                         std::string cut = good.substr(0, good.rfind("Anna") + 2);
                         testing::ResealSms(cut);
                         return cut;
                       },
                       u"fix sender error.", 2, 2},
        // .usms's validation covers the size alone.
        DamagedFileRow{"Usms_ChangedByteGoesUnseen", FileFormat::kUsms, 1,
                       [](const std::string& good) {
                         std::string bytes = good;
                         bytes[bytes.size() - 10] ^= 0x20;
                         return bytes;
                       },
                       u"", 0, 1},
        DamagedFileRow{"Usms_ByteRemovedFailsValidation", FileFormat::kUsms, 1,
                       [](const std::string& good) { return good.substr(0, good.size() - 1); },
                       u"File Validation Failed.", 0, -1},
        DamagedFileRow{"Usms_EmptyFileFailsValidation", FileFormat::kUsms, 1,
                       [](const std::string&) { return std::string(); }, u"File Validation Failed.", 0, -1},
        // .esms checks each record's length before it decrypts.
        DamagedFileRow{"Esms_RecordLongerThanTheFile", kEsms, 1,
                       [](const std::string& good) { return WithValue(good, 36, 0x7fffffff); },
                       u"read sms error(get ecryption), " + kEndOfFile, 1, 1},
        DamagedFileRow{"Esms_RecordLengthNoMultipleOfSixteen", kEsms, 1,
                       [](const std::string& good) { return WithValue(good, 36, 15); },
                       u"read sms error(get ecryption), the record length is not a multiple of 16.", 1, 1},
        DamagedFileRow{"Esms_RecordEndsBeforeItsLastField", kEsms, 1,
                       [](const std::string& good) { return WithValue(good, 36, 16).substr(0, 40 + 16); },
                       u"read sms error(get ecryption), the record ended before its last field.", 1, 1},
        DamagedFileRow{"Esms_CutInTheValidationBlock", kEsms, 1,
                       [](const std::string& good) { return good.substr(0, 30); },
                       u"read validate info error, " + kEndOfFile, 0, -1},
        DamagedFileRow{"Esms_CutInTheCount", kEsms, 1, [](const std::string& good) { return good.substr(0, 34); },
                       u"read total error, " + kEndOfFile, 0, -1},
        // The count is unsigned: one of 2^31 or more fails at its first missing message.
        DamagedFileRow{"Esms_CountOfTwoToTheThirtyFirst", kEsms, 0,
                       [](const std::string& good) { return WithValue(good, 32, 0x80000000u); },
                       u"read sms error(get ecryption), " + kEndOfFile, 1, 0x80000000},
        DamagedFileRow{"Esms_CountAtItsLargest", kEsms, 0,
                       [](const std::string& good) { return WithValue(good, 32, 0xFFFFFFFFu); },
                       u"read sms error(get ecryption), " + kEndOfFile, 1, 0xFFFFFFFF}),
    RowName());

// ---------------------------------------------------------------------------------
// A file cut at any length fails, and never with more than the messages it holds
// whole; a format sealed by its size is resealed, so that the reading gets past the
// validation to the cut.
struct EveryCutRow {
  const char* name;
  Format format;
  void (*reseal)(std::string& bytes);  // nullptr where the validation does not cover the size
};

using EveryCutTest = FormatCase<EveryCutRow>;

TEST_P(EveryCutTest, FailsCleanly) {
  const EveryCutRow& row = GetParam();
  ASSERT_EQ(testing::WriteAll(io_, path_, Samples(2)), u"");
  const std::string good = Bytes();
  for (size_t size = 0; size < good.size(); ++size) {
    std::string cut = good.substr(0, size);
    if (row.reseal && size >= 16) row.reseal(cut);
    SetBytes(cut);
    const auto result = ReadAll(io_, path_);
    EXPECT_NE(result.error, u"") << "cut at " << size;
    EXPECT_LE(result.messages.size(), 1u) << "cut at " << size;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, EveryCutTest,
                         ::testing::Values(EveryCutRow{"Sms", FileFormat::kSms, testing::ResealSms},
                                           EveryCutRow{"Esms", kEsms, nullptr}),
                         RowName());

}  // namespace
}  // namespace formats
