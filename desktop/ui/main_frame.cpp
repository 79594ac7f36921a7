#include "desktop/ui/main_frame.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QScrollBar>
#include <QSplitter>
#include <QTreeWidget>
#include <QStatusBar>
#include <thread>

#include "desktop/jobs/import_job.h"
#include "desktop/model/string_table.h"
#include "desktop/store/import.h"
#include "desktop/store/message_queries.h"
#include "desktop/store/query_plans.h"
#include "desktop/store/search_file/builder.h"
#include "desktop/store/store_file.h"
#include "desktop/ui/chatledger_view.h"
#include "desktop/ui/command_help.h"
#include "desktop/ui/command_ids.h"
#include "desktop/ui/export_listing.h"
#include "desktop/ui/progress_view.h"
#include "desktop/ui/store_reader.h"
#include "desktop/ui/tree_pane.h"
#include "desktop/ui/ui_prompts.h"
#include "desktop/ui/window_state.h"
#include "widgets/about_box.h"
#include "widgets/window_focus.h"

namespace desktop_ui {
namespace {

using formats::FileFormat;

constexpr char kCommandProperty[] = "command";

QString Text(uint32_t id) { return QString::fromStdU16String(desktop_model::LoadString(id)); }
QString Q(const std::u16string& text) { return QString::fromStdU16String(text); }

constexpr char kProgramName[] = "Chatledger";

std::tm LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

// A speech bubble with three lines of text, drawn here so that the program carries
// no picture files.
QIcon FrameIcon() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath bubble;
  bubble.addRoundedRect(QRectF(2, 3, 28, 20), 5, 5);
  bubble.moveTo(8, 22);
  bubble.lineTo(7, 30);
  bubble.lineTo(15, 22);
  painter.fillPath(bubble.simplified(), QColor(0, 48, 115));
  painter.setPen(QPen(Qt::white, 2));
  for (int y : {9, 13, 17}) painter.drawLine(7, y, y == 17 ? 18 : 25, y);
  return QIcon(pixmap);
}

}  // namespace

CMainFrame::CMainFrame(korr::CSqliteDatabase& db, UiPrompts& prompts, QWidget* parent)
    : QMainWindow(parent),
      db_(db),
      prompts_(prompts),
      reader_(std::make_unique<StoreReader>(db)),
      clock_(LocalNow),
      progress_tick_(CProgressView::kDefaultTick) {
  setWindowTitle(Text(desktop_model::kIdsAppTitle));
  setWindowIcon(FrameIcon());

  // One pane that this frame alone writes: Qt's own status tips are turned away in
  // event() so that they cannot race the help shown here.
  status_ = new QLabel(Text(desktop_model::kIdsReady));
  status_->setObjectName(QStringLiteral("statusText"));
  statusBar()->addWidget(status_, 1);

  BuildMenus();

  splitter_ = new QSplitter(Qt::Horizontal, this);
  splitter_->setObjectName(QStringLiteral("splitter"));
  splitter_->setFrameShape(QFrame::StyledPanel);
  splitter_->setFrameShadow(QFrame::Sunken);
  left_ = new CLeftForm(db_, *reader_, prompts_, splitter_);
  left_->setObjectName(QStringLiteral("leftPane"));
  view_ = new CChatledgerView(db_, *reader_, prompts_, *this, *left_, splitter_);
  view_->setObjectName(QStringLiteral("rightPane"));
  splitter_->addWidget(left_);
  splitter_->addWidget(view_);
  // The tree starts at its default width and keeps whatever width it has when the
  // window changes size: the message pane takes all of the difference.
  splitter_->setStretchFactor(0, 0);
  splitter_->setStretchFactor(1, 1);
  splitter_->setSizes({kLeftPaneWidth, kLeftPaneWidth * 4});
  setCentralWidget(splitter_);
  fit_tree_width_ = !HasSavedSplitter();
  // Where the user puts the splitter, it stays.
  connect(splitter_, &QSplitter::splitterMoved, this, [this] { fit_tree_width_ = false; });
  RestoreFrameState(*this, *splitter_);
  FollowMenuHelp();
  // The counts and contacts follow every change of the store the window makes: an
  // import, a deletion or an edit in the list, the tree's own deletion. The Range box
  // holds the tree's records, so it follows every rebuild.
  connect(this, &CMainFrame::ImportFinished, left_, &CLeftForm::BuildTree);
  connect(view_, &CChatledgerView::MessagesChanged, left_, &CLeftForm::BuildTree);
  connect(left_, &CLeftForm::TreeBuilt, view_, &CChatledgerView::RefreshRangeBox);
  connect(left_, &CLeftForm::TreeBuilt, this, [this] { view_->SetStoreEmpty(left_->StoreEmpty()); });
  connect(left_, &CLeftForm::TreeBuilt, this, &CMainFrame::FitTreeWidth);
  connect(left_, &CLeftForm::ShowMessagesRequested, view_, &CChatledgerView::ShowMessages);
  connect(left_, &CLeftForm::SelectContactInRangeBox, view_, &CChatledgerView::SelectContactInRangeBox);
  connect(left_, &CLeftForm::ContactDeleted, view_, &CChatledgerView::ResetView);
}

