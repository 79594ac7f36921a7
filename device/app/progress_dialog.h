// The modal dialog every job shows while its worker runs: a bar and "current /
// total", polled from the job's counters once a second. When the worker says it is
// done the dialog shows the job's result text and closes itself; nothing else can
// close it.
#pragma once

#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "device/app/device_dialog.h"

class QLabel;
class QProgressBar;

namespace device_app {

class DevicePrompts;

// The bar's position for |current| of |total|: the quotient times 100 in double
// precision, truncated (29 of 100 gives 28); 0 for a total of 0; at most 100.
int ProgressPosition(uint32_t current, uint32_t total);

class CProgressDialog final : public CDeviceDialog {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CProgressDialog)

 public:
  static constexpr std::chrono::milliseconds kTick{1000};

  // The worker writes |result| before it sets |done| with release ordering; the
  // dialog reads |result| only after it has seen |done| with acquire ordering. All
  // four and |prompts| must outlive the dialog.
  CProgressDialog(const std::atomic<uint32_t>& current, const std::atomic<uint32_t>& total,
                  const std::atomic<bool>& done, const std::u16string& result, DevicePrompts& prompts,
                  QWidget* owner);

  // Tests poll faster than a person needs to; set before the dialog is shown.
  void SetTickInterval(std::chrono::milliseconds interval) { timer_.setInterval(interval); }

  QProgressBar* Bar() const { return bar_; }
  QLabel* CountLabel() const { return count_; }

  // Escape and close requests end here: only the worker's end closes the dialog.
  void reject() override {}

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void OnCommand(int) override {}
  void Tick();
  void ShowCounters();

  const std::atomic<uint32_t>& current_;
  const std::atomic<uint32_t>& total_;
  const std::atomic<bool>& done_;
  const std::u16string& result_;
  DevicePrompts& prompts_;
  QProgressBar* bar_;
  QLabel* count_;
  QTimer timer_;
  bool finished_ = false;
};

// Shows the dialog modally over |owner| through |prompts| and returns after the
// result box, once |done| is set.
void ShowProgress(QWidget* owner, DevicePrompts& prompts, const std::atomic<uint32_t>& current,
                  const std::atomic<uint32_t>& total, const std::atomic<bool>& done, const std::u16string& result);

}  // namespace device_app
