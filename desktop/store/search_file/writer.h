// What the search file holds of the messages (format.h), written the same way by a build
// (build.h) and by an update after an import (update.h), so that an updated file holds
// exactly what a build of the same store holds. Internal to the search file.
//
// A Writer borrows the store's connection and the file's, which must outlive it; one
// thread, like the connections.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>

#include "desktop/store/search_file/store_state.h"
#include "desktop/store/sqlite_statement.h"

namespace desktop_store::search_file {

// Messages read from the store per read transaction while building, and between two
// looks at the stop flag while updating.
inline constexpr int kSliceRows = 4096;

struct ValueFree {
  void operator()(sqlite3_value* v) const { sqlite3_value_free(v); }
};

// One message as the file takes it: its id, its delivery time for the list order, and
// its text as LIKE compares it.
struct Read {
  int64_t id = 0;
  std::unique_ptr<sqlite3_value, ValueFree> time;
  bool indexed = false;  // LIKE reads a text here (not NULL, nor a blob it skips)
  bool odd = false;      // and the tokenizer might read it otherwise: search_odd
  std::string text;
};

// Writes the texts into |text_table| and |odd_table| (the file's own tables, or an
// update's temporary ones of the same shape), and the delivery times into a temporary
// table that Order sorts in list order. Failures give false with the reason in |error|.
class Writer {
 public:
  bool Start(sqlite3* store, sqlite3* out, const char* text_table, const char* odd_table, std::u16string& error);
  // The row |s| is on: MsgID, Subject, DTime. False when out of memory.
  bool ReadRow(const korr::SqliteStatement& s, Read& r) const;
  bool AddKey(int64_t id, sqlite3_value* time, std::u16string& error);
  bool AddText(Read& r, std::u16string& error);
  // Every id given to AddKey, in list order, as search_order holds them.
  bool Order(std::string& order, int64_t& messages, std::u16string& error);

 private:
  bool Written(bool ok, std::u16string& error) const;

  sqlite3* out_ = nullptr;
  bool blobs_match_ = false;
  std::string sort_;
  korr::SqliteStatement text_, odd_, key_;
};

// The page count of the file |db| has open, as the engine counts it in the open
// transaction (or, outside one, as its header says); -1 when unreadable.
int64_t PageCount(sqlite3* db);

// The file's list order and the state it answers for, in place of any before, with the
// page count the file has once they are written (|pages|): the index's texts still held
// in memory are written first, and the state's own row fits in its page. The caller
// commits and then compares with CommittedPages.
bool PutOrderAndState(sqlite3* out, const std::string& order, const StoreState& state, int64_t messages,
                      int64_t& pages, std::u16string& error);

// After the commit of PutOrderAndState's transaction: whether the file has the page
// count it records, else the reason.
bool CommittedPages(sqlite3* out, int64_t pages, std::u16string& error);

}  // namespace desktop_store::search_file
