// The real player on a real desktop (Xvfb and openbox): keys and clicks go through XTest
// as a person's would, and what happened is read from the station service's requests,
// the files the player writes at its close and screenshots.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "player/lists/list_files.h"
#include "testkit/catalogue_lines.h"
#include "testkit/icecast_server.h"
#include "testkit/station_service.h"
#include "testkit/temp_folder.h"
#include "testkit/waiting.h"
#include "testkit/x_desktop.h"

namespace {

std::string player_program() { return testkit::program_path("Orvalinta"); }
using testkit::sleep_ms;
using testkit::wait_until;

struct PlayerDesktop : ::testing::Test {
  testkit::XDesktop desk;
  testkit::TempFolder tmp;
  testkit::StationService checks;
  pid_t pid = -1;
  unsigned long window = 0;
  testkit::WindowGeometry g;

  ~PlayerDesktop() override { testkit::end_process(pid); }

  std::string data(const std::string& name) const { return "appdata/Orvalinta/" + name; }

  std::string playlistBase = "http://127.0.0.1:1/listen/";

  void start() {
    ASSERT_TRUE(desk.ok()) << desk.why();
    std::vector<std::string> env = desk.env();
    for (std::string e : std::initializer_list<std::string>{"APPDATA=" + tmp.file("appdata"), "USERPROFILE=" + tmp.file("home"),
                          "TEMP=" + tmp.file("temp"), "XDG_RUNTIME_DIR=", "XDG_CONFIG_HOME=" + tmp.file("config"),
                          "ORVA_AUDIO_OUTPUT=null", "ORVALINTA_WEB_HOST=" + checks.host(),
                          "ORVALINTA_STATION_HOST=stations.test", "ORVALINTA_LIST_SERVICE=http://127.0.0.1:1",
                          "ORVALINTA_PLAYLIST_BASE=" + playlistBase, "ORVALINTA_SITE=http://127.0.0.1:1/",
                          "ORVALINTA_PROXY_HOST=127.0.0.1"})
      env.push_back(e);
    std::filesystem::create_directories(tmp.file("temp"));
    pid = testkit::spawn_with_env({player_program()}, env, tmp.file("player.log"));
    ASSERT_GT(pid, 0);
    // The main window, once the splash has gone.
    ASSERT_TRUE(wait_until([&] {
      auto windows = desk.visible_windows(pid);
      if (windows.size() != 1) return false;
      window = windows[0];
      g = desk.geometry(window);
      return g.height > 400;
    }, 30000)) << tmp.read("player.log");
    sleep_ms(1500);  // the first search pause after the start-up has run
  }

  // The search edit lies at the top of the 46-pixel panel along the window's bottom.
  void click_search_edit() const { desk.click(g.x + 60, g.y + g.height - 46 + 12); }

  // Keeps a screenshot where ORVA_TEST_SHOTS names a folder, for a person to look at.
  void keep_screenshot(const std::string& name) const {
    const char* folder = std::getenv("ORVA_TEST_SHOTS");
    if (!folder) return;
    std::filesystem::create_directories(folder);
    desk.screenshot(std::string(folder) + "/" + name + ".png");
  }
};

}  // namespace

// Typing a name or a list number and Enter in the search edit: the grid is searched at
// once and the first station found starts, before the typing pause would have searched.
TEST_F(PlayerDesktop, EnterInTheSearchEditPlaysTheFirstStationFound) {
  using testkit::catalogue_line;
  tmp.write(data("stations.dat"), catalogue_line(101, 128, "Finland", "Pop", "Radio Aurora", "Helsinki") +
                                      catalogue_line(102, 64, "Norway", "Rock", "Rock Harbor", "Bergen") +
                                      catalogue_line(103, 192, "France", "Jazz", "Jazz Lantern", "Paris") +
                                      catalogue_line(104, 128, "Spain", "Pop", "Pop Island", "Palma") +
                                      catalogue_line(105, 320, "France", "Jazz", "Smooth Jazz FM", "Lyon"));
  start();
  click_search_edit();
  desk.type("JAZZ");
  desk.key("Return");
  ASSERT_TRUE(wait_until([&] { return checks.count() >= 1; })) << tmp.read("player.log");
  EXPECT_NE(checks.at(0).find("name=SmF6eiBMYW50ZXJu"), std::string::npos) << checks.at(0);  // "Jazz Lantern"
  sleep_ms(300);
  keep_screenshot("search-enter-name");

  click_search_edit();
  desk.key("ctrl+a");
  desk.type("4");
  desk.key("Return");
  ASSERT_TRUE(wait_until([&] { return checks.count() >= 2; })) << tmp.read("player.log");
  EXPECT_NE(checks.at(1).find("name=UG9wIElzbGFuZ"), std::string::npos) << checks.at(1);  // "Pop Island"
  sleep_ms(300);
  keep_screenshot("search-enter-number");
}

