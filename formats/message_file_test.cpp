/*
 * Checks that proposed file names carry the program's name and a zero-padded date and time, and
 * that the phone program finds no web-page format while sharing the others by name.
 */
#include "formats/message_file.h"

#include <gtest/gtest.h>

namespace formats {
namespace {

// Fixed-width parts: 11 January and 1 November, or 1:11 and 11:01, never share a name.
TEST(DefaultMessageFileNameTest, CarriesTheProgramAndAFixedWidthTime) {
  const struct {
    Program program;
    int year, month, day, hour, minute;
    const char16_t* name;
  } cases[] = {
      {Program::kDesktop, 2010, 1, 5, 3, 7, u"Chatledger_20100105_0307"},
      {Program::kDesktop, 2011, 1, 11, 1, 11, u"Chatledger_20110111_0111"},
      {Program::kDesktop, 2011, 11, 1, 11, 1, u"Chatledger_20111101_1101"},
      {Program::kDesktop, 2026, 12, 15, 16, 9, u"Chatledger_20261215_1609"},
      {Program::kPhone, 2009, 3, 3, 9, 7, u"Parcelkeep_20090303_0907"},
  };
  for (const auto& c : cases) {
    // Value-initialized, so the fields the test does not set are zero.
    std::tm t{};
    // The tm struct counts years from 1900 and months from 0, so each case converts its calendar
    // values.
    t.tm_year = c.year - 1900;
    t.tm_mon = c.month - 1;
    t.tm_mday = c.day;
    t.tm_hour = c.hour;
    t.tm_min = c.minute;
    EXPECT_EQ(DefaultMessageFileName(c.program, t), c.name);
  }
}

// The web page is the desktop program's alone; the Android backup is both programs'.
TEST(FormatNamedTest, ThePhoneProgramHasNoWebPage) {
  EXPECT_EQ(FormatNamed("android-xml", Program::kDesktop), FileFormat::kAndroidXml);
  EXPECT_EQ(FormatNamed("android-xml", Program::kPhone), FileFormat::kAndroidXml);
  EXPECT_EQ(FormatNamed("html", Program::kDesktop), FileFormat::kHtml);
  EXPECT_EQ(FormatNamed("html", Program::kPhone), std::nullopt);
  EXPECT_EQ(FormatNamed("usms", Program::kPhone), FileFormat::kUsms);
  // No format is named plain "xml"; the Android backup is "android-xml". The program defaults to
  // the desktop one.
  EXPECT_EQ(FormatNamed("xml"), std::nullopt);
}

}  // namespace
}  // namespace formats
