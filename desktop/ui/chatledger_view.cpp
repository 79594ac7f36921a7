#include "desktop/ui/chatledger_view.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTabBar>
#include <QTableWidget>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QIcon>
#include <QMimeDatabase>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QStandardPaths>
#include <QStyle>
#include <QUrl>
#include <QTextCursor>
#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <array>
#include <memory>

#include "desktop/model/string_table.h"
#include "desktop/store/contacts.h"
#include "desktop/store/query_plans.h"
#include "desktop/store/recipient_batch.h"
#include "desktop/ui/busy_cursor.h"
#include "desktop/ui/command_help.h"
#include "desktop/ui/command_ids.h"
#include "desktop/ui/export_listing.h"
#include "desktop/ui/edit_sms_form.h"
#include "desktop/jobs/attachment_files.h"
#include "formats/part_files.h"
#include "desktop/ui/main_frame.h"
#include "desktop/ui/paging_bar.h"
#include "desktop/ui/picture_loader.h"
#include "desktop/ui/sms_rich_edit.h"
#include "desktop/ui/tree_pane.h"
#include "desktop/ui/ui_prompts.h"

namespace desktop_ui {
namespace {

using formats::FileFormat;

constexpr char kCommandProperty[] = "command";
// Each list row's index into the page rows.
constexpr int kPageRowRole = Qt::UserRole;
// Each Range box entry's contact address, beside its record.
constexpr int kRangeAddressRole = Qt::UserRole + 1;
constexpr int kTimeColumnWidth = 140;
// However wide the other columns' texts are, the message text keeps this share of the
// list's width, and never less than kMinContentWidth; the other columns give way down
// to kMinColumnWidth.
constexpr double kContentShare = 0.4;
constexpr int kMinContentWidth = 200;
constexpr int kMinColumnWidth = 60;
// A list row is one line of text with this much room above and below together.
constexpr int kRowPadding = 6;

QString Text(uint32_t id) { return QString::fromStdU16String(desktop_model::LoadString(id)); }
QString Q(const std::u16string& text) { return QString::fromStdU16String(text); }

// The export formats in the order every group of export items keeps, and each group's
// command ids in that order.
constexpr int kExportFormatCount = 9;
using ExportIds = std::array<int, kExportFormatCount>;
constexpr FileFormat kFormats[kExportFormatCount] = {
    FileFormat::kSms,     FileFormat::kUsms,    FileFormat::kTxtAnsi,    FileFormat::kTxtUnicode, FileFormat::kTxtUtf8,
    FileFormat::kCsvAnsi, FileFormat::kCsvUtf8, FileFormat::kAndroidXml, FileFormat::kHtml};
constexpr ExportIds kSelectionExportIds = {kCmdExportSms,     kCmdExportUsms,    kCmdExportTxtAnsi,
                                           kCmdExportTxtUnicode, kCmdExportTxtUtf8, kCmdExportCsvAnsi,
                                           kCmdExportCsvUtf8, kCmdExportAndroidXml, kCmdExportHtml};

constexpr ExportIds GroupIds(int first, int android_xml, int html) {
  return {first, first + 1, first + 2, first + 3, first + 4, first + 5, first + 6, android_xml, html};
}
constexpr ExportIds kPageExportIds = GroupIds(kCmdExportPageFirst, kCmdExportPageAndroidXml, kCmdExportPageHtml);
constexpr ExportIds kAllExportIds = GroupIds(kCmdExportAllFirst, kCmdExportAllAndroidXml, kCmdExportAllHtml);

// The document's names for a part's picture and for the icons of part lines.
constexpr char kPictureScheme[] = "picture";
constexpr char kIconScheme[] = "icon";
constexpr int kIconSize = 16;
// The Content cell's role holding the message's part count.
constexpr int kPartCountRole = Qt::UserRole + 2;

bool IsPicture(const desktop_store::StoredPart& part) {
  return QString::fromStdString(part.type).trimmed().startsWith(QLatin1String("image/"), Qt::CaseInsensitive);
}

// The name a part goes by: its own, else "part N" with its place from 1.
QString PartName(const desktop_store::StoredPart& part) {
  return part.name.empty() ? QStringLiteral("part %1").arg(part.ord + 1) : QString::fromStdString(part.name);
}

// A file name for |part| that the desktop's programs recognise: its own name, made
// safe, with the extension of its type when it has none.
std::string PartFileName(const desktop_store::StoredPart& part) {
  std::string name = formats::SafeFileNamePiece(part.name, "part" + std::to_string(part.ord + 1));
  if (name.find('.') == std::string::npos) {
    const QString type = QString::fromStdString(part.type).section(QLatin1Char(';'), 0, 0).trimmed();
    const QString suffix = QMimeDatabase().mimeTypeForName(type).preferredSuffix();
    if (!suffix.isEmpty()) name += "." + suffix.toStdString();
  }
  return name;
}

// A part line's icon for the part's kind of content.
QString IconName(const desktop_store::StoredPart& part) {
  if (part.state != formats::PartDataState::kDecoded) return QStringLiteral("broken");
  const QString type = QString::fromStdString(part.type).trimmed().toLower();
  if (type.startsWith(QLatin1String("audio/"))) return QStringLiteral("audio");
  if (type.startsWith(QLatin1String("video/"))) return QStringLiteral("video");
  if (type.startsWith(QLatin1String("image/"))) return QStringLiteral("broken");
  return QStringLiteral("file");
}

// The list's mark for a message with parts: a paper-clip-like badge with the count.
QIcon PartCountIcon(int64_t count) {
  QPixmap pixmap(kIconSize * 2, kIconSize);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(70, 110, 170));
  painter.drawRoundedRect(QRectF(0.5, 0.5, pixmap.width() - 1, pixmap.height() - 1), 4, 4);
  painter.setPen(Qt::white);
  QFont font = painter.font();
  font.setPixelSize(kIconSize - 5);
  font.setBold(true);
  painter.setFont(font);
  painter.drawText(pixmap.rect(), Qt::AlignCenter, count > 99 ? QStringLiteral("99+") : QString::number(count));
  return QIcon(pixmap);
}

int FormatIndex(const ExportIds& ids, int command) {
  for (int i = 0; i < kExportFormatCount; ++i) {
    if (ids[i] == command) return i;
  }
  return -1;
}

}  // namespace

