// The wait cursor over the whole program for as long as the guard lives: every
// action that reads or changes the store from the window keeps one while it works.
// Let it go before a message box opens, or the box shows the wait cursor too.
#pragma once

namespace desktop_ui {

class BusyCursor final {
 public:
  BusyCursor();
  ~BusyCursor();
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace desktop_ui
