// The main window's right pane: the current query (a contact, a folder or a keyword
// search), its current page of messages in a transcript tab and a list tab, the
// search bar above them and the paging bar below.
#pragma once

#include <QSize>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

#include "desktop/jobs/export_job.h"
#include "desktop/model/folder_tree.h"
#include "desktop/model/message_page.h"
#include "formats/message_file.h"
#include "desktop/store/message_queries.h"
#include "desktop/store/message_parts.h"
#include "desktop/store/recipient_batch.h"
#include "desktop/store/sqlite_database.h"
#include "desktop/ui/store_reader.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabBar;
class QTableWidget;
class QUrl;

namespace desktop_ui {

class CLeftForm;
class CMainFrame;
class CPagingBar;
class CSMSRichEdit;
class PictureLoader;
class UiPrompts;

// The list menu's own commands; the export ids of the selection are the File menu's.
inline constexpr int kIdListMenu = 225;
inline constexpr int kCmdDeleteSelection = 32783;
inline constexpr int kCmdFirstPage = 32787;
inline constexpr int kCmdPrevPage = 32788;
inline constexpr int kCmdNextPage = 32789;
inline constexpr int kCmdLastPage = 32790;
inline constexpr int kCmdEditMessage = 32791;
// The export ids of the current page and of all pages: seven in a row from the first,
// then one for each format added later.
inline constexpr int kCmdExportPageFirst = 32809;
inline constexpr int kCmdExportAllFirst = 32816;
inline constexpr int kCmdExportPageAndroidXml = 32826;
inline constexpr int kCmdExportPageHtml = 32827;
inline constexpr int kCmdExportAllAndroidXml = 32828;
inline constexpr int kCmdExportAllHtml = 32829;
// The viewer menu's attachment commands.
inline constexpr int kCmdSaveAttachment = 32840;
inline constexpr int kCmdSaveAllAttachments = 32841;

class CChatledgerView final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kSearchBarHeight = 25;
  static constexpr int kTabBarHeight = 30;
  static constexpr int kViewModeTab = 0;
  static constexpr int kEditModeTab = 1;

  // |db|, |reader|, |prompts|, |frame| (which runs the exports) and |tree| (which the
  // Range box mirrors) outlive the pane. |db| takes the pane's writes and |reader| its
  // reads.
  CChatledgerView(korr::CSqliteDatabase& db, StoreReader& reader, UiPrompts& prompts, CMainFrame& frame,
                  const CLeftForm& tree, QWidget* parent = nullptr);
  ~CChatledgerView() override;

  // Makes the texts the current query and asks |reader| for its current page: the pane
  // empties at once and shows the page when it arrives. |recount| for a new query,
  // which then opens on its last page; paging waits until it is counted.
  void ShowMessages(bool recount, const QString& address, const QString& folder, const QString& keyword);
  // The Range box's entries again from the tree's contacts, with the empty one chosen.
  void RefreshRangeBox();
  // No query, no rows, nothing to page.
  void ResetView();
  // Chooses the Range box entry of |node|; nothing when it has none.
  void SelectContactInRangeBox(const desktop_model::TreeNode* node);
  // The Search button: the chosen contact and the trimmed keyword as a new query.
  void Search();
  // Runs one of the pane's commands (paging, list menu); false for an unknown id.
  bool RunCommand(int command);

  // Sets the list menu's items enabled as the selection and the page allow.
  void UpdateListMenu();
  // Whether the store held no message at the tree's last reading: the pane then says
  // how to bring some in.
  void SetStoreEmpty(bool empty);

  const desktop_store::MessageQuery& Query() const { return query_; }
  const korr::CSqliteVector& PageRows() const { return rows_; }
  desktop_model::TranscriptStyle Style() const { return style_; }

  QTabBar* Tabs() const { return tabs_; }
  QTableWidget* List() const { return list_; }
  CSMSRichEdit* Viewer() const { return viewer_; }
  QComboBox* RangeBox() const { return range_; }
  QLineEdit* KeywordEdit() const { return keyword_; }
  QPushButton* SearchButton() const { return search_; }
  CPagingBar* PagingBar() const { return paging_; }
  QMenu* ListMenu() const { return list_menu_; }
  QMenu* ViewerMenu() const { return viewer_menu_; }
  // The list menu's item of |command|.
  QAction* ListAction(int command) const;
  // The viewer menu's item of |command|.
  QAction* ViewerAction(int command) const;

