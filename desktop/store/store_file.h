// Where the store file lives, and opening it at start-up.
#pragma once

#include <string>

#include "desktop/store/sqlite_database.h"

namespace desktop_store {

inline constexpr char16_t kStoreFileName[] = u"db2.smsdb2";
// The program's folder in the user's data home (platform/data_location.h).
inline constexpr char kStoreDataFolder[] = "Chatledger";

// The store the window and the command line use unless told otherwise: db2.smsdb2 in
// the program's data folder (platform/data_location.h), that is beside the program in
// its build tree and $XDG_DATA_HOME/Chatledger/db2.smsdb2 when installed; the bare
// name when neither place is known. --help names it, as an About box may. Makes
// nothing.
std::u16string DefaultStorePath();

// Writes the template when |path| does not exist or is empty, then opens it. The
// template reaches |path| complete or not at all (platform/file_replacement.h), and
// never over a store another process created meanwhile. A missing folder is made
// (mode 0700) for the default store only. On failure |error| is the system's text
// (creating, with the folder's name when that could not be made) or the engine's
// (opening); the caller shows it.
bool OpenMessageStore(korr::CSqliteDatabase& db, const std::u16string& path, std::u16string& error);

}  // namespace desktop_store
