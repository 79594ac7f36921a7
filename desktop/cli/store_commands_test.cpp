/*
 * Tests RunStoreCommand from end to end, each test against its own store file in a temporary
 * directory. They cover import, list paging, tree, each export format and re-import of the
 * exports, and keeping the search file current across imports and store copies. They also cover
 * Android XML with attachments, delete and edit, 64-bit ids, damaged pages, the page limits, a
 * store locked by another connection, salvage of a cut backup, and bad usage.
 */
#include "desktop/cli/store_commands.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <memory>
#include <sstream>
#include <tuple>

#include <filesystem>

#include "desktop/store/damaged_store_test_support.h"
#include "desktop/store/search_file/build.h"
#include "desktop/store/search_file/search.h"
#include "desktop/store/store_file.h"
#include "formats/test_support.h"
#include "formats/usms_io.h"
#include "platform/wait_budget_test_support.h"
#include "platform/wide_text.h"

namespace desktop_cli {
namespace {

using formats::testing::SampleMessage;

// What one RunStoreCommand call returned and wrote to each stream.
struct CliResult {
  int status;
  std::string out;
  std::string err;
};

// Strips trailing newlines, then returns what follows the last remaining newline; text with no
// newline comes back whole.
std::string LastLine(const std::string& text) {
  std::string trimmed = text;
  while (!trimmed.empty() && trimmed.back() == '\n') trimmed.pop_back();
  const size_t start = trimmed.rfind('\n');
  return start == std::string::npos ? trimmed : trimmed.substr(start + 1);
}

class StoreCommandsTest : public ::testing::Test {
 protected:
  // Adds --store after the test's arguments, which works because options may appear anywhere;
  // |store| names the file as "<store>.smsdb2" in the temporary directory.
  CliResult Run(const std::string& command, std::vector<std::string> args, const std::string& store = "db") {
    args.push_back("--store");
    args.push_back(Path(store + ".smsdb2"));
    std::ostringstream out, err;
    const int status = RunStoreCommand(command, args, out, err);
    return {status, out.str(), err.str()};
  }
  std::string Path(const std::string& name) { return platform::Utf16ToUtf8(dir_.File(name)); }

  formats::testing::TempDir dir_;
};

TEST_F(StoreCommandsTest, ImportListTreeExportAndBackIn) {
  std::vector<formats::testing::StoredMessage> messages;
  // 120 messages; the last is moved to another folder with a two-line subject, which leaves 119 in
  // Inbox.
  for (int i = 1; i <= 120; ++i) messages.push_back(SampleMessage(i));
  messages[119].record.Folder = u"Sentedbox\\Work";
  messages[119].record.Subject = u"two\nlines";
  formats::CUSmsIo usms;
  ASSERT_EQ(formats::testing::WriteAll(usms, dir_.File("in.usms"), messages), u"");

  // The same file twice: the first import adds all 120 messages and the second skips all 120 as
  // duplicates, each result indented under the path.
  CliResult r = Run("import", {Path("in.usms"), Path("in.usms")});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, Path("in.usms") + ": Import Completed.\n  120 messages read, 120 added, 0 skipped as duplicates.\n" +
                       Path("in.usms") + ": Import Completed.\n  120 messages read, 0 added, 120 skipped as duplicates.\n");

  r = Run("list", {"--folder", "Inbox"});
  ASSERT_EQ(r.status, 0) << r.out;
  // 119 messages in pages of 100 make 2 pages, and a new query opens on page 2, which holds
  // messages 101 to 119.
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "101-119 of 119 (2 of 2 pages)");  // a new query opens on its last page
  r = Run("list", {"--folder", "Inbox", "--page", "1"});
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "1-100 of 119 (1 of 2 pages)");
  // Message 1's sender and recipient, each shown as quoted name and address.
  EXPECT_NE(r.out.find("1\t\"Anna\"<+49151123451>\t\"Bob\"<+4930123456>\t"), std::string::npos);
  r = Run("list", {"--keyword", "two"});
  // The subject's newline is escaped in the list row.
  EXPECT_NE(r.out.find("\ttwo\\nlines\n"), std::string::npos);

  r = Run("tree", {});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("  Inbox(119)\n"), std::string::npos);
  EXPECT_NE(r.out.find("  Sent Items(1)\n"), std::string::npos);
  EXPECT_NE(r.out.find("Contacts\n"), std::string::npos);

  // Every listed format exports all 120 messages with status 0.
  for (const std::string format : {"sms", "usms", "txt-ansi", "txt-unicode", "txt-utf8", "csv-ansi", "csv-utf8"}) {
    r = Run("export", {format, Path("out." + format)});
    EXPECT_EQ(r.status, 0) << format << ": " << r.out;
    EXPECT_EQ(LastLine(r.out), "Export Completed. (120 messages)");
  }
  // A folder query exports only the 119 Inbox messages.
  r = Run("export", {"usms", Path("inbox.usms"), "--folder", "Inbox"});
  EXPECT_EQ(LastLine(r.out), "Export Completed. (119 messages)");

  for (const std::string format : {"sms", "usms"}) {
    // Each binary export goes into a fresh store, whose Inbox list must match the original line
    // for line.
    r = Run("import", {Path("out." + format)}, "second-" + format);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(Run("list", {"--folder", "Inbox"}, "second-" + format).out, Run("list", {"--folder", "Inbox"}).out);
  }
}

