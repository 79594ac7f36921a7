/*
 * Checks the path mapping with a fixed host root, for paths that map and for ones that must be
 * refused without touching the output. Also checks the wildcard matcher on a table of pattern and
 * name pairs.
 */
#include "device/phone/device_path.h"

#include <gtest/gtest.h>

namespace device {
namespace {

TEST(DevicePathTest, MapsNamesBelowTheRoot) {
  const std::filesystem::path root = "/phone/files";
  const struct {
    std::u16string_view device;
    const char* host;
  } cases[] = {
      {u"\\My Documents\\x.usms", "/phone/files/My Documents/x.usms"},
      {u"\\Storage Card\\a\\b.usms", "/phone/files/Storage Card/a/b.usms"},
      {u"\\My Documents\\\\x.usms", "/phone/files/My Documents/x.usms"},
      {u"\\My Documents\\.\\x", "/phone/files/My Documents/x"},
      {u"\\", "/phone/files"},
      {u"\\My Documents\\", "/phone/files/My Documents"},
      {u"\\..x\\a..b", "/phone/files/..x/a..b"},
  };
  for (const auto& c : cases) {
    std::filesystem::path host;
    ASSERT_TRUE(MapDevicePath(root, c.device, host)) << c.host;
    // Both sides are normalised, so a trailing separator or a skipped "." does not affect the
    // comparison.
    EXPECT_EQ(host.lexically_normal(), std::filesystem::path(c.host).lexically_normal()) << c.host;
  }
}

TEST(DevicePathTest, RefusesPathsThatCouldLeaveTheRoot) {
  // The last refused path is built with an explicit length so the view keeps its embedded NUL.
  const std::u16string_view refused[] = {
      u"",
      u"My Documents\\x.usms",
      u"\\..\\secret",
      u"\\My Documents\\..\\..\\secret",
      u"\\My Documents\\..",
      u"/etc/passwd",
      u"\\My Documents/../../etc",
      std::u16string_view(u"\\My Documents\\x\0.usms", 21),
  };
  for (const std::u16string_view path : refused) {
    std::filesystem::path host = "unchanged";
    EXPECT_FALSE(MapDevicePath("/phone/files", path, host));
    // A refusal must leave the output path as it was.
    EXPECT_EQ(host, "unchanged");
  }
}

TEST(DevicePathTest, MatchesThePhonesPatterns) {
  const struct {
    std::u16string_view pattern, name;
    bool matches;
  } cases[] = {
      {u"*.*", u"a.usms", true},       {u"*.*", u"noext", true},          {u"*.*", u".hidden", true},
      {u"*.usms", u"a.usms", true},    {u"*.usms", u"A.USMS", true},      {u"*.usms", u"a.usms.txt", false},
      {u"*.usms", u"a.sms", false},    {u"*.usms", u"usms", false},       {u"a?c", u"abc", true},
      {u"a?c", u"ac", false},          {u"*b*", u"abc", true},            {u"a*.*", u"abc", true},
      {u"x*", u"abc", false},          {u"*.sms", u"a.usms", false},
  };
  for (const auto& c : cases) {
    // Case folds only in ASCII. "*.usms" rejects "usms" because the dotless fallback needs a
    // pattern ending in ".*".
    EXPECT_EQ(MatchesPattern(c.pattern, c.name), c.matches);
  }
}

}  // namespace
}  // namespace device
