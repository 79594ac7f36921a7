/*
 * Names the search file after its store, and reads what an open search file records of itself.
 * SearchFilePath resolves a store path through the default file system before adding the suffix,
 * while SearchFileOf takes the name the open store connection already resolved, so both give the
 * same bytes. ReadFileState and LengthSound together decide whether an opened file can be used.
 */
#include "desktop/store/search_file/format.h"

#include <cstring>

#include "desktop/store/search_file/file_header.h"
#include "desktop/store/sqlite_statement.h"
#include "platform/wide_text.h"

namespace desktop_store {
namespace search_file {
namespace {

// |path| as the engine names the file it opens there: absolute, through any symbolic
// links; |path| itself when the engine cannot tell.
std::string EngineName(const std::string& path) {
  // The default file system, as the store's own connection uses, so the name matches what
  // sqlite3_db_filename reports.
  sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
  if (!vfs) return path;
  // mxPathname + 1 bytes leave room for the terminator; the string is cut at the first NUL
  // afterwards.
  std::string full(static_cast<size_t>(vfs->mxPathname) + 1, '\0');
  const int rc = vfs->xFullPathname(vfs, path.c_str(), vfs->mxPathname + 1, full.data());
  // An extended code whose primary code is SQLITE_OK still counts as success.
  if ((rc & 0xFF) != SQLITE_OK) return path;
  full.resize(std::strlen(full.c_str()));
  return full;
}

}  // namespace

std::string Narrow(std::u16string_view path) { return platform::Utf16ToUtf8(std::u16string(path)); }

std::string SearchFileName(std::string_view store_name) { return std::string(store_name) + "-search"; }

std::string SearchFileOf(sqlite3* store) {
  const char* name = sqlite3_db_filename(store, "main");
  return name && *name ? SearchFileName(name) : std::string();
}

bool ReadFileState(sqlite3* search, StoreState& state, int64_t& messages, int64_t& file_pages) {
  korr::SqliteStatement s(search,
                          "select format, counter, pages, schema_cookie, max_id, messages, device, inode, bytes, "
                          "modified, changed, file_pages from search_state");
  // Only one row, of this format; the last Step must report the end, so a second row fails the
  // read.
  if (!s.ok() || s.Step() != 1 || s.Int(0) != kFormat) return false;
  state.counter = s.Int(1);
  state.pages = s.Int(2);
  state.schema_cookie = s.Int(3);
  // A non-integer max_id leaves the caller's value unchanged.
  if (s.Type(4) == SQLITE_INTEGER) state.max_id = s.Int(4);
  messages = s.Int(5);
  state.file = {s.Int(6), s.Int(7), s.Int(8), s.Int(9), s.Int(10)};
  file_pages = s.Int(11);
  return s.Step() == 0;
}

bool LengthSound(sqlite3* search, int64_t recorded_pages) {
  FileHeader header;
  sqlite3_int64 length = -1;
  // For example, a current header of 10 pages of 4096 bytes, with 10 recorded, needs a file of
  // exactly 40960 bytes.
  return ReadFileHeader(search, header) && header.current &&
         header.file->pMethods->xFileSize(header.file, &length) == SQLITE_OK && header.pages == recorded_pages &&
         length == header.pages * header.page_size;
}

}  // namespace search_file

std::u16string SearchFilePath(std::u16string_view store_path) {
  return platform::Utf8ToUtf16(search_file::SearchFileName(search_file::EngineName(search_file::Narrow(store_path))));
}

}  // namespace desktop_store
