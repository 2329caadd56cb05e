// The window shell of the real player on real desktops (Xvfb and openbox, with no panel,
// with a panel without a notification area and with one that has it): presses and clicks
// go through XTest as a person's would, and the result is read back from the window
// system and the screen's pixels.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "support/build_constants.h"
#include "testkit/catalogue_lines.h"
#include "testkit/icecast_server.h"
#include "testkit/list_service.h"
#include "testkit/station_service.h"
#include "testkit/temp_folder.h"
#include "testkit/waiting.h"
#include "testkit/x_desktop.h"
#include "shell/shell_desktop.h"

// A new user on each kind of desktop: a right press on the top panel opens the tray menu
// (the window does not move), "Update stations list" fetches the first list, and a double
// click plays its station.
class NewUser : public ShellDesktop {
 protected:
  NewUser() : ShellDesktop(GetParam()) {}
};

TEST_P(NewUser, ReachesUpdateStationsListAndPlaysAStationWithTheMouse) {
  testkit::IcecastServer ice({{"/listen/101", "", 0, 0}});
  ASSERT_TRUE(ice.start()) << ice.why();
  ASSERT_TRUE(ice.startNoiseSource("/listen/101"));
  testkit::ListService list;
  ASSERT_TRUE(list.running());
  list.serve("convert", testkit::catalogue_line(101, 128, "Finland", "Pop", "Radio Aurora", "Helsinki"));
  list.serve("check_file", "101\t1\r\n");
  extraEnv_ = {"ORVALINTA_LIST_SERVICE=" + list.url(),
               "ORVALINTA_PLAYLIST_BASE=http://127.0.0.1:" + std::to_string(ice.port()) + "/listen/"};
  start();

  right_click_top_panel();
  testkit::WindowGeometry menu;
  ASSERT_TRUE(wait_until([&] { return menu_open(&menu); }, 5000)) << "no menu; " << log();
  keep_screenshot(std::string("tray-menu-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  const testkit::WindowGeometry after = desk_.geometry(window_);
  EXPECT_EQ(after.x, g_.x);
  EXPECT_EQ(after.y, g_.y);

  auto [ix, iy] = menu_item(menu, kUpdateStationsList);
  desk_.click(ix, iy);
  // The download ends in a message box; its button takes the click.
  unsigned long boxId = 0;
  ASSERT_TRUE(wait_until([&] {
    for (unsigned long w : other_window_ids()) {
      const testkit::WindowGeometry geo = desk_.geometry(w);
      if (geo.height < 250 && geo.width > 100) boxId = w;
    }
    return boxId != 0;
  })) << log();
  EXPECT_NE(list.requests().find("GET /convert"), std::string::npos) << list.requests();
  sleep_ms(300);
  keep_screenshot(std::string("list-updated-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  const testkit::WindowGeometry box = desk_.geometry(boxId);  // placed by now
  desk_.click(box.x + box.width - 42, box.y + box.height - 24);
  ASSERT_TRUE(wait_until([&] {
    const auto others = other_windows();
    return std::none_of(others.begin(), others.end(), [](const auto& w) { return w.height > 60; });
  }, 5000));

  // The first row of the grid is the new station.
  const int top = grid_top();
  ASSERT_GT(top, 0);
  desk_.move_pointer(g_.x + 80, top + kRowHeight / 2);
  desk_.run({"xdotool", "click", "--repeat", "2", "--delay", "80", "1"});
  ASSERT_TRUE(wait_until([&] { return checks_.count() >= 1; }, 30000)) << log();
  EXPECT_NE(checks_.at(0).find("name=UmFkaW8gQXVyb3Jh"), std::string::npos) << checks_.at(0);  // "Radio Aurora"
}

INSTANTIATE_TEST_SUITE_P(Desktops, NewUser,
                         ::testing::Values(XDesktop::Panel::None, XDesktop::Panel::WithoutTray,
                                           XDesktop::Panel::WithTray),
                         [](const ::testing::TestParamInfo<XDesktop::Panel>& p) {
                           return p.param == XDesktop::Panel::None          ? std::string("NoPanel")
                                  : p.param == XDesktop::Panel::WithoutTray ? std::string("PanelWithoutTray")
                                                                            : std::string("PanelWithTray");
                         });

namespace {

// The window's WM_STATE as the window manager keeps it: "Normal", "Iconic" or "" (none).
std::string wm_state(const XDesktop& desk, unsigned long window) {
  const std::string out = desk.run({"xprop", "-id", std::to_string(window), "WM_STATE"});
  const auto at = out.find("window state: ");
  if (at == std::string::npos) return "";
  return out.substr(at + 14, out.find('\n', at) - at - 14);
}

// The window's _NET_WM_WINDOW_OPACITY as an alpha value 0..255, -1 when it has none.
int opacity(const XDesktop& desk, unsigned long window) {
  const std::string out = desk.run({"xprop", "-id", std::to_string(window), "_NET_WM_WINDOW_OPACITY"});
  const auto at = out.find(" = ");
  if (at == std::string::npos) return -1;
  return static_cast<int>(std::lround(std::strtod(out.c_str() + at + 3, nullptr) * 255.0 / 4294967295.0));
}

// A tint2 panel with a notification area, started after the player.
pid_t start_tray_panel(const XDesktop& desk, const testkit::TempFolder& tmp) {
  const std::string rc = tmp.file("late-tint2rc");
  std::ofstream(rc) << "panel_items = TS\npanel_position = bottom center horizontal\npanel_size = 100% 30\n"
                       "systray_padding = 2 2 2\nsystray_icon_size = 22\n";
  return testkit::spawn_with_env({"tint2", "-c", rc}, desk.env(), tmp.file("late-tint2.log"));
}

}  // namespace

// The status strip is part of the top panel: a right press on it opens the tray menu
// too, and a left press on the panel moves the window with the pointer.
class PanelWithoutTray : public ShellDesktop {
 protected:
  PanelWithoutTray() : ShellDesktop(XDesktop::Panel::WithoutTray) {}
};

TEST_F(PanelWithoutTray, RightPressOnTheStripOpensTheMenuLeftPressOnThePanelMovesTheWindow) {
  start();
  desk_.click(g_.x + 120, g_.y + 10, 3);
  ASSERT_TRUE(wait_until([&] { return menu_open(); }, 5000));
  desk_.key("Escape");
  ASSERT_TRUE(wait_until([&] { return !menu_open(); }, 5000));

  desk_.press(g_.x + 2, g_.y + 21 + 15);
  for (int step = 1; step <= 10; ++step) desk_.move_pointer(g_.x + 2 + step * 10, g_.y + 21 + 15 + step * 6);
  desk_.release();
  EXPECT_TRUE(wait_until([&] {
    const auto now = desk_.geometry(window_);
    return now.x == g_.x + 100 && now.y == g_.y + 60;
  }, 5000)) << desk_.geometry(window_).x << "," << desk_.geometry(window_).y << " from " << g_.x << "," << g_.y;
}

// After 700 pixels the window narrows to 319: the marquee strip ends 48 pixels inside the
// right edge at once, without a hide and show.
TEST_F(PanelWithoutTray, TheStatusStripFollowsTheWindowWhenItNarrows) {
  start();
  auto strip_right_edge = [&](int width) {
    const auto row = desk_.grab(g_.x, g_.y + 3, width, 1);
    int right = -1;
    for (int x = 0; x < width && !row.empty(); ++x)
      if (near(pixel(row, width, x, 0), kMarquee, 12)) right = x;
    return right;
  };
  for (int width : {700, 319}) {
    desk_.run({"xdotool", "windowsize", "--sync", std::to_string(window_), std::to_string(width), "515"});
    ASSERT_TRUE(wait_until([&] { return desk_.geometry(window_).width == width; }, 5000));
    sleep_ms(600);  // three marquee steps
    EXPECT_EQ(strip_right_edge(width), width - 48 - 1) << "at " << width;
  }
  keep_screenshot("strip-after-narrowing");
}

// The grids draw their text at the font height of the Options (13 to 17 pixels): a capital's
// ink grows with it.
TEST_F(PanelWithoutTray, TheStationGridDrawsAtTheChosenFontHeight) {
  std::map<int, int> ink;
  for (int height : {13, 17}) {
    testkit::end_process(pid_);
    data("stations.dat", testkit::catalogue_line(101, 128, "Finland", "Pop", "HHHH", "Helsinki"));
    data("settings.ini", "[Font]\r\nHeigth=" + std::to_string(height) + "\r\nColor=255\r\n");
    start();
    const int top = grid_top();
    ASSERT_GT(top, 0);
    const int width = 150;
    const auto cell = desk_.grab(g_.x + 20, top, width, kRowHeight);
    const auto bands = ink_bands(cell, width, kRowHeight, {255, 0, 0});
    ASSERT_EQ(bands.size(), 1u) << "at " << height;
    ink[height] = bands[0].second;
    keep_screenshot("font-height-" + std::to_string(height));
  }
  EXPECT_GE(ink[13], 8);
  EXPECT_GE(ink[17] - ink[13], 2) << ink[13] << " and " << ink[17];
}

// Dragging the station bar's thumb to its end shows the last page with a whole row at
// the top, as at every other position.
TEST_F(PanelWithoutTray, TheStationBarAtItsEndKeepsAWholeTopRow) {
  std::string lines;
  for (int i = 0; i < 60; ++i)
    lines += testkit::catalogue_line(200 + i, 128, "Finland", "Pop", "Station " + std::to_string(i), "Oulu");
  data("stations.dat", lines);
  start();
  const int top = grid_top();
  ASSERT_GT(top, 0);
  const Rgb text{0x29, 0xab, 0xfe};
  auto bands = [&] { return ink_bands(desk_.grab(g_.x + 20, top, 120, 3 * kRowHeight), 120, 3 * kRowHeight, text); };
  const auto before = bands();
  ASSERT_GE(before.size(), 3u);

  const int barX = g_.x + g_.width - 6;
  desk_.press(barX, top + 12 + 6);
  for (int y = top + 20; y < g_.y + g_.height; y += 40) desk_.move_pointer(barX, y);
  desk_.move_pointer(barX, g_.y + g_.height + 40);
  desk_.release();
  sleep_ms(500);
  keep_screenshot("station-bar-at-its-end");
  const auto after = bands();
  ASSERT_GE(after.size(), 2u);
  EXPECT_EQ(after[0].first, before[0].first) << "the top row is cut by " << before[0].first - after[0].first;
  EXPECT_EQ(after[0].second, before[0].second);
}

// A notification area that comes after the player gets its icon, and a left click on it
// hides the window there; when the area goes away the hidden window comes back minimised,
// where the task bar and the window manager still reach it.
class NoPanel : public ShellDesktop {};

TEST_F(NoPanel, TheIconFollowsANotificationAreaThatComesAndGoes) {
  start();
  const pid_t panel = start_tray_panel(desk_, tmp_);
  ASSERT_GT(panel, 0);
  testkit::WindowGeometry icon;
  ASSERT_TRUE(wait_for_tray_icon(&icon)) << "no icon in the late notification area";
  keep_screenshot("late-tray-icon");
  desk_.click(icon.x + icon.width / 2, icon.y + icon.height / 2);
  ASSERT_TRUE(wait_until([&] {
    const auto v = desk_.visible_windows(pid_);
    return std::find(v.begin(), v.end(), window_) == v.end();
  }, 5000)) << "the window stayed";
  EXPECT_NE(wm_state(desk_, window_), "Iconic");  // hidden in the tray, not minimised

  testkit::end_process(panel);
  EXPECT_TRUE(wait_until([&] { return wm_state(desk_, window_) == "Iconic"; }, 10000))
      << "state " << wm_state(desk_, window_);
}

// With the About open, a right click on the tray icon closes the About and opens the menu;
// the About fades in step by step and has no task-bar button of its own.
class PanelWithTray : public ShellDesktop {
 protected:
  PanelWithTray() : ShellDesktop(XDesktop::Panel::WithTray) {}
};

TEST_F(PanelWithTray, TheTrayClickClosesTheAboutAndOpensTheMenu) {
  start();
  testkit::WindowGeometry icon;
  ASSERT_TRUE(wait_for_tray_icon(&icon));

  right_click_top_panel();
  testkit::WindowGeometry menu;
  ASSERT_TRUE(wait_until([&] { return menu_open(&menu); }, 5000));
  auto [ax, ay] = menu_item(menu, kAbout);
  desk_.click(ax, ay);
  unsigned long about = 0;
  ASSERT_TRUE(wait_until([&] {
    for (unsigned long w : other_window_ids()) {
      const auto geo = desk_.geometry(w);
      if (geo.width == 345 && geo.height == 161) about = w;
    }
    return about != 0;
  }, 5000));
  // Every fade step reaches the window system: 50, 57, ... 253, 255 in 750 ms. Each look
  // costs an xprop run, so a busy machine sees fewer of the 30 values; a fade that reached
  // the screen in a few jumps showed 6.
  std::set<int> seen;
  for (auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1200);
       std::chrono::steady_clock::now() < until;)
    seen.insert(opacity(desk_, about));
  seen.erase(-1);
  EXPECT_GE(seen.size(), 12u) << "fade values seen: " << seen.size();
  EXPECT_EQ(seen.empty() ? -1 : *seen.rbegin(), 255);
  keep_screenshot("about-open");

  desk_.click(icon.x + icon.width / 2, icon.y + icon.height / 2, 3);
  EXPECT_TRUE(wait_until([&] { return menu_open(); }, 5000)) << "no menu";
  EXPECT_TRUE(wait_until([&] {
    const auto v = desk_.visible_windows(pid_);
    return std::find(v.begin(), v.end(), about) == v.end();
  }, 5000)) << "the About stayed";
  keep_screenshot("tray-menu-over-about");
}

// In diagnostic mode the start-up tells how many lines "stations.check" has: the box
// stands over the splash, where the start-up is, not in a corner of the screen.
TEST_F(NoPanel, TheDiagnosticBoxStandsOverTheSplash) {
  ASSERT_TRUE(desk_.ok()) << desk_.why();
  data("stations.dat", testkit::catalogue_line(101, 128, "Finland", "Pop", "Radio Aurora", "Helsinki"));
  data("stations.check", "101\t1\r\n");
  start({build::kDebugWord}, false);
  testkit::WindowGeometry splash, box;
  ASSERT_TRUE(wait_until([&] {
    splash = box = {};
    for (const auto& w : other_windows()) {
      if (w.width == 345 && w.height == 172) splash = w;
      else if (w.width > 100 && w.height < 200) box = w;
    }
    return splash.width > 0 && box.width > 0;
  }, 30000)) << log();
  sleep_ms(300);
  keep_screenshot("diagnostic-box-over-splash");
  for (const auto& w : other_windows())
    if (w.width > 100 && w.height < 200 && w.width != 345) box = w;
  const int cx = box.x + box.width / 2, cy = box.y + box.height / 2;
  EXPECT_TRUE(cx > splash.x && cx < splash.x + splash.width && cy > splash.y && cy < splash.y + splash.height)
      << "box at " << box.x << "," << box.y << ", splash at " << splash.x << "," << splash.y;
  // Above the splash, which stays on top: the box's corner shows the box, not the picture.
  const auto middle = desk_.grab(box.x + 4, box.y + box.height - 4, 1, 1);
  ASSERT_EQ(middle.size(), 3u);
  EXPECT_TRUE(near({middle[0], middle[1], middle[2]}, {0x1f, 0x23, 0x29}, 12))
      << int(middle[0]) << "," << int(middle[1]) << "," << int(middle[2]);
}

// The Options from the panel's menu: a frame without minimise and maximise, Escape
// cancels; the screenshots (ORVA_TEST_SHOTS) show the font tab's spin box with its arrows.
TEST_F(NoPanel, TheOptionsDialogAsItShows) {
  start();
  right_click_top_panel();
  testkit::WindowGeometry menu;
  ASSERT_TRUE(wait_until([&] { return menu_open(&menu); }, 5000));
  auto [ox, oy] = menu_item(menu, kOptions);
  desk_.click(ox, oy);
  testkit::WindowGeometry dialog;
  ASSERT_TRUE(wait_until([&] {
    for (const auto& w : other_windows())
      if (w.width == 494 && w.height == 237) dialog = w;
    return dialog.width > 0;
  }, 5000)) << "no Options";
  sleep_ms(300);
  keep_screenshot("options-general");
  // The dialog asks the window manager for no minimise and no maximise (openbox shows its
  // buttons whatever a window asks; most window managers follow the request).
  unsigned long dialogId = 0;
  for (unsigned long w : other_window_ids())
    if (desk_.geometry(w).width == 494) dialogId = w;
  const std::string hints = desk_.run({"xprop", "-id", std::to_string(dialogId), "_MOTIF_WM_HINTS"});
  const auto at = hints.find(" = ");
  ASSERT_NE(at, std::string::npos) << hints;
  const unsigned long flags = std::strtoul(hints.c_str() + at + 3, nullptr, 16);
  const unsigned long functions = std::strtoul(hints.c_str() + hints.find(',', at) + 1, nullptr, 16);
  EXPECT_TRUE(flags & 1) << hints;                     // the functions are given
  EXPECT_EQ(functions & (1 | 8 | 16), 0u) << hints;  // not all, no minimise, no maximise
  for (int i = 0; i < 3; ++i) desk_.key("ctrl+Tab");
  sleep_ms(300);
  keep_screenshot("options-font");
  desk_.key("Escape");
  EXPECT_TRUE(wait_until([&] {
    for (const auto& w : other_windows())
      if (w.width == 494 && w.height == 237) return false;
    return true;
  }, 5000));
}
