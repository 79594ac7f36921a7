#include "desktop/ui/tree_pane.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>

#include "desktop/model/string_table.h"
#include "desktop/store/contacts.h"
#include "desktop/store/query_plans.h"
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

void CLeftForm::BuildTree() {
  reader_.Post(StoreReader::Lane::kTree,
               [self = QPointer<CLeftForm>(this)](korr::CSqliteDatabase&,
                                                  desktop_store::QueryPlans& plans) -> StoreReader::Apply {
                 auto content = std::make_shared<desktop_model::FolderTree>(desktop_model::BuildFolderTree(plans));
                 return [self, content] {
                   if (self) self->FillTree(*content);
                 };
               });
  // The tree is read after the store opened or changed, when the reader's page cache
  // holds nothing of a contact's click yet.
  reader_.PostIdle(desktop_store::WarmPlanPages);
}

void CLeftForm::FillTree(const desktop_model::FolderTree& content) {
  ClearTree();
  AddRoots();
  QTreeWidgetItem* folders = FoldersRoot();
  QTreeWidgetItem* contacts = ContactsRoot();
  for (const desktop_model::FolderItem& folder : content.folders) {
    const bool waste = folder.node.key == kWasteFolder;
    nodes_.push_back(std::make_unique<desktop_model::TreeNode>(folder.node));
    AddItem(folders, QString::fromStdU16String(folder.text), waste ? kIconWasteBin : kIconFolderClosed,
            waste ? kIconWasteBin : kIconFolderOpen, nodes_.back().get());
  }

  if (!content.contacts_loaded) {
    tree_->resizeColumnToContents(0);
    emit TreeBuilt();
    prompts_.Error(this, Text(desktop_model::kIdsAppTitle), QString::fromStdU16String(content.contacts_error));
    return;
  }
  for (const desktop_model::TreeNode& contact : content.contacts) {
    nodes_.push_back(std::make_unique<desktop_model::TreeNode>(contact));
    AddItem(contacts, QString::fromStdU16String(contact.label), kIconContact, kIconContactSelected,
            nodes_.back().get());
  }
  folders->setExpanded(true);
  contacts->setExpanded(true);
  tree_->resizeColumnToContents(0);
  emit TreeBuilt();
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
  if (!prompts_.Question(this, Text(desktop_model::kIdsAppTitle), Text(desktop_model::kIdsConfirmDeleteContact))) {
    return;
  }
  // A busy contact's conversation takes many seconds to delete from a large store.
  const std::u16string address = node->key;
  const bool deleted = reader_.RunWrite([this, &address] { return desktop_store::DeleteContact(db_, address); });
  if (!deleted) {
    prompts_.Error(this, Text(desktop_model::kIdsAppTitle), QString::fromStdU16String(db_.LastError()));
    return;
  }
  emit ContactDeleted();
  BuildTree();
}

}  // namespace desktop_ui
