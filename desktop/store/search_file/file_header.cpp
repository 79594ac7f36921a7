/*
 * Decodes the first 100 bytes of a connection's main file, read through the file handle the
 * connection already holds, into a FileHeader.
 */
#include "desktop/store/search_file/file_header.h"

#include <cstring>

namespace desktop_store::search_file {
namespace {

uint32_t BigEndian32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

}  // namespace

bool ReadFileHeader(sqlite3* db, FileHeader& header) {
  sqlite3_file* file = nullptr;
  unsigned char h[100];
  // Reading through the connection's own handle keeps its locks, and on a search file this partial
  // read still passes the check of page 1.
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods ||
      file->pMethods->xRead(file, h, sizeof h, 0) != SQLITE_OK) {
    return false;
  }
  header.file = file;
  header.has_magic = std::memcmp(h, "SQLite format 3", 16) == 0;
  header.rollback_journal = h[18] == 1 && h[19] == 1;
  // Bytes 16 and 17 holding 0x00 0x01 mean 65536, which two bytes cannot hold.
  header.page_size = h[16] == 0 && h[17] == 1 ? 65536 : (int64_t{h[16]} << 8) | h[17];
  header.counter = BigEndian32(h + 24);
  header.pages = BigEndian32(h + 28);
  header.schema_cookie = BigEndian32(h + 40);
  // The page count at 28 is taken as current only when the number at 92 equals the change counter
  // at 24.
  header.current = BigEndian32(h + 92) == BigEndian32(h + 24);
  return true;
}

}  // namespace desktop_store::search_file
