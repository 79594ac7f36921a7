#include "desktop/ui/progress_view.h"

#include <QCloseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QProgressBar>
#include <QResizeEvent>
#include <QShowEvent>

#include "desktop/model/string_table.h"
#include "desktop/ui/skinned_form_label.h"
#include "desktop/ui/ui_prompts.h"

namespace desktop_ui {
namespace {

constexpr char kTitleText[] = "Quillbright Chatledger";
constexpr char kWebAddress[] = "chatledger.example";

CTransLabel* MakeLabel(const char* name, const char* text, QWidget* parent) {
  auto* label = new CTransLabel(QString::fromUtf8(text), parent);
  label->setObjectName(QString::fromUtf8(name));
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  label->SetTextColor(Qt::white);
  return label;
}

}  // namespace

CProgressView::CProgressView(const std::atomic<bool>& done, const std::atomic<int32_t>& total,
                             const std::atomic<int32_t>& current, const std::u16string& result,
                             UiPrompts& prompts, QWidget* owner)
    : QDialog(owner, kWindowFlags),
      done_(done),
      total_(total),
      current_(current),
      result_(result),
      prompts_(prompts),
      owner_(owner) {
  setWindowTitle(QString::fromUtf8(kTitleText));
  setModal(true);
  surface_.SetBackgroundColor(QColor(0, 48, 115));

  title_ = MakeLabel("title", kTitleText, this);
  title_->SetItalic(true);
  bar_ = new QProgressBar(this);
  bar_->setObjectName(QStringLiteral("progress"));
  bar_->setRange(0, 100);
  bar_->setValue(0);
  bar_->setTextVisible(false);
  counter_ = MakeLabel("counter", "0 /  0", this);
  address_ = MakeLabel("address", kWebAddress, this);

  timer_.setInterval(kDefaultTick);
  connect(&timer_, &QTimer::timeout, this, &CProgressView::Tick);
}

void CProgressView::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  CoverOwner();
  // A window manager puts its frame around the window a moment after it is shown;
  // then the window is placed again.
  QTimer::singleShot(0, this, &CProgressView::CoverOwner);
  if (!timer_.isActive() && !finished_) timer_.start();
}

void CProgressView::CoverOwner() {
  if (owner_ == nullptr || !isVisible()) return;
  // Cover the owner's whole window, title bar and borders included: our own frame
  // margins are known only once we are shown.
  const QRect outer = owner_->frameGeometry();
  if (frameGeometry() == outer) return;
  const QMargins frame(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
                       frameGeometry().right() - geometry().right(), frameGeometry().bottom() - geometry().bottom());
  const QRect inner = outer.marginsRemoved(frame);
  // One size: nothing for a window manager to offer to maximise.
  setFixedSize(inner.size());
  setGeometry(inner);
}

void CProgressView::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  const int w = event->size().width();
  const int h = event->size().height();
  const auto part = [](double factor, int length) { return static_cast<int>(factor * length); };

  title_->SetFontHeight(part(0.04375, h));
  const int title_top = part(0.0625, h);
  const int title_bottom = title_top + title_->MeasureText(QSize(w, h)).height();
  title_->setGeometry(0, title_top, w, title_bottom - title_top);

  const int bar_width = part(0.8, w);
  const int bar_left = (w - bar_width) / 2;
  const int bar_top = title_bottom + part(0.03125, h);
  bar_->setGeometry(bar_left, bar_top, bar_width, part(0.0625, h));
  const int bar_bottom = bar_top + part(0.0625, h);

  counter_->SetFontHeight(part(0.04375, h));
  const int counter_top = bar_bottom + part(0.015625, h);
  const int counter_height = counter_->MeasureText().height();
  counter_->setGeometry(0, counter_top, w, counter_height);

  address_->SetFontHeight(part(0.0375, h));
  const int address_top = counter_top + counter_height + part(0.03125, h);
  address_->setGeometry(0, address_top, w, address_->MeasureText().height());
}

void CProgressView::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange || !(windowState() & Qt::WindowMinimized)) return;
  // A window manager that offers to minimise anyway takes the frame along, and the
  // job would end with nothing of the program on screen: both come back at once.
  QTimer::singleShot(0, this, [this] {
    if (owner_ != nullptr && owner_->window()->isMinimized()) owner_->window()->showNormal();
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
  });
}

void CProgressView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  surface_.Paint(painter, event->rect(), size());
}

void CProgressView::closeEvent(QCloseEvent* event) {
  if (finished_) {
    QDialog::closeEvent(event);
  } else {
    event->ignore();
  }
}

void CProgressView::ShowCounters() {
  const int32_t current = current_.load(std::memory_order_relaxed);
  const int32_t total = total_.load(std::memory_order_relaxed);
  counter_->setText(QStringLiteral("%1 / %2").arg(current).arg(total));
  // Widened: a count near the 32-bit limit times 100 must not wrap.
  bar_->setValue(total == 0 ? 0 : static_cast<int>(int64_t{current} * 100 / total));
}

void CProgressView::Tick() {
  CoverOwner();
  ShowCounters();
  if (!done_.load(std::memory_order_acquire)) return;
  ShowCounters();  // the counters may have moved between the first read and done
  timer_.stop();
  finished_ = true;
  // Work with nothing to report, such as building the store's indexes, just ends.
  if (!result_.empty()) {
    prompts_.Information(this, QString::fromStdU16String(desktop_model::LoadString(desktop_model::kIdsAppTitle)),
                         QString::fromStdU16String(result_));
  }
  accept();
}

}  // namespace desktop_ui
