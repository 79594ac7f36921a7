/*
 * Builds the main window's client widget: a centred title, two entry buttons and a centred footer
 * label stacked over a painted gradient. Each entry is a skinned button with its picture as the
 * icon. Two labels sit on it in its own layout, and those labels let mouse clicks through to the
 * button. Every pixel size is multiplied by the integer factor. Clicks on the two buttons are
 * forwarded as the Command signal with their command ids.
 */
#include "device/app/main_view.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include "device/app/button_images.h"
#include "device/app/command_ids.h"
#include "device/app/skinned_button.h"
#include "device/app/web_address.h"

namespace device_app {
namespace {

// Text is white with word wrap, and its pixel size is scaled by factor: a 15-pixel heading at
// factor 2 is 30 pixels.
QLabel* MakeLabel(const QString& name, const QString& text, int pixels, bool bold, int factor, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  QFont font = label->font();
  font.setPixelSize(pixels * factor);
  font.setBold(bold);
  label->setFont(font);
  label->setWordWrap(true);
  // Drawn over the view's own background.
  label->setAttribute(Qt::WA_TranslucentBackground);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, Qt::white);
  label->setPalette(palette);
  // Inside an entry the label would take the button's roles, and its dark text.
  label->setBackgroundRole(QPalette::Window);
  label->setForegroundRole(QPalette::WindowText);
  return label;
}

// One entry: the picture at the left, the title and the description beside it, all
// of it the button.
QAbstractButton* MakeEntry(const QString& name, int image, const QString& title, const QString& description,
                           int factor, QWidget* parent) {
  // The button owns both labels and their layout, so all three go away with it.
  auto* entry = new CSkinnedButton(factor, parent);
  entry->setObjectName(name);
  // The picture is a square of 48 pixels per factor unit, for example 96 at factor 2.
  const int side = 48 * factor;
  entry->setIcon(QIcon(ButtonImage(image, side)));
  entry->setIconSize(QSize(side, side));
  entry->setAccessibleName(title);
  entry->setCursor(Qt::PointingHandCursor);
  // The minimum height fits the picture plus the button's padding above and below, so the layout
  // never squeezes an entry below its icon.
  entry->setMinimumHeight(side + 2 * entry->Padding());

  QLabel* heading = MakeLabel(name + QStringLiteral("Label"), title, 15, true, factor, entry);
  QLabel* text = MakeLabel(name + QStringLiteral("Text"), description, 11, false, factor, entry);
  auto* lines = new QVBoxLayout(entry);
  // The left margin skips the padding, the picture and an 8-per-factor gap. At factor 1 the text
  // starts at Padding() + 56.
  lines->setContentsMargins(entry->Padding() + side + 8 * factor, entry->Padding(), entry->Padding(),
                            entry->Padding());
  lines->setSpacing(2 * factor);
  // The stretches before and after the two labels centre them vertically in a taller entry.
  lines->addStretch(1);
  for (QLabel* label : {heading, text}) {
    // Clicks on the words belong to the entry.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    lines->addWidget(label);
  }
  lines->addStretch(1);
  return entry;
}

}  // namespace

CMainView::CMainView(int factor, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("mainView"));
  auto* title = MakeLabel(QStringLiteral("title"), QStringLiteral("Quillbright Parcelkeep"), 18, true, factor, this);
  title->setAlignment(Qt::AlignHCenter);

  backup_ = MakeEntry(QStringLiteral("backup"), kIdbBackup, QStringLiteral("Backup"),
                      QStringLiteral("Backup messages"), factor, this);
  restore_ = MakeEntry(QStringLiteral("restore"), kIdbRestore, QStringLiteral("Restore"),
                       QStringLiteral("Restore messages"), factor, this);

  auto* address = MakeLabel(QStringLiteral("webAddress"), QString::fromUtf8(kWebAddress), 10, false, factor, this);
  address->setAlignment(Qt::AlignHCenter);

  auto* layout = new QVBoxLayout(this);
  // The bottom margin is half the others, which keeps the footer closer to the edge.
  layout->setContentsMargins(16 * factor, 16 * factor, 16 * factor, 8 * factor);
  layout->addWidget(title);
  // Spare height goes 1 part above the entries and 2 parts below, so the pair sits above the
  // middle.
  layout->addStretch(1);
  layout->addWidget(backup_);
  layout->addSpacing(8 * factor);
  layout->addWidget(restore_);
  layout->addStretch(2);
  layout->addWidget(address);

  // Each handler sends a fixed id for whichever entry was activated.
  connect(backup_, &QAbstractButton::clicked, this, [this] { emit Command(kCmdBackupButton); });
  connect(restore_, &QAbstractButton::clicked, this, [this] { emit Command(kCmdRestoreButton); });
}

void CMainView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The gradient runs from the top edge to height() and is rebuilt on each paint, so a resized
  // view is filled end to end.
  QLinearGradient gradient(0, 0, 0, height());
  gradient.setColorAt(0, QColor(20, 80, 160));
  gradient.setColorAt(1, QColor(5, 30, 75));
  painter.fillRect(rect(), gradient);
}

}  // namespace device_app
