// Every input that once crashed a reader must now read to an end, through the same
// driver the fuzz targets use. The driver's own tests make sure the fuzzers really
// get past validation: a repair that stopped matching the readers would leave them
// fuzzing nothing but the validation failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "formats/android_xml_io.h"
#include "formats/test_support.h"
#include "fuzz/reader_driver.h"
#include "fuzz/xml_reader_driver.h"

namespace smskeep_fuzz {

// Names the reader in test output instead of its bytes.
void PrintTo(Reader reader, std::ostream* os) { *os << ReaderName(reader); }

}  // namespace smskeep_fuzz

namespace {

namespace fs = std::filesystem;
using smskeep_fuzz::Reader;

class ReaderDriverTest : public ::testing::TestWithParam<Reader> {
 protected:
  // A file the real writer made, three messages long.
  std::string WrittenFile() {
    std::vector<formats::testing::StoredMessage> messages;
    for (int i = 1; i <= 3; ++i) messages.push_back(formats::testing::SampleMessage(i));
    const std::u16string path = dir_.File("written");
    EXPECT_EQ(formats::testing::WriteAll(*smskeep_fuzz::MakeReader(GetParam()), path, messages), u"");
    return formats::testing::ReadFileBytes(path);
  }

  smskeep_fuzz::ReadOutcome Run(std::string_view input) {
    return smskeep_fuzz::RunInput(GetParam(), input, scratch_);
  }

  formats::testing::TempDir dir_;
  const std::string scratch_ = (dir_.path() / "input").string();
};

TEST_P(ReaderDriverTest, StoredCrashInputsReadToAnEnd) {
  const fs::path dir = fs::path(SMSKEEP_FUZZ_REGRESSIONS_DIR) / smskeep_fuzz::ReaderName(GetParam());
  // A wrong path would pass with nothing replayed.
  ASSERT_TRUE(fs::is_directory(dir)) << dir;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (!entry.is_regular_file() || entry.path().filename().string().starts_with(".")) continue;
    SCOPED_TRACE(entry.path().string());
    const std::string input = formats::testing::ReadFileBytes(
        platform::Utf8ToUtf16(entry.path().string()));
    EXPECT_TRUE(Run(input).opened);
  }
}

TEST_P(ReaderDriverTest, RepairLeavesWrittenFilesAsTheyAre) {
  const std::string written = WrittenFile();
  std::string repaired = written;
  smskeep_fuzz::RepairValidation(GetParam(), repaired);
  EXPECT_EQ(repaired, written);

  std::string input = written;
  input[0] = 0;
  const smskeep_fuzz::ReadOutcome outcome = Run(input);
  EXPECT_TRUE(outcome.validated);
  EXPECT_EQ(outcome.total, 3);
  EXPECT_EQ(outcome.read, 3);
}

// Every length, including those shorter than the block, must pass validation once
// repaired and fail it when left alone.
TEST_P(ReaderDriverTest, EveryTruncationValidatesOnlyWhenRepaired) {
  const std::string written = WrittenFile();
  for (size_t length = 1; length <= written.size(); ++length) {
    SCOPED_TRACE(length);
    std::string input = written.substr(0, length);
    input[0] = 0;
    const smskeep_fuzz::ReadOutcome repaired = Run(input);
    EXPECT_TRUE(repaired.validated);
    if (length == written.size()) {
      EXPECT_EQ(repaired.read, 3);
    } else {
      EXPECT_LT(repaired.read, 3);
    }

    input[0] = smskeep_fuzz::kKeepValidation;
    EXPECT_FALSE(Run(input).validated);
  }
  EXPECT_TRUE(Run("").validated);
}

INSTANTIATE_TEST_SUITE_P(Readers, ReaderDriverTest, ::testing::ValuesIn(smskeep_fuzz::kAllReaders),
                         [](const auto& info) { return std::string(smskeep_fuzz::ReaderName(info.param)); });

TEST(EsmsPlainRecords, EncipheredAgainByTheDriverTheyReadLikeTheWrittenFile) {
  formats::testing::TempDir dir;
  std::vector<formats::testing::StoredMessage> messages = {formats::testing::SampleMessage(1),
                                                           formats::testing::SampleMessage(2)};
  messages[1].record.Subject = std::u16string(40, u'x');  // several blocks
  const std::u16string path = dir.File("written.esms");
  formats::CESmsIo writer(smskeep_fuzz::kEsmsPassphrase);
  ASSERT_EQ(formats::testing::WriteAll(writer, path, messages), u"");
  const std::string written = formats::testing::ReadFileBytes(path);

  std::string plain = smskeep_fuzz::DecipherRecords(written);
  EXPECT_EQ(smskeep_fuzz::EncipherRecords(plain), written);
  plain[0] = smskeep_fuzz::kVariant;
  const smskeep_fuzz::ReadOutcome outcome =
      smskeep_fuzz::RunInput(Reader::kEsms, plain, (dir.path() / "input").string());
  EXPECT_EQ(outcome.read, 2);
}

TEST(XmlReaderDriver, StoredCrashInputsReadToAnEndAndWrittenFilesReadWhole) {
  formats::testing::TempDir dir;
  const std::string scratch = (dir.path() / "input").string();
  const fs::path stored = fs::path(SMSKEEP_FUZZ_REGRESSIONS_DIR) / "xml";
  ASSERT_TRUE(fs::is_directory(stored)) << stored;
  for (const auto& entry : fs::directory_iterator(stored)) {
    if (!entry.is_regular_file() || entry.path().filename().string().starts_with(".")) continue;
    SCOPED_TRACE(entry.path().string());
    smskeep_fuzz::RunXmlInput(formats::testing::ReadFileBytes(platform::Utf8ToUtf16(entry.path().string())), scratch);
  }

  formats::CAndroidXmlIo writer;
  const std::u16string written = dir.File("written.xml");
  ASSERT_EQ(formats::testing::WriteAll(writer, written, {formats::testing::SampleMessage(1),
                                                         formats::testing::SampleMessage(2)}),
            u"");
  const smskeep_fuzz::XmlOutcome outcome = smskeep_fuzz::RunXmlInput(formats::testing::ReadFileBytes(written), scratch);
  EXPECT_TRUE(outcome.validated);
  EXPECT_EQ(outcome.read, 2);
}

}  // namespace
