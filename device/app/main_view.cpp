#include "device/app/main_view.h"

#include <QGridLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "device/app/button_images.h"
#include "device/app/commands.h"
#include "device/app/web_address.h"

namespace device_app {
namespace {

QLabel* MakeLabel(const char* name, const QString& text, int pixels, bool bold, int factor, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromUtf8(name));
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
  return label;
}

QToolButton* MakeButton(const char* name, int image, int factor, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QString::fromUtf8(name));
  const int side = 48 * factor;
  button->setIcon(QIcon(ButtonImage(image, side)));
  button->setIconSize(QSize(side, side));
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

}  // namespace

CMainView::CMainView(int factor, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("mainView"));
  auto* title = MakeLabel("title", QStringLiteral("Quillbright Parcelkeep"), 18, true, factor, this);
  title->setAlignment(Qt::AlignHCenter);

  backup_ = MakeButton("backup", kIdbBackup, factor, this);
  restore_ = MakeButton("restore", kIdbRestore, factor, this);
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(8 * factor);
  grid->setVerticalSpacing(2 * factor);
  grid->addWidget(backup_, 0, 0, 2, 1);
  grid->addWidget(MakeLabel("backupLabel", QStringLiteral("Backup"), 15, true, factor, this), 0, 1,
                  Qt::AlignBottom);
  grid->addWidget(MakeLabel("backupText", QStringLiteral("Backup messages"), 11, false, factor, this), 1, 1,
                  Qt::AlignTop);
  grid->setRowMinimumHeight(2, 16 * factor);
  grid->addWidget(restore_, 3, 0, 2, 1);
  grid->addWidget(MakeLabel("restoreLabel", QStringLiteral("Restore"), 15, true, factor, this), 3, 1,
                  Qt::AlignBottom);
  grid->addWidget(MakeLabel("restoreText", QStringLiteral("Restore messages"), 11, false, factor, this), 4, 1,
                  Qt::AlignTop);
  grid->setColumnStretch(1, 1);

  auto* address = MakeLabel("webAddress", QString::fromUtf8(kWebAddress), 10, false, factor, this);
  address->setAlignment(Qt::AlignHCenter);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16 * factor, 16 * factor, 16 * factor, 8 * factor);
  layout->addWidget(title);
  layout->addStretch(1);
  layout->addLayout(grid);
  layout->addStretch(2);
  layout->addWidget(address);

  connect(backup_, &QToolButton::clicked, this, [this] { emit Command(kCmdBackupButton); });
  connect(restore_, &QToolButton::clicked, this, [this] { emit Command(kCmdRestoreButton); });
}

void CMainView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QLinearGradient gradient(0, 0, 0, height());
  gradient.setColorAt(0, QColor(20, 80, 160));
  gradient.setColorAt(1, QColor(5, 30, 75));
  painter.fillRect(rect(), gradient);
}

}  // namespace device_app