// A page as the reader found it, handed from the worker to the window.
struct CChatledgerView::LoadedPage {
  bool loaded = false;
  bool counted = false;
  desktop_model::PagingState paging;
  korr::CSqliteVector rows;
  desktop_store::RecipientBatch recipients;
  std::vector<PagePart> parts;
  std::vector<std::pair<int64_t, int64_t>> part_counts;
  desktop_model::TranscriptStyle style = desktop_model::TranscriptStyle::kConversation;
  std::u16string error;
};

namespace {

// The parts of the page's messages the transcript shows, with each picture's size
// from its header, and the list's counts. On the reader's thread. A page whose parts
// cannot be read still shows its texts.
void LoadPageParts(korr::CSqliteDatabase& db, const korr::CSqliteVector& rows,
                   std::vector<CChatledgerView::PagePart>& shown, std::vector<std::pair<int64_t, int64_t>>& counts) {
  std::vector<int64_t> ids;
  for (size_t i = 0; i < rows.size(); ++i) ids.push_back(rows[i].GetInt64(u"msgid"));
  if (!desktop_store::CountShownParts(db, ids, counts)) counts.clear();
  if (counts.empty()) return;
  std::vector<int64_t> with_parts;
  for (const int64_t id : ids) {
    if (std::binary_search(counts.begin(), counts.end(), std::pair<int64_t, int64_t>(id, 0),
                           [](const auto& a, const auto& b) { return a.first < b.first; })) {
      with_parts.push_back(id);
    }
  }
  std::vector<desktop_store::StoredPart> parts;
  if (!desktop_store::LoadParts(db, with_parts, parts)) return;
  int64_t message = 0;
  bool text_seen = false;
  for (desktop_store::StoredPart& part : parts) {
    if (part.msg_id != message) {
      message = part.msg_id;
      text_seen = false;
    }
    if (!desktop_store::IsShownPart(part)) {
      if (part.state == formats::PartDataState::kNone &&
          QString::fromStdString(part.type).trimmed().startsWith(QLatin1String("text/plain"), Qt::CaseInsensitive)) {
        text_seen = true;
      }
      continue;
    }
    CChatledgerView::PagePart& page_part = shown.emplace_back();
    if (part.state == formats::PartDataState::kDecoded && IsPicture(part)) {
      page_part.natural = ReadPictureSize(db, part.data_id);
    }
    page_part.before_text = !text_seen;
    page_part.part = std::move(part);
  }
}

}  // namespace

