/*
 * Pins down the byte layout of the saved lists and the small text helpers around them. Favorites
 * and history share a record of four 128-byte fields, the MP3 list uses 128, 128 and 256, so both
 * come to 512 bytes. The tests build the expected bytes by hand, write or read them through a
 * temporary folder, and compare in both directions, so a change in layout shows even when saving
 * and loading still agree with each other.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "player/lists/list_files.h"
#include "testkit/temp_folder.h"

using namespace lists;

namespace {

// Cuts text that is too long and pads short text with NULs, so the result has exactly the given
// size. Text that fills the field gets no terminator.
std::string field(const std::string& text, size_t size) {
  std::string f = text.substr(0, size);
  f.resize(size, '\0');
  return f;
}

std::string stationRecord(const std::string& a, const std::string& b, const std::string& c,
                          const std::string& d) {
  return field(a, 128) + field(b, 128) + field(c, 128) + field(d, 128);
}

TEST(ListFiles, FavoritesLayoutRoundTrip) {
  testkit::TempFolder dir;
  // 4 characters of prefix plus 126 make 130, two more than a field holds.
  std::string longName = "12. " + std::string(126, 'N');  // 130 characters
  // The second title is raw non-ASCII bytes; it must come back byte for byte, with no conversion.
  std::vector<Row> rows = {{longName, "128", "11", "http://a.example/s"},
                           {"\xD0\xE0\xE4\xE8\xEE", "64", "-1", "http://b.example/"}};
  ASSERT_TRUE(saveFavorites(dir.file("favorites.dat"), rows));
  std::string bytes = dir.read("favorites.dat");
  ASSERT_EQ(bytes.size(), 1024u);
  EXPECT_EQ(bytes.substr(0, 128), longName.substr(0, 128));  // cut, no NUL
  // The second record starts at 512 because the overlong title was cut and did not push later
  // fields along.
  EXPECT_EQ(bytes.substr(512, 512), stationRecord(rows[1][0], "64", "-1", "http://b.example/"));

  std::vector<Row> back;
  ASSERT_EQ(loadFavorites(dir.file("favorites.dat"), back), LoadResult::Loaded);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0][0], longName.substr(0, 128));
  EXPECT_EQ(back[1], rows[1]);
}

TEST(ListFiles, TruncatedOversizedAndDamagedFilesLoadWhatTheyHold) {
  testkit::TempFolder dir;
  // 1000 bytes: one record and 488 ignored bytes.
  dir.write("favorites.dat", stationRecord("1. One", "128", "0", "u") + std::string(488, 'x'));
  std::vector<Row> rows;
  // 1000 / 512 leaves one whole record; the incomplete tail is dropped and still counts as a
  // successful load.
  ASSERT_EQ(loadFavorites(dir.file("favorites.dat"), rows), LoadResult::Loaded);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "1. One");

  // Fields with no NUL at all and garbage after the NUL: taken up to the NUL or the end.
  std::string garbage(512, '\xEE');
  // Field 0 now ends after 5 bytes, while field 1 is 128 bytes without any NUL.
  garbage[5] = '\0';
  dir.write("history.dat", garbage + stationRecord("a", "b", "c", "d"));
  ASSERT_EQ(loadHistory(dir.file("history.dat"), rows), LoadResult::Loaded);
  // The vector still held a row from the favorites, so a count of 2 also shows that loading
  // replaces the old contents.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], std::string(5, '\xEE'));
  EXPECT_EQ(rows[0][1], std::string(128, '\xEE'));
  // Saving again keeps every row the user had.
  ASSERT_TRUE(saveHistory(dir.file("history.dat"), rows));
  std::vector<Row> again;
  loadHistory(dir.file("history.dat"), again);
  EXPECT_EQ(again, rows);

  dir.write("empty.dat", "");
  // An empty file is a valid list without rows, which callers can tell from a missing file.
  EXPECT_EQ(loadMp3List(dir.file("empty.dat"), rows), LoadResult::Loaded);
  EXPECT_TRUE(rows.empty());
  EXPECT_EQ(loadMp3List(dir.file("missing.dat"), rows), LoadResult::Missing);
}

TEST(ListFiles, AnUnreadableFileIsToldApartFromAMissingOne) {
  // Permission bits do not stop root, so removing them would prove nothing here.
  if (geteuid() == 0) {
    // Root reads any file; a folder in the file's place stands in for an unreadable one.
    testkit::TempFolder dir;
    ::mkdir(dir.file("favorites.dat").c_str(), 0700);
    std::vector<Row> rows;
    EXPECT_EQ(loadFavorites(dir.file("favorites.dat"), rows), LoadResult::Unreadable);
    return;
  }
  testkit::TempFolder dir;
  dir.write("favorites.dat", stationRecord("a", "b", "c", "d"));
  ::chmod(dir.file("favorites.dat").c_str(), 0);
  std::vector<Row> rows;
  EXPECT_EQ(loadFavorites(dir.file("favorites.dat"), rows), LoadResult::Unreadable);
}

TEST(ListFiles, HistoryKeepsTheLatestThousand) {
  testkit::TempFolder dir;
  std::vector<Row> rows;
  for (int i = 0; i < 1001; ++i) rows.push_back({"s" + std::to_string(i), "t", std::to_string(i), "u"});
  ASSERT_TRUE(saveHistory(dir.file("history.dat"), rows));
  // 1000 records of 512 bytes. The newest entry is at the front, so s1000, the last one, is
  // dropped.
  EXPECT_EQ(dir.read("history.dat").size(), 512000u);
  std::vector<Row> back;
  loadHistory(dir.file("history.dat"), back);
  ASSERT_EQ(back.size(), 1000u);
  EXPECT_EQ(back.front()[0], "s0");
  EXPECT_EQ(back.back()[0], "s999");
}

TEST(ListFiles, Mp3ListLayoutSkipsRowsWithoutPath) {
  testkit::TempFolder dir;
  std::string longPath = "/" + std::string(300, 'p');
  // The middle row has no path and is not written; the 301-character path is cut to its 256-byte
  // field.
  std::vector<Row> rows = {{"Song", "--:--", "/m/a.mp3", ""}, {"", "", "", ""}, {"Long", "03:07", longPath, ""}};
  ASSERT_TRUE(saveMp3List(dir.file("mp3.dat"), rows));
  std::string bytes = dir.read("mp3.dat");
  ASSERT_EQ(bytes.size(), 1024u);
  EXPECT_EQ(bytes.substr(0, 512), field("Song", 128) + field("--:--", 128) + field("/m/a.mp3", 256));
  std::vector<Row> back;
  loadMp3List(dir.file("mp3.dat"), back);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[1][2], longPath.substr(0, 256));
  // The record has only three fields, so the fourth cell comes back empty.
  EXPECT_EQ(back[1][3], "");
}

TEST(ListFiles, TimeAndDurationTexts) {
  EXPECT_EQ(historyTimeText(1299521100), "07-03-2011 18:05");  // 2011-03-07 18:05:00 UTC
  EXPECT_EQ(historyTimeText(0), "01-01-1970 00:00");
  EXPECT_EQ(durationText(0), "00:00");
  // Fractions of a second are dropped, not rounded: 59.9 stays 00:59.
  EXPECT_EQ(durationText(59.9), "00:59");
  EXPECT_EQ(durationText(187.2), "03:07");
  // Minutes run past 59 and never turn into hours; a negative length counts as zero.
  EXPECT_EQ(durationText(4500), "75:00");
  EXPECT_EQ(durationText(-1), "00:00");
}

TEST(ListFiles, AddedFileTitles) {
  EXPECT_EQ(mp3ListTitle("/m/x/song.mp3", false, "", ""), "song.mp3");
  // The separator appears only when both artist and title are present.
  EXPECT_EQ(mp3ListTitle("/m/x/song.mp3", true, "Band", ""), "Band");
  EXPECT_EQ(mp3ListTitle("/m/x/song.mp3", true, "", "Tune"), "Tune");
  EXPECT_EQ(mp3ListTitle("/m/x/song.mp3", true, "Band", "Tune"), "Band - Tune");
}

TEST(ListFiles, M3uPlaylists) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> paths;
  } cases[] = {
      {"extended, CRLF", "#EXTM3U\r\n#EXTINF:10,A\r\n/m/a.mp3\r\n#EXTINF:20,B\r\n/m/b.mp3\r\n",
       {"/m/a.mp3", "/m/b.mp3"}},
      {"extended, LF keeps the last character", "#EXTM3U\n#EXTINF:1,A\n/m/a.mp3\n", {"/m/a.mp3"}},
      {"plain list", "/m/a.mp3\n/m/b.mp3\n\n\n/m/c.mp3", {"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"}},
      {"relative to the playlist", "#EXTM3U\nsub/a.mp3\n", {"/pl/sub/a.mp3"}},
      {"names itself", "#EXTM3U\n/pl/list.m3u\n/m/a.mp3\n", {"/m/a.mp3"}},
      {"empty", "", {}},
      {"only blank lines", "\n\r\n\n", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(parseM3u(c.text, "/pl/list.m3u"), c.paths) << c.what;
  // A line of 400 characters is cut, not rejected: one path of 259 characters comes back.
  std::vector<std::string> longOne = parseM3u(std::string(400, 'a'), "/pl/list.m3u");
  ASSERT_EQ(longOne.size(), 1u);
  EXPECT_EQ(longOne[0].size(), 259u);
}

TEST(ListFiles, IndexCells) {
  int v = 0;
  EXPECT_TRUE(readIndexCell("42", v));
  EXPECT_EQ(v, 42);
  EXPECT_TRUE(readIndexCell("-1", v));
  EXPECT_EQ(v, -1);
  // The whole cell must be a number that fits an int, so trailing letters and an 11-digit value
  // both fail.
  for (const char* bad : {"", "x", "4x", "99999999999"}) EXPECT_FALSE(readIndexCell(bad, v)) << bad;
}

}  // namespace
