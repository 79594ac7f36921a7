/*
 * Opens a search file through the page checks and keeps it only when its identity, its known
 * verdict, its recorded state and its length all pass, marking it damaged for the whole process
 * when the reads show damage.
 */
#include "desktop/store/search_file/opened_file.h"

#include "desktop/store/search_file/format.h"
#include "desktop/store/search_file/verdicts.h"
#include "desktop/store/sqlite_statement.h"

namespace desktop_store::search_file {

bool OpenSearchFile(const std::string& path, int flags, OpenedFile& out) {
  // Reset first, so every failure leaves out holding no connection.
  out = OpenedFile{};
  out.path = path;
  out.db = OpenSearchConnection(path, flags);
  if (!out.db || !IdentityOfOpen(out.db.get(), out.id) || Known().Of(path, out.id) == Verdicts::kDamaged) {
    out.db.reset();
    return false;
  }
  // One read transaction: the state and the length describe one version of the file.
  int64_t file_pages = -1;
  bool ok = korr::ExecuteScript(out.db.get(), "begin");
  const bool state_read = ok && ReadFileState(out.db.get(), out.built, out.messages, file_pages);
  // With the state read, damage is a length that disagrees; without it, only failures SaysDamaged
  // recognises count, so a file of another format is refused but not marked.
  const bool damaged = ok && (state_read ? !LengthSound(out.db.get(), file_pages) : SaysDamaged(out.db.get()));
  ok = state_read && !damaged;
  // Ends the transaction even after a failed read.
  korr::ExecuteScript(out.db.get(), "commit");
  if (damaged) Known().Set(path, out.id, Verdicts::kDamaged);
  if (!ok) out.db.reset();
  return ok;
}

}  // namespace desktop_store::search_file
