/*
 * Tests the registry functions on one file in a temporary folder. It reads hand-written files with
 * CRLF endings, other cases, duplicates and garbage lines, and treats missing or malformed files
 * as holding nothing. It also checks that setting a value keeps the other lines, that text the
 * format cannot hold is refused, and that a failed write leaves the old file whole.
 */
#include "device/phone/registry_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "formats/test_support.h"

namespace device {
namespace {

constexpr std::u16string_view kKey = u"HKEY_LOCAL_MACHINE\\System\\StorageManager\\Profiles\\PCMCIA";

class RegistryFileTest : public ::testing::Test {
 protected:
  std::filesystem::path file() const { return dir_.path() / "registry.txt"; }
  // Binary mode, so the bytes, CRs included, reach the file exactly as given.
  void Write(const std::string& text) { std::ofstream(file(), std::ios::binary) << text; }
  std::string Contents() const {
    std::ifstream in(file(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::u16string Read(std::u16string_view key, std::u16string_view name) const {
    // Read returns "<missing>" when the read fails, so an empty value and an absent one can be
    // told apart.
    std::u16string value = u"<missing>";
    if (!ReadRegistryValue(file(), key, name, value)) return u"<missing>";
    return value;
  }

  formats::testing::TempDir dir_;
};

TEST_F(RegistryFileTest, ReadsValuesOfTheirOwnKeyOnly) {
  Write("# the phone\r\n"
        "[HKEY_LOCAL_MACHINE\\Other]\r\n"
        "Folder=Wrong\r\n"
        "\r\n"
        "[hkey_local_machine\\system\\storagemanager\\profiles\\pcmcia]\r\n"
        "  folder  = SD Card \r\n"
        "Folder=Second\r\n"
        "garbage line\n"
        "Empty=");
  // The header matches in lower case and the name is trimmed to "folder". The value keeps its
  // spaces but loses its CR, and the later "Folder=Second" loses to the first match.
  EXPECT_EQ(Read(kKey, u"Folder"), u" SD Card ");
  // The last line has no LF and an empty value, and it still reads as an empty string.
  EXPECT_EQ(Read(kKey, u"Empty"), u"");
  EXPECT_EQ(Read(kKey, u"Missing"), u"<missing>");
  EXPECT_EQ(Read(u"HKEY_LOCAL_MACHINE\\Absent", u"Folder"), u"<missing>");
}

TEST_F(RegistryFileTest, MissingOrOddFilesReadAsNothing) {
  EXPECT_EQ(Read(kKey, u"Folder"), u"<missing>");
  // The bytes include a NUL, an empty name "=" and an empty key "[]"; none of them forms the
  // wanted key, so nothing is found.
  Write(std::string("\0\xff[\n=\n[]\n\xc3", 11));
  EXPECT_EQ(Read(kKey, u"Folder"), u"<missing>");
}

TEST_F(RegistryFileTest, SetReplacesAddsAndKeepsTheRest) {
  Write("# keep me\n[HKEY_LOCAL_MACHINE\\System\\StorageManager\\Profiles\\PCMCIA]\nFolder=Old\nOther=1\n");
  std::u16string error;
  ASSERT_TRUE(SetRegistryValue(file(), kKey, u"Folder", u"Karte \u00e9", error)) << std::string(error.begin(), error.end());
  ASSERT_TRUE(SetRegistryValue(file(), kKey, u"New", u"2", error));
  ASSERT_TRUE(SetRegistryValue(file(), u"HKEY_LOCAL_MACHINE\\Added", u"A", u"3", error));
  // "New=2" goes at the end of the existing section. A blank line is then added before the new
  // key. "Other=1" and the comment line are kept.
  EXPECT_EQ(Contents(),
            "# keep me\n[HKEY_LOCAL_MACHINE\\System\\StorageManager\\Profiles\\PCMCIA]\n"
            "Folder=Karte \xc3\xa9\nOther=1\nNew=2\n\n[HKEY_LOCAL_MACHINE\\Added]\nA=3\n");
  EXPECT_EQ(Read(kKey, u"Folder"), u"Karte \u00e9");
}

TEST_F(RegistryFileTest, SetCreatesTheFileAndRefusesUnkeepableText) {
  std::u16string error;
  // No file exists yet, so this first set creates it with the key and the value.
  ASSERT_TRUE(SetRegistryValue(file(), kKey, u"Folder", u"Storage Card", error));
  EXPECT_EQ(Read(kKey, u"Folder"), u"Storage Card");

  const struct {
    std::u16string_view key, name, value;
  } refused[] = {
      {u"", u"Folder", u"x"},         {kKey, u"", u"x"},           {kKey, u"A=B", u"x"},
      {u"K]", u"Folder", u"x"},       {kKey, u"Folder", u"a\nb"},  {kKey, u"Folder", u"a\rb"},
      {kKey, u"Folder", std::u16string_view(u"a\0b", 3)},
  };
  for (const auto& r : refused) {
    error.clear();
    EXPECT_FALSE(SetRegistryValue(file(), r.key, r.name, r.value, error));
    EXPECT_FALSE(error.empty());
  }
  // None of the refused calls changed the value set earlier.
  EXPECT_EQ(Read(kKey, u"Folder"), u"Storage Card");
}

TEST_F(RegistryFileTest, SetFailsWhereTheFileCannotBeWritten) {
  std::u16string error;
  // The parent folder is missing, so the read sees no file and succeeds, but creating the
  // replacement fails. The error is therefore the write error.
  EXPECT_FALSE(SetRegistryValue(dir_.path() / "missing" / "registry.txt", kKey, u"Folder", u"x", error));
  EXPECT_EQ(error.rfind(u"Cannot write the registry file, ", 0), 0u);

  // A write that fails part-way (here: the disk refuses to let the file grow) leaves
  // the old registry exactly as it was, and nothing beside it.
  const std::string old = "[HKEY_LOCAL_MACHINE\\System\\StorageManager\\Profiles\\PCMCIA]\nFolder=Old\n";
  Write(old);
  {
    // The size limit equals the old contents' length, so writing the longer contents fails part
    // way, and the error carries the system's message for the size limit.
    formats::testing::ScopedFileSizeLimit full(old.size());
    EXPECT_FALSE(SetRegistryValue(file(), kKey, u"Folder", u"A much longer folder name", error));
  }
  EXPECT_EQ(error, u"Cannot write the registry file, File too large");
  EXPECT_EQ(Contents(), old);
  // Only the registry file is left in the folder, so the failed replacement left nothing beside
  // it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 1);
}

}  // namespace
}  // namespace device
