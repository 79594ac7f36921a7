#include "desktop/store/search_file/checked_pages.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace desktop_store {
namespace {

// One open file of the layer: the system's file lives right behind it, in the memory the
// engine allocates for both (szOsFile).
struct CheckedFile {
  sqlite3_file base;      // pMethods: kMethods, or null when the system's open failed
  sqlite3_file* real;     // the system layer's file
  bool main_db;           // checked; everything else passes through
  uint32_t page_size;     // 0 until the header or the first write tells
  unsigned char* scratch;  // one page, for partial reads and for stamped writes
};
constexpr size_t kHeadBytes = (sizeof(CheckedFile) + 7) / 8 * 8;

CheckedFile* Of(sqlite3_file* file) { return reinterpret_cast<CheckedFile*>(file); }
sqlite3_file* Real(sqlite3_file* file) { return Of(file)->real; }
sqlite3_vfs* Real(sqlite3_vfs* vfs) { return static_cast<sqlite3_vfs*>(vfs->pAppData); }

bool PageSized(int64_t bytes) { return bytes >= 512 && bytes <= 65536 && (bytes & (bytes - 1)) == 0; }

// The page size the file is written with from now on; false when out of memory.
bool SetPageSize(CheckedFile* f, uint32_t size) {
  auto* scratch = static_cast<unsigned char*>(sqlite3_malloc(static_cast<int>(size)));
  if (!scratch) return false;
  sqlite3_free(f->scratch);
  f->scratch = scratch;
  f->page_size = size;
  return true;
}

void PutLittleEndian64(unsigned char* p, uint64_t v) {
  for (int i = 0; i < 8; ++i, v >>= 8) p[i] = static_cast<unsigned char>(v & 0xFF);
}

uint64_t LittleEndian64(const unsigned char* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// Whether page |page_number|, read whole into |page| with the system's result |rc|, is
// the page the layer wrote: SQLITE_OK, or the failure.
int Verified(const CheckedFile* f, int rc, const unsigned char* page, int64_t page_number) {
  // A page the file ends inside or before is a page lost.
  if (rc == SQLITE_IOERR_SHORT_READ) return SQLITE_IOERR_DATA;
  if (rc != SQLITE_OK) return rc;
  const size_t body = f->page_size - kPageChecksumBytes;
  const bool same = PageChecksum(page, body, static_cast<uint32_t>(page_number)) == LittleEndian64(page + body);
  return same ? SQLITE_OK : SQLITE_IOERR_DATA;
}

constexpr int kEmptyFile = -1;

// Learns the page size from the file's header: SQLITE_OK, kEmptyFile, or the failure.
int ReadPageSize(CheckedFile* f) {
  unsigned char header[100];
  const int rc = f->real->pMethods->xRead(f->real, header, sizeof header, 0);
  if (rc == SQLITE_IOERR_SHORT_READ) {
    sqlite3_int64 size = -1;
    if (f->real->pMethods->xFileSize(f->real, &size) == SQLITE_OK && size == 0) return kEmptyFile;
    return SQLITE_IOERR_DATA;
  }
  if (rc != SQLITE_OK) return rc;
  uint32_t size = (uint32_t{header[16]} << 8) | header[17];
  if (size == 1) size = 65536;
  if (!PageSized(size) || header[20] != kPageChecksumBytes) return SQLITE_IOERR_DATA;
  return SetPageSize(f, size) ? SQLITE_OK : SQLITE_IOERR_NOMEM;
}

int Close(sqlite3_file* file) {
  CheckedFile* f = Of(file);
  const int rc = f->real->pMethods->xClose(f->real);
  sqlite3_free(f->scratch);
  f->scratch = nullptr;
  return rc;
}

int Read(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset) {
  CheckedFile* f = Of(file);
  sqlite3_file* real = f->real;
  if (!f->main_db) return real->pMethods->xRead(real, out, amount, offset);
  if (f->page_size == 0) {
    const int rc = ReadPageSize(f);
    if (rc == kEmptyFile) return real->pMethods->xRead(real, out, amount, offset);
    if (rc != SQLITE_OK) return rc;
  }
  const int64_t page_size = f->page_size;
  if (amount == page_size && offset % page_size == 0) {
    const int rc = real->pMethods->xRead(real, out, amount, offset);
    return Verified(f, rc, static_cast<unsigned char*>(out), offset / page_size + 1);
  }
  // Part of a page, or parts of several: each one read whole and checked.
  auto* to = static_cast<unsigned char*>(out);
  int64_t at = offset;
  int64_t left = amount;
  while (left > 0) {
    const int64_t index = at / page_size;
    const int64_t within = at - index * page_size;
    const int64_t n = std::min(left, page_size - within);
    int rc = real->pMethods->xRead(real, f->scratch, static_cast<int>(page_size), index * page_size);
    rc = Verified(f, rc, f->scratch, index + 1);
    if (rc != SQLITE_OK) return rc;
    std::memcpy(to, f->scratch + within, static_cast<size_t>(n));
    to += n;
    at += n;
    left -= n;
  }
  return SQLITE_OK;
}

int Write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
  CheckedFile* f = Of(file);
  sqlite3_file* real = f->real;
  if (!f->main_db) return real->pMethods->xWrite(real, data, amount, offset);
  // The engine writes a main file only in whole pages.
  if (f->page_size == 0) {
    if (!PageSized(amount) || offset % amount != 0) return SQLITE_IOERR_WRITE;
    if (!SetPageSize(f, static_cast<uint32_t>(amount))) return SQLITE_IOERR_NOMEM;
  }
  const int64_t page_size = f->page_size;
  const auto* page = static_cast<const unsigned char*>(data);
  if (amount != page_size || offset % page_size != 0) return SQLITE_IOERR_WRITE;
  // The sum would land on the page's own bytes in a file that does not reserve them.
  if (offset == 0 && page[20] != kPageChecksumBytes) return SQLITE_IOERR_WRITE;
  const size_t body = f->page_size - kPageChecksumBytes;
  std::memcpy(f->scratch, page, body);
  PutLittleEndian64(f->scratch + body, PageChecksum(page, body, static_cast<uint32_t>(offset / page_size + 1)));
  return real->pMethods->xWrite(real, f->scratch, amount, offset);
}

int Truncate(sqlite3_file* file, sqlite3_int64 size) { return Real(file)->pMethods->xTruncate(Real(file), size); }
int Sync(sqlite3_file* file, int flags) { return Real(file)->pMethods->xSync(Real(file), flags); }
int FileSize(sqlite3_file* file, sqlite3_int64* size) { return Real(file)->pMethods->xFileSize(Real(file), size); }
int Lock(sqlite3_file* file, int level) { return Real(file)->pMethods->xLock(Real(file), level); }
int Unlock(sqlite3_file* file, int level) { return Real(file)->pMethods->xUnlock(Real(file), level); }
int CheckReservedLock(sqlite3_file* file, int* out) {
  return Real(file)->pMethods->xCheckReservedLock(Real(file), out);
}
int FileControl(sqlite3_file* file, int op, void* arg) {
  return Real(file)->pMethods->xFileControl(Real(file), op, arg);
}
int SectorSize(sqlite3_file* file) { return Real(file)->pMethods->xSectorSize(Real(file)); }
int DeviceCharacteristics(sqlite3_file* file) {
  return Real(file)->pMethods->xDeviceCharacteristics(Real(file));
}

// Version 1: no shared memory (the search file never uses a write-ahead log) and no
// memory-mapped pages, which would bypass the check.
const sqlite3_io_methods kMethods = [] {
  sqlite3_io_methods m{};
  m.iVersion = 1;
  m.xClose = Close;
  m.xRead = Read;
  m.xWrite = Write;
  m.xTruncate = Truncate;
  m.xSync = Sync;
  m.xFileSize = FileSize;
  m.xLock = Lock;
  m.xUnlock = Unlock;
  m.xCheckReservedLock = CheckReservedLock;
  m.xFileControl = FileControl;
  m.xSectorSize = SectorSize;
  m.xDeviceCharacteristics = DeviceCharacteristics;
  return m;
}();

int Open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  CheckedFile* f = Of(file);
  f->base.pMethods = nullptr;
  f->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kHeadBytes);
  f->main_db = (flags & SQLITE_OPEN_MAIN_DB) != 0;
  f->page_size = 0;
  f->scratch = nullptr;
  sqlite3_vfs* real = Real(vfs);
  const int rc = real->xOpen(real, name, f->real, flags, out_flags);
  // The engine closes a file whose methods are set, even after a failed open.
  if (f->real->pMethods) f->base.pMethods = &kMethods;
  return rc;
}