// An Android backup comes in by its name; what the store holds goes out as a backup
// that reads back, and a search's page marks its hits.
// The command line never builds the search file, but keeps one that matched the store
// current through its imports, in place.
TEST_F(StoreCommandsTest, ImportsKeepACurrentSearchFileCurrent) {
  std::vector<formats::testing::StoredMessage> first, second;
  // Messages 1 to 20 go into the first file and 21 to 30 into the second; only message 30 holds
  // "quokka".
  for (int i = 1; i <= 30; ++i) (i <= 20 ? first : second).push_back(SampleMessage(i));
  second.back().record.Subject = u"a quokka at last";
  formats::CUSmsIo usms;
  ASSERT_EQ(formats::testing::WriteAll(usms, dir_.File("first.usms"), first), u"");
  ASSERT_EQ(formats::testing::WriteAll(usms, dir_.File("second.usms"), second), u"");
  ASSERT_EQ(Run("import", {Path("first.usms")}).status, 0);
  const std::u16string store = dir_.File("db.smsdb2");
  std::u16string error;
  ASSERT_TRUE(desktop_store::BuildSearchFile(store, nullptr, error)) << platform::Utf16ToUtf8(error);
  // The inode of the search file, or 0 when it cannot be found; an unchanged inode shows that the
  // file was updated in place and not replaced.
  const auto inode = [&] {
    struct stat st {};
    return ::stat(Path("db.smsdb2-search").c_str(), &st) == 0 ? st.st_ino : 0;
  };
  const ino_t built = inode();

  // Imports the new messages and then the first file again as duplicates; the search file must
  // describe the store after both.
  const CliResult r = Run("import", {Path("second.usms"), Path("first.usms")});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(desktop_store::SearchFileCurrent(store));
  EXPECT_EQ(inode(), built);
  korr::CSqliteDatabase db;
  ASSERT_TRUE(desktop_store::OpenMessageStore(db, store, error));
  desktop_store::SearchFile file;
  std::vector<int64_t> found;
  // An upper-case search still finds message 30, which was added after the search file was built.
  ASSERT_TRUE(file.Find(db, u"QUOKKA", found));
  EXPECT_EQ(found, std::vector<int64_t>{30});
}

// A store copied back from a backup and edited again has the counters the store had
// when its search file was built; the search must still answer for what it holds now.
TEST_F(StoreCommandsTest, AStoreRestoredFromACopyIsNotTheOneTheSearchFileDescribes) {
  std::vector<formats::testing::StoredMessage> messages;
  for (int i = 1; i <= 12; ++i) messages.push_back(SampleMessage(i));
  formats::CUSmsIo usms;
  ASSERT_EQ(formats::testing::WriteAll(usms, dir_.File("in.usms"), messages), u"");
  // The copy is taken before message 5 is edited, so it lacks "harbour".
  ASSERT_EQ(Run("import", {Path("in.usms")}).status, 0);
  std::filesystem::copy_file(Path("db.smsdb2"), Path("kept.smsdb2"));
  ASSERT_EQ(Run("edit", {"5", "a ship in the harbour"}).status, 0);
  const std::u16string store = dir_.File("db.smsdb2");
  std::u16string error;
  ASSERT_TRUE(desktop_store::BuildSearchFile(store, nullptr, error)) << platform::Utf16ToUtf8(error);
  // The copy replaces the store after the search file was built from the edited store; the edit of
  // message 9 then changes it again.
  std::filesystem::copy_file(Path("kept.smsdb2"), Path("db.smsdb2"), std::filesystem::copy_options::overwrite_existing);
  ASSERT_EQ(Run("edit", {"9", "a shop in the high st"}).status, 0);

  EXPECT_FALSE(desktop_store::SearchFileCurrent(store));
  // The search file still lists message 5 for "harbour", which the store no longer holds. The list
  // must give the same output with the search file as without it, which is empty.
  const CliResult searched = Run("list", {"--keyword", "harbour"});
  std::filesystem::remove(Path("db.smsdb2-search"));
  EXPECT_EQ(searched.out, Run("list", {"--keyword", "harbour"}).out);
  EXPECT_EQ(searched.out, "0-0 of 0 (0 of 0 pages)\n");
}

