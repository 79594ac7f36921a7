// The modal window a job shows while its worker runs: title, bar and "current / total"
// over the frame, polled from the worker's counters, until the worker says it is done.
// Then it shows the job's result text and closes itself; nothing else can close it.
#pragma once

#include <QDialog>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "desktop/ui/skinned_form.h"

class QProgressBar;

namespace desktop_ui {

class CTransLabel;
class UiPrompts;

class CProgressView final : public QDialog {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kDefaultTick{1000};
  // A title bar without buttons: nothing but the job's end closes, minimises or
  // maximises the window. Window managers that draw their own buttons regardless
  // leave out maximise for a window of one size, which this one is while shown.
  static constexpr Qt::WindowFlags kWindowFlags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;

  // The worker writes |result| before it sets |done| with release ordering; the
  // window reads |result| only after it has seen |done|. The title bar names the
  // program until the job's own title is set ("Importing backup.usms").
  CProgressView(const std::atomic<bool>& done, const std::atomic<int32_t>& total,
                const std::atomic<int32_t>& current, const std::u16string& result, UiPrompts& prompts,
                QWidget* owner);

  // Tests poll faster than a person needs to.
  void SetTickInterval(std::chrono::milliseconds interval) { timer_.setInterval(interval); }
  std::chrono::milliseconds TickInterval() const { return timer_.intervalAsDuration(); }

  // Escape and close requests land here; only the worker's end may close the window.
  void reject() override {}

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void Tick();
  // Puts the window exactly over the owner's, frames included.
  void CoverOwner();
  void ShowCounters();

  const std::atomic<bool>& done_;
  const std::atomic<int32_t>& total_;
  const std::atomic<int32_t>& current_;
  const std::u16string& result_;
  UiPrompts& prompts_;
  QWidget* owner_;
  CTransForm surface_;
  CTransLabel* title_;
  QProgressBar* bar_;
  CTransLabel* counter_;
  CTransLabel* address_;
  QTimer timer_;
  bool finished_ = false;
};

}  // namespace desktop_ui
