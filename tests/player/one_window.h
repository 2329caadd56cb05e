#pragma once
#include "player/player_window.h"

namespace testkit {

// The test program's one main window: its start-up registers process-wide state, so
// every test of the program shares the window made by the first one that asks.
inline bool g_windowMade = false;

inline TForm3& one_window() {
  static TForm3* f = [] {
    g_windowMade = true;
    auto* w = new TForm3;
    w->FormCreate();
    return w;
  }();
  return *f;
}

}  // namespace testkit
