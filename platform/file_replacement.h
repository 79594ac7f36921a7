// How a file we write replaces its target whole: the new bytes go into a file in the
// target's folder that takes the target's name only when it is complete. Publishing
// syncs the new file, renames it over the target and syncs the folder, so that a crash,
// a kill or a failure at any earlier moment leaves the target exactly as it was.
//
// Where the file system offers unnamed files (Linux O_TMPFILE), the new file has no
// name at all until it is published, and a killed process leaves nothing behind.
// Elsewhere it is a hidden file beside the target (".NAME.XXXXXX.tmp"), removed when
// it is discarded; only a kill can leave one of those.
//
// A target that exists but is no regular file (a device such as /dev/null, a pipe)
// cannot be renamed over: it is opened and written in place, and publishing only syncs.
//
// The never-overwrite mode (OpenNewFile) is for a file that must not take the place of
// one another process made meanwhile: publishing then gives the new file the target's
// name only while nothing holds it, in one step that cannot clobber (see
// MoveWithoutOverwriting for how, on file systems that lack that step).
//
// Every routine that can fail returns false (or -1) and leaves the reason as the
// calling thread's last error (system_message.h).
#pragma once

#include <string>

namespace platform {

enum class ReplacementTemp {
  kUnnamedWhereSupported,  // O_TMPFILE when the file system has it, else a named file
  kNamed,                  // always the named file, as file systems without O_TMPFILE get
};

struct PendingReplacement {
  std::string target;     // the path the new file is to take; empty when written in place
  std::string temp_path;  // the named temporary file; empty for an unnamed one or when published
  bool unnamed = false;   // the new file has no name yet
  bool never_overwrite = false;  // from OpenNewFile: publishing keeps a file found at the target
};

// Opens a new, empty file for writing that is to replace |target| and fills |pending|.
// Returns the descriptor, or -1 when |target| is a folder (EISDIR), exists without
// write permission (EACCES), or the folder refuses a new file.
int OpenReplacement(const std::string& target, ReplacementTemp kind, PendingReplacement& pending);

// The never-overwrite mode of OpenReplacement: fails with EEXIST when anything
// stands at |target| (a file, a folder, a device, a link even when it leads nowhere),
// and PublishReplacement later fails with EEXIST, leaving the new file unpublished,
// when a file has taken the name by then.
int OpenNewFile(const std::string& target, ReplacementTemp kind, PendingReplacement& pending);

// Puts the file of |fd|, already synced by the caller, in place of the target and
// syncs the folder. On
// failure the target keeps its old bytes, except when only the folder's sync failed:
// the new bytes are then in place but may not survive a crash.
bool PublishReplacement(int fd, PendingReplacement& pending);

// How a file takes a name that must be free, strongest first. A file system that
// lacks one falls back to the next.
enum class NoReplaceMethod {
  kRenameNoReplace,  // renameat2 with RENAME_NOREPLACE: one atomic step
  kHardLink,         // a link under the new name (it cannot take one in use), then the old name goes
  kClaimThenRename,  // the name is claimed with an empty file (O_EXCL) and the file renamed over
                     // it: a crash in between leaves that empty file at |to|
};

// Moves the file |from| to the name |to| in the same folder unless something stands
// at |to|: then fails with EEXIST and both stay as they were. Starts with |first|
// (tests start further down to try each method on any file system).
bool MoveWithoutOverwriting(const std::string& from, const std::string& to,
                            NoReplaceMethod first = NoReplaceMethod::kRenameNoReplace);

// Removes a named temporary file that was not published and clears |pending|; an
// unnamed one goes when its descriptor is closed. Safe to call at any time.
void DiscardReplacement(PendingReplacement& pending);

// A file that another library writes by its name (a database engine opens files by
// path) gets a named temporary file, TARGET.new-PID-N beside the target, which the
// process holds locked (flock) for as long as it keeps the descriptor open. The system
// drops that lock when the process ends, however it ends, so the files of writers that
// were killed can be told from those still being written, whatever became of the
// writers' process numbers.

// Creates an empty file for a new |target| under such a name, locked, and fills
// |pending| (its temp_path is the name to write by). Returns the descriptor, or -1 when
// the folder refuses a new file. On a file system that keeps no such locks the file is
// not locked, and a killed writer's file stays.
int OpenLockedReplacement(const std::string& target, PendingReplacement& pending);

// Closes |fd|, synced by the caller, and then publishes the file as PublishReplacement
// does: closing any descriptor of a file drops every lock this process holds on it, a
// database engine's included, so the file takes the target's name only after that, and
// a connection of this process that opens the target keeps its locks. Fails as
// PublishReplacement fails; |pending| is clear once the file is in place (only the
// folder's sync failed), else the file is left to DiscardReplacement.
bool PublishLockedReplacement(int fd, PendingReplacement& pending);

// Removes what OpenLockedReplacement left for |target| in processes that hold it no
// longer: the files of that name pattern that no process has locked. A file found
// unlocked is removed only while it still has its name, in case a new writer was given
// that name meanwhile. Failures are passed over.
void RemoveAbandonedReplacements(const std::string& target);

}  // namespace platform