// Two folders that began as copies of one store and its search file, each grown by an
// import of its own; then one store copied over the other.
TEST_F(StoreCommandsTest, AStoreCopiedOverAnotherIsNotTheOneTheSearchFileDescribes) {
  std::vector<formats::testing::StoredMessage> base, apples, grapes;
  // A shared base of 20 messages; then one store adds 21 to 70 as "apple tart" and the other adds
  // the same numbers as "grape pie".
  for (int i = 1; i <= 20; ++i) base.push_back(SampleMessage(i));
  for (int i = 21; i <= 70; ++i) {
    apples.push_back(SampleMessage(i));
    apples.back().record.Subject = u"apple tart " + platform::DecimalText(i);
    grapes.push_back(SampleMessage(i));
    grapes.back().record.Subject = u"grape pie " + platform::DecimalText(i);
  }
  formats::CUSmsIo usms;
  ASSERT_EQ(formats::testing::WriteAll(usms, dir_.File("base.usms"), base), u"");
  ASSERT_EQ(formats::testing::WriteAll(usms, dir_.File("apples.usms"), apples), u"");
  ASSERT_EQ(formats::testing::WriteAll(usms, dir_.File("grapes.usms"), grapes), u"");
  std::filesystem::create_directory(Path("one"));
  std::filesystem::create_directory(Path("two"));
  ASSERT_EQ(Run("import", {Path("base.usms")}, "one/db").status, 0);
  std::u16string error;
  ASSERT_TRUE(desktop_store::BuildSearchFile(dir_.File("one/db.smsdb2"), nullptr, error));
  // Both folders start with the same store and search file.
  for (const char* name : {"db.smsdb2", "db.smsdb2-search"}) {
    std::filesystem::copy_file(Path(std::string("one/") + name), Path(std::string("two/") + name));
  }
  ASSERT_EQ(Run("import", {Path("apples.usms")}, "one/db").status, 0);
  ASSERT_EQ(Run("import", {Path("grapes.usms")}, "two/db").status, 0);
  // One's store now holds two's messages, while its search file still describes its own apples.
  std::filesystem::copy_file(Path("two/db.smsdb2"), Path("one/db.smsdb2"),
                             std::filesystem::copy_options::overwrite_existing);

  EXPECT_FALSE(desktop_store::SearchFileCurrent(dir_.File("one/db.smsdb2")));
  for (const char* keyword : {"apple", "grape"}) {
    SCOPED_TRACE(keyword);
    const CliResult searched = Run("list", {"--keyword", keyword}, "one/db");
    // A search in the copied-over store must answer as the store it now is, whichever keyword is
    // used.
    EXPECT_EQ(searched.out, Run("list", {"--keyword", keyword}, "two/db").out);
  }
  // No apples are left in one/db, even though its search file was built from a store that had
  // them.
  EXPECT_EQ(Run("list", {"--keyword", "apple"}, "one/db").out, "0-0 of 0 (0 of 0 pages)\n");
}

