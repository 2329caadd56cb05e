#pragma once
#include <cstdint>
#include <optional>

// Where the viewer's window goes beside the player's main window.
struct PlacementInput {
  std::int64_t screenWidth = 0, screenHeight = 0;
  // The screen less its panels; the window is kept inside it. Empty: the whole screen.
  std::int64_t workLeft = 0, workTop = 0, workWidth = 0, workHeight = 0;
  // The player's window as the block holds it; read unsigned, so a left edge of -8
  // (a maximised window) counts as a very large number and sends the viewer to the middle.
  std::uint32_t mainLeft = 0, mainTop = 0, mainWidth = 0;
  int viewScale = 1;  // 1, 2, 4; 8 added for full screen
  // The picture as shown, at its scale; 0 while there is none.
  std::int64_t pictureWidth = 0, pictureHeight = 0;
  std::int64_t windowWidth = 0, windowHeight = 0;
};

struct Placement {
  std::int32_t left, top;
};

// The new top-left corner, or none when the window stays where it is.
std::optional<Placement> place_viewer_window(const PlacementInput& in);
