// The phone program's one window: the main view above a soft-key bar with "Exit" on
// the left and "Menu" on the right. Every command of the menu, the buttons and
// Ctrl+Q runs inside its handler here; the jobs' commands go to DeviceCommands.
#pragma once

#include <QWidget>
#include <filesystem>
#include <map>

#include "device/phone/phone_folder.h"

class QAction;
class QMenu;

namespace device_app {

class CMainView;
class CSoftKeyBar;
class DeviceCommands;
class DevicePrompts;

class CParcelkeepFrame final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CParcelkeepFrame)

 public:
  // Every reference must outlive the window.
  CParcelkeepFrame(DeviceCommands& commands, DevicePrompts& prompts, std::filesystem::path settings_file,
                   QWidget* parent = nullptr);

  // The menu's items and Ctrl+Q by command id; null for an unknown id.
  QAction* CommandAction(int id) const;
  QMenu* SoftKeyMenu() const { return menu_; }
  CSoftKeyBar* SoftKeys() const { return soft_keys_; }
  CMainView* MainView() const { return view_; }

  // Runs the command |id| to its end, dialogs and job included, then makes the
  // window active again.
  void RunCommand(int id);
  // The phone folder the About box names; the environment's until set.
  void SetPhoneRoot(std::filesystem::path root) { phone_root_ = std::move(root); }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QAction* AddItem(QMenu* menu, const QString& text, int id);
  void ShowAbout();

  DeviceCommands& commands_;
  DevicePrompts& prompts_;
  std::filesystem::path settings_file_;
  std::filesystem::path phone_root_;
  CMainView* view_;
  CSoftKeyBar* soft_keys_;
  QMenu* menu_;
  std::map<int, QAction*> actions_;
};

}  // namespace device_app
