/*
 * Computes positions, widths and heights and leaves applying them to the caller. The toggle,
 * maximise and restore functions share a ShellState, whose normalHeight is saved on entering
 * compact mode from an unmaximised window and is the height returned to later.
 */
#include "player/shell/window_layout.h"

namespace shell {

std::array<FieldGeometry, 3> filter_field_layout(int tabsWidth) {
  const int s = (tabsWidth - 10) / 3;
  // The third field takes the rounding remainder: for 312, s is 100, the lefts are 3, 105 and 207,
  // and the last width is 102.
  const int thirdLeft = 2 * s + 7;
  return {FieldGeometry{3, s}, FieldGeometry{s + 5, s}, FieldGeometry{thirdLeft, tabsWidth - thirdLeft - 3}};
}

std::array<int, 8> radio_grid_columns(int g) {
  std::array<int, 8> c{};
  c[0] = 16;
  c[2] = 45;
  if (g < 380) {
    c[1] = g - c[2];
  } else if (g < 480) {
    c[5] = 100;
    c[1] = g - c[5] - c[2];
  } else if (g < 650) {
    c[7] = 100;
    c[5] = 100;
    c[1] = g - c[7] - c[5] - c[2];
  } else {
    c[7] = 100;
    // At 700 the city gets 150 and the name 305; at 900 they get 300 and 355.
    c[6] = g < 750 ? 150 : g / 3;
    c[5] = 100;
    c[1] = g - c[7] - c[6] - c[5] - c[2];
  }
  return c;
}

std::array<int, 4> list_grid_columns(ListGrid grid, int w) {
  switch (grid) {
    case ListGrid::Favorites: return {w - 40, 40, 0, 0};
    case ListGrid::History: return {w - 120, 120, 0, 0};
    case ListGrid::Mp3: return {w - 45, 45, 0, 0};
    case ListGrid::Tv: break;
  }
  return {w, 0, 0, 0};
}

Offset centred_offset(int gridWidth, int gridHeight, int pictureWidth, int pictureHeight) {
  return Offset{(gridWidth - pictureWidth) / 2, (gridHeight - pictureHeight) / 2};
}

HeightChange compact_toggle(ShellState& state, int currentHeight, int screenHeight) {
  int height;
  if (!state.compactMode) {
    if (!state.windowMaximized) state.normalHeight = currentHeight;
    height = kCompactHeight;
  } else {
    height = state.windowMaximized ? screenHeight : state.normalHeight;
  }
  state.compactMode = !state.compactMode;
  return HeightChange{height, state.compactMode ? kToggleCompact : kToggleNormal};
}

const char* on_maximize(ShellState& state) {
  state.windowMaximized = true;
  state.compactMode = false;
  return kToggleNormal;
}

HeightChange on_restore(ShellState& state, int screenHeight) {
  state.windowMaximized = false;
  // Set so that the toggle takes its way out of compact mode, giving normalHeight and leaving the
  // flag false.
  state.compactMode = true;
  return compact_toggle(state, state.normalHeight, screenHeight);
}

}  // namespace shell
