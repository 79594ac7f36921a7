// Where the store file lives, and opening it at start-up.
#pragma once

#include <string>

#include "desktop/store/sqlite_database.h"

namespace desktop_store {

inline constexpr char16_t kStoreFileName[] = u"db2.smsdb2";

// The store beside the running program: its folder, with the trailing separator,
// followed by db2.smsdb2; the bare name when the program's path is unknown.
std::u16string DefaultStorePath();

// Writes the template when |path| does not exist or is empty, then opens it. The
// template reaches |path| complete or not at all (a temporary file beside it, synced,
// then moved into place). On failure |error| is the system's text (creating) or the
// engine's (opening); the caller shows it.
bool OpenMessageStore(korr::CSqliteDatabase& db, const std::u16string& path, std::u16string& error);

}  // namespace desktop_store