CMainFrame::~CMainFrame() {
  // The panes go first: nothing of theirs is applied once they are gone, and the
  // reader they borrow outlives them.
  delete splitter_;
  splitter_ = nullptr;
  left_ = nullptr;
  view_ = nullptr;
}

QAction* CMainFrame::AddCommand(QMenu* menu, const char* text, int command, const std::u16string& help) {
  QAction* action = menu->addAction(QString::fromUtf8(text));
  action->setProperty(kCommandProperty, command);
  action->setStatusTip(Q(help));
  return action;
}

void CMainFrame::BuildMenus() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));

  QMenu* import = file->addMenu(QStringLiteral("Import(&I)"));
  import->menuAction()->setStatusTip(Q(kImportMenuHelp));
  const auto import_item = [this, import](const char* text, int command, FileFormat format) {
    connect(AddCommand(import, text, command, CommandHelp(command)), &QAction::triggered, this, [this, format] {
      formats::MessageFile message_file(format);
      RunImport(message_file);
    });
  };
  import_item("SMS File(.sms)", kCmdImportSms, FileFormat::kSms);
  import_item("USMS File(.usms)", kCmdImportUsms, FileFormat::kUsms);
  import_item("Android XML (.xml)", kCmdImportAndroidXml, FileFormat::kAndroidXml);

  QMenu* export_menu = file->addMenu(QStringLiteral("Export(&E)"));
  export_menu->menuAction()->setStatusTip(Q(kExportMenuHelp));
  const auto export_item = [this](QMenu* menu, const char* text, int command, FileFormat format) {
    connect(AddCommand(menu, text, command, ExportHelp(ExportScope::kStore, format)), &QAction::triggered, this,
            [this, format] { ExportAll(format); });
  };
  export_item(export_menu, "SMS File(.sms)", kCmdExportSms, FileFormat::kSms);
  export_item(export_menu, "USMS File(.usms)", kCmdExportUsms, FileFormat::kUsms);
  QMenu* text = export_menu->addMenu(QStringLiteral("Text File(.txt)"));
  text->menuAction()->setStatusTip(QStringLiteral("Write every stored message to a text file"));
  export_item(text, "ANSI Encoding", kCmdExportTxtAnsi, FileFormat::kTxtAnsi);
  export_item(text, "Unicode Encoding", kCmdExportTxtUnicode, FileFormat::kTxtUnicode);
  export_item(text, "UTF8 Encoding", kCmdExportTxtUtf8, FileFormat::kTxtUtf8);
  QMenu* csv = export_menu->addMenu(QStringLiteral("CSV File(.csv)"));
  csv->menuAction()->setStatusTip(QStringLiteral("Write every stored message to a spreadsheet file"));
  export_item(csv, "ANSI Encoding", kCmdExportCsvAnsi, FileFormat::kCsvAnsi);
  export_item(csv, "UTF8 Encoding", kCmdExportCsvUtf8, FileFormat::kCsvUtf8);
  export_item(export_menu, "Android XML (.xml)", kCmdExportAndroidXml, FileFormat::kAndroidXml);
  export_item(export_menu, "Web page (.html)", kCmdExportHtml, FileFormat::kHtml);

  file->addSeparator();
  // Exactly what the close box does, prompts included once there are any.
  connect(AddCommand(file, "E&xit", kCmdAppExit, CommandHelp(kCmdAppExit)), &QAction::triggered, this,
          &QWidget::close);

  QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
  const QString about = shared_widgets::AboutCaption(QString::fromUtf8(kProgramName));
  connect(AddCommand(help, ("&" + about.toStdString()).c_str(), kCmdAppAbout, CommandHelp(kCmdAppAbout)),
          &QAction::triggered, this, &CMainFrame::ShowAbout);
}

void CMainFrame::FollowMenuHelp() {
  for (QMenu* menu : findChildren<QMenu*>()) {
    connect(menu, &QMenu::hovered, this, &CMainFrame::ShowHelpOf);
    // Submenus close while their parent stays open; only a whole menu going away
    // brings the idle text back.
    if (qobject_cast<QMenu*>(menu->parent()) == nullptr) {
      connect(menu, &QMenu::aboutToHide, this, [this] { status_->setText(Text(desktop_model::kIdsReady)); });
    }
  }
}