TEST_F(StoreCommandsTest, AndroidXmlImportAndTheNewExports) {
  // One SMS and one MMS with an image part, a text part and a recipient, given with an upper-case
  // .XML name.
  formats::testing::WriteFileBytes(
      dir_.File("phone.XML"),
      "<?xml version='1.0' encoding='UTF-8' standalone='yes' ?>\n<smses count=\"2\">\n"
      "<sms address=\"+4915100001\" date=\"1709296200000\" type=\"1\" body=\"Dinner &amp; a film?\" read=\"1\" "
      "contact_name=\"Anna\" />\n"
      "<mms date=\"1709296300000\" msg_box=\"2\" read=\"1\"><parts><part seq=\"0\" ct=\"image/png\" data=\"iVBO\" />"
      "<part seq=\"1\" ct=\"text/plain\" text=\"a DINNER photo &#55357;&#56832;\" /></parts>"
      "<addrs><addr address=\"+4915100001\" type=\"151\" /></addrs></mms>\n</smses>\n");
  CliResult r = Run("import", {Path("phone.XML")});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, Path("phone.XML") +
                       ": Import Completed.\n  2 messages read, 2 added, 0 skipped as duplicates.\n"
                       "  1 attachment kept (0.0 MB)\n");
  // The UTF-16 surrogate pair written as two character references is read as one emoji in the list
  // row.
  EXPECT_NE(Run("list", {"--keyword", "photo"}).out.find("\ta DINNER photo \U0001F600\n"), std::string::npos);

  r = Run("export", {"android-xml", Path("out.xml")});
  ASSERT_EQ(r.status, 0) << r.out;
  // Re-importing the Android XML export adds nothing, because both messages are already in the
  // store.
  EXPECT_EQ(LastLine(Run("import", {Path("out.xml")}).out), "  2 messages read, 0 added, 2 skipped as duplicates.");

  // An html export of a keyword search marks every hit, whatever its case, in the SMS body and in
  // the MMS text part.
  r = Run("export", {"html", Path("found.html"), "--keyword", "dinner"});
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string page = formats::testing::ReadFileBytes(dir_.File("found.html"));
  EXPECT_NE(page.find("<mark>Dinner</mark> &amp; a film?"), std::string::npos) << page;
  EXPECT_NE(page.find("a <mark>DINNER</mark> photo \U0001F600"), std::string::npos) << page;
  ASSERT_EQ(Run("export", {"html", Path("all.html")}).status, 0);
  EXPECT_EQ(formats::testing::ReadFileBytes(dir_.File("all.html")).find("<mark>"), std::string::npos);
}

// Parts listed and saved as files named by time, contact and part, never over a file.
TEST_F(StoreCommandsTest, AttachmentsAreListedAndSavedAsFiles) {
  // Two MMS messages: the first has a SMIL part, a JPEG and a text part; the second has a PNG
  // whose name holds "../" and a newline, and an audio part whose data "!!" cannot be decoded.
  formats::testing::WriteFileBytes(
      dir_.File("phone.xml"),
      "<?xml version='1.0' encoding='UTF-8'?>\n<smses>\n"
      "<mms date=\"1709296195000\" msg_box=\"1\" address=\"+1\" contact_name=\"Ann\"><parts>"
      "<part seq=\"-1\" ct=\"application/smil\" text=\"&lt;smil/&gt;\" />"
      "<part seq=\"0\" ct=\"image/jpeg\" name=\"IMG_0042.jpg\" data=\"QUJD\" />"
      "<part seq=\"1\" ct=\"text/plain\" text=\"hi\" /></parts></mms>\n"
      "<mms date=\"1709296200000\" msg_box=\"2\"><parts>"
      "<part seq=\"0\" ct=\"image/png\" name=\"../.secret/x&#10;y.png\" data=\"REVG\" />"
      "<part seq=\"1\" ct=\"audio/amr\" data=\"!!\" /></parts>"
      "<addrs><addr address=\"insert-address-token\" type=\"137\" /><addr address=\"+2\" type=\"151\" /></addrs>"
      "</mms>\n</smses>\n");
  CliResult r = Run("import", {Path("phone.xml")});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, Path("phone.xml") +
                       ": Import Completed.\n  2 messages read, 2 added, 0 skipped as duplicates.\n"
                       "  2 attachments kept (0.0 MB)\n  1 attachment could not be decoded\n");

  r = Run("attachments", {});
  ASSERT_EQ(r.status, 0) << r.out;
  // Parts without data show "-", the undecodable audio shows "undecodable", decoded parts show
  // their size, and the newline in the PNG's name is escaped.
  EXPECT_EQ(r.out,
            "1\t-1\tapplication/smil\t\t-\n1\t0\timage/jpeg\tIMG_0042.jpg\t3\n1\t1\ttext/plain\t\t-\n"
            "2\t0\timage/png\t../.secret/x\\ny.png\t3\n2\t1\taudio/amr\t\tundecodable\n");
  // A contact query lists only the second message's parts.
  EXPECT_EQ(Run("attachments", {"--contact", "+2"}).out.substr(0, 2), "2\t");

  std::filesystem::create_directory(dir_.path() / "saved");
  // Saving the same parts twice: the second pass must not replace the first files and gets names
  // ending in " (2)".
  for (const char* suffix : {"", " (2)"}) {
    r = Run("save-attachments", {Path("saved")});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(LastLine(r.out), "Saved 2 attachments in " + Path("saved") + ".");
    std::istringstream names(r.out);
    std::string ann, bob;
    std::getline(names, ann);
    std::getline(names, bob);
    // The name starts with the message's date and ends with contact, part name and, on the second
    // pass, the suffix.
    EXPECT_TRUE(ann.starts_with("2024-03-0") && ann.ends_with(std::string("_Ann_IMG_0042") + suffix + ".jpg")) << ann;
    // The path separators and the newline of the stored name do not reach the saved file's name,
    // as the expected ending shows.
    EXPECT_TRUE(bob.ends_with(std::string("_+2__.secret_x_y") + suffix + ".png")) << bob;
    EXPECT_EQ(formats::testing::ReadFileBytes(dir_.File("saved/" + ann)), "ABC");
    EXPECT_EQ(formats::testing::ReadFileBytes(dir_.File("saved/" + bob)), "DEF");
  }
  // A folder that does not exist fails with status 1; no DIR at all is usage, status 2.
  EXPECT_EQ(Run("save-attachments", {Path("nowhere")}).status, 1);
  EXPECT_EQ(Run("save-attachments", {}).status, 2);
}

