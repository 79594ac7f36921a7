// Turns a fuzz input into a backup file and reads it the way the import job does.
// Shared by the libFuzzer targets, the seed writer and the regression test, so that
// an input stored from a crash replays through exactly the code that found it.
//
// The first byte of an input chooses how it becomes a file:
//   odd           the bytes stay as they are, so validation fails as for a damaged
//                 file (or a short one);
//   otherwise     the validation block is rewritten to match the file, the way
//                 archive fuzzers ignore checksums: a mutated file would otherwise
//                 almost never get past it;
//   bit 1 (0x02)  .sms: the ANSI code page is the double-byte 932 instead of the
//                 process's own; .esms: every record is taken as plain text and
//                 enciphered here, so mutations reach the record parser instead of
//                 turning the whole record into noise.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "formats/crypto.h"
#include "formats/esms_io.h"
#include "formats/sms_io.h"
#include "formats/usms_io.h"
#include "formats/validation_constants.h"
#include "platform/code_page.h"
#include "platform/file.h"
#include "platform/wide_text.h"

namespace smskeep_fuzz {

enum class Reader { kSms, kUsms, kEsms };

inline constexpr Reader kAllReaders[] = {Reader::kSms, Reader::kUsms, Reader::kEsms};

constexpr std::string_view ReaderName(Reader reader) {
  switch (reader) {
    case Reader::kSms: return "sms";
    case Reader::kUsms: return "usms";
    case Reader::kEsms: return "esms";
  }
  return "";
}

// The fuzz targets are built once per reader from one source; the build names it.
consteval Reader ReaderNamed(std::string_view name) {
  if (name == "sms") return Reader::kSms;
  if (name == "usms") return Reader::kUsms;
  if (name == "esms") return Reader::kEsms;
  throw "unknown reader name";
}

inline constexpr unsigned char kKeepValidation = 0x01;
inline constexpr unsigned char kVariant = 0x02;

// The phone program's default passphrase; the seeds are written with it too.
inline constexpr std::string_view kEsmsPassphraseUtf8 = "tqv";
inline constexpr std::u16string_view kEsmsPassphrase = u"tqv";

// The message count comes from the file. Every reader fails at the end of the file
// long before this many messages fit in an input of the sizes fuzzed; the cap only
// keeps a reader that stopped consuming bytes from looping for ever.
inline constexpr int32_t kMaxMessages = 1 << 16;

// The count and the records follow the validation block.
constexpr size_t ValidationBlockSize(Reader reader) { return reader == Reader::kEsms ? 32 : 16; }

inline void AppendU32(std::string& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>(value >> shift));
}

