/*
 * Draws the paging bar: four buttons with painted chevron icons, a centred label holding
 * PagingState's text, and a skinned background. Page moves go to the state, and the label is
 * rewritten only when the page changed. Each label change lays the row out again, because the
 * label widens with its text and the row stays centred. Button presses leave as Command with the
 * button's control id.
 */
#include "desktop/ui/paging_bar.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "desktop/ui/skinned_form_button.h"
#include "desktop/ui/skinned_form_label.h"

namespace desktop_ui {
namespace {

// Dynamic property tagging each button with its control id, so Button() can find it.
constexpr char kCommandProperty[] = "command";
constexpr int kButtonGap = 50;
// The label's narrowest width; it grows with its text, which at five- and six-digit
// counts needs more in most fonts, keeping at least kTextGap free on either side of
// the text, so that it never runs into the buttons beside it.
constexpr int kLabelWidth = 236;

// One chevron pointing left (|dir| -1) or right (+1) with its tip at |tip_x|.
void Chevron(QPainter& p, double tip_x, int dir) {
  // The open end sits 3.5 px behind the tip: a left chevron (dir -1) with tip 7 runs from x 10.5
  // to 7 and back.
  const double back = tip_x - dir * 3.5;
  p.drawPolyline(QPolygonF({QPointF(back, 4.5), QPointF(tip_x, 8), QPointF(back, 11.5)}));
}

}  // namespace

QPixmap PagingIcon(int bitmap) {
  // The four bitmap numbers run without a gap from kBmpPrevPage to kBmpNextPage, so anything
  // outside them gets a null pixmap.
  if (bitmap < kBmpPrevPage || bitmap > kBmpNextPage) return {};
  QPixmap pixmap(kPagingIconSize, kPagingIconSize);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath square;
  square.addRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
  p.fillPath(square, QColor(40, 110, 200));
  p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  switch (bitmap) {
    case kBmpFirstPage:
      p.drawLine(QPointF(4.5, 4.5), QPointF(4.5, 11.5));
      Chevron(p, 7, -1);
      break;
    case kBmpPrevPage:
      Chevron(p, 4.5, -1);
      Chevron(p, 8.5, -1);
      break;
    case kBmpNextPage:
      Chevron(p, 7.5, 1);
      Chevron(p, 11.5, 1);
      break;
    case kBmpLastPage:
      Chevron(p, 9, 1);
      p.drawLine(QPointF(11.5, 4.5), QPointF(11.5, 11.5));
      break;
  }
  return pixmap;
}

CPagingBar::CPagingBar(QWidget* parent) : QWidget(parent) {
  surface_.SetBackgroundColor(QColor(244, 248, 252));

  const int ids[4] = {kIdFirstPageButton, kIdPrevPageButton, kIdNextPageButton, kIdLastPageButton};
  const int bitmaps[4] = {kBmpFirstPage, kBmpPrevPage, kBmpNextPage, kBmpLastPage};
  for (int i = 0; i < 4; ++i) {
    auto* button = new CTransBtn(this);
    button->setObjectName(QStringLiteral("pageButton%1").arg(ids[i]));
    button->setProperty(kCommandProperty, ids[i]);
    // One picture for both states: only the frame shows that the button is down.
    button->SetPictures(PagingIcon(bitmaps[i]), QPixmap(), true);
    button->setFixedSize(kPagingIconSize, kPagingIconSize);
    const int id = ids[i];
    connect(button, &CTransBtn::clicked, this, [this, id] { emit Command(id); });
    buttons_[i] = button;
  }
  label_ = new CTransLabel(QStringLiteral("0 of 0 (0 of 0 pages)"), this);
  label_->setObjectName(QStringLiteral("pageLabel"));
  label_->setAlignment(Qt::AlignCenter);
  setMinimumHeight(kHeight);
}

// Searches the four buttons in turn; nullptr for an id none of them carries.
CTransBtn* CPagingBar::Button(int id) const {
  for (CTransBtn* button : buttons_) {
    if (button->property(kCommandProperty).toInt() == id) return button;
  }
  return nullptr;
}

void CPagingBar::SetTotal(int32_t page_size, int32_t count) {
  state_.SetTotal(page_size, count);
  UpdatePageLabel();
}
bool CPagingBar::FirstPage() { return Changed(state_.FirstPage()); }
bool CPagingBar::PrevPage() { return Changed(state_.PrevPage()); }
bool CPagingBar::NextPage() { return Changed(state_.NextPage()); }
bool CPagingBar::LastPage() { return Changed(state_.LastPage()); }

// A press at the first or last page moves nothing, so the label is left as it was.
bool CPagingBar::Changed(bool changed) {
  if (changed) UpdatePageLabel();
  return changed;
}

void CPagingBar::UpdatePageLabel() {
  // A fresh label makes any text kept by ClearPageLabel stale, so RestorePageLabel then does
  // nothing.
  cleared_label_.reset();
  SetLabelText(QString::fromStdU16String(state_.Label()));
}

void CPagingBar::SetLabelText(const QString& text) {
  label_->setText(text);
  LayoutRow();
  update();
}

void CPagingBar::ClearPageLabel() {
  // Only the first clear keeps the text; a second clear before a restore would otherwise keep the
  // empty text.
  if (!cleared_label_) cleared_label_ = label_->text();
  SetLabelText(QString());
}

void CPagingBar::RestorePageLabel() {
  if (!cleared_label_) return;
  const QString text = *cleared_label_;
  cleared_label_.reset();
  SetLabelText(text);
}

int CPagingBar::LabelWidth() const {
  // Text 250 px wide gives 270, while any text narrower than 216 px keeps the 236 minimum.
  return std::max(kLabelWidth, label_->fontMetrics().horizontalAdvance(label_->text()) + 2 * kTextGap);
}

// kRowWidth is the outer and inner button on each side (16 + 50 + 16 twice, 164) plus kLabelWidth,
// so the row grows by exactly what the label grows.
int CPagingBar::RowWidth() const { return kRowWidth - kLabelWidth + LabelWidth(); }

void CPagingBar::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  surface_.Paint(painter, event->rect(), size());
}

void CPagingBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  surface_.BuildBackground(size());
  LayoutRow();
}

void CPagingBar::LayoutRow() {
  const int h = height();
  const int button_top = (h - kPagingIconSize) / 2;
  const int label_height = label_->fontMetrics().height() + 3;
  const int label_width = LabelWidth();
  // Centres the row: a 600-wide bar with the narrowest label starts at 100, puts the label at
  // 182-418, and ends at 500.
  int x = (width() - RowWidth()) / 2;
  buttons_[0]->move(x, button_top);
  x += kPagingIconSize + kButtonGap;
  buttons_[1]->move(x, button_top);
  x += kPagingIconSize;
  // The label fills the span between the inner buttons, one font height plus 3 tall, centred
  // vertically.
  label_->setGeometry(x, (h - label_height) / 2, label_width, label_height);
  x += label_width;
  buttons_[2]->move(x, button_top);
  x += kPagingIconSize + kButtonGap;
  buttons_[3]->move(x, button_top);
}

}  // namespace desktop_ui
