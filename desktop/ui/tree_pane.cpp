#include "desktop/ui/tree_pane.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>

#include "desktop/model/paging.h"
#include "desktop/model/string_table.h"
#include "desktop/store/contacts.h"
#include "desktop/store/query_plans.h"
#include "desktop/ui/command_help.h"
#include "desktop/ui/command_ids.h"
#include "desktop/ui/tree_icons.h"
#include "desktop/ui/ui_prompts.h"

namespace desktop_ui {
namespace {

constexpr int kNodeRole = Qt::UserRole;
// The one folder whose picture does not open when selected.
constexpr char16_t kWasteFolder[] = u"Wastebox";

QString Text(uint32_t id) { return QString::fromStdU16String(desktop_model::LoadString(id)); }

}  // namespace

CLeftForm::CLeftForm(korr::CSqliteDatabase& db, StoreReader& reader, UiPrompts& prompts, QWidget* parent)
    : QWidget(parent), db_(db), reader_(reader), prompts_(prompts) {
  qRegisterMetaType<const desktop_model::TreeNode*>();
  tree_ = new QTreeWidget(this);
  tree_->setObjectName(QStringLiteral("folderTree"));
  tree_->setHeaderHidden(true);
  tree_->setColumnCount(1);
  tree_->setRootIsDecorated(true);
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  tree_->setIconSize(QSize(kTreeIconSize, kTreeIconSize));
  // Long contact labels scroll instead of being cut off with an ellipsis: the column
  // takes its labels' width each time the tree is filled (measuring thousands of
  // items at every layout instead would hold up the window).
  tree_->header()->setSectionResizeMode(0, QHeaderView::Interactive);
  tree_->header()->setStretchLastSection(false);
  // Every row is one icon and one line of text; the view need not measure each.
  tree_->setUniformRowHeights(true);
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(tree_);

  contact_menu_ = new QMenu(this);
  delete_contact_ = contact_menu_->addAction(QStringLiteral("&Delete sms of this contact"));
  delete_contact_->setProperty("command", kCmdDeleteContactSms);
  delete_contact_->setStatusTip(QString::fromStdU16String(CommandHelp(kCmdDeleteContactSms)));
  connect(delete_contact_, &QAction::triggered, this, &CLeftForm::DeleteSelectedContact);

  connect(tree_, &QTreeWidget::itemSelectionChanged, this, &CLeftForm::OnSelectionChanged);
  connect(tree_, &QWidget::customContextMenuRequested, this, &CLeftForm::OnContextMenu);
  connect(tree_, &QTreeWidget::itemExpanded, this, [this] { tree_->resizeColumnToContents(0); });

  AddRoots();
  BuildTree();
}

CLeftForm::~CLeftForm() { ClearTree(); }

void CLeftForm::ClearTree() {
  // Items first: while they exist they point at the records.
  tree_->clear();
  nodes_.clear();
}

const QIcon& CLeftForm::ItemIcon(int normal, int selected) {
  // Drawn once: a large store's tree holds thousands of contacts.
  QIcon& icon = icons_[{normal, selected}];
  if (icon.isNull()) {
    icon.addPixmap(TreeIcon(normal), QIcon::Normal);
    icon.addPixmap(TreeIcon(selected), QIcon::Selected);
  }
  return icon;
}

QTreeWidgetItem* CLeftForm::AddItem(QTreeWidgetItem* parent, const QString& text, int icon, int selected_icon,
                                    const desktop_model::TreeNode* node) {
  auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree_);
  item->setText(0, text);
  // The pane is narrower than many contacts' labels.
  item->setToolTip(0, text);
  item->setIcon(0, ItemIcon(icon, selected_icon));
  if (node) item->setData(0, kNodeRole, QVariant::fromValue(node));
  return item;
}

void CLeftForm::AddRoots() {
  AddItem(nullptr, QStringLiteral("Folders"), kIconFoldersRoot, kIconFoldersRoot, nullptr);
  AddItem(nullptr, QStringLiteral("Contacts"), kIconContactsRoot, kIconContactsRoot, nullptr);
}

void CLeftForm::BuildTree() { ReadTree(true); }

void CLeftForm::BuildTreeAfresh() { ReadTree(false); }