TEST_F(StoreCommandsTest, DeleteEditAndTheirFailures) {
  formats::CUSmsIo usms;
  ASSERT_EQ(formats::testing::WriteAll(usms, dir_.File("in.usms"), {SampleMessage(1), SampleMessage(2)}), u"");
  ASSERT_EQ(Run("import", {Path("in.usms")}).status, 0);

  EXPECT_EQ(Run("edit", {"1", "new text"}).status, 0);
  // The edited text is found by keyword search afterwards.
  EXPECT_NE(Run("list", {"--keyword", "new text"}).out.find("1 of 1"), std::string::npos);
  CliResult r = Run("edit", {"9999", "x"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(LastLine(r.out), "No message has the id 9999.");

  // What was deleted, not what was asked for.
  for (const auto& [ids, said] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"9999"}, "Deleted 0 message(s)."}, {{"2", "2"}, "Deleted 1 message(s)."}, {{"2"}, "Deleted 0 message(s)."}}) {
    r = Run("delete", ids);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(LastLine(r.out), said);
  }
  EXPECT_EQ(Run("list", {"--folder", "Inbox"}).out.substr(0, 20), "1-1 of 1 (1 of 1 pag");
  // Deleting the conversation of message 1's sender removes the last Inbox message.
  EXPECT_EQ(LastLine(Run("delete-contact", {"+49151123451"}).out), "Deleted the conversation of +49151123451: 1 message(s).");
  EXPECT_EQ(Run("list", {"--folder", "Inbox"}).out, "0-0 of 0 (0 of 0 pages)\n");
}

