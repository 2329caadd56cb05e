#pragma once
#include <optional>

// The rules that keep a list's top row, its selection and its scroll bar in step.
// P is the page (fully visible rows of the station list), R the list's row count,
// T its top row, X the bar's position. A result of nullopt means "leave it".
namespace shell {

// The station list's top row for a bar position.
int station_top_for(int x, int p, int r);
// Bar change on the station list: the top row to set.
std::optional<int> station_bar_changed(int x, int p, int r, int t);

// Bar change on favourites and TV.
struct ListBarChange {
  std::optional<int> maximum;
  std::optional<int> top;
};
ListBarChange favorites_bar_changed(int x, int p, int r);
std::optional<int> history_bar_changed(int x, int p, int r);
int mp3_bar_changed(int x, int p, int r);

// Thumb released on the station bar.
struct ThumbRelease {
  std::optional<int> select;  // row to select instead of the selected one
  std::optional<int> top;
};
ThumbRelease station_thumb_released(int x, int p, int r, int t, int selectedRow);

// One row further down (top + 1) or up (top - 1) from the bar's arrow buttons.
std::optional<int> station_row_down(int t, int r, int p);
std::optional<int> list_row_down(int t, int r, int p);
std::optional<int> station_row_up(int t);
std::optional<int> list_row_up(int t, int r, int p);

// Bar maxima set on a mouse press on the bar.
int station_bar_maximum(int r);
int list_bar_maximum(int r, int p);

// Bar position (set quietly) after a new selection of a list.
int list_bar_for_selection(int r, int p, int selectionTop);

// The grid's own rule: a top row outside 0..R-1 is ignored.
bool top_row_acceptable(int top, int r);

}  // namespace shell
