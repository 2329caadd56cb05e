/*
 * Checks how web addresses, clipboard text and the logo's file name are put together from
 * settings, environment variables and files on disk. An empty string is the common answer for
 * "nothing to open or show", so callers have to test for it.
 */
#include <gtest/gtest.h>

#include "player/shell/grid_logo.h"
#include "player/shell/site_links.h"
#include "testkit/temp_folder.h"

using namespace shell;

TEST(SiteLinks, CommentPageFollowsTheStationServiceSetting) {
  testkit::ScopedEnv host("ORVALINTA_STATION_HOST", "127.0.0.1:8123");
  EXPECT_EQ(comment_page_url("4711"), "http://127.0.0.1:8123/comment/4711");
  EXPECT_EQ(comment_page_url("0"), "");
  EXPECT_EQ(comment_page_url(""), "");
}

TEST(SiteLinks, StartAndHelpPages) {
  testkit::ScopedEnv site("ORVALINTA_SITE", "http://localhost:9000/");
  // The setting already ends in a slash, and the help page is appended without doubling it.
  EXPECT_EQ(site_page_url(1), "http://localhost:9000/");
  EXPECT_EQ(site_page_url(0), "http://localhost:9000/help");
}

TEST(SiteLinks, SongText) {
  EXPECT_EQ(song_clipboard_text("", ""), "");  // the station name is copied instead
  EXPECT_EQ(song_clipboard_text("A", ""), "A ");
  EXPECT_EQ(song_clipboard_text("Artist", "Song"), "Artist Song");
  // 200 characters, a space and one more make 202, which are cut to 127.
  EXPECT_EQ(song_clipboard_text(std::string(200, 'x'), "y").size(), 127u);
}

TEST(GridLogo, PartnerPictureOrTheUsersOwn) {
  testkit::TempFolder dir;
  dir.write("1234.bmp", "BM");
  dir.write("mine.bmp", "BM");
  LogoSettings s;
  // The default settings select the partner's picture, named after the number. The two-byte file
  // suffices, so the picture is not decoded at this point.
  EXPECT_EQ(logo_file(s, dir.path(), 1234), dir.file("1234.bmp"));
  EXPECT_EQ(logo_file(s, dir.path(), 0), "");  // no "0.bmp"
  s.logoEnable = false;
  EXPECT_EQ(logo_file(s, dir.path(), 1234), "");
  s.logoEnable = true;
  s.logoDefault = false;
  EXPECT_EQ(logo_file(s, dir.path(), 1234), "");  // empty picture path
  s.logoBmpPath = dir.file("mine.bmp");
  EXPECT_EQ(logo_file(s, dir.path(), 1234), dir.file("mine.bmp"));
  s.logoBmpPath = dir.path();  // a folder is no picture
  EXPECT_EQ(logo_file(s, dir.path(), 1234), "");
}