// Another program may number its rows past 32 bits; imports go on from the highest id,
// and every command finds those messages by their ids.
TEST_F(StoreCommandsTest, IdsPast32BitsWorkEverywhere) {
  formats::CUSmsIo usms;
  ASSERT_EQ(formats::testing::WriteAll(usms, dir_.File("in.usms"), {SampleMessage(1), SampleMessage(2)}), u"");
  // tree opens the store and so creates it before the rows are inserted below.
  ASSERT_EQ(Run("tree", {}).status, 0);  // makes the store
  {
    korr::CSqliteDatabase db;
    ASSERT_TRUE(db.Open(dir_.File("db.smsdb2")));
    // 3000000000 is beyond the signed 32-bit range, whose largest value is 2147483647. The row is
    // inserted directly, with a recipient, as another program would write it.
    ASSERT_TRUE(db.Execute("insert into SMSMsg(MsgID, SendAddress, Subject, Folder) "
                           "values(3000000000, '+7', 'written elsewhere', 'Inbox')"));
    ASSERT_TRUE(db.Execute("insert into MsgRec(RecAddress, RecName, MsgID) values('+8', 'Carl', 3000000000)"));
  }
  // Each step in turn: its output holds the text given.
  const std::vector<std::tuple<std::string, std::vector<std::string>, std::string>> steps = {
      {"import", {Path("in.usms")}, "2 messages read, 2 added, 0 skipped"},
      {"import", {Path("in.usms")}, "2 messages read, 0 added, 2 skipped"},
      {"list", {"--folder", "Inbox"}, "3000000001\t\"Anna\"<+49151123451>\t\"Bob\"<+4930123456>\t"},
      {"list", {"--folder", "Inbox"}, "3000000000\t<+7>\t\"Carl\"<+8>\t"},
      {"list", {"--contact", "+49151123452"}, "3000000002\t\"Anna\"<+49151123452>\t"},
      {"list", {"--keyword", "elsewhere"}, "3000000000\t<+7>\t\"Carl\"<+8>\t"},
      {"tree", {}, "  Inbox(3)\n"},
      {"edit", {"3000000001", "edited"}, "Saved the text of message 3000000001.\n"},
      {"list", {"--keyword", "edited"}, "3000000001\t\"Anna\"<+49151123451>\t\"Bob\"<+4930123456>\t"},
      {"delete", {"3000000002", "2"}, "Deleted 1 message(s).\n"},
      {"list", {"--folder", "Inbox"}, "1-2 of 2 (1 of 1 pages)\n"},
      {"export", {"txt-utf8", Path("out.txt")}, "Export Completed. (2 messages)\n"},
      {"export", {"usms", Path("out.usms"), "--folder", "Inbox"}, "Export Completed. (2 messages)\n"},
  };
  for (const auto& [command, args, expected] : steps) {
    const CliResult r = Run(command, args);
    EXPECT_EQ(r.status, 0) << command << ": " << r.out;
    EXPECT_NE(r.out.find(expected), std::string::npos) << command << ": " << r.out;
  }
  // The exports found each message's recipients by its id.
  const std::string text = formats::testing::ReadFileBytes(dir_.File("out.txt"));
  EXPECT_NE(text.find("Carl"), std::string::npos) << text;
  EXPECT_NE(text.find("Bob"), std::string::npos) << text;
  // The usms export carries the recipient and the edited text into a fresh store.
  ASSERT_EQ(Run("import", {Path("out.usms")}, "second").status, 0);
  const std::string copied = Run("list", {"--folder", "Inbox"}, "second").out;
  EXPECT_NE(copied.find("\t\"Carl\"<+8>\t"), std::string::npos) << copied;
  EXPECT_NE(copied.find("\tedited\n"), std::string::npos) << copied;
}

// A store that cannot be read to the end, or a keyword the engine refuses, is a failure
// of every command that reads, and an export then leaves no file behind.
TEST_F(StoreCommandsTest, UnreadableRowsFailTheCommand) {
  formats::CUSmsIo usms;
  ASSERT_EQ(formats::testing::WriteAll(usms, dir_.File("in.usms"), desktop_store::testing::ManyPagesOfMessages()), u"");
  ASSERT_EQ(Run("import", {Path("in.usms")}).status, 0);

  // A keyword the engine refuses as too complex makes the export fail before any file is written.
  const std::string too_long(60000, 'x');
  CliResult r = Run("export", {"usms", Path("out.usms"), "--keyword", too_long});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(LastLine(r.out), "LIKE or GLOB pattern too complex");
  EXPECT_FALSE(std::filesystem::exists(Path("out.usms")));

  // The folder indexes too: the tree's counts read one of them alone. The smaller one
  // fits in one page here, so it goes, and the damaged table keeps it from coming back.
  {
    korr::CSqliteDatabase db;
    ASSERT_TRUE(db.Open(dir_.File("db.smsdb2")));
    ASSERT_TRUE(db.Execute("drop index ix_SMSMsg_Folder"));
  }
  // Damages the last page of the message table, the recipient table and the index that the tree's
  // counts read.
  for (const char* table : {"SMSMsg", "MsgRec", "ix_SMSMsg_Folder_DTime"}) {
    ASSERT_EQ(desktop_store::testing::DamageLastPageOf(dir_.File("db.smsdb2"), table), "");
  }
  const std::vector<std::pair<std::string, std::vector<std::string>>> commands = {
      {"export", {"usms", Path("out.usms")}}, {"export", {"usms", Path("out.usms"), "--folder", "Inbox"}},
      {"list", {"--folder", "Inbox"}},         {"list", {"--keyword", "Message"}},
      {"tree", {}},                            {"import", {Path("in.usms")}}};
  // Every command that reads the damaged pages fails, with the engine's text on its last line.
  for (const auto& [command, args] : commands) {
    r = Run(command, args);
    EXPECT_EQ(r.status, 1) << command << ": " << r.out;
    EXPECT_NE(LastLine(r.out).find("database disk image is malformed"), std::string::npos) << command << ": " << r.out;
  }
  // Neither failed export left a file.
  EXPECT_FALSE(std::filesystem::exists(Path("out.usms")));
}