CChatledgerView::CChatledgerView(korr::CSqliteDatabase& db, StoreReader& reader, UiPrompts& prompts,
                                 CMainFrame& frame, const CLeftForm& tree, QWidget* parent)
    : QWidget(parent), db_(db), reader_(reader), prompts_(prompts), frame_(frame), tree_(tree) {
  range_label_ = new QLabel(QStringLiteral("Range:"), this);
  range_ = new QComboBox(this);
  range_->setObjectName(QStringLiteral("rangeBox"));
  keyword_label_ = new QLabel(QStringLiteral("Key word:"), this);
  keyword_ = new QLineEdit(this);
  keyword_->setObjectName(QStringLiteral("keywordEdit"));
  search_ = new QPushButton(QStringLiteral("Search"), this);
  search_->setObjectName(QStringLiteral("searchButton"));
  connect(search_, &QPushButton::clicked, this, &CChatledgerView::Search);
  connect(keyword_, &QLineEdit::returnPressed, this, &CChatledgerView::Search);
  // The box is narrower than many contacts' labels; the whole label shows on hover.
  connect(range_, &QComboBox::currentIndexChanged, this, [this] { range_->setToolTip(range_->currentText()); });

  tabs_ = new QTabBar(this);
  tabs_->setObjectName(QStringLiteral("modeTabs"));
  tabs_->setExpanding(false);
  tabs_->setStyleSheet(QStringLiteral("QTabBar::tab { width: 100px; height: 30px; }"));
  tabs_->addTab(QStringLiteral("View Mode"));
  tabs_->addTab(QStringLiteral("Edit Mode"));

  viewer_ = new CSMSRichEdit(this);
  connect(viewer_, &CSMSRichEdit::RightButtonDown, this, &CChatledgerView::OnViewerMenu);
  connect(viewer_, &CSMSRichEdit::PartActivated, this, &CChatledgerView::OpenPart);
  pictures_ = new PictureLoader(db_, PictureLoader::kDefaultCacheBytes, this);
  // Pictures keep their place while they are decoded: a decoded one only repaints.
  connect(pictures_, &PictureLoader::Decoded, viewer_->viewport(), [this] { viewer_->viewport()->update(); });
  viewer_->document()->setResourceProvider([this](const QUrl& url) { return PartResource(url); });
  open_part_ = [](const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };

  list_ = new QTableWidget(0, 4, this);
  list_->setObjectName(QStringLiteral("messageList"));
  list_->setHorizontalHeaderLabels(
      {QStringLiteral("Sender"), QStringLiteral("Recipients"), QStringLiteral("Time"), QStringLiteral("Content")});
  list_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  list_->verticalHeader()->hide();
  // One line of text per row, as a list shows it, so that a page fills the screen.
  list_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  list_->verticalHeader()->setMinimumSectionSize(1);
  list_->verticalHeader()->setDefaultSectionSize(list_->fontMetrics().height() + kRowPadding);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setShowGrid(true);
  list_->setWordWrap(false);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(list_, &QWidget::customContextMenuRequested, this, &CChatledgerView::OnListMenu);
  connect(list_, &QTableWidget::cellDoubleClicked, this, [this] { EditMessage(); });
  // The transcript tab comes first.
  list_->hide();

  paging_ = new CPagingBar(this);
  paging_->setObjectName(QStringLiteral("pagingBar"));
  connect(paging_, &CPagingBar::Command, this, [this](int id) { RunCommand(id); });

  BuildListMenu();
  BuildViewerMenu();
  // The list's menu item, not a shortcut of the window: Delete in the keyword box
  // edits the keyword.
  QAction* delete_selection = ListAction(kCmdDeleteSelection);
  delete_selection->setShortcut(QKeySequence::Delete);
  delete_selection->setShortcutContext(Qt::WidgetShortcut);
  list_->addAction(delete_selection);

  // The key works whenever the item would: a menu opened with nothing selected must
  // not leave it off.
  connect(list_, &QTableWidget::itemSelectionChanged, this,
          [this, delete_selection] { delete_selection->setEnabled(list_->selectionModel()->hasSelection()); });

  connect(tabs_, &QTabBar::currentChanged, this, &CChatledgerView::OnTabChanged);
  RefreshRangeBox();
}

CChatledgerView::~CChatledgerView() = default;

void CChatledgerView::BuildListMenu() {
  list_menu_ = new QMenu(this);
  list_menu_->setObjectName(QStringLiteral("listMenu%1").arg(kIdListMenu));
  const auto add = [this](QMenu* menu, const char* text, int command, const std::u16string& help) {
    QAction* action = menu->addAction(QString::fromUtf8(text));
    action->setProperty(kCommandProperty, command);
    action->setStatusTip(Q(help));
    connect(action, &QAction::triggered, this, [this, command] { RunCommand(command); });
  };
  const auto formats = [&add](QMenu* menu, const ExportIds& ids, ExportScope scope) {
    const auto item = [&](QMenu* in, const char* text, int i) {
      add(in, text, ids[i], ExportHelp(scope, kFormats[i]));
    };
    item(menu, "SMS File(.sms)", 0);
    item(menu, "USMS File(.usms)", 1);
    QMenu* text = menu->addMenu(QStringLiteral("Text File(.txt)"));
    text->menuAction()->setStatusTip(Q(kExportMenuHelp));
    item(text, "ANSI Encoding", 2);
    item(text, "Unicode Encoding", 3);
    item(text, "UTF8 Encoding", 4);
    QMenu* csv = menu->addMenu(QStringLiteral("CSV File(.csv)"));
    csv->menuAction()->setStatusTip(Q(kExportMenuHelp));
    item(csv, "ANSI Encoding", 5);
    item(csv, "UTF8 Encoding", 6);
    item(menu, "Android XML (.xml)", 7);
    item(menu, "Web page (.html)", 8);
  };
  const auto command = [&add](QMenu* menu, const char* text, int id) { add(menu, text, id, CommandHelp(id)); };

  command(list_menu_, "Edit", kCmdEditMessage);
  command(list_menu_, "&Delete Selection", kCmdDeleteSelection);
  export_selection_ = list_menu_->addMenu(QStringLiteral("&Export Selection"));
  formats(export_selection_, kSelectionExportIds, ExportScope::kSelection);
  export_page_ = list_menu_->addMenu(QStringLiteral("Export &Current Page"));
  formats(export_page_, kPageExportIds, ExportScope::kPage);
  export_all_ = list_menu_->addMenu(QStringLiteral("Export &All Pages"));
  formats(export_all_, kAllExportIds, ExportScope::kAllPages);
  for (QMenu* menu : {export_selection_, export_page_, export_all_}) {
    menu->menuAction()->setStatusTip(Q(kExportMenuHelp));
  }
  list_menu_->addSeparator();
  command(list_menu_, "&First Page", kCmdFirstPage);
  command(list_menu_, "&Prev Page", kCmdPrevPage);
  command(list_menu_, "&Next Page", kCmdNextPage);
  command(list_menu_, "&Last Page", kCmdLastPage);
}