  // Writes the current page into the viewer and marks the query's keyword.
  void RenderTranscript();

  // A part of the page the transcript shows beside the texts.
  struct PagePart {
    desktop_store::StoredPart part;
    QSize natural;             // a picture's size as its header tells it; invalid for other parts
    bool before_text = false;  // comes before the message's first text part
  };
  const std::vector<PagePart>& PageParts() const { return parts_; }
  PictureLoader& Pictures() const { return *pictures_; }
  // How the pane hands a part's temporary copy to the desktop's program for it; tests
  // record the path instead.
  void SetPartOpener(std::function<bool(const QString& path)> opener) { open_part_ = std::move(opener); }
  // Opens the page's part |index| with the desktop's program for its type.
  void OpenPart(int index);

 signals:
  // Messages were deleted or changed: the tree's counts and contacts are out of date.
  void MessagesChanged();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct LoadedPage;

  // Shows a page the reader loaded, or its error.
  void ShowPage(LoadedPage& page);
  void ClearPage();
  void BuildListMenu();
  void BuildViewerMenu();
  void OnViewerMenu(const QPoint& pos);
  void SaveAttachmentAs();
  void SaveAllAttachments();
  // The widest a picture may be: the transcript's text column.
  int PictureWidth() const;
  // The document's image for |url|: a picture (cached, or a placeholder while it is
  // decoded) or a part line's icon.
  QVariant PartResource(const QUrl& url);
  // The message dialog for the list row at the selection mark; stores a changed text.
  void EditMessage();
  void FillList();
  void FillActiveTab();
  void OnTabChanged(int index);
  void OnListMenu(const QPoint& pos);
  void SizeColumns();
  // After the columns took their texts' widths: narrows sender and recipients where
  // they would leave the message text too little room.
  void FitColumnsBesideContent();
  int ListTextWidth() const;
  void Page(bool changed);
  void DeleteSelection();
  // The list's selected rows in ascending row order.
  std::vector<int> SelectedRows() const;
  void ExportSelection(formats::FileFormat format);
  void ExportPage(formats::FileFormat format);
  void ExportAllPages(formats::FileFormat format);
  // |query| is the one |rows| came from: a search's hits are marked.
  void Export(desktop_jobs::ExportRows& rows, formats::FileFormat format, const desktop_store::MessageQuery& query);
  void ShowError(const QString& text);

  korr::CSqliteDatabase& db_;
  StoreReader& reader_;
  UiPrompts& prompts_;
  CMainFrame& frame_;
  const CLeftForm& tree_;

  desktop_store::MessageQuery query_;
  korr::CSqliteVector rows_;
  // The page's recipients, read with it; empty when they could not be read.
  desktop_store::RecipientBatch recipients_;
  // The page's parts the transcript shows, message by message in page order, and how
  // many each message has (sorted by id) for the list.
  std::vector<PagePart> parts_;
  std::vector<std::pair<int64_t, int64_t>> part_counts_;
  // The part the viewer menu was opened over; -1 for none.
  int menu_part_ = -1;
  // The picture width the transcript was written for.
  int rendered_width_ = 0;
  std::function<bool(const QString& path)> open_part_;
  PictureLoader* pictures_ = nullptr;
  // A new query's count is on its way: there is nothing to page through yet.
  bool counting_ = false;
  desktop_model::TranscriptStyle style_ = desktop_model::TranscriptStyle::kConversation;

  QLabel* range_label_ = nullptr;
  QComboBox* range_ = nullptr;
  QLabel* keyword_label_ = nullptr;
  QLineEdit* keyword_ = nullptr;
  QPushButton* search_ = nullptr;
  QTabBar* tabs_ = nullptr;
  CSMSRichEdit* viewer_ = nullptr;
  QTableWidget* list_ = nullptr;
  CPagingBar* paging_ = nullptr;
  QMenu* list_menu_ = nullptr;
  QMenu* viewer_menu_ = nullptr;
  QMenu* export_selection_ = nullptr;
  QMenu* export_page_ = nullptr;
  QMenu* export_all_ = nullptr;
};

}  // namespace desktop_ui
