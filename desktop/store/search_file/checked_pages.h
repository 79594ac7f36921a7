// A layer between the engine and the system's files that keeps a checksum of every page
// of a database file inside the page, so that a page changed, moved or lost by anything
// but the engine is found when it is read instead of believed. The search file's
// connections go through it; the store's never do.
//
// A file it checks reserves the last kPageChecksumBytes of every page for it (the
// connection sets SQLITE_FCNTL_RESERVE_BYTES before its first write; the file's header
// keeps the setting). Every write of the main file is a whole page, and the layer puts
// into those bytes a sum of the rest of the page seeded with the page number, so that a
// page copied to another place fails as well. Every read of the main file reads the whole
// pages it touches and compares their sums, partial reads included (the header, the
// engine's direct reads of overflow pages). A page whose sum differs, a page the file
// ends inside or before, and a file whose header does not reserve the bytes fail the
// read with SQLITE_IOERR_DATA, which the engine passes on as the statement's failure.
// An empty file passes through (the engine reads it as a database without pages).
// Journals and temporary files pass through untouched. The layer offers no memory-mapped
// reads, so every page goes through the check.
//
// Registered with the engine once, on first use, and never as the default. Its files are
// used as the engine uses any file: by one connection at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace desktop_store {

inline constexpr char kCheckedPagesVfs[] = "checked-pages";
inline constexpr int kPageChecksumBytes = 8;

// Registers the layer over the engine's default file system on the first call; every
// call returns whether it is registered.
bool RegisterCheckedPages();

// The sum kept at the end of page |page_number| (1 for the first page) over the |bytes|
// before it; |bytes| is a multiple of 4.
uint64_t PageChecksum(const unsigned char* page, size_t bytes, uint32_t page_number);

}  // namespace desktop_store
