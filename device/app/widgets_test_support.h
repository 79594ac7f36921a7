// What the window tests share: prompts that answer in place of a person and record
// every box that would have been shown, a prepared phone in a fresh folder, and the
// name of the widget with the keyboard focus.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QString>
#include <QStringList>
#include <functional>
#include <fstream>
#include <memory>
#include <vector>

#include "device/app/device_prompts.h"
#include "device/app/progress_dialog.h"
#include "device/phone/phone_folder.h"
#include "formats/test_support.h"

namespace device_app::testing {

struct Box {
  QString caption, text;
  BoxIcon icon = BoxIcon::kNone;
  QWidget* owner = nullptr;
  // The progress dialog's count and bar when its result box came up.
  QString count;
  int bar = -1;
};

class ScriptedPrompts final : public DevicePrompts {
 public:
  // Plays the person in front of each dialog, in order; with none left, a dialog is
  // cancelled, except the progress dialog, which runs to its end with a fast tick.
  std::vector<std::function<int(QDialog&)>> scripts;
  std::vector<Box> boxes;
  QStringList dialogs;  // the class of every dialog run, in order

  void MessageBox(QWidget* owner, const QString& caption, const QString& text, BoxIcon icon) override {
    Box box{caption, text, icon, owner, {}, -1};
    if (auto* progress = qobject_cast<CProgressDialog*>(owner)) {
      box.count = progress->CountLabel()->text();
      box.bar = progress->Bar()->value();
    }
    boxes.push_back(box);
  }

  int RunDialog(QDialog& dialog) override {
    dialogs << QString::fromUtf8(dialog.metaObject()->className());
    if (!scripts.empty()) {
      const std::function<int(QDialog&)> script = scripts.front();
      scripts.erase(scripts.begin());
      return script(dialog);
    }
    if (auto* progress = qobject_cast<CProgressDialog*>(&dialog)) {
      progress->SetTickInterval(std::chrono::milliseconds(5));
      return progress->exec();
    }
    return QDialog::Rejected;
  }
};

// A simulated phone, prepared, in a folder of its own.
class TestPhone {
 public:
  TestPhone() : phone_(dir_.path() / "phone") {
    std::u16string error;
    if (!phone_.Prepare(error)) qFatal("cannot prepare the test phone");
  }
  const device::PhoneFolder& phone() const { return phone_; }
  std::filesystem::path Host(const std::filesystem::path& relative) const {
    return phone_.FileSystemRoot() / relative;
  }
  void MakeFile(const std::filesystem::path& relative) const { std::ofstream(Host(relative)) << "x"; }
  void MakeFolder(const std::filesystem::path& relative) const { std::filesystem::create_directories(Host(relative)); }
  std::filesystem::path Dir() const { return dir_.path(); }

 private:
  formats::testing::TempDir dir_;
  device::PhoneFolder phone_;
};

// The object name of the widget with the keyboard focus, "(none)" without one.
inline QString FocusName() {
  const QWidget* focus = QApplication::focusWidget();
  return focus == nullptr ? QStringLiteral("(none)") : focus->objectName();
}

}  // namespace device_app::testing
