/*
 * Builds the tree's contents in one pass: an emptiness check from the message id range, one
 * planned count per folder in kTreeFolders order, then the contacts. A failed count shows that
 * folder with -1 and moves on. A failed contact load returns the folders with contacts_loaded
 * false.
 */
#include "desktop/model/folder_tree.h"

#include "desktop/model/paging.h"
#include "desktop/model/string_table.h"
#include "desktop/store/contacts.h"
#include "desktop/store/message_queries.h"
#include "desktop/store/query_plans.h"
#include "desktop/store/store_indexes.h"
#include "platform/wide_text.h"

namespace desktop_model {

FolderTree BuildFolderTree(desktop_store::QueryPlans& plans) {
  korr::CSqliteDatabase& db = plans.db();
  FolderTree tree;
  // Read from the key's two ends: no row is counted.
  desktop_store::MessageIdRange ids;
  tree.store_empty = desktop_store::ReadMessageIdRange(db, ids) && ids.empty;
  for (const FolderName& folder : kTreeFolders) {
    int32_t count = -1, pages = 0;
    if (!desktop_store::PlannedCountByFolder(plans, folder.stored, kPageSize, count, pages)) {
      // Forced to -1 whatever the failed call left in it, so the folder's text shows -1.
      count = -1;
      if (tree.counts_error.empty()) tree.counts_error = u"query sms count by folder error, " + db.LastError();
    }
    FolderItem item;
    item.node.kind = TreeNodeKind::kFolder;
    item.node.key = folder.stored;
    item.text = std::u16string(folder.shown) + u"(" + platform::DecimalText(count) + u")";
    tree.folders.push_back(std::move(item));
  }
  desktop_store::ContactNames names;
  if (!desktop_store::PlannedLoadContacts(plans, names)) {
    tree.contacts_error = LoadString(kIdsContactsFailed) + u"," + db.LastError();
    return tree;
  }
  tree.contacts_loaded = true;
  // ContactNames is ordered by address, so the contact nodes come in address order.
  for (const auto& [address, ignored] : names) {
    TreeNode node;
    node.kind = TreeNodeKind::kContact;
    node.key = address;
    node.label = desktop_store::ContactLabel(names, address);
    tree.contacts.push_back(std::move(node));
  }
  return tree;
}

}  // namespace desktop_model