void CLeftForm::ReadTree(bool keep_selection) {
  reader_.Post(StoreReader::Lane::kTree,
               [self = QPointer<CLeftForm>(this), keep_selection](
                   korr::CSqliteDatabase&, desktop_store::QueryPlans& plans) -> StoreReader::Apply {
                 auto content = std::make_shared<desktop_model::FolderTree>(desktop_model::BuildFolderTree(plans));
                 return [self, content, keep_selection] {
                   if (self) self->FillTree(*content, keep_selection);
                 };
               });
  // The tree is read after the store opened or changed, when the reader's page cache
  // holds nothing of a contact's click yet.
  reader_.PostIdle(desktop_store::WarmPlanPages);
}

void CLeftForm::FillTree(const desktop_model::FolderTree& content, bool keep_selection) {
  // What was open and chosen before, by what the items stand for: the items and
  // records themselves are replaced.
  const bool folders_open = !filled_ || FoldersRoot()->isExpanded();
  const bool contacts_open = !filled_ || ContactsRoot()->isExpanded();
  const QList<QTreeWidgetItem*> selected = tree_->selectedItems();
  QTreeWidgetItem* chosen_item = keep_selection && !selected.isEmpty() ? selected.front() : nullptr;
  const desktop_model::TreeNode* chosen_node = NodeOf(chosen_item);
  const desktop_model::TreeNode chosen = chosen_node ? *chosen_node : desktop_model::TreeNode{};
  const int chosen_root = chosen_item && !chosen_node ? tree_->indexOfTopLevelItem(chosen_item) : -1;
  QTreeWidgetItem* reselect = nullptr;

  ClearTree();
  AddRoots();
  filled_ = true;
  store_empty_ = content.store_empty;
  QTreeWidgetItem* folders = FoldersRoot();
  QTreeWidgetItem* contacts = ContactsRoot();
  if (chosen_root >= 0) reselect = tree_->topLevelItem(chosen_root);
  const auto add = [&](QTreeWidgetItem* root, const desktop_model::TreeNode& node, const QString& text, int icon,
                       int selected_icon) {
    nodes_.push_back(std::make_unique<desktop_model::TreeNode>(node));
    QTreeWidgetItem* item = AddItem(root, text, icon, selected_icon, nodes_.back().get());
    if (chosen_node && node.kind == chosen.kind && node.key == chosen.key) reselect = item;
  };
  for (const desktop_model::FolderItem& folder : content.folders) {
    const bool waste = folder.node.key == kWasteFolder;
    add(folders, folder.node, QString::fromStdU16String(folder.text), waste ? kIconWasteBin : kIconFolderClosed,
        waste ? kIconWasteBin : kIconFolderOpen);
  }

  if (content.contacts_loaded) {
    for (const desktop_model::TreeNode& contact : content.contacts) {
      add(contacts, contact, QString::fromStdU16String(contact.label), kIconContact, kIconContactSelected);
    }
    folders->setExpanded(folders_open);
    contacts->setExpanded(contacts_open);
  }
  if (reselect != nullptr) {
    restoring_ = true;
    tree_->setCurrentItem(reselect);
    restoring_ = false;
    tree_->scrollToItem(reselect);
  }
  tree_->resizeColumnToContents(0);
  emit TreeBuilt();
  if (!content.contacts_loaded) {
    prompts_.Error(this, Text(desktop_model::kIdsAppTitle), QString::fromStdU16String(content.contacts_error));
  }
}

std::vector<const desktop_model::TreeNode*> CLeftForm::Nodes() const {
  std::vector<const desktop_model::TreeNode*> out;
  out.reserve(nodes_.size());
  for (const auto& node : nodes_) out.push_back(node.get());
  return out;
}

const desktop_model::TreeNode* CLeftForm::NodeOf(const QTreeWidgetItem* item) {
  return item ? item->data(0, kNodeRole).value<const desktop_model::TreeNode*>() : nullptr;
}

QTreeWidgetItem* CLeftForm::FoldersRoot() const { return tree_->topLevelItem(0); }
QTreeWidgetItem* CLeftForm::ContactsRoot() const { return tree_->topLevelItem(1); }

