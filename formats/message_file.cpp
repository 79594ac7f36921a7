/*
 * Maps the file formats to their command-line names and chooser filters, proposes names for new
 * files, and builds the reader and writer object for a chosen format. The format table is indexed
 * by the enum's value. MessageFile's constructor first picks either a complete I/O object or just
 * an encoding, then, for the text and CSV formats, builds the I/O object on top of that encoding,
 * which it keeps alive alongside it.
 */
#include "formats/message_file.h"

#include <cstdio>

#include "formats/android_xml_io.h"
#include "formats/csv_io.h"
#include "formats/html_io.h"
#include "platform/wide_text.h"
#include "formats/program_texts.h"
#include "formats/sms_io.h"
#include "formats/text_io.h"
#include "formats/usms_io.h"

namespace formats {
namespace {

// Rows must stay in FileFormat's order, since InfoOf indexes this table by the enum's value.
constexpr FileFormatInfo kFormats[] = {
    {FileFormat::kSms, "sms", u"Chatledger File(*.sms)", u"*.sms", false},
    {FileFormat::kUsms, "usms", u"Unicode Chatledger File(*.usms)", u"*.usms", false},
    {FileFormat::kTxtAnsi, "txt-ansi", u"Text File(*.txt)", u"*.txt", false},
    {FileFormat::kTxtUnicode, "txt-unicode", u"Text File(*.txt)", u"*.txt", false},
    {FileFormat::kTxtUtf8, "txt-utf8", u"Text File(*.txt)", u"*.txt", false},
    {FileFormat::kCsvAnsi, "csv-ansi", u"CSV File(*.csv)", u"*.csv", false},
    {FileFormat::kCsvUtf8, "csv-utf8", u"CSV File(*.csv)", u"*.csv", false},
    {FileFormat::kAndroidXml, "android-xml", u"Android XML File(*.xml)", u"*.xml", false},
    {FileFormat::kHtml, "html", u"Web Page(*.html)", u"*.html", true},
};

}  // namespace

const FileFormatInfo& InfoOf(FileFormat format) { return kFormats[static_cast<size_t>(format)]; }

const FileFormatInfo* AllFormats(size_t& count) {
  count = std::size(kFormats);
  return kFormats;
}

std::optional<FileFormat> FormatNamed(std::string_view cli_name, Program program) {
  for (const FileFormatInfo& info : kFormats) {
    // Rows marked desktop_only are skipped for the phone program, so "html" there gives nullopt,
    // as any unknown name does.
    if (cli_name == info.cli_name && !(info.desktop_only && program == Program::kPhone)) return info.format;
  }
  return std::nullopt;
}

std::u16string DefaultMessageFileName(Program program, const std::tm& t) {
  // Without the zeros, 1 November and 11 January gave the same name.
  char digits[64];
  // The tm fields count years from 1900 and months from 0; tm_year 109, tm_mon 2, tm_mday 3, 9:07
  // gives "_20090303_0907".
  std::snprintf(digits, sizeof digits, "_%04d%02d%02d_%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                t.tm_min);
  std::u16string name = program == Program::kDesktop ? u"Chatledger" : u"Parcelkeep";
  // The digits and underscores are ASCII, so widening each byte to char16_t is exact.
  for (const char* c = digits; *c != 0; ++c) name.push_back(static_cast<char16_t>(*c));
  return name;
}

MessageFile::MessageFile(FileFormat format, const ProgramTexts& texts) : format_(format) {
  switch (format) {
    case FileFormat::kSms:
      io_ = std::make_unique<CSmsIo>(texts);
      break;
    case FileFormat::kUsms:
      io_ = std::make_unique<CUSmsIo>(texts);
      break;
    case FileFormat::kTxtAnsi:
    case FileFormat::kCsvAnsi:
      encoding_ = std::make_unique<ANSIEncoding>();
      break;
    case FileFormat::kTxtUnicode:
      encoding_ = std::make_unique<UnicodeEncoding>();
      break;
    case FileFormat::kTxtUtf8:
    case FileFormat::kCsvUtf8:
      encoding_ = std::make_unique<UTF8Encoding>();
      break;
    case FileFormat::kAndroidXml:
      io_ = std::make_unique<CAndroidXmlIo>(texts);
      break;
    case FileFormat::kHtml:
      io_ = std::make_unique<CHtmlIo>(texts);
      break;
  }
  // Second step for the formats whose first step only set encoding_; the case blocks above
  // guarantee encoding_ is non-null here, and the I/O object holds a reference to it.
  if (format == FileFormat::kTxtAnsi || format == FileFormat::kTxtUnicode || format == FileFormat::kTxtUtf8) {
    io_ = std::make_unique<CTextIO>(*encoding_, texts);
  } else if (format == FileFormat::kCsvAnsi || format == FileFormat::kCsvUtf8) {
    io_ = std::make_unique<CCSVIo>(*encoding_);
  }
}

void MessageFile::MarkKeyword(std::u16string keyword) {
  // The static_cast holds because only the kHtml case builds a CHtmlIo; for other formats the
  // keyword is dropped.
  if (format_ == FileFormat::kHtml) static_cast<CHtmlIo&>(*io_).SetKeyword(std::move(keyword));
}

}  // namespace formats
