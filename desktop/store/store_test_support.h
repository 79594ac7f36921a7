// A fresh store per test, and the few ways the store's tests fill and read it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/store/damaged_store_test_support.h"
#include "desktop/store/import.h"
#include "desktop/store/message_queries.h"
#include "desktop/store/sqlite_database.h"
#include "desktop/store/store_file.h"
#include "formats/test_support.h"
#include "formats/usms_io.h"

namespace desktop_store::testing {

using formats::testing::StoredMessage;

// A message with every field chosen by the test; no recipients.
inline StoredMessage Message(std::u16string address, std::u16string text, std::u16string folder = u"Inbox",
                             std::u16string sender = u"Anna") {
  StoredMessage m = formats::testing::SampleMessage(1);
  m.record.MsgID = 0;
  m.record.SendAddress = std::move(address);
  m.record.Subject = std::move(text);
  m.record.Folder = std::move(folder);
  m.record.Sender = std::move(sender);
  m.recipients.clear();
  return m;
}

inline StoredMessage WithRecipient(StoredMessage m, std::u16string name, std::u16string address,
                                   uint32_t flag = 1) {
  formats::SmsRecipient r;
  r.RecName = std::move(name);
  r.RecAddress = std::move(address);
  r.RecFlag = flag;
  m.recipients.push_back(std::move(r));
  return m;
}

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override { Open(db_, "store.smsdb2"); }

  void Open(korr::CSqliteDatabase& db, const std::string& name) {
    std::u16string error;
    ASSERT_TRUE(OpenMessageStore(db, dir_.File(name), error)) << korr::ToUtf8(error);
  }

  // Imports a file made by |io|'s own writer; false with progress.result on failure.
  bool ImportFile(korr::CSqliteDatabase& db, formats::CSmsIoBase& io, const std::u16string& path,
                  ImportProgress& progress) {
    platform::File file;
    std::u16string ignored;
    if (!io.BeginRestore(path, file, progress.result)) return false;
    const bool ok = ImportMessages(db, io, file, progress);
    io.EndRestore(file, ignored);
    return ok;
  }

  // Writes |messages| to a new .usms file and imports it into the test's store.
  bool Import(std::vector<StoredMessage> messages, std::u16string* result = nullptr) {
    // The writer finds each message's recipients by its id.
    for (size_t i = 0; i < messages.size(); ++i) messages[i].record.MsgID = static_cast<int64_t>(i + 1);
    formats::CUSmsIo io;
    const std::u16string path = dir_.File("import" + std::to_string(++files_) + ".usms");
    const std::u16string written = formats::testing::WriteAll(io, path, messages);
    EXPECT_EQ(written, u"");
    ImportProgress progress;
    const bool ok = ImportFile(db_, io, path, progress);
    if (result) *result = progress.result;
    return ok;
  }

  int64_t Count(const std::string& sql) { return Count(db_, sql); }
  static int64_t Count(korr::CSqliteDatabase& db, const std::string& sql) {
    int64_t n = -1;
    EXPECT_GE(db.QueryInt(&n, sql), 0) << korr::ToUtf8(db.LastError());
    return n;
  }

  // Every stored message with its recipients, as Describe writes it, in MsgID order.
  static std::vector<std::string> Stored(korr::CSqliteDatabase& db) {
    korr::CSqliteVector rows;
    EXPECT_TRUE(db.Query(rows, "select * from SMSMsg order by MsgID"));
    std::vector<std::string> out;
    for (size_t i = 0; i < rows.size(); ++i) {
      StoredMessage m;
      m.record = ReadMessageRow(rows[i]);
      formats::RecipientList recipients;
      EXPECT_TRUE(LoadRecipients(db, m.record.MsgID, recipients));
      for (const auto& r : recipients) m.recipients.push_back(*r);
      out.push_back(formats::testing::Describe(m));
    }
    return out;
  }
  std::vector<std::string> Stored() { return Stored(db_); }

  formats::testing::TempDir dir_;
  korr::CSqliteDatabase db_;
  int files_ = 0;
};

}  // namespace desktop_store::testing