void CChatledgerView::BuildViewerMenu() {
  viewer_menu_ = new QMenu(this);
  viewer_menu_->setObjectName(QStringLiteral("viewerMenu%1").arg(kIdViewerMenu));
  const auto add = [this](const char* text, int command) {
    QAction* action = viewer_menu_->addAction(QString::fromUtf8(text));
    action->setProperty(kCommandProperty, command);
    action->setStatusTip(Q(CommandHelp(command)));
    connect(action, &QAction::triggered, this, [this, command] { RunCommand(command); });
  };
  add("&Copy", kCmdCopy);
  add("&Select all", kCmdSelectAll);
  viewer_menu_->addSeparator();
  add("Save Attachment As\u2026", kCmdSaveAttachment);
  add("Save All Attachments\u2026", kCmdSaveAllAttachments);
  viewer_menu_->addSeparator();
  add("&First Page", kCmdFirstPage);
  add("&Prev Page", kCmdPrevPage);
  add("&Next Page", kCmdNextPage);
  add("&Last Page", kCmdLastPage);
}

QAction* CChatledgerView::ViewerAction(int command) const {
  for (QAction* action : viewer_menu_->actions()) {
    if (action->property(kCommandProperty) == QVariant(command)) return action;
  }
  return nullptr;
}

void CChatledgerView::OnViewerMenu(const QPoint& pos) {
  ViewerAction(kCmdCopy)->setEnabled(viewer_->textCursor().hasSelection());
  menu_part_ = viewer_->PartAt(pos);
  ViewerAction(kCmdSaveAttachment)
      ->setEnabled(menu_part_ >= 0 && desktop_store::IsAttachment(parts_[static_cast<size_t>(menu_part_)].part));
  ViewerAction(kCmdSaveAllAttachments)->setEnabled(std::any_of(
      parts_.begin(), parts_.end(), [](const PagePart& p) { return desktop_store::IsAttachment(p.part); }));
  viewer_menu_->popup(QCursor::pos());
}

QAction* CChatledgerView::ListAction(int command) const {
  for (QAction* action : list_menu_->findChildren<QAction*>()) {
    if (action->property(kCommandProperty) == QVariant(command)) return action;
  }
  return nullptr;
}

void CChatledgerView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int w = width(), h = height();
  const auto centred = [](int height) { return (kSearchBarHeight - height) / 2; };
  const auto text_size = [](QLabel* label) {
    return label->fontMetrics().size(Qt::TextSingleLine, label->text());
  };

  int x = 5;
  QSize size = text_size(range_label_);
  range_label_->setGeometry(x, centred(size.height()), size.width(), size.height());
  x += size.width();
  range_->setGeometry(x, centred(20), 200, 20);
  x += 200 + 5;
  size = text_size(keyword_label_);
  keyword_label_->setGeometry(x, centred(size.height()), size.width(), size.height());
  x += size.width();
  keyword_->setGeometry(x, centred(20), 100, 20);
  x += 100 + 5;
  search_->setGeometry(x, centred(20), 75, 20);

  const int body_top = kSearchBarHeight + kTabBarHeight;
  const int body_height = std::max(0, h - CPagingBar::kHeight - body_top);
  tabs_->setGeometry(0, kSearchBarHeight, w, kTabBarHeight);
  viewer_->setGeometry(0, body_top, w, body_height);
  list_->setGeometry(0, body_top, w, body_height);
  paging_->setGeometry(0, h - CPagingBar::kHeight, w, CPagingBar::kHeight);
  SizeColumns();
  // Pictures fit the text column: a new width writes the transcript again, at the
  // same place.
  if (rendered_width_ != 0 && rendered_width_ != PictureWidth() &&
      std::any_of(parts_.begin(), parts_.end(), [](const PagePart& p) { return p.natural.isValid(); })) {
    QScrollBar* bar = viewer_->verticalScrollBar();
    const double at = bar->maximum() > 0 ? static_cast<double>(bar->value()) / bar->maximum() : 0;
    RenderTranscript();
    bar->setValue(static_cast<int>(at * bar->maximum()));
  }
  update();
}

void CChatledgerView::SizeColumns() {
  if (list_->rowCount() > 0) {
    list_->resizeColumnsToContents();
    FitColumnsBesideContent();
    return;
  }
  const int w = width();
  list_->setColumnWidth(0, static_cast<int>(0.2 * w));
  list_->setColumnWidth(1, static_cast<int>(0.2 * w));
  list_->setColumnWidth(2, kTimeColumnWidth);
  list_->setColumnWidth(3, std::max(0, static_cast<int>(0.6 * w) - kTimeColumnWidth));
}

int CChatledgerView::ListTextWidth() const {
  // The list may be hidden, its viewport not yet laid out: what the viewport will
  // be once shown, with room for the vertical scroll bar.
  return std::max(0, list_->width() - 2 * list_->frameWidth() - list_->verticalScrollBar()->sizeHint().width());
}

