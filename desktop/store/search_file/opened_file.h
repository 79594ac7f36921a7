// A search file opened through its checks, as it was when opened: the file the path
// leads to, not known to be damaged, of this format, its recorded state read and its
// length sound (format.h). What shows damage on the way is noted for the whole process
// (verdicts.h). Internal to the search file. An OpenedFile owns its connection, used on
// one thread at a time.
#pragma once

#include <cstdint>
#include <string>

#include "desktop/store/search_file/connection.h"
#include "desktop/store/search_file/store_state.h"

namespace desktop_store::search_file {

struct OpenedFile {
  Connection db;       // null when none is open
  std::string path;
  FileIdentity id;     // the file the connection reads, as it was then
  StoreState built;    // what it was built from
  int64_t messages = 0;
};

// Opens the search file at |path| with |flags| into |out| (replacing what it held);
// false, with |out| holding no connection, when the file is missing, known damaged, of
// another format, unreadable or not of the length it records.
bool OpenSearchFile(const std::string& path, int flags, OpenedFile& out);

}  // namespace desktop_store::search_file