int Delete(sqlite3_vfs* vfs, const char* name, int sync) { return Real(vfs)->xDelete(Real(vfs), name, sync); }
int Access(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
  return Real(vfs)->xAccess(Real(vfs), name, flags, out);
}
int FullPathname(sqlite3_vfs* vfs, const char* name, int n, char* out) {
  return Real(vfs)->xFullPathname(Real(vfs), name, n, out);
}
void* DlOpen(sqlite3_vfs* vfs, const char* name) { return Real(vfs)->xDlOpen(Real(vfs), name); }
void DlError(sqlite3_vfs* vfs, int n, char* out) { Real(vfs)->xDlError(Real(vfs), n, out); }
void (*DlSym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void) {
  return Real(vfs)->xDlSym(Real(vfs), handle, symbol);
}
void DlClose(sqlite3_vfs* vfs, void* handle) { Real(vfs)->xDlClose(Real(vfs), handle); }
int Randomness(sqlite3_vfs* vfs, int n, char* out) { return Real(vfs)->xRandomness(Real(vfs), n, out); }
int Sleep(sqlite3_vfs* vfs, int microseconds) { return Real(vfs)->xSleep(Real(vfs), microseconds); }
int CurrentTime(sqlite3_vfs* vfs, double* out) { return Real(vfs)->xCurrentTime(Real(vfs), out); }
int GetLastError(sqlite3_vfs* vfs, int n, char* out) { return Real(vfs)->xGetLastError(Real(vfs), n, out); }
int CurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out) {
  return Real(vfs)->xCurrentTimeInt64(Real(vfs), out);
}

}  // namespace

