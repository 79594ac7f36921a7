// An export of many messages starts by listing their ids, which takes a while on a large
// store: the list is made on the store reader, off the window's thread. The rows are
// then read a batch at a time on the window's connection by the export job; the first
// batch is read before the file chooser opens, so that a store that cannot give its
// rows fails before a file is chosen.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "desktop/jobs/export_rows.h"
#include "desktop/store/query_plans.h"
#include "desktop/store/sqlite_database.h"
#include "desktop/ui/store_reader.h"

namespace desktop_ui {

struct ExportListing {
  // Lists the ids through the reader's plans; false with the reason in its connection's
  // LastError.
  std::function<bool(desktop_store::QueryPlans& plans, std::vector<int64_t>& ids)> list;
  // Either is called on the window's thread, and only while |owner| lives.
  std::function<void(const std::u16string& error)> fail;
  std::function<void(desktop_jobs::ExportRows& rows)> run;
};

// |db| is the window's connection, which the export job reads.
void PostExportListing(StoreReader& reader, korr::CSqliteDatabase& db, QObject* owner, ExportListing listing);

}  // namespace desktop_ui