void CChatledgerView::FitColumnsBesideContent() {
  const int available = ListTextWidth();
  const int content_min =
      std::min(available, std::max(kMinContentWidth, available - static_cast<int>((1 - kContentShare) * available)));
  int sender = list_->columnWidth(0), recipients = list_->columnWidth(1);
  const int time = list_->columnWidth(2);
  const int room = available - content_min - time;
  if (sender + recipients > room) {
    // The narrower of the two keeps its width when it needs less than half the
    // room; the other one takes the rest.
    const int half = std::max(kMinColumnWidth, room / 2);
    if (sender <= half) {
      recipients = std::max(kMinColumnWidth, room - sender);
    } else if (recipients <= half) {
      sender = std::max(kMinColumnWidth, room - recipients);
    } else {
      sender = recipients = half;
    }
    list_->setColumnWidth(0, sender);
    list_->setColumnWidth(1, recipients);
  }
  // The message text fills the rest of the list, or runs on past it when longer.
  list_->setColumnWidth(3, std::max(list_->columnWidth(3), available - sender - recipients - time));
}

void CChatledgerView::RefreshRangeBox() {
  // The contact chosen for the next search stays chosen while the store still has it.
  // Its record is gone by now: the entry keeps the address beside it.
  const QString chosen = range_->currentData(kRangeAddressRole).toString();
  int keep = 0;
  range_->clear();
  range_->addItem(QString(), QVariant::fromValue<const desktop_model::TreeNode*>(nullptr));
  for (const desktop_model::TreeNode* node : tree_.Nodes()) {
    if (node->kind != desktop_model::TreeNodeKind::kContact) continue;
    const QString address = Q(node->key);
    range_->addItem(Q(node->label), QVariant::fromValue(node));
    range_->setItemData(range_->count() - 1, Q(node->label), Qt::ToolTipRole);
    range_->setItemData(range_->count() - 1, address, kRangeAddressRole);
    if (!chosen.isEmpty() && address == chosen) keep = range_->count() - 1;
  }
  range_->setCurrentIndex(keep);
  range_->setToolTip(keep == 0 ? QString() : range_->currentText());
}

void CChatledgerView::SetStoreEmpty(bool empty) {
  // Shown by the viewer only while it holds nothing, so a page always wins.
  viewer_->setPlaceholderText(empty ? Q(desktop_model::kEmptyStoreHint) : QString());
}

void CChatledgerView::SelectContactInRangeBox(const desktop_model::TreeNode* node) {
  for (int i = 1; i < range_->count(); ++i) {
    if (range_->itemData(i).value<const desktop_model::TreeNode*>() == node) {
      range_->setCurrentIndex(i);
      return;
    }
  }
}

void CChatledgerView::ClearPage() {
  rows_.Clear();
  recipients_ = desktop_store::RecipientBatch();
  parts_.clear();
  part_counts_.clear();
  menu_part_ = -1;
  pictures_->ForgetQueued();
  viewer_->clear();
  list_->setRowCount(0);
}

void CChatledgerView::ResetView() {
  reader_.Cancel(StoreReader::Lane::kPage);
  counting_ = false;
  ClearPage();
  query_ = {};
  paging_->SetTotal(0, 0);
}

void CChatledgerView::Search() {
  const desktop_model::TreeNode* node = range_->currentData().value<const desktop_model::TreeNode*>();
  const QString address = node ? Q(node->key) : QString();
  const QString keyword = Q(desktop_model::TrimSpaces(keyword_->text().toStdU16String()));
  ShowMessages(true, address, QString(), keyword);
}

void CChatledgerView::ShowMessages(bool recount, const QString& address, const QString& folder,
                                   const QString& keyword) {
  query_ = {address.toStdU16String(), folder.toStdU16String(), keyword.toStdU16String()};
  // The page shown belongs to another query or page: it goes at once, and nothing of
  // it can be selected, edited or deleted while the next one is read.
  ClearPage();
  counting_ = recount && desktop_store::KindOf(query_) != desktop_store::QueryKind::kNone;
  if (counting_) paging_->ClearPageLabel();
  auto page = std::make_shared<LoadedPage>();
  page->paging = paging_->State();
  reader_.Post(StoreReader::Lane::kPage, [self = QPointer<CChatledgerView>(this), page, query = query_,
                                          recount](korr::CSqliteDatabase& db,
                                                   desktop_store::QueryPlans& plans) -> StoreReader::Apply {
    LoadedPage& p = *page;
    p.loaded = desktop_model::LoadMessagePage(plans, query, recount, p.paging, p.rows, p.style, p.error, &p.counted);
    // A page whose recipients cannot be read still shows, their lines empty.
    if (p.loaded && !desktop_model::LoadPageRecipients(db, p.rows, p.recipients)) {
      p.recipients = desktop_store::RecipientBatch();
    }
    if (p.loaded) LoadPageParts(db, p.rows, p.parts, p.part_counts);
    return [self, page] {
      if (self) self->ShowPage(*page);
    };
  });
}

void CChatledgerView::ShowPage(LoadedPage& page) {
  counting_ = false;
  // A recount that got through has moved the bar to the query's last page; a failed
  // count has not touched it, and the bar shows again what it held.
  if (page.counted) {
    paging_->MutableState() = page.paging;
    paging_->UpdatePageLabel();
  } else {
    paging_->RestorePageLabel();
  }
  if (!page.loaded) {
    ShowError(Q(page.error));
    return;
  }
  rows_ = std::move(page.rows);
  recipients_ = std::move(page.recipients);
  parts_ = std::move(page.parts);
  part_counts_ = std::move(page.part_counts);
  style_ = page.style;
  FillActiveTab();
}

