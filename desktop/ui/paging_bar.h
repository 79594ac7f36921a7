// The strip under the message list: which rows of the query are on screen, and the
// four buttons that move between pages.
#pragma once

#include <QPixmap>
#include <QWidget>
#include <optional>

#include "desktop/model/paging.h"
#include "desktop/ui/skinned_form.h"

namespace desktop_ui {

class CTransBtn;
class CTransLabel;

// The buttons' control ids; they reach the message pane as commands of these numbers.
inline constexpr int kIdFirstPageButton = 1001;
inline constexpr int kIdPrevPageButton = 1002;
inline constexpr int kIdNextPageButton = 1003;
inline constexpr int kIdLastPageButton = 1004;

// The buttons' pictures by their bitmap numbers.
inline constexpr int kBmpPrevPage = 219;
inline constexpr int kBmpFirstPage = 220;
inline constexpr int kBmpLastPage = 221;
inline constexpr int kBmpNextPage = 222;
inline constexpr int kPagingIconSize = 16;

// A blue rounded square with a white chevron glyph, drawn here so that the program
// carries no picture files; a null pixmap for any other number.
QPixmap PagingIcon(int bitmap);

class CPagingBar final : public QWidget {
  Q_OBJECT

 public:
  // The row of buttons and label at the label's narrowest; it widens with the label
  // and stays centred.
  static constexpr int kRowWidth = 400;
  static constexpr int kHeight = 25;
  // The least room between the label's text and the buttons either side.
  static constexpr int kTextGap = 10;

  explicit CPagingBar(QWidget* parent = nullptr);

  // Each moves the state as PagingState does and rewrites the label; the page moves
  // return whether the page changed.
  void SetTotal(int32_t page_size, int32_t count);
  bool FirstPage();
  bool PrevPage();
  bool NextPage();
  bool LastPage();

  const desktop_model::PagingState& State() const { return state_; }
  // For a load that moves the state itself; UpdatePageLabel shows the result.
  desktop_model::PagingState& MutableState() { return state_; }
  void UpdatePageLabel();
  // While a new query is counted the old one's numbers would mislead: the label is
  // empty until UpdatePageLabel, or until RestorePageLabel brings back what it showed
  // (a count that failed has not moved the bar).
  void ClearPageLabel();
  void RestorePageLabel();
  CTransLabel* Label() const { return label_; }
  CTransBtn* Button(int id) const;
  // The label's width for its current text, and the whole row's.
  int LabelWidth() const;
  int RowWidth() const;

 signals:
  // A button was pressed; |id| is its control id.
  void Command(int id);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool Changed(bool changed);
  void SetLabelText(const QString& text);
  void LayoutRow();

  desktop_model::PagingState state_;
  CTransForm surface_;
  CTransLabel* label_ = nullptr;
  std::optional<QString> cleared_label_;
  CTransBtn* buttons_[4] = {};
};

}  // namespace desktop_ui
