/*
 * Puts the viewer beside the player at scale 1 if it fits on the screen there, and otherwise
 * centres the scaled picture.
 */
#include "tvviewer/window_placement.h"

std::optional<Placement> place_viewer_window(const PlacementInput& in) {
  // Widened to signed 64 bits so the differences below can go negative; the player's unsigned
  // 32-bit edges would wrap.
  const std::int64_t sw = in.screenWidth, sh = in.screenHeight;
  const std::int64_t left0 = in.mainLeft, top0 = in.mainTop, width0 = in.mainWidth;
  const std::int64_t vw = in.videoWidth, vh = in.videoHeight;
  auto middle = [&] {
    return Placement{static_cast<std::int32_t>((sw - vw * in.viewScale) / 2),
                     static_cast<std::int32_t>((sh - vh * in.viewScale) / 2)};
  };
  if (in.viewScale == 1) {
    std::int64_t left, top;
    // Left of the player when it lies right of the middle of the screen, else right of it.
    if ((sw - width0) / 2 - left0 < 0)
      left = vw == 0 ? left0 - in.windowWidth : left0 - vw - 10;
    else
      left = vw == 0 ? left0 + width0 : left0 + width0 + 10;
    std::int64_t h = vw == 0 ? in.windowHeight : vh;
    // With sh 1080, top0 900 and h 240, the sum 1170 passes the bottom, so top becomes 1080 - 240
    // - 30 = 810.
    top = sh - (top0 + h + 30) > 0 ? top0 : sh - h - 30;
    if (top >= 0 && left >= 0 && top + in.windowHeight <= sh && left + in.windowWidth <= sw)
      return Placement{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top)};
    return middle();
  }
  if (in.viewScale < 8 && vw != 0) return middle();
  return std::nullopt;
}
