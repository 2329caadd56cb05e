#include <gtest/gtest.h>

#include "player/shell/grid_scroll.h"

using namespace shell;

TEST(StationBar, PositionMapsToTopRow) {
  // 500 rows, a page of 21: the bar at 500 shows rows 479..499.
  EXPECT_EQ(station_bar_changed(500, 21, 500, 0), 479);
  // Below one page the list starts at its first row, whatever the position.
  EXPECT_EQ(station_top_for(20, 21, 500), 0);
  EXPECT_EQ(station_bar_changed(5, 21, 500, 0), std::nullopt);
  EXPECT_EQ(station_bar_changed(5, 21, 500, 3), 0);
  // A list shorter than a page subtracts its own length.
  EXPECT_EQ(station_top_for(30, 21, 10), 20);
}

TEST(StationBar, ThumbReleaseSelectsTheNewTopRow) {
  ThumbRelease r = station_thumb_released(500, 21, 500, 0, 7);
  EXPECT_EQ(r.select, 479);
  EXPECT_EQ(r.top, 479);
  r = station_thumb_released(500, 21, 500, 479, 479);
  EXPECT_EQ(r.select, std::nullopt);
  EXPECT_EQ(r.top, std::nullopt);
}

TEST(StationBar, ArrowButtons) {
  EXPECT_EQ(station_row_down(10, 500, 21), 11);
  EXPECT_EQ(station_row_down(479, 500, 21), std::nullopt);  // last page reached
  EXPECT_EQ(station_row_down(500, 500, 21), std::nullopt);
  // A short list: the top row moves down until the last row stands at the top;
  // the grid then refuses the next one.
  EXPECT_EQ(station_row_down(8, 10, 21), 9);
  EXPECT_TRUE(top_row_acceptable(9, 10));
  EXPECT_EQ(station_row_down(9, 10, 21), 10);
  EXPECT_FALSE(top_row_acceptable(10, 10));
  EXPECT_EQ(station_row_up(0), std::nullopt);
  EXPECT_EQ(station_row_up(4), 3);
}

TEST(ListBars, ArrowButtonsDoNothingOnShortLists) {
  EXPECT_EQ(list_row_down(0, 21, 21), std::nullopt);
  EXPECT_EQ(list_row_down(0, 30, 21), 1);
  EXPECT_EQ(list_row_down(9, 30, 21), std::nullopt);
  EXPECT_EQ(list_row_up(5, 21, 21), std::nullopt);
  EXPECT_EQ(list_row_up(5, 30, 21), 4);
  EXPECT_EQ(list_row_up(0, 30, 21), std::nullopt);
}

TEST(ListBars, FavouritesKeepTheirPlaceNearTheEnd) {
  ListBarChange c = favorites_bar_changed(10, 21, 30);
  EXPECT_EQ(c.maximum, std::nullopt);
  EXPECT_EQ(c.top, std::nullopt);
  c = favorites_bar_changed(9, 21, 30);
  EXPECT_EQ(c.maximum, 29);
  EXPECT_EQ(c.top, 9);
  c = favorites_bar_changed(31, 21, 30);  // beyond the list
  EXPECT_EQ(c.maximum, std::nullopt);
  c = favorites_bar_changed(0, 40, 30);  // more rows than the fixed 20, fewer than a page
  EXPECT_EQ(c.maximum, 29);
  EXPECT_EQ(c.top, std::nullopt);
}

TEST(ListBars, HistoryAndMp3) {
  EXPECT_EQ(history_bar_changed(3, 21, 21), std::nullopt);
  EXPECT_EQ(history_bar_changed(3, 21, 40), 3);
  EXPECT_EQ(history_bar_changed(-1, 21, 40), std::nullopt);
  EXPECT_EQ(mp3_bar_changed(7, 21, 21), 0);
  EXPECT_EQ(mp3_bar_changed(7, 21, 22), 7);
}

TEST(ListBars, RangesAndSelection) {
  EXPECT_EQ(station_bar_maximum(500), 500);
  EXPECT_EQ(list_bar_maximum(30, 21), 9);
  EXPECT_EQ(list_bar_for_selection(10, 21, 4), 0);
  EXPECT_EQ(list_bar_for_selection(30, 21, 4), 4);
}
