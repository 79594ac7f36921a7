/*
 * Turns a worker's counters into a modal progress display. ProgressPosition maps a count onto the
 * bar's 0 to 100 range. The dialog's timer is started when the dialog is shown. Each tick reads
 * the shared atomics, updates the label and bar, and on seeing done shows the result and accepts.
 * Closing is refused until then, because reject is empty and closeEvent ignores requests.
 */
#include "device/app/progress_dialog.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QShowEvent>
#include <QVBoxLayout>

#include "device/app/device_prompts.h"
#include "device/app/web_address.h"
#include "device/model/string_table.h"

namespace device_app {

// The division is done in double, so current * 100 cannot wrap in 32-bit math. For example, 3 of 7
// gives 42.857, which truncates to 42, and 150 of 100 is clamped to 100.
int ProgressPosition(uint32_t current, uint32_t total) {
  if (total == 0) return 0;
  const double position = static_cast<double>(current) / total * 100.0;
  // A count past the total would leave the bar's range, which the bar ignores.
  return position >= 100.0 ? 100 : static_cast<int>(position);
}

CProgressDialog::CProgressDialog(const std::atomic<uint32_t>& current, const std::atomic<uint32_t>& total,
                                 const std::atomic<bool>& done, const std::u16string& result,
                                 DevicePrompts& prompts, QWidget* owner)
    : CDeviceDialog(owner, QString(), QString(), 0, QString(), 0),
      current_(current),
      total_(total),
      done_(done),
      result_(result),
      prompts_(prompts) {
  auto* title = new QLabel(QStringLiteral("Quillbright Parcelkeep"), this);
  title->setObjectName(QStringLiteral("productName"));
  title->setFont(ScaledFont(16, true));
  title->setAlignment(Qt::AlignHCenter);
  title->setWordWrap(true);
  bar_ = new QProgressBar(this);
  bar_->setObjectName(QStringLiteral("progress"));
  bar_->setRange(0, 100);
  bar_->setValue(0);
  bar_->setTextVisible(false);
  bar_->setFixedHeight(16 * Factor());
  // This placeholder shows until the first tick, one interval after the dialog appears.
  count_ = new QLabel(QStringLiteral("0 /  0"), this);
  count_->setObjectName(QStringLiteral("count"));
  count_->setAlignment(Qt::AlignHCenter);
  auto* address = new QLabel(QString::fromUtf8(kWebAddress), this);
  address->setObjectName(QStringLiteral("webAddress"));
  address->setAlignment(Qt::AlignHCenter);
  address->setFont(ScaledFont(10));

  Body()->addStretch(1);
  Body()->addWidget(title);
  Body()->addWidget(bar_);
  Body()->addWidget(count_);
  Body()->addWidget(address);
  Body()->addStretch(1);

  // The interval is set here but the timer starts only in showEvent, so no tick reads the counters
  // before the dialog is visible.
  timer_.setInterval(kTick);
  connect(&timer_, &QTimer::timeout, this, &CProgressDialog::Tick);
}

void CProgressDialog::showEvent(QShowEvent* event) {
  CDeviceDialog::showEvent(event);
  // A later show after the end does not restart the timer.
  if (!timer_.isActive() && !finished_) timer_.start();
}

void CProgressDialog::closeEvent(QCloseEvent* event) {
  if (finished_) {
    CDeviceDialog::closeEvent(event);
  } else {
    // Ignoring the event keeps the dialog open while the worker still runs.
    event->ignore();
  }
}

void CProgressDialog::ShowCounters() {
  // Relaxed: a stale count only shows an older figure for a second.
  const uint32_t current = current_.load(std::memory_order_relaxed);
  const uint32_t total = total_.load(std::memory_order_relaxed);
  count_->setText(QStringLiteral("%1 / %2").arg(current).arg(total));
  bar_->setValue(ProgressPosition(current, total));
}

void CProgressDialog::Tick() {
  ShowCounters();
  if (!done_.load(std::memory_order_acquire)) return;
  ShowCounters();  // the counters may have moved between the first read and done
  // Stopping the timer first prevents further ticks. Setting finished_ before the box lets
  // closeEvent accept closes from then on.
  timer_.stop();
  finished_ = true;
  prompts_.MessageBox(this, QString::fromStdU16String(device_model::LoadString(device_model::kIdsAppTitle)),
                      QString::fromStdU16String(result_), BoxIcon::kInformation);
  // accept is used because reject does nothing in this class.
  accept();
}

void ShowProgress(QWidget* owner, DevicePrompts& prompts, const std::atomic<uint32_t>& current,
                  const std::atomic<uint32_t>& total, const std::atomic<bool>& done, const std::u16string& result) {
  CProgressDialog dialog(current, total, done, result, prompts, owner);
  // The result of RunDialog is not used, since the dialog only ever ends through accept.
  prompts.RunDialog(dialog);
}

}  // namespace device_app
