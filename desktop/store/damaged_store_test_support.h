// A store file damaged as a bad sector would damage it, for the tests of every layer
// that reads the store (no test framework needed).
#pragma once

#include <string>
#include <vector>

#include "desktop/store/sqlite_database.h"
#include "formats/test_support.h"

namespace desktop_store::testing {

// Overwrites the last page of the tree of |table| (a table or an index) in the SQLite file at |path| with bytes
// that are no page at all: the schema still reads, and a scan of the table delivers
// the rows of its earlier pages before it fails. The table must span more than one
// page; no connection may have the file open. Returns "" or what went wrong.
inline std::string DamageLastPageOf(const std::u16string& path, const std::string& table) {
  int64_t root = 0;
  {
    korr::CSqliteDatabase db;
    if (!db.Open(path) ||
        db.QueryInt(&root, "select rootpage from sqlite_master where name = '" + table + "'") != 0) {
      return "no table " + table;
    }
  }
  std::string bytes = formats::testing::ReadFileBytes(path);
  const size_t page_size =
      static_cast<size_t>(static_cast<unsigned char>(bytes[16]) << 8 | static_cast<unsigned char>(bytes[17]));
  const auto at = [&](size_t page, size_t i) {
    return static_cast<unsigned char>(bytes[(page - 1) * page_size + i]);
  };
  size_t page = static_cast<size_t>(root);
  // An interior page (type 2 of an index, 5 of a table) names its right-most child in
  // bytes 8 to 11.
  const auto interior = [&](size_t p) { return at(p, 0) == 2 || at(p, 0) == 5; };
  if (!interior(page)) return table + " fits in one page";
  while (interior(page)) {
    page = static_cast<size_t>(at(page, 8)) << 24 | static_cast<size_t>(at(page, 9)) << 16 |
           static_cast<size_t>(at(page, 10)) << 8 | at(page, 11);
  }
  bytes.replace((page - 1) * page_size, page_size, page_size, '\xff');
  formats::testing::WriteFileBytes(path, bytes);
  return "";
}

// Messages enough to fill several pages of SMSMsg and of MsgRec.
inline std::vector<formats::testing::StoredMessage> ManyPagesOfMessages() {
  std::vector<formats::testing::StoredMessage> out;
  for (int i = 0; i < 60; ++i) {
    formats::testing::StoredMessage m = formats::testing::SampleMessage(i);
    m.record.MsgID = 0;
    m.record.Subject += u" " + std::u16string(100, u'x');
    formats::SmsRecipient r;
    r.RecName = u"Someone";
    r.RecAddress = u"+4930" + std::u16string(20, u'5');
    m.recipients.push_back(r);
    out.push_back(std::move(m));
  }
  return out;
}

}  // namespace desktop_store::testing
