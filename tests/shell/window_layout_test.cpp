/*
 * Checks the window's layout arithmetic with plain numbers and no widgets. The column and field
 * functions depend only on the width passed in, while the compact mode functions read and change a
 * ShellState that has to be kept between calls.
 */
#include <gtest/gtest.h>

#include "player/shell/window_layout.h"

using namespace shell;

TEST(FilterFields, ThreeFieldsShareTheTabWidth) {
  auto f = filter_field_layout(310);
  // Margins of 3 at both sides and gaps of 2 between the fields: 310 - 10 leaves 300, or 100 for
  // each. With 401 it is 391, so 130 each with 1 left over for the last.
  EXPECT_EQ(f[0].left, 3);
  EXPECT_EQ(f[0].width, 100);
  EXPECT_EQ(f[1].left, 105);
  EXPECT_EQ(f[1].width, 100);
  EXPECT_EQ(f[2].left, 207);
  EXPECT_EQ(f[2].width, 100);
  // An odd width: the last field takes the rest and keeps 3 pixels to the right edge.
  f = filter_field_layout(401);
  EXPECT_EQ(f[0].width, 130);
  EXPECT_EQ(f[2].left + f[2].width, 401 - 3);
}

TEST(RadioGridColumns, ColumnsAppearAsTheGridGrows) {
  // In each row the columns add up to the width plus 16, for example 16 + 235 + 45 + 100 = 396 at
  // 380. Column 1 takes what the others leave, so it shrinks from 334 to 235 when another column
  // appears at 380 and again at 480.
  struct Case {
    int width;
    std::array<int, 8> columns;
  } cases[] = {
      {379, {16, 334, 45, 0, 0, 0, 0, 0}},
      {380, {16, 235, 45, 0, 0, 100, 0, 0}},
      {479, {16, 334, 45, 0, 0, 100, 0, 0}},
      {480, {16, 235, 45, 0, 0, 100, 0, 100}},
      {650, {16, 255, 45, 0, 0, 100, 150, 100}},
      {750, {16, 255, 45, 0, 0, 100, 250, 100}},
      {900, {16, 355, 45, 0, 0, 100, 300, 100}},
  };
  for (const Case& c : cases) EXPECT_EQ(radio_grid_columns(c.width), c.columns) << "width " << c.width;
}

TEST(ListGridColumns, EachListKeepsItsFixedColumn) {
  // The first column takes what the fixed second one leaves, so the sum stays 300.
  EXPECT_EQ(list_grid_columns(ListGrid::Favorites, 300), (std::array<int, 4>{260, 40, 0, 0}));
  EXPECT_EQ(list_grid_columns(ListGrid::History, 300), (std::array<int, 4>{180, 120, 0, 0}));
  EXPECT_EQ(list_grid_columns(ListGrid::Mp3, 300), (std::array<int, 4>{255, 45, 0, 0}));
  EXPECT_EQ(list_grid_columns(ListGrid::Tv, 300), (std::array<int, 4>{300, 0, 0, 0}));
}

TEST(CentredOffset, LargerPictureGetsNegativeOffsetTruncatedTowardZero) {
  EXPECT_EQ(centred_offset(300, 400, 100, 101).left, 100);
  EXPECT_EQ(centred_offset(300, 400, 100, 101).top, 149);
  // (300 - 305) / 2 is -2.5 and becomes -2; rounding down would give -3 and shift the picture by a
  // pixel.
  EXPECT_EQ(centred_offset(300, 400, 305, 403).left, -2);
  EXPECT_EQ(centred_offset(300, 400, 305, 403).top, -1);
}

TEST(CompactToggle, StripAndBack) {
  ShellState s;
  // Takes the present height and the screen's height. Going compact stores 515 in normalHeight,
  // which is the only source for the way back.
  HeightChange h = compact_toggle(s, 515, 1080);
  EXPECT_EQ(h.height, 52);
  EXPECT_STREQ(h.toggleSkin, "togglebutton2");
  EXPECT_TRUE(s.compactMode);
  EXPECT_EQ(s.normalHeight, 515);
  h = compact_toggle(s, 52, 1080);
  EXPECT_EQ(h.height, 515);
  EXPECT_STREQ(h.toggleSkin, "togglebutton");
  EXPECT_FALSE(s.compactMode);
}

TEST(CompactToggle, WhileMaximisedKeepsNormalHeightAndReturnsToFullScreen) {
  ShellState s;
  s.normalHeight = 515;
  EXPECT_STREQ(on_maximize(s), "togglebutton");
  HeightChange h = compact_toggle(s, 1080, 1080);
  EXPECT_EQ(h.height, 52);
  // The present height of 1080 must not be stored here, or a later restore would give a
  // full-screen height instead of 515.
  EXPECT_EQ(s.normalHeight, 515);
  h = compact_toggle(s, 52, 1080);
  EXPECT_EQ(h.height, 1080);
}

TEST(CompactToggle, RestoreAfterMaximiseReturnsToNormalHeightWithCompactModeOff) {
  ShellState s;
  s.normalHeight = 480;
  on_maximize(s);
  compact_toggle(s, 1080, 1080);  // compact while maximised
  // Restoring ends both modes at once, so the window does not stay a 52 pixel strip.
  HeightChange h = on_restore(s, 1080);
  EXPECT_EQ(h.height, 480);
  EXPECT_STREQ(h.toggleSkin, "togglebutton");
  EXPECT_FALSE(s.compactMode);
  EXPECT_FALSE(s.windowMaximized);
}
