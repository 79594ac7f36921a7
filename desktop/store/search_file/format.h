// The search file: a full-text index of the message texts, kept in its own SQLite file
// beside the store ("db2.smsdb2" has "db2.smsdb2-search"), so that a keyword search
// reads the messages that hold the keyword instead of every message. The store itself
// never changes for it, and it can be deleted at any time: a file that is missing,
// stale, damaged or unreadable is never an error, the caller scans the table as it
// would without it, with the same answers.
//
// The folder holds its parts: this file (what the file is), store_state.h (which store
// it describes), checked_pages.h (the checksum of every page), keyword.h (a keyword as
// the index takes it), search.h (SearchFile: the answers), build.h (a build and the full
// check), update.h (bringing it up to date after our own import), builder.h (the
// window's worker that keeps it current), and the internals they share (connection.h,
// file_header.h, opened_file.h, verdicts.h, writer.h).
//
// What it holds:
//   search_text   FTS5, trigram tokenizer, case-sensitive, contentless; rowid = MsgID;
//                 the text as LIKE compares it (cut at an embedded NUL, numbers as their
//                 text) with A-Z folded to a-z, exactly LIKE's own folding
//   search_order  every message id in list order (desktop/store/list_order.h), as 8-byte
//                 little-endian integers in one blob
//   search_odd    texts the tokenizer might read otherwise than LIKE (not well-formed
//                 UTF-8, or holding U+FFFD, U+FFFE or U+FFFF): LIKE asks the store
//   search_state  the store state it answers for (store_state.h), the file's format and
//                 its own page count
//
// Which file it is: the search file reserves the last bytes of each of its pages for a
// checksum, written and checked by its own layer (checked_pages.h), and its length, the
// page count in its header and the page count it records of itself must agree.
//
// Its name: the store's path as the engine resolves it (absolute, through any symbolic
// links) with "-search", so that a store reached through a link has one search file,
// beside the file itself.
//
// Pure functions and reads of the caller's connection; any thread, one connection at a
// time.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "desktop/store/search_file/checked_pages.h"
#include "desktop/store/search_file/store_state.h"

namespace desktop_store {

// The search file of the store at |store_path|: the path as the engine resolves it, with
// "-search". A path the engine cannot resolve keeps its own name.
std::u16string SearchFilePath(std::u16string_view store_path);

namespace search_file {

inline constexpr int kFormat = 2;

// The index's leaves are sized to fill one page of 4096 bytes less the engine's cell
// overhead (its own default, 4050); less, too, the bytes each page keeps for its
// checksum, or each full leaf spills over onto a page of its own.
inline constexpr char kSchema[] =
    "pragma page_size = 4096;"
    "create table search_state(format integer, counter integer, pages integer, schema_cookie integer, "
    "max_id integer, messages integer, device integer, inode integer, bytes integer, modified integer, "
    "changed integer, file_pages integer);"
    "create table search_order(ids blob);"
    "create table search_odd(MsgID integer primary key);"
    "create virtual table search_text using fts5(t, content='', columnsize=0, "
    "tokenize='trigram case_sensitive 1');"
    "insert into search_text(search_text, rank) values('pgsz', 4042);";
static_assert(4050 - kPageChecksumBytes == 4042);

// |path| as the program keeps it (UTF-16) in the engine's form (UTF-8).
std::string Narrow(std::u16string_view path);

// The search file's name for a store file as the engine names it (sqlite3_db_filename,
// or EngineName), byte for byte.
std::string SearchFileName(std::string_view store_name);

// The search file's name of the store |store| has open; empty for a store without a
// file.
std::string SearchFileOf(sqlite3* store);

// What the file at |search| records of itself: the store state it answers for, how many
// messages its list order holds and its own page count. False when it is not of this
// format or cannot be read.
bool ReadFileState(sqlite3* search, StoreState& state, int64_t& messages, int64_t& file_pages);

// The cheap check of an open search file: its length is the page count its header gives
// times the page size, and that page count is the one the file recorded of itself when
// it was written (|recorded_pages|).
bool LengthSound(sqlite3* search, int64_t recorded_pages);

}  // namespace search_file
}  // namespace desktop_store
