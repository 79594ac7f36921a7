/*
 * Lists the ids of an export on the store reader, then reads the first batch of rows and starts
 * the export on the window's thread. The ids and the callbacks sit in shared pointers because the
 * reader's task and the closure it returns both hold them.
 */
#include "desktop/ui/export_listing.h"

#include <QPointer>

#include <memory>
#include <utility>

#include "desktop/ui/busy_cursor.h"

namespace desktop_ui {

void PostExportListing(StoreReader& reader, korr::CSqliteDatabase& db, QObject* owner, ExportListing listing) {
  auto ids = std::make_shared<std::vector<int64_t>>();
  auto shared = std::make_shared<ExportListing>(std::move(listing));
  reader.Post(StoreReader::Lane::kExport, [guard = QPointer<QObject>(owner), &db, ids,
                                           shared](korr::CSqliteDatabase& reader_db,
                                                   desktop_store::QueryPlans& plans) -> StoreReader::Apply {
    if (!shared->list(plans, *ids)) {
      // Copies the reason now, from the connection that failed.
      return [guard, shared, error = reader_db.LastError()] {
        if (guard) shared->fail(error);
      };
    }
    return [guard, &db, ids, shared] {
      if (!guard) return;
      desktop_jobs::StoredRows rows(db, std::move(*ids));
      bool read = false;
      {
        BusyCursor busy;
        read = rows.ReadAhead();
      }
      if (!read) {
        shared->fail(db.LastError());
        return;
      }
      shared->run(rows);
    };
  });
}

}  // namespace desktop_ui
