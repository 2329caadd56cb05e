#include "tvviewer/window_placement.h"

#include <algorithm>

namespace {

// A window that fits the work area is kept wholly inside it.
Placement on_screen(const PlacementInput& in, std::int64_t left, std::int64_t top) {
  std::int64_t x = in.workLeft, y = in.workTop, w = in.workWidth, h = in.workHeight;
  if (w <= 0 || h <= 0) x = 0, y = 0, w = in.screenWidth, h = in.screenHeight;
  if (in.windowWidth <= w) left = std::clamp(left, x, x + w - in.windowWidth);
  if (in.windowHeight <= h) top = std::clamp(top, y, y + h - in.windowHeight);
  return Placement{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top)};
}

}  // namespace

std::optional<Placement> place_viewer_window(const PlacementInput& in) {
  const std::int64_t sw = in.screenWidth, sh = in.screenHeight;
  const std::int64_t left0 = in.mainLeft, top0 = in.mainTop, width0 = in.mainWidth;
  const std::int64_t pw = in.pictureWidth, ph = in.pictureHeight;
  auto middle = [&] { return on_screen(in, (sw - pw) / 2, (sh - ph) / 2); };
  if (in.viewScale == 1) {
    std::int64_t left, top;
    // Left of the player when it lies right of the middle of the screen, else right of it.
    if ((sw - width0) / 2 - left0 < 0)
      left = pw == 0 ? left0 - in.windowWidth : left0 - pw - 10;
    else
      left = pw == 0 ? left0 + width0 : left0 + width0 + 10;
    std::int64_t h = pw == 0 ? in.windowHeight : ph;
    top = sh - (top0 + h + 30) > 0 ? top0 : sh - h - 30;
    if (top >= 0 && left >= 0 && top + in.windowHeight <= sh && left + in.windowWidth <= sw)
      return on_screen(in, left, top);
    return middle();
  }
  if (in.viewScale < 8 && pw != 0) return middle();
  return std::nullopt;
}