void CLeftForm::OnSelectionChanged() {
  if (restoring_) return;
  const QList<QTreeWidgetItem*> selected = tree_->selectedItems();
  const desktop_model::TreeNode* node = selected.isEmpty() ? nullptr : NodeOf(selected.front());
  if (node == nullptr) return;
  // The pane may take a while over a large store: the clicked item shows as chosen
  // before it starts, not after.
  tree_->viewport()->repaint();
  const QString key = QString::fromStdU16String(node->key);
  if (node->kind == desktop_model::TreeNodeKind::kFolder) {
    emit ShowMessagesRequested(true, QString(), key, QString());
    return;
  }
  emit ShowMessagesRequested(true, key, QString(), QString());
  emit SelectContactInRangeBox(node);
}

bool CLeftForm::IsOnIconOrLabel(const QTreeWidgetItem* item, const QPoint& pos) const {
  // The row reaches to the pane's edge; only the picture and the text count as the
  // item, with the margins the style draws around each.
  const QRect row = tree_->visualItemRect(item);
  const int margin = tree_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree_) + 1;
  const int width = 2 * margin + tree_->iconSize().width() + 2 * margin +
                    tree_->fontMetrics().horizontalAdvance(item->text(0));
  return QRect(row.left(), row.top(), width, row.height()).contains(pos);
}

void CLeftForm::OnContextMenu(const QPoint& pos) {
  QTreeWidgetItem* item = tree_->itemAt(pos);
  // Beside the label the menu would act on another selected contact than the row
  // under the cursor, so there it stays closed.
  if (item == nullptr || !IsOnIconOrLabel(item, pos)) return;
  tree_->setCurrentItem(item);
  const desktop_model::TreeNode* node = NodeOf(item);
  if (node == nullptr || node->kind != desktop_model::TreeNodeKind::kContact) return;
  contact_menu_->popup(tree_->viewport()->mapToGlobal(pos));
}

void CLeftForm::DeleteSelectedContact() {
  const QList<QTreeWidgetItem*> selected = tree_->selectedItems();
  const desktop_model::TreeNode* node = selected.isEmpty() ? nullptr : NodeOf(selected.front());
  if (node == nullptr || node->kind != desktop_model::TreeNodeKind::kContact) return;
  // The question names how many messages go; a busy contact takes a while to count on
  // a large store, so the count is a read like the others.
  reader_.Post(StoreReader::Lane::kQuestion,
               [self = QPointer<CLeftForm>(this), address = node->key](
                   korr::CSqliteDatabase& db, desktop_store::QueryPlans& plans) -> StoreReader::Apply {
                 int32_t count = -1, pages = 0;
                 const bool counted = desktop_store::PlannedCountQuery(plans, {address, u"", u""}, desktop_model::kPageSize, count,
                                                                       pages);
                 const std::u16string error = counted ? std::u16string() : db.LastError();
                 return [self, address, count, error] {
                   if (self) self->ConfirmContactDeletion(address, count, error);
                 };
               });
}

void CLeftForm::ConfirmContactDeletion(const std::u16string& address, int32_t count, const std::u16string& error) {
  if (!error.empty()) {
    prompts_.Error(this, Text(desktop_model::kIdsAppTitle), QStringLiteral("query sms count by address error, ") +
                                                 QString::fromStdU16String(error));
    return;
  }
  // The tree may have been read again meanwhile: the contact is found by its address.
  const desktop_model::TreeNode* contact = nullptr;
  for (const auto& node : nodes_) {
    if (node->kind == desktop_model::TreeNodeKind::kContact && node->key == address) contact = node.get();
  }
  if (contact == nullptr) return;
  if (!prompts_.Question(this, Text(desktop_model::kIdsAppTitle),
                         QString::fromStdU16String(desktop_model::DeleteConversationQuestion(contact->label, count)))) {
    return;
  }
  // A busy contact's conversation takes many seconds to delete from a large store.
  const bool deleted = reader_.RunWrite([this, &address] { return desktop_store::DeleteContact(db_, address); });
  if (!deleted) {
    prompts_.Error(this, Text(desktop_model::kIdsAppTitle), QString::fromStdU16String(db_.LastError()));
    return;
  }
  emit ContactDeleted();
  BuildTreeAfresh();
}

}  // namespace desktop_ui