void CChatledgerView::FillActiveTab() {
  if (tabs_->currentIndex() == kEditModeTab) {
    FillList();
  } else {
    RenderTranscript();
  }
}

int CChatledgerView::PictureWidth() const {
  const qreal margins = 2 * viewer_->document()->documentMargin() + viewer_->IndentPixels();
  return std::max(1, viewer_->viewport()->width() - static_cast<int>(std::ceil(margins)));
}

QVariant CChatledgerView::PartResource(const QUrl& url) {
  if (url.scheme() == QLatin1String(kIconScheme)) {
    const QString kind = url.path();
    const QStyle::StandardPixmap icon = kind == QLatin1String("audio")   ? QStyle::SP_MediaVolume
                                        : kind == QLatin1String("video")  ? QStyle::SP_MediaPlay
                                        : kind == QLatin1String("broken") ? QStyle::SP_MessageBoxWarning
                                                                          : QStyle::SP_FileIcon;
    return style()->standardIcon(icon).pixmap(kIconSize, kIconSize);
  }
  bool ok = false;
  const int index = url.path().toInt(&ok);
  if (url.scheme() != QLatin1String(kPictureScheme) || !ok || index < 0 || static_cast<size_t>(index) >= parts_.size()) {
    return QPixmap(1, 1);
  }
  const PagePart& part = parts_[static_cast<size_t>(index)];
  const QSize size = FitPicture(part.natural, rendered_width_);
  QPixmap picture;
  if (pictures_->Picture(part.part.data_id, size, PartName(part.part), picture)) return picture;
  // Until it is decoded the picture's place shows a quiet grey.
  static const QPixmap waiting = [] {
    QPixmap pixmap(1, 1);
    pixmap.fill(QColor(235, 235, 235));
    return pixmap;
  }();
  return waiting;
}

void CChatledgerView::RenderTranscript() {
  viewer_->clear();
  pictures_->ForgetQueued();
  rendered_width_ = PictureWidth();
  // Each message's parts, in page order as parts_ holds them: a message's come next
  // or none do.
  size_t next_part = 0;
  std::vector<TranscriptPart> parts;
  // One edit for the whole page: the document is laid out once, not after each piece.
  QTextCursor batch(viewer_->document());
  batch.beginEditBlock();
  // The recipients came with the page; a page whose recipients could not be read
  // shows empty lines, as a message's own failure would.
  const bool detailed = style_ == desktop_model::TranscriptStyle::kDetailed;
  for (size_t i = 0; i < rows_.size(); ++i) {
    const formats::SmsMessage message = desktop_store::ReadMessageRow(rows_[i]);
    QString recipients;
    if (detailed && recipients_.Holds(message.MsgID)) {
      formats::RecipientList list;
      recipients_.Append(message.MsgID, list);
      recipients = Q(desktop_store::RecipientsLineOf(list));
    }
    parts.clear();
    for (; next_part < parts_.size() && parts_[next_part].part.msg_id == message.MsgID; ++next_part) {
      const PagePart& page_part = parts_[next_part];
      const desktop_store::StoredPart& part = page_part.part;
      TranscriptPart& shown = parts.emplace_back();
      shown.index = static_cast<int>(next_part);
      shown.before_text = page_part.before_text;
      const QString size = part.state == formats::PartDataState::kDecoded
                               ? QString::fromStdString(formats::PartSizeText(static_cast<uint64_t>(part.size)))
                               : QStringLiteral("could not be decoded");
      shown.text = PartName(part) + QStringLiteral("  \u2013  ") + QString::fromStdString(part.type) +
                   QStringLiteral("  \u2013  ") + size;
      if (page_part.natural.isValid()) {
        shown.picture = true;
        shown.size = FitPicture(page_part.natural, rendered_width_);
        shown.url = QStringLiteral("%1:%2").arg(QLatin1String(kPictureScheme)).arg(next_part);
      } else {
        // A picture whose header tells no size cannot be shown: its line says so.
        if (part.state == formats::PartDataState::kDecoded && IsPicture(part)) {
          shown.text += QStringLiteral("  \u2013  cannot be shown");
        }
        shown.url = QStringLiteral("%1:%2").arg(QLatin1String(kIconScheme), IconName(part));
      }
    }
    viewer_->AppendTranscriptMessage(message, style_, recipients, parts);
  }
  batch.endEditBlock();
  if (query_.keyword.empty()) return;
  viewer_->HighlightKeyword(Q(query_.keyword));
  QTextCursor cursor = viewer_->textCursor();
  cursor.clearSelection();
  viewer_->setTextCursor(cursor);
}