void CMainFrame::ShowHelpOf(QAction* action) { status_->setText(action->statusTip()); }

void CMainFrame::ShowAbout() {
  const std::u16string store = store_path_.empty() ? desktop_store::DefaultStorePath() : store_path_;
  const QString program = QString::fromUtf8(kProgramName);
  prompts_.Information(this, shared_widgets::AboutCaption(program),
                       shared_widgets::AboutText({program, QStringLiteral(SMSKEEP_VERSION), {{QStringLiteral("Store"), Q(store)}}}));
}

void CMainFrame::FitTreeWidth() {
  if (!fit_tree_width_) return;
  const QTreeWidget* tree = left_->Tree();
  // The column already holds its widest label; around it go the tree's frame and the
  // scroll bar that a long contact list shows.
  const int wanted = tree->header()->sectionSize(0) + 2 * tree->frameWidth() +
                     tree->verticalScrollBar()->sizeHint().width();
  // The splitter may not be laid out yet; the window's width is known.
  const int room = width();
  const int tree_width = std::min(std::max(kLeftPaneWidth, wanted), std::max(kLeftPaneWidth, room / 3));
  // Only ever wider: the first import of a new store brings the long labels.
  if (tree_width <= splitter_->sizes().value(0)) return;
  splitter_->setSizes({tree_width, std::max(0, room - tree_width)});
}

QAction* CMainFrame::CommandAction(int command) const {
  for (QAction* action : menuBar()->findChildren<QAction*>()) {
    if (action->property(kCommandProperty) == QVariant(command)) return action;
  }
  return nullptr;
}

QString CMainFrame::StatusText() const { return status_->text(); }

bool CMainFrame::event(QEvent* event) {
  if (event->type() == QEvent::StatusTip) return true;
  return QMainWindow::event(event);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  SaveFrameState(*this, *splitter_);
  QMainWindow::closeEvent(event);
}

template <typename Progress>
void CMainFrame::ShowProgress(Progress& progress, const QString& title) {
  CProgressView view(progress.done, progress.total, progress.current, progress.result, prompts_, this);
  view.setWindowTitle(title);
  view.SetTickInterval(progress_tick_);
  view.exec();
  // The result box and the window under it have closed together.
  shared_widgets::ActivateAgain(this);
}

void CMainFrame::RunImport(formats::MessageFile& file) {
  const QString path = prompts_.OpenFile(this, QString::fromStdU16String(file.info().filter_label));
  if (path.isEmpty()) return;

  desktop_store::ImportProgress progress;
  const std::u16string chosen = path.toStdU16String();
  std::thread worker([this, &chosen, &file, &progress] {
    desktop_jobs::RunImportWorker(db_, chosen, file.io(), progress);
  });
  ShowProgress(progress, QStringLiteral("Importing ") + QFileInfo(path).fileName());
  // The window closes only after done, so the worker has nothing left to do; joining
  // releases the thread at once.
  worker.join();
  if (search_file_) search_file_->Imported(progress.search_file);
  // Where the boxes stood, the frame is drawn again now, not after the tree has
  // read the grown store.
  repaint();
  emit ImportFinished();
}

void CMainFrame::RunExport(desktop_jobs::ExportRows& rows, formats::MessageFile& file) {
  const QString name = QString::fromStdU16String(formats::DefaultMessageFileName(formats::Program::kDesktop, clock_()));
  const QString pattern = QString::fromStdU16String(file.info().pattern);
  const QString path = prompts_.SaveFile(this, QString::fromStdU16String(file.info().filter_label), name,
                                         pattern.mid(pattern.indexOf(u'.') + 1));
  if (path.isEmpty()) return;

  desktop_jobs::ExportProgress progress;
  const std::u16string chosen = path.toStdU16String();
  std::thread worker([this, &chosen, &file, &rows, &progress] {
    desktop_jobs::RunExportWorker(db_, chosen, file.io(), rows, progress);
  });
  ShowProgress(progress, QStringLiteral("Exporting ") + QFileInfo(path).fileName());
  worker.join();
}

void CMainFrame::ExportAll(FileFormat format) {
  PostExportListing(*reader_, db_, this,
                    {desktop_store::PlannedAllMessageIds,
                     [this](const std::u16string& error) {
                       prompts_.Error(this, Text(desktop_model::kIdsAppTitle),
                                      QStringLiteral("Error occurred while exporting, ") +
                                          QString::fromStdU16String(error));
                     },
                     [this, format](desktop_jobs::ExportRows& rows) {
                       formats::MessageFile file(format);
                       RunExport(rows, file);
                     }});
}

}  // namespace desktop_ui
