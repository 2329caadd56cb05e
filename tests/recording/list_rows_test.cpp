/*
 * Exercises the row operations on in-memory lists, without files or a window. Station rows hold
 * title, text, index and URL, and MP3 rows hold title, duration and path. The tests run several
 * calls on the same vector, so each expectation depends on the rows the earlier calls left.
 */
#include <gtest/gtest.h>

#include "player/lists/list_rows.h"

using namespace lists;

namespace {

TEST(ListRows, RemovingAStationTakesEveryRowOfIt) {
  std::vector<Row> rows = {{"a", "", "5", "u5"}, {"b", "", "5", "u5"}, {"c", "", "7", "u7"},
                           {"bad", "", "x5", "?"}, {"d", "", "5", "u5"}};
  EXPECT_EQ(removeStationRows(rows, 5), 3);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], "c");
  EXPECT_EQ(rows[1][0], "bad");  // a damaged index cell matches nothing
  EXPECT_EQ(removeStationRows(rows, 5), 0);
  EXPECT_EQ(findStationRow(rows, 7), 0);
  EXPECT_EQ(findStationRow(rows, 5), -1);
  EXPECT_TRUE(hasUrl(rows, "u7"));
  EXPECT_FALSE(hasUrl(rows, "U7"));
}

TEST(ListRows, HistoryRefreshesTheNewestEntryOrInsertsOne) {
  std::vector<Row> rows;
  EXPECT_TRUE(historyStep(rows, "1. One", "07-03-2011 18:05", 10, "u1"));
  // The title equals the top row's, so only the time changes; index 99 and the new URL are
  // ignored.
  EXPECT_FALSE(historyStep(rows, "1. One", "07-03-2011 18:09", 99, "other"));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], (Row{"1. One", "07-03-2011 18:09", "10", "u1"}));
  EXPECT_TRUE(historyStep(rows, "2. Two", "07-03-2011 18:10", 11, "u2"));
  // One is in the list but no longer on top, so it gets a second row.
  EXPECT_TRUE(historyStep(rows, "1. One", "07-03-2011 18:11", 10, "u1"));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][0], "1. One");
  EXPECT_EQ(rows[1][0], "2. Two");
}

TEST(ListRows, PlaylistOrderAndTexts) {
  EXPECT_EQ(nextPlaylistRow(0, 1), 0);
  EXPECT_EQ(nextPlaylistRow(0, 3), 1);
  EXPECT_EQ(nextPlaylistRow(2, 3), 0);
  EXPECT_EQ(nextPlaylistRow(7, 3), 0);  // rows were removed under it

  EXPECT_EQ(elapsedText(60000, 1000), "00:59");
  EXPECT_EQ(elapsedText(3599000, 0), "59:59");
  EXPECT_EQ(elapsedText(4500000, 0), "75:00");
  // 1572864 / 1048576 is 1.5. Below 1024 bytes the text is empty.
  EXPECT_EQ(downloadedText(1572864), "1.50 MB");
  EXPECT_EQ(downloadedText(1023), "");
  EXPECT_EQ(downloadedText(1024), "0.00 MB");

  std::vector<Row> mp3 = {{"x", "01:00", "/a.mp3", ""}};
  insertRecording(mp3, "/r/b.mp3", "Song");
  EXPECT_EQ(mp3[0], (Row{"Song", "--:--", "/r/b.mp3", ""}));
  mp3.push_back({"dup", "", "/a.mp3", ""});
  // The search covers only rows after the given one: the match at row 1 itself is passed over, and
  // the one at row 0 is not found.
  EXPECT_EQ(findPathRow(mp3, "/a.mp3", 1), 2);
  EXPECT_EQ(findPathRow(mp3, "/r/b.mp3", 1), -1);
}

}  // namespace