void CChatledgerView::FillList() {
  list_->setRowCount(0);
  if (rows_.empty()) return;
  // Without recipients the rows still show; their column stays empty as for a
  // message whose recipients cannot be read.
  list_->setRowCount(static_cast<int>(rows_.size()));
  for (size_t i = 0; i < rows_.size(); ++i) {
    const desktop_model::ListRowText text = desktop_model::ListRow(recipients_, rows_[i]);
    const QString cells[4] = {Q(text.sender), Q(text.recipients), Q(text.time), Q(text.content)};
    for (int column = 0; column < 4; ++column) {
      auto* item = new QTableWidgetItem(cells[column]);
      item->setData(kPageRowRole, static_cast<int>(i));
      list_->setItem(static_cast<int>(i), column, item);
    }
    const auto counted = std::lower_bound(part_counts_.begin(), part_counts_.end(), text.msg_id,
                                          [](const auto& entry, int64_t id) { return entry.first < id; });
    if (counted != part_counts_.end() && counted->first == text.msg_id) {
      QTableWidgetItem* content = list_->item(static_cast<int>(i), 3);
      content->setIcon(PartCountIcon(counted->second));
      content->setData(kPartCountRole, QVariant::fromValue<qint64>(counted->second));
      content->setToolTip(counted->second == 1 ? QStringLiteral("1 attachment")
                                               : QStringLiteral("%1 attachments").arg(counted->second));
    }
  }
  SizeColumns();
  // Every page starts at its first row and its left edge, wherever the last one
  // was scrolled to.
  list_->scrollToTop();
  list_->horizontalScrollBar()->setValue(0);
}

void CChatledgerView::OnTabChanged(int index) {
  BusyCursor busy;
  if (index == kViewModeTab) {
    if (viewer_->document()->isEmpty()) RenderTranscript();
    viewer_->show();
    list_->hide();
    return;
  }
  if (list_->rowCount() == 0) FillList();
  viewer_->hide();
  list_->show();
}

std::vector<int> CChatledgerView::SelectedRows() const {
  std::vector<int> rows;
  for (const QModelIndex& index : list_->selectionModel()->selectedRows()) rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

void CChatledgerView::UpdateListMenu() {
  const size_t selected = SelectedRows().size();
  ListAction(kCmdDeleteSelection)->setEnabled(selected > 0);
  export_selection_->menuAction()->setEnabled(selected > 0);
  ListAction(kCmdEditMessage)->setEnabled(selected == 1);
  export_page_->menuAction()->setEnabled(!rows_.empty());
  export_all_->menuAction()->setEnabled(!rows_.empty());
}

void CChatledgerView::OnListMenu(const QPoint& pos) {
  UpdateListMenu();
  list_menu_->popup(list_->viewport()->mapToGlobal(pos));
}

bool CChatledgerView::RunCommand(int command) {
  switch (command) {
    case kIdFirstPageButton:
    case kCmdFirstPage:
    case kIdPrevPageButton:
    case kCmdPrevPage:
    case kIdNextPageButton:
    case kCmdNextPage:
    case kIdLastPageButton:
    case kCmdLastPage:
      // Until a new query is counted the bar still holds the last one's pages.
      if (counting_) return true;
      break;
  }
  switch (command) {
    case kIdFirstPageButton:
    case kCmdFirstPage:
      Page(paging_->FirstPage());
      return true;
    case kIdPrevPageButton:
    case kCmdPrevPage:
      Page(paging_->PrevPage());
      return true;
    case kIdNextPageButton:
    case kCmdNextPage:
      Page(paging_->NextPage());
      return true;
    case kIdLastPageButton:
    case kCmdLastPage:
      Page(paging_->LastPage());
      return true;
    case kCmdDeleteSelection:
      DeleteSelection();
      return true;
    case kCmdEditMessage:
      EditMessage();
      return true;
    case kCmdCopy:
      viewer_->copy();
      return true;
    case kCmdSelectAll:
      viewer_->setFocus();
      viewer_->selectAll();
      return true;
    case kCmdSaveAttachment:
      SaveAttachmentAs();
      return true;
    case kCmdSaveAllAttachments:
      SaveAllAttachments();
      return true;
  }
  if (int i = FormatIndex(kSelectionExportIds, command); i >= 0) {
    ExportSelection(kFormats[i]);
    return true;
  }
  if (int i = FormatIndex(kPageExportIds, command); i >= 0) {
    ExportPage(kFormats[i]);
    return true;
  }
  if (int i = FormatIndex(kAllExportIds, command); i >= 0) {
    ExportAllPages(kFormats[i]);
    return true;
  }
  return false;
}

void CChatledgerView::Page(bool changed) {
  if (!changed) return;
  ShowMessages(false, Q(query_.address), Q(query_.folder), Q(query_.keyword));
}

void CChatledgerView::DeleteSelection() {
  const std::vector<int> selected = SelectedRows();
  if (selected.empty()) return;
  if (!prompts_.Question(this, Text(desktop_model::kIdsAppTitle),
                         Q(desktop_model::DeleteMessagesQuestion(static_cast<int64_t>(selected.size()))))) {
    return;
  }
  std::vector<int64_t> ids;
  for (int row : selected) {
    const int page_row = list_->item(row, 0)->data(kPageRowRole).toInt();
    ids.push_back(desktop_store::ReadMessageRow(rows_[page_row]).MsgID);
  }
  const bool deleted = reader_.RunWrite([this, &ids] { return desktop_store::DeleteMessages(db_, ids); });
  if (!deleted) {
    ShowError(Q(db_.LastError()));
    return;
  }
  ShowMessages(true, Q(query_.address), Q(query_.folder), Q(query_.keyword));
  emit MessagesChanged();
}

void CChatledgerView::EditMessage() {
  const int row = list_->currentRow();
  QTableWidgetItem* item = row >= 0 ? list_->item(row, 0) : nullptr;
  if (!item) return;
  korr::CSqliteMap& page_row = rows_[item->data(kPageRowRole).toInt()];
  CEditSMSForm form(db_, desktop_store::ReadMessageRow(page_row), window());
  if (!prompts_.EditMessage(form)) return;
  const std::u16string& text = form.EditedText();
  const int64_t msg_id = form.Message().MsgID;
  const bool updated =
      reader_.RunWrite([this, msg_id, &text] { return desktop_store::UpdateMessageText(db_, msg_id, text); });
  if (!updated) {
    ShowError(Q(db_.LastError()));
    return;
  }
  list_->item(row, 3)->setText(Q(text));
  // Later renders and exports of this page read the row, not the store.
  page_row.SetText(u"subject", Q(text).toStdString());
  viewer_->clear();
  emit MessagesChanged();
}

void CChatledgerView::ExportSelection(FileFormat format) {
  desktop_jobs::ExportMessageSet rows;
  for (int row : SelectedRows()) rows.AddRow(rows_.Shared(list_->item(row, 0)->data(kPageRowRole).toInt()));
  if (rows.empty()) return;
  desktop_jobs::LoadedRows loaded(rows);
  Export(loaded, format, query_);
}

void CChatledgerView::ExportPage(FileFormat format) {
  if (rows_.empty()) return;
  desktop_jobs::LoadedRows loaded(rows_);
  Export(loaded, format, query_);
}

void CChatledgerView::ExportAllPages(FileFormat format) {
  if (desktop_store::KindOf(query_) == desktop_store::QueryKind::kNone) return;
  PostExportListing(reader_, db_, this,
                    {[query = query_](desktop_store::QueryPlans& plans, std::vector<int64_t>& ids) {
                       return desktop_store::PlannedQueryIds(plans, query, ids);
                     },
                     [this](const std::u16string& error) { ShowError(Q(error)); },
                     [this, query = query_, format](desktop_jobs::ExportRows& rows) { Export(rows, format, query); }});
}

void CChatledgerView::Export(desktop_jobs::ExportRows& rows, FileFormat format,
                             const desktop_store::MessageQuery& query) {
  formats::MessageFile file(format);
  // What a search found is exported with its hits marked, as the viewer shows them.
  if (desktop_store::KindOf(query) == desktop_store::QueryKind::kKeyword) file.MarkKeyword(query.keyword);
  frame_.RunExport(rows, file);
}

void CChatledgerView::OpenPart(int index) {
  if (index < 0 || static_cast<size_t>(index) >= parts_.size()) return;
  const desktop_store::StoredPart& part = parts_[static_cast<size_t>(index)].part;
  if (!desktop_store::IsAttachment(part)) return;
  // A copy of its own for the program, which may keep it open after the window closes.
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::TempLocation) +
                         QStringLiteral("/Chatledger-%1").arg(QCoreApplication::applicationPid());
  if (!QDir().mkpath(folder)) {
    ShowError(QStringLiteral("create folder error, ") + folder);
    return;
  }
  std::string saved;
  std::u16string error;
  const bool written = reader_.RunWrite([&] {
    return desktop_jobs::SaveAttachment(db_, part, folder.toStdString(), PartFileName(part), saved, error);
  });
  if (!written) {
    ShowError(Q(error));
    return;
  }
  const QString path = folder + QLatin1Char('/') + QString::fromStdString(saved);
  if (!open_part_(path)) ShowError(QStringLiteral("No program opens ") + path);
}