// A station of a real Icecast that sends no burst, started by the user: the status line
// (the player writes each of its texts to its log) ends its prebuffering in "Playing: "
// with the announced name, shows no "Prebuffering" after it, and then the titles as the
// server sends them: UTF-8 ones in their own letters, with a ';' inside.
TEST_F(PlayerDesktop, AStationStartShowsPrebufferingThenPlayingThenItsTitles) {
  testkit::IcecastServer ice({{"/listen/101", "", 0, 0}});
  ASSERT_TRUE(ice.start()) << ice.why();
  ASSERT_TRUE(ice.startNoiseSource("/listen/101"));
  playlistBase = "http://127.0.0.1:" + std::to_string(ice.port()) + "/listen/";
  tmp.write(data("stations.dat"), testkit::catalogue_line(101, 128, "Finland", "Pop", "Radio Aurora", "Helsinki"));
  start();
  click_search_edit();
  desk.type("Aurora");
  desk.key("Return");
  auto logHas = [&](const std::string& text, size_t from = 0) { return tmp.read("player.log").find(text, from) != std::string::npos; };
  ASSERT_TRUE(wait_until([&] { return logHas("Playing: Test Radio"); })) << tmp.read("player.log");
  std::string log = tmp.read("player.log");
  size_t connecting = log.find("Radio Aurora...");
  size_t playing = log.find("Playing: Test Radio");
  ASSERT_NE(connecting, std::string::npos) << log;
  EXPECT_EQ(log.find("Prebuffering", playing), std::string::npos) << log;
  sleep_ms(300);
  keep_screenshot("playing-announced-name");

  const std::string title = "Rock'n'Roll; \xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 - \xd0\x9c\xd0\xb8\xd1\x80";
  ASSERT_TRUE(ice.setTitle(title, "/listen/101"));
  EXPECT_TRUE(wait_until([&] { return logHas("[Radio Aurora]" + title, playing); })) << tmp.read("player.log");
  sleep_ms(300);
  keep_screenshot("utf8-title");
}

// The X server ends under a player that plays nothing (a log-off that ends it first, a
// dropped remote session): the player ends with 0 through its ordered shutdown, and
// every list and settings file is written again, as at Exit.
TEST_F(PlayerDesktop, TheEndOfTheDisplayEndsThePlayerInOrder) {
  tmp.write(data("stations.dat"), testkit::catalogue_line(101, 128, "Finland", "Pop", "Radio Aurora", "Helsinki"));
  lists::Row played{"Radio Aurora", "01-02-2026 10:00", "0", "http://127.0.0.1:1/listen/101"};
  ASSERT_TRUE(lists::saveHistory(tmp.file(data("history.dat")), {played}));
  ASSERT_TRUE(lists::saveFavorites(tmp.file(data("favorites.dat")), {played}));
  tmp.write(data("settings.ini"), "[Radio]\r\nShowMsg=0\r\n");
  auto fileId = [&](const std::string& name) {
    struct stat st {};
    return stat(tmp.file(data(name)).c_str(), &st) == 0 ? st.st_ino : 0;
  };
  const std::string history = tmp.read(data("history.dat")), favourites = tmp.read(data("favorites.dat"));
  const auto historyId = fileId("history.dat"), favouritesId = fileId("favorites.dat");
  start();
  ASSERT_FALSE(HasFatalFailure());

  desk.end_display();
  EXPECT_EQ(testkit::wait_exit(pid), 0) << tmp.read("player.log");
  pid = -1;
  EXPECT_NE(tmp.read("player.log").find("The X11 connection broke"), std::string::npos) << tmp.read("player.log");
  // Replaced whole (a new file in its place), with what the player held.
  EXPECT_NE(fileId("history.dat"), historyId);
  EXPECT_EQ(tmp.read(data("history.dat")), history);
  EXPECT_NE(fileId("favorites.dat"), favouritesId);
  EXPECT_EQ(tmp.read(data("favorites.dat")), favourites);
  std::string ini = tmp.read(data("settings.ini"));
  EXPECT_NE(ini.find("[Proxy]\r\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("ShowMsg=0\r\n"), std::string::npos) << ini;
  for (const char* record : {"settings.dat", "settings2.dat"})
    EXPECT_TRUE(std::filesystem::exists(tmp.file(data(record)))) << record;
}
