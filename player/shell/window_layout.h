#pragma once
#include <array>

// Geometry of the main window that follows its size: the filter fields, the grid
// columns, the background logo's place and the compact strip.
namespace shell {

struct FieldGeometry {
  int left;
  int width;
};

// countryEdit, styleEdit, bitrateEdit across the width of the tabs.
std::array<FieldGeometry, 3> filter_field_layout(int tabsWidth);

// radioGrid: 0 check state, 1 name, 2 bitrate, 3 index and 4 URL (always hidden),
// 5 genre, 6 city, 7 country. Columns appear as the grid grows; column 0 is not taken
// from the name's share, so the visible columns are 16 pixels wider than the grid.
std::array<int, 8> radio_grid_columns(int gridWidth);

enum class ListGrid { Favorites, History, Mp3, Tv };
// The four column widths of a list grid of the given width.
std::array<int, 4> list_grid_columns(ListGrid grid, int gridWidth);

struct Offset {
  int left;
  int top;
};
// A picture centred on the grid; a picture larger than the grid gets a negative offset
// of half the excess (truncated toward zero).
Offset centred_offset(int gridWidth, int gridHeight, int pictureWidth, int pictureHeight);

inline constexpr int kCompactHeight = 52;
inline constexpr const char* kToggleNormal = "togglebutton";
inline constexpr const char* kToggleCompact = "togglebutton2";

// The window state of the compact toggle, maximise and restore.
struct ShellState {
  bool compactMode = false;
  bool windowMaximized = false;
  int normalHeight = 0;
};

struct HeightChange {
  int height;               // the window height to set
  const char* toggleSkin;   // the toggle button's skin element afterwards
};

// The compact toggle from the current height; screenHeight is the full height that a
// maximised window returns to.
HeightChange compact_toggle(ShellState& state, int currentHeight, int screenHeight);
// The skinned caption maximised the window (it set the bounds itself).
const char* on_maximize(ShellState& state);
// The skinned caption restored the window: back to normalHeight, compact mode off.
HeightChange on_restore(ShellState& state, int screenHeight);

}  // namespace shell