// One rule for every result: pages 1 to the last exist, and an empty result is listed
// as the window shows it, as its page 1.
TEST_F(StoreCommandsTest, PagesPastTheLastAreBadUsageForEveryResult) {
  std::vector<formats::testing::StoredMessage> messages;
  // 101 messages make two pages of 100 and 1 in Inbox, while Draft is empty.
  for (int i = 1; i <= 101; ++i) messages.push_back(SampleMessage(i));
  formats::CUSmsIo usms;
  ASSERT_EQ(formats::testing::WriteAll(usms, dir_.File("in.usms"), messages), u"");
  ASSERT_EQ(Run("import", {Path("in.usms")}).status, 0);
  const std::vector<std::string> inbox = {"--folder", "Inbox"}, none = {"--folder", "Draft"};
  const std::vector<std::tuple<std::vector<std::string>, std::string, int, std::string>> cases = {
      {inbox, "1", 0, "1-100 of 101 (1 of 2 pages)\n"},
      {inbox, "2", 0, "101-101 of 101 (2 of 2 pages)\n"},
      {inbox, "3", 2, "chatledger-cli list: --page must be between 1 and 2\n"},
      {inbox, "0", 2, "chatledger-cli list: --page must be between 1 and 2\n"},
      {none, "1", 0, "0-0 of 0 (0 of 0 pages)\n"},
      {none, "2", 2, "chatledger-cli list: --page must be between 1 and 1\n"},
      {none, "99999999999", 2, "chatledger-cli list: --page must be between 1 and 1\n"},
  };
  // Each case gives --page and expects the status, plus the first line of out on success or of err
  // on bad usage.
  for (auto [args, page, status, first_line] : cases) {
    args.insert(args.end(), {"--page", page});
    const CliResult r = Run("list", args);
    EXPECT_EQ(r.status, status) << args[1] << " page " << page;
    const std::string& shown = status == 0 ? r.out : r.err;
    EXPECT_EQ(shown.substr(0, shown.find('\n') + 1), first_line) << args[1] << " page " << page;
  }
}

// Another program holds the store: each command fails once, with the engine's text,
// having waited one budget in all, however many of its steps meet the lock.
TEST_F(StoreCommandsTest, AHeldStoreFailsEachCommandAfterOneBudget) {
  formats::CUSmsIo usms;
  ASSERT_EQ(formats::testing::WriteAll(usms, dir_.File("in.usms"), {SampleMessage(1), SampleMessage(2)}), u"");
  ASSERT_EQ(formats::testing::WriteAll(usms, dir_.File("more.usms"), {SampleMessage(3)}), u"");
  ASSERT_EQ(Run("import", {Path("in.usms")}).status, 0);
  const std::string before = Run("list", {"--folder", "Inbox"}).out;
  {
    // Another connection holds an exclusive transaction on the store until the holder closes it at
    // the end of the block.
    sqlite3* other = nullptr;
    sqlite3_open(Path("db.smsdb2").c_str(), &other);
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> holder(other, sqlite3_close);  // its end lets go
    ASSERT_EQ(sqlite3_exec(other, "begin exclusive", nullptr, nullptr, nullptr), SQLITE_OK);
    // A fake clock records the time each command spends waiting for the lock, without really
    // sleeping.
    platform::testing::FakeWaitClock clock;
    const platform::ScopedWaitClock use(clock);
    const std::vector<std::pair<std::string, std::vector<std::string>>> commands = {
        {"tree", {}},
        {"list", {"--folder", "Inbox"}},
        {"list", {"--contact", "+49151123451", "--keyword", "Message"}},
        {"import", {Path("more.usms"), Path("in.usms")}},
        {"export", {"usms", Path("out.usms")}},
        {"delete", {"1", "2"}},
        {"delete-contact", {"+49151123451"}},
        {"edit", {"1", "changed"}},
    };
    for (const auto& [command, args] : commands) {
      const std::chrono::microseconds waited_before = clock.elapsed();
      const CliResult r = Run(command, args);
      EXPECT_EQ(r.status, 1) << command << ": " << r.out;
      EXPECT_TRUE(LastLine(r.out).ends_with("database is locked")) << command << ": " << r.out;
      // Each command waits exactly one budget of kBusyTimeoutMs in all, however many of its steps
      // meet the lock.
      EXPECT_EQ(clock.elapsed() - waited_before, std::chrono::milliseconds(platform::kBusyTimeoutMs)) << command;
    }
  }
  // The failed commands left the store as it was before.
  EXPECT_EQ(Run("list", {"--folder", "Inbox"}).out, before);
  EXPECT_FALSE(std::filesystem::exists(Path("out.usms")));
}

