// What the folder and contact tree shows: the five folders with their counts and the
// contacts with their labels. The widget draws it; this builds it from the store.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "desktop/store/query_plans.h"
#include "desktop/store/sqlite_database.h"

namespace desktop_model {

enum class TreeNodeKind { kFolder = 1, kContact = 2 };

struct TreeNode {
  TreeNodeKind kind = TreeNodeKind::kFolder;
  std::u16string key;    // folder: the stored folder name; contact: the address
  std::u16string label;  // contact: the text shown; folder: empty
};

struct FolderItem {
  TreeNode node;
  std::u16string text;  // shown name and count, e.g. "Inbox(42)"; -1 when counting failed
};

struct FolderTree {
  std::vector<FolderItem> folders;
  std::vector<TreeNode> contacts;
  // The first failed count: "query sms count by folder error, " + LastError; empty
  // when every count was read.
  std::u16string counts_error;
  bool contacts_loaded = false;
  std::u16string contacts_error;  // "Contacts failed to load.," + LastError when not loaded
  // No message at all, in any folder (false when that could not be read).
  bool store_empty = false;
};

// The stored folder names in tree order, with the names the tree shows for them.
struct FolderName {
  const char16_t* stored;
  const char16_t* shown;
};
inline constexpr FolderName kTreeFolders[] = {
    {u"Draft", u"Draft"},         {u"Inbox", u"Inbox"},
    {u"Outbox", u"Outbox"},       {u"Sentedbox", u"Sent Items"},
    {u"Wastebox", u"Deleted Items"},
};

// Through |plans|, on their connection; failures are kept in the tree's error texts.
FolderTree BuildFolderTree(desktop_store::QueryPlans& plans);

}  // namespace desktop_model