inline uint32_t LoadU32(std::string_view bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

inline const formats::AesKey& EsmsKey() {
  static const formats::AesKey key = formats::Md5(kEsmsPassphraseUtf8);
  return key;
}

// Writes the block the reader expects for a file of these bytes, padding an input
// too short to hold it with zeros.
inline void RepairValidation(Reader reader, std::string& bytes) {
  const size_t block = ValidationBlockSize(reader);
  if (bytes.size() < block) bytes.resize(block, '\0');
  const auto size = static_cast<uint32_t>(bytes.size());
  std::string expected;
  switch (reader) {
    case Reader::kSms: {
      std::string text = std::to_string(static_cast<int32_t>(size));
      text.append(formats::kSmsValidationText);
      const formats::Md5Digest digest = formats::Md5(text);
      expected.assign(digest.begin(), digest.end());
      break;
    }
    case Reader::kUsms: {
      std::string sum;
      AppendU32(sum, size + formats::kUsmsValidationAddend);
      const formats::Md5Digest digest = formats::Md5(sum);
      expected.assign(digest.begin(), digest.end());
      break;
    }
    case Reader::kEsms:
      expected = formats::AesEncryptEcb(EsmsKey(), formats::kEsmsValidationText);
      break;
  }
  bytes.replace(0, block, expected);
}

// .esms records in the clear: after the block and the count, each record is a
// length and that many plain bytes (fewer at the end of the input). Each becomes
// its enciphered form with the length of the cipher; bytes too few for a length
// are kept as they are.
inline std::string EncipherRecords(std::string_view plain_form) {
  const size_t header = ValidationBlockSize(Reader::kEsms) + 4;
  if (plain_form.size() <= header) return std::string(plain_form);
  std::string out(plain_form.substr(0, header));
  size_t at = header;
  while (plain_form.size() - at >= 4) {
    const size_t length = LoadU32(plain_form, at);
    at += 4;
    const std::string_view plain = plain_form.substr(at, length);
    at += plain.size();
    const std::string cipher = formats::AesEncryptEcb(EsmsKey(), plain);
    AppendU32(out, static_cast<uint32_t>(cipher.size()));
    out += cipher;
  }
  out += plain_form.substr(at);
  return out;
}

// The inverse for a file the writer made, so that seeds exist in both forms. The
// zero padding of the last block stays with the plain text.
inline std::string DecipherRecords(std::string_view esms_file) {
  const size_t header = ValidationBlockSize(Reader::kEsms) + 4;
  if (esms_file.size() <= header) return std::string(esms_file);
  std::string out(esms_file.substr(0, header));
  size_t at = header;
  while (esms_file.size() - at >= 4) {
    const size_t length = LoadU32(esms_file, at);
    at += 4;
    const std::string_view cipher = esms_file.substr(at, length);
    at += cipher.size();
    const std::string plain = formats::AesDecryptEcb(EsmsKey(), cipher.substr(0, cipher.size() / 16 * 16));
    AppendU32(out, static_cast<uint32_t>(plain.size()));
    out += plain;
  }
  out += esms_file.substr(at);
  return out;
}

// The file a fuzz input stands for (see the top of this file).
inline std::string FileBytes(Reader reader, std::string_view input) {
  const unsigned char mode = input.empty() ? 0 : static_cast<unsigned char>(input[0]);
  if (mode & kKeepValidation) return std::string(input);
  std::string bytes = reader == Reader::kEsms && (mode & kVariant) ? EncipherRecords(input)
                                                                   : std::string(input);
  RepairValidation(reader, bytes);
  return bytes;
}

// Null when the C library lacks the converter; the input then runs under the
// process's own code page.
inline const platform::CodePage* DoubleBytePage() {
  static const std::unique_ptr<platform::CodePage> page = platform::CodePage::Load(932);
  return page.get();
}

class AnsiOverride {
 public:
  explicit AnsiOverride(const platform::CodePage* page) : active_(page != nullptr) {
    if (active_) platform::CodePage::OverrideAnsiForTesting(page);
  }
  ~AnsiOverride() {
    if (active_) platform::CodePage::OverrideAnsiForTesting(nullptr);
  }
  AnsiOverride(const AnsiOverride&) = delete;
  AnsiOverride& operator=(const AnsiOverride&) = delete;

 private:
  bool active_;
};

struct ReadOutcome {
  bool opened = false;
  bool validated = false;
  int64_t total = -1;
  int32_t read = 0;  // messages read before the first failure
};

inline std::unique_ptr<formats::CSmsIoBase> MakeReader(Reader reader) {
  switch (reader) {
    case Reader::kSms: return std::make_unique<formats::CSmsIo>();
    case Reader::kUsms: return std::make_unique<formats::CUSmsIo>();
    case Reader::kEsms: return std::make_unique<formats::CESmsIo>(kEsmsPassphrase);
  }
  return nullptr;
}

// The import job's sequence, error texts discarded.
inline ReadOutcome ReadFile(Reader reader, const std::string& path) {
  ReadOutcome outcome;
  const std::unique_ptr<formats::CSmsIoBase> io = MakeReader(reader);
  platform::File file;
  std::u16string error, ignored;
  if (!io->BeginRestore(platform::Utf8ToUtf16(path), file, error)) return outcome;
  outcome.opened = true;
  uint32_t total = 0;
  if (io->ReadValidate(file, error)) {
    outcome.validated = true;
    if (io->ReadTotal(file, total, error)) {
      outcome.total = total;
      for (int64_t i = 0; i < total && i < kMaxMessages; ++i) {
        formats::SmsMessage message;
        formats::RecipientList recipients;
        if (!io->ReadSms(file, message, recipients, error)) break;
        ++outcome.read;
      }
    }
  }
  io->EndRestore(file, ignored);
  return outcome;
}

inline void WriteBytes(const std::string& path, std::string_view bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  // A harness that cannot write its file would fuzz nothing; say so loudly.
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
    std::perror(path.c_str());
    std::abort();
  }
}

// Writes the file for |input| to |path| (replacing it) and reads it.
inline ReadOutcome RunInput(Reader reader, std::string_view input, const std::string& path) {
  WriteBytes(path, FileBytes(reader, input));
  const bool variant = !input.empty() && (input[0] & kKeepValidation) == 0 && (input[0] & kVariant);
  AnsiOverride page(reader == Reader::kSms && variant ? DoubleBytePage() : nullptr);
  return ReadFile(reader, path);
}

// One file per process, reused for every input and removed at a normal exit.
class ScratchFile {
 public:
  explicit ScratchFile(Reader reader) : ScratchFile(ReaderName(reader)) {}
  // |extension| without its dot.
  explicit ScratchFile(std::string_view extension)
      : path_((std::filesystem::temp_directory_path() /
               ("smskeep-fuzz-" + std::to_string(::getpid()) + "." + std::string(extension)))
                  .string()) {}
  ~ScratchFile() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace smskeep_fuzz