// A backup cut short fails whole and leaves the store alone, but says how many
// complete messages come before the cut; --salvage imports exactly those. What the
// reader guessed at is reported.
TEST_F(StoreCommandsTest, ACutBackupFailsWholeAndSalvageImportsTheCompleteMessages) {
  // Three complete SMS messages, one dated in seconds and one dated 0, then an MMS cut off in its
  // parts.
  formats::testing::WriteFileBytes(
      dir_.File("cut.xml"),
      "<?xml version='1.0' encoding='UTF-8' standalone='yes' ?>\n<smses count=\"9\">\n"
      "<sms address=\"+4915100001\" date=\"1709296200\" type=\"1\" body=\"in seconds\" />\n"
      "<sms address=\"+4915100001\" date=\"0\" type=\"1\" body=\"no date\" />\n"
      "<sms address=\"+4915100001\" date=\"1709296300000\" type=\"1\" body=\"third\" />\n"
      "<mms date=\"1709296400000\" msg_box=\"1\"><parts><part seq=\"0\" ct=\"text/plain\" text=\"cut\" />");
  CliResult r = Run("import", {Path("cut.xml")});
  EXPECT_EQ(r.status, 1);
  // The whole import fails at message 4, names the line of the fault and the count of complete
  // messages, and adds nothing to the store.
  EXPECT_EQ(LastLine(r.out),
            "No.4:read xml error, line 6: no element found; 3 complete messages come before it, "
            "import them with --salvage");
  EXPECT_EQ(Run("list", {"--folder", "Inbox"}).out, "0-0 of 0 (0 of 0 pages)\n");

  r = Run("import", {"--salvage", Path("cut.xml")});
  ASSERT_EQ(r.status, 0) << r.out;
  // The salvage import adds the three complete messages and reports the date read as seconds, the
  // implausible date and the fault that stopped the read.
  EXPECT_EQ(r.out, Path("cut.xml") +
                       ": Import Completed.\n  3 messages read, 3 added, 0 skipped as duplicates.\n"
                       "  1 date read as seconds\n  1 message with an implausible date (kept as written)\n"
                       "  Salvaged 3 complete messages from before the fault (read xml error, line 6: no element "
                       "found)\n");
  EXPECT_NE(Run("list", {"--folder", "Inbox"}).out.find("\tin seconds\n"), std::string::npos);
  EXPECT_NE(Run("list", {"--folder", "Inbox"}).out.find("1-3 of 3"), std::string::npos);

  // Usage: --salvage names its one file.
  EXPECT_EQ(Run("import", {"--salvage", Path("cut.xml"), Path("cut.xml")}).status, 2);
  EXPECT_EQ(Run("import", {"--salvage", "a.txt"}).status, 2);
}

TEST_F(StoreCommandsTest, FailuresAndBadUsage) {
  formats::CUSmsIo usms;
  ASSERT_EQ(formats::testing::WriteAll(usms, dir_.File("in.usms"), {SampleMessage(1), SampleMessage(2)}), u"");
  std::string bytes = formats::testing::ReadFileBytes(dir_.File("in.usms"));
  // Drops the last two bytes. The resealed file validates, and message 2 fails to read, so the
  // whole import fails and leaves nothing in the store.
  bytes.resize(bytes.size() - 2);
  formats::testing::ResealUsms(bytes);
  formats::testing::WriteFileBytes(dir_.File("cut.usms"), bytes);

  CliResult r = Run("import", {Path("cut.usms")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(LastLine(r.out), "No.2:read sms error, The file ended before all expected data was read.");
  EXPECT_EQ(Run("list", {"--folder", "Inbox"}).out, "0-0 of 0 (0 of 0 pages)\n");  // nothing of it stayed

  // A store whose folder does not exist fails to open, with the system's text as the last line.
  r = Run("tree", {}, "missing/db");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(LastLine(r.out), "No such file or directory");

  // Each case breaks one usage rule: a missing or unknown file, an unknown format, a missing FILE,
  // an extra operand, --page without value, an id that is not a number, too few operands, and an
  // option the command does not take.
  for (const auto& [command, args] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"import", {}}, {"import", {"a.txt"}}, {"export", {"pdf", "x"}}, {"export", {"sms"}},
           {"list", {"extra"}}, {"list", {"--page"}}, {"delete", {"x1"}}, {"edit", {"1"}},
           {"tree", {"--folder", "Inbox"}}}) {
    EXPECT_EQ(Run(command, args).status, 2) << command;
  }
}

}  // namespace
}  // namespace desktop_cli