uint64_t PageChecksum(const unsigned char* page, size_t bytes, uint32_t page_number) {
  // Two running sums of 32-bit words: the first changes with any changed byte, the
  // second also with the order of the words. Both start from the page number.
  uint32_t a = page_number * 0x9E3779B1u + 1, b = page_number ^ 0x85EBCA6Bu;
  for (size_t i = 0; i + 4 <= bytes; i += 4) {
    uint32_t word;
    std::memcpy(&word, page + i, 4);
    a += word;
    b += a;
  }
  return (uint64_t{b} << 32) | a;
}

bool RegisterCheckedPages() {
  static std::once_flag once;
  static bool registered = false;
  static sqlite3_vfs vfs;
  std::call_once(once, [] {
    sqlite3_vfs* real = sqlite3_vfs_find(nullptr);
    if (!real) return;
    vfs = sqlite3_vfs{};
    vfs.iVersion = 2;
    vfs.szOsFile = static_cast<int>(kHeadBytes) + real->szOsFile;
    vfs.mxPathname = real->mxPathname;
    vfs.zName = kCheckedPagesVfs;
    vfs.pAppData = real;
    vfs.xOpen = Open;
    vfs.xDelete = Delete;
    vfs.xAccess = Access;
    vfs.xFullPathname = FullPathname;
    vfs.xDlOpen = DlOpen;
    vfs.xDlError = DlError;
    vfs.xDlSym = DlSym;
    vfs.xDlClose = DlClose;
    vfs.xRandomness = Randomness;
    vfs.xSleep = Sleep;
    vfs.xCurrentTime = CurrentTime;
    vfs.xGetLastError = GetLastError;
    vfs.xCurrentTimeInt64 = real->iVersion >= 2 && real->xCurrentTimeInt64 ? CurrentTimeInt64 : nullptr;
    registered = sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
  });
  return registered;
}

}  // namespace desktop_store
