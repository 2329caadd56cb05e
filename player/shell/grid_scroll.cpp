/*
 * Does the arithmetic for list scrolling on plain numbers, keeping no state and touching no
 * widget, so each caller passes in current values and applies the result.
 */
#include "player/shell/grid_scroll.h"

#include <algorithm>

namespace shell {

// With r = 100 and p = 10, positions 0 to 10 all give row 0, and the bar's maximum of 100 gives
// row 90, the last full page.
int station_top_for(int x, int p, int r) { return x >= p ? x - std::min(p, r) : 0; }

std::optional<int> station_bar_changed(int x, int p, int r, int t) {
  const int top = station_top_for(x, p, r);
  if (top == t) return std::nullopt;
  return top;
}

ListBarChange favorites_bar_changed(int x, int p, int r) {
  ListBarChange c;
  // A fixed 20 here, not the page: the list stays put near its end.
  if (r < x || r - x <= 20) return c;
  c.maximum = r - 1;
  if (r > p) c.top = x;
  return c;
}

std::optional<int> history_bar_changed(int x, int p, int r) {
  if (x < 0 || r <= p) return std::nullopt;
  return x;
}

int mp3_bar_changed(int x, int p, int r) { return r > p ? x : 0; }

// Selection and top row are compared separately: x = 40 and p = 10 give row 30, so with row 30
// selected and t = 25 only the top changes.
ThumbRelease station_thumb_released(int x, int p, int r, int t, int selectedRow) {
  ThumbRelease out;
  const int top = station_top_for(x, p, r);
  if (top != selectedRow) out.select = top;
  if (top != t) out.top = top;
  return out;
}

std::optional<int> station_row_down(int t, int r, int p) {
  if (t == r || t == r - p) return std::nullopt;
  return t + 1;
}

// A list that fits on its page does not move.
std::optional<int> list_row_down(int t, int r, int p) {
  if (r <= p || t == r || t == r - p) return std::nullopt;
  return t + 1;
}

std::optional<int> station_row_up(int t) {
  if (t == 0) return std::nullopt;
  return t - 1;
}

std::optional<int> list_row_up(int t, int r, int p) {
  if (r <= p || t == 0) return std::nullopt;
  return t - 1;
}

int station_bar_maximum(int r) { return r; }
int list_bar_maximum(int r, int p) { return r - p; }

int list_bar_for_selection(int r, int p, int selectionTop) { return r < p ? 0 : selectionTop; }

bool top_row_acceptable(int top, int r) { return top >= 0 && top <= r - 1; }

}  // namespace shell
