// The folder and contact tree pane (class CLeftForm).
//
// The main window's left pane: the tree of the five message folders with their counts
// and of the contacts in the store. Selecting an item asks the message pane to show
// it; a contact's menu deletes the contact's conversation. The tree's content is read
// by the store reader; until it arrives the pane shows what it showed before (at
// first the two roots alone).
#pragma once

#include <QIcon>
#include <QString>
#include <QWidget>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "desktop/model/folder_tree.h"
#include "desktop/store/sqlite_database.h"
#include "desktop/ui/store_reader.h"

class QAction;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

namespace desktop_ui {

class UiPrompts;

class CLeftForm final : public QWidget {
  Q_OBJECT

 public:
  // |db| (for the deletion), |reader| and |prompts| outlive the pane. The tree is asked
  // for at once.
  CLeftForm(korr::CSqliteDatabase& db, StoreReader& reader, UiPrompts& prompts, QWidget* parent = nullptr);
  ~CLeftForm() override;

  // Asks the reader for the store's content again; when it arrives the tree shows it
  // and TreeBuilt follows. The roots stay open or closed as the user left them, and the
  // selected folder or contact stays selected while the store still has it, without
  // asking the message pane to load it again.
  void BuildTree();
  // The same after the selected contact's conversation was deleted: nothing stays
  // selected, as the message pane is empty.
  void BuildTreeAfresh();
  // Whether the store held no message at the last reading.
  bool StoreEmpty() const { return store_empty_; }

  // The records behind the folder and contact items in insertion order (folders
  // first); valid until the tree is next filled (TreeBuilt).
  std::vector<const desktop_model::TreeNode*> Nodes() const;
  // The record of |item|; null for the roots.
  static const desktop_model::TreeNode* NodeOf(const QTreeWidgetItem* item);

  QTreeWidget* Tree() const { return tree_; }
  QTreeWidgetItem* FoldersRoot() const;
  QTreeWidgetItem* ContactsRoot() const;
  // The contact's context menu and its one command.
  QMenu* ContactMenu() const { return contact_menu_; }
  QAction* DeleteContactAction() const { return delete_contact_; }

 public slots:
  // Counts the selected contact's messages, then, after a Yes to the question that
  // names them, deletes the conversation.
  void DeleteSelectedContact();

 signals:
  // The message pane is to show a folder (address empty) or a conversation (folder
  // empty); recount is set because the query is new.
  void ShowMessagesRequested(bool recount, const QString& address, const QString& folder,
                             const QString& keyword);
  // After a contact was selected: a following search is to be limited to it.
  void SelectContactInRangeBox(const desktop_model::TreeNode* node);
  // After a contact's messages were deleted; the tree is being read again.
  void ContactDeleted();
  // The tree shows new content: the records of the last one are gone.
  void TreeBuilt();

 private:
  void ClearTree();
  void AddRoots();
  void ReadTree(bool keep_selection);
  void FillTree(const desktop_model::FolderTree& content, bool keep_selection);
  void ConfirmContactDeletion(const std::u16string& address, int32_t count, const std::u16string& error);
  void OnSelectionChanged();
  void OnContextMenu(const QPoint& pos);
  bool IsOnIconOrLabel(const QTreeWidgetItem* item, const QPoint& pos) const;
  // The item picture of the two icons, shown unselected and selected.
  const QIcon& ItemIcon(int normal, int selected);
  QTreeWidgetItem* AddItem(QTreeWidgetItem* parent, const QString& text, int icon, int selected_icon,
                           const desktop_model::TreeNode* node);

  korr::CSqliteDatabase& db_;
  StoreReader& reader_;
  UiPrompts& prompts_;
  QTreeWidget* tree_ = nullptr;
  QMenu* contact_menu_ = nullptr;
  QAction* delete_contact_ = nullptr;
  // unique_ptr: the items and the Range box hold the records' addresses.
  std::vector<std::unique_ptr<desktop_model::TreeNode>> nodes_;
  std::map<std::pair<int, int>, QIcon> icons_;
  // Set once the store's content was first shown: from then on the roots keep the
  // state the user gave them.
  bool filled_ = false;
  bool store_empty_ = false;
  // While a rebuild selects again what was selected: the pane already shows it.
  bool restoring_ = false;
};

}  // namespace desktop_ui

Q_DECLARE_METATYPE(const desktop_model::TreeNode*)
