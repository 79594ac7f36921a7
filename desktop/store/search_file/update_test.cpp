// The search file brought up to date after our own import, exactly as a build would have
// it, and left as it was whenever the update could differ from a build.
#include "desktop/store/search_file/update.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>

#include "desktop/store/search_file/builder.h"
#include "desktop/store/search_file/search_file_test_support.h"

namespace desktop_store::testing {
namespace {

TEST_F(SearchFileTest, AnImportIsAddedAsABuildAddsIt) { ExpectUpdatedAsBuilt(); }

TEST_F(SearchFileTest, AnImportIntoAStoreWithoutMessagesIsAddedAsABuildAddsIt) {
  // With the store empty, max_id before the import keeps its lowest value, and the update reads
  // the added rows with >= instead of >.
  Write("delete from SMSMsg");
  ExpectUpdatedAsBuilt();
}

// Whenever the update could differ from a build, it changes nothing: the file stays
// stale for the builder, and the answers stay the statement's.
TEST_F(SearchFileTest, AnUpdateIsRefusedUnlessTheImportAloneWrote) {
  // A connection of its own, as another program would open, so its commit moves the store's
  // counter apart from the import's.
  const auto other_program = [this](const char* file, const char* sql) {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file, &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(other);
    sqlite3_close(other);
  };
  const std::string store = platform::Utf16ToUtf8(path_);
  // Already set, so the update stops at its first look at the flag, after staging and before any
  // write to the file.
  const std::atomic<bool> stop{true};
  struct Case {
    const char* name;
    std::function<void()> before_import, after_import;
    const std::atomic<bool>* stop = nullptr;
  };
  const Case cases[] = {
      {"stale before the import", [&] { Write("update SMSMsg set Subject = 'hello again' where MsgID = 2"); }, {}},
      {"no file before the import", [&] { std::filesystem::remove(SearchPath()); }, {}},
      {"another program wrote after the import",
       {},
       [&] {
         // This commit comes after |after| was read, so the store's state no longer equals it and
         // the update is refused.
         other_program(store.c_str(), "insert into SMSMsg(Subject, DTime) values('hello other', 3)");
         ASSERT_TRUE(plain_.Execute("insert into SMSMsg(Subject, DTime) values('hello other', 3)"));
       }},
      {"the file's state changed", {}, [&] { other_program(SearchPath().c_str(), "update search_state set pages = pages + 1"); }},
      {"stopped", {}, {}, &stop},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a freshly built file that matches the store.
    ASSERT_TRUE(Build());
    if (c.before_import) c.before_import();
    const SearchFileBefore before = ImportRows();
    if (c.after_import) c.after_import();
    // The bytes before the update show that a refused update writes nothing at all.
    const std::string bytes = FileBytes();
    std::u16string error;
    EXPECT_FALSE(UpdateSearchFile(path_, before, c.stop, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(FileBytes(), bytes);
    // A refused update leaves the file stale for the builder rather than current.
    EXPECT_FALSE(SearchFileCurrent(path_));
  }
  ExpectSameAnswers(false);
}

TEST_F(SearchFileTest, AFailedImportLeavesTheFileAsItWas) {
  ASSERT_TRUE(Build());
  const std::string bytes = FileBytes();
  // The trigger aborts the second insert, so the import fails at its second row.
  ASSERT_TRUE(db_.Execute("create temp trigger boom before insert on SMSMsg when new.Subject = 'boom' "
                          "begin select raise(abort, 'boom'); end"));
  std::vector<formats::testing::StoredMessage> messages = {testing::Message(u"+3", u"hello"),
                                                          testing::Message(u"+3", u"boom")};
  messages[0].record.MsgID = 1;
  messages[1].record.MsgID = 2;
  const Imported progress = ImportFile(messages);
  EXPECT_EQ(progress.result, u"No.2:insert sms error, boom");
  // The failed import's record is not current, so no update may come from it. The store has not
  // changed, so the file must keep its bytes and still match.
  EXPECT_FALSE(progress.search_file.file_current);
  {
    // The builder sits in its own scope so that it is gone, after Wait, before the bytes are
    // compared.
    SearchFileBuilder builder(path_);
    builder.Imported(progress.search_file);
    builder.Wait();
  }
  EXPECT_EQ(FileBytes(), bytes);
  EXPECT_TRUE(SearchFileCurrent(path_));
}

}  // namespace
}  // namespace desktop_store::testing
