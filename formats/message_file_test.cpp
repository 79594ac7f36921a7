#include "formats/message_file.h"

#include <gtest/gtest.h>

namespace formats {
namespace {

TEST(DefaultMessageFileNameTest, HasNoLeadingZeros) {
  const struct {
    int year, month, day, hour, minute;
    const char16_t* name;
  } cases[] = {
      {2010, 1, 5, 3, 7, u"Parcelkeep_20101537"},
      {2011, 3, 3, 9, 5, u"Parcelkeep_20113395"},
      {2011, 12, 12, 10, 30, u"Parcelkeep_201112121030"},
  };
  for (const auto& c : cases) {
    std::tm t{};
    t.tm_year = c.year - 1900;
    t.tm_mon = c.month - 1;
    t.tm_mday = c.day;
    t.tm_hour = c.hour;
    t.tm_min = c.minute;
    EXPECT_EQ(DefaultMessageFileName(t), c.name);
  }
}

// The web page is the desktop program's alone; the Android backup is both programs'.
TEST(FormatNamedTest, ThePhoneProgramHasNoWebPage) {
  EXPECT_EQ(FormatNamed("android-xml", Program::kDesktop), FileFormat::kAndroidXml);
  EXPECT_EQ(FormatNamed("android-xml", Program::kPhone), FileFormat::kAndroidXml);
  EXPECT_EQ(FormatNamed("html", Program::kDesktop), FileFormat::kHtml);
  EXPECT_EQ(FormatNamed("html", Program::kPhone), std::nullopt);
  EXPECT_EQ(FormatNamed("usms", Program::kPhone), FileFormat::kUsms);
  EXPECT_EQ(FormatNamed("xml"), std::nullopt);
}

}  // namespace
}  // namespace formats
