// A second connection to a store's file, for reads that run beside the connection that
// writes: the window's reads on their worker (desktop/ui/store_reader.h). The writing
// connection keeps every write; the engine's file locks keep the two apart.
#pragma once

#include "desktop/store/sqlite_database.h"

namespace desktop_store {

// Asked by the engine every kStepsPerStopCheck steps of a statement on the reading
// connection, on the thread that runs the statement: nonzero stops the statement, which
// fails with "interrupted".
using StopCheck = int (*)(void* context);

// Engine steps between two checks: a check costs next to nothing, and a few thousand
// steps take well under a millisecond.
inline constexpr int kStepsPerStopCheck = 1000;

// Opens |reader| on the file |db| is open on, set up for the window's reads: a page
// cache large enough to keep both a folder's and a conversation's index pages, and
// |stop| asked with |context| as above. Opening reads the schema, an action of its own
// with a wait budget of its own (platform/wait_budget.h). When |db| has no file of its
// own, |reader| is open on none, and its reads fail with the engine's text as any
// failed read does. |db| need not outlive |reader|; |context| must, while statements
// run. Call it before |reader| is used on another thread.
void OpenReadingConnection(const korr::CSqliteDatabase& db, korr::CSqliteDatabase& reader, StopCheck stop,
                           void* context);

}  // namespace desktop_store