void CChatledgerView::SaveAttachmentAs() {
  if (menu_part_ < 0 || static_cast<size_t>(menu_part_) >= parts_.size()) return;
  const desktop_store::StoredPart part = parts_[static_cast<size_t>(menu_part_)].part;
  if (!desktop_store::IsAttachment(part)) return;
  // The dialog asks before a file is replaced.
  const QString path = prompts_.SaveFile(this, QStringLiteral("All Files (*)"),
                                         QString::fromStdString(PartFileName(part)), QString());
  if (path.isEmpty()) return;
  std::u16string error;
  if (!reader_.RunWrite([&] { return desktop_jobs::SaveAttachmentAs(db_, part, path.toStdString(), error); })) {
    ShowError(Q(error));
  }
}

void CChatledgerView::SaveAllAttachments() {
  std::vector<desktop_store::StoredPart> parts;
  for (const PagePart& page_part : parts_) {
    if (desktop_store::IsAttachment(page_part.part)) parts.push_back(page_part.part);
  }
  if (parts.empty()) return;
  const QString folder = prompts_.ChooseFolder(this);
  if (folder.isEmpty()) return;
  // Named as the command line names them, and never over a file already there.
  size_t saved = 0;
  std::u16string error;
  const bool ok = reader_.RunWrite(
      [&] { return desktop_jobs::SaveAttachments(db_, parts, folder.toStdString(), nullptr, saved, error); });
  if (!ok) {
    ShowError(Q(error));
    return;
  }
  prompts_.Information(this, Text(desktop_model::kIdsAppTitle),
                       QStringLiteral("Saved %1 in %2.")
                           .arg(saved == 1 ? QStringLiteral("1 attachment") : QStringLiteral("%1 attachments").arg(saved),
                                folder));
}

void CChatledgerView::ShowError(const QString& text) { prompts_.Error(this, Text(desktop_model::kIdsAppTitle), text); }

}  // namespace desktop_ui
