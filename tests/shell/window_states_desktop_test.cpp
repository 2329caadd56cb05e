// The main window's states and the dialogs at the desktop's edges, with the real player
// on real desktops: Hide and a second start, maximise and restore, the compact strip of a
// maximised window, the tab the settings restore, the frames and places of dialogs, and
// the first display without a window manager. The results are read back from the window
// system (xwininfo, xprop) and the files the player writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "player/settings_files.h"
#include "testkit/catalogue_lines.h"
#include "testkit/icecast_server.h"
#include "testkit/loopback_services.h"
#include "testkit/player_process.h"
#include "testkit/waiting.h"
#include "testkit/x_desktop.h"

using testkit::PlayerProcess;
using testkit::WindowGeometry;
using testkit::XDesktop;
using testkit::sleep_ms;
using testkit::wait_until;

namespace {

const std::string kStation = testkit::catalogue_line(101, 128, "Finland", "Pop", "Radio Test", "Helsinki");

// Keyboard steps from the top of the tray menu to an item, with no stream playing ("Save"
// is disabled then and the keys pass over it).
constexpr int kHide = 1, kOptions = 5, kUpdate = 7;

std::string xprop(const XDesktop& desk, unsigned long window, const char* property) {
  return desk.run({"xprop", "-id", std::to_string(window), property});
}

// On the screen as the window manager keeps it: mapped, and not iconified.
bool shown(const XDesktop& desk, unsigned long window) {
  const std::string info = desk.run({"xwininfo", "-id", std::to_string(window)});
  return info.find("Map State: IsViewable") != std::string::npos &&
         xprop(desk, window, "WM_STATE").find("Iconic") == std::string::npos;
}

bool inside(const WindowGeometry& w, int screenWidth, int screenHeight) {
  return w.x >= 0 && w.y >= 0 && w.x + w.width <= screenWidth && w.y + w.height <= screenHeight;
}

std::string describe(const WindowGeometry& w) {
  return std::to_string(w.width) + "x" + std::to_string(w.height) + " at " + std::to_string(w.x) + "," +
         std::to_string(w.y);
}

bool same(const WindowGeometry& a, const WindowGeometry& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

class WindowStates : public ::testing::Test {
 protected:
  explicit WindowStates(bool windowManager = true, XDesktop::Panel panel = XDesktop::Panel::None)
      : desk_(windowManager, panel) {
    std::filesystem::create_directories(player_.tmp.file("appdata/Orvalinta"));
  }

  XDesktop desk_;
  testkit::LoopbackServices services_;
  PlayerProcess player_{kStation};
  unsigned long window_ = 0;
  WindowGeometry g_;

  void start(std::vector<std::string> extra = {}) {
    ASSERT_TRUE(desk_.ok()) << desk_.why();
    std::vector<std::string> env = desk_.env();
    env.push_back("ORVA_AUDIO_OUTPUT=null");
    env.insert(env.end(), extra.begin(), extra.end());
    ASSERT_GT(player_.start(env), 0);
    // The main window, once the splash has gone.
    ASSERT_TRUE(wait_until([&] {
      for (unsigned long w : desk_.visible_windows(player_.pid()))
        if (desk_.geometry(w).height > 400) {
          window_ = w;
          return true;
        }
      return false;
    }, 30000)) << player_.log();
    // The first activation places it: where it stays.
    g_ = desk_.geometry(window_);
    wait_until([&] {
      sleep_ms(300);
      const WindowGeometry now = desk_.geometry(window_);
      return same(std::exchange(g_, now), now);
    }, 5000);
  }

  std::vector<unsigned long> others() const {
    std::vector<unsigned long> out;
    for (unsigned long w : desk_.visible_windows(player_.pid()))
      if (w != window_) out.push_back(w);
    return out;
  }

  // The tray menu from a right press on the top panel, then the item by the keys.
  void choose_from_menu(int steps) {
    desk_.click(g_.x + 2, g_.y + 21 + 15, 3);
    ASSERT_TRUE(wait_until([&] {
      for (unsigned long w : others())
        if (desk_.geometry(w).height > 250) return true;
      return false;
    }, 5000)) << "no menu";
    for (int i = 0; i < steps; ++i) desk_.key("Down");
    desk_.key("Return");
  }

  // The first other window of the process that is wider than min.
  unsigned long wait_for_dialog(int minWidth) const {
    unsigned long found = 0;
    wait_until([&] {
      for (unsigned long w : others())
        if (desk_.geometry(w).width > minWidth) found = w;
      return found != 0;
    }, 10000);
    sleep_ms(300);  // placed by now
    return found;
  }

  void keep_screenshot(const std::string& name) const {
    const char* folder = std::getenv("ORVA_TEST_SHOTS");
    if (!folder) return;
    std::filesystem::create_directories(folder);
    desk_.screenshot(std::string(folder) + "/" + name + ".png");
  }

  // Double click on the window manager's title bar of the main window: openbox maximises
  // and restores with it.
  void double_click_title_bar() const {
    desk_.move_pointer(g_.x + 150, g_.y - 8);
    desk_.run({"xdotool", "click", "--repeat", "2", "--delay", "80", "1"});
  }

  WindowGeometry wait_for_width(int width) const {
    WindowGeometry now;
    wait_until([&] { return (now = desk_.geometry(window_)).width == width; }, 5000);
    return now;
  }

  std::string data(const std::string& name) const { return player_.tmp.file("appdata/Orvalinta/" + name); }
};

// Openbox alone, a panel without a notification area and one with it: "Hide" takes the
// window away (to the task bar or the tray) and one second start brings it back, each time.
class HiddenWindow : public WindowStates, public ::testing::WithParamInterface<XDesktop::Panel> {
 protected:
  HiddenWindow() : WindowStates(true, GetParam()) {}
};

TEST_P(HiddenWindow, OneSecondStartBringsItBack) {
  start();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    if (round == 0) {
      choose_from_menu(kHide);
    } else {
      ASSERT_EQ(player_.startAgain(), 0);  // a second start while it shows takes it away
    }
    ASSERT_TRUE(wait_until([&] { return !shown(desk_, window_); }, 5000)) << "the window stayed";
    sleep_ms(300);
    ASSERT_EQ(player_.startAgain(), 0);
    EXPECT_TRUE(wait_until([&] { return shown(desk_, window_); }, 5000))
        << "after one second start: " << xprop(desk_, window_, "WM_STATE");
  }
}

INSTANTIATE_TEST_SUITE_P(Desktops, HiddenWindow,
                         ::testing::Values(XDesktop::Panel::None, XDesktop::Panel::WithoutTray,
                                           XDesktop::Panel::WithTray),
                         [](const ::testing::TestParamInfo<XDesktop::Panel>& p) {
                           return p.param == XDesktop::Panel::None          ? std::string("OpenboxAlone")
                                  : p.param == XDesktop::Panel::WithoutTray ? std::string("PanelWithoutTray")
                                                                            : std::string("PanelWithTray");
                         });

class Openbox : public WindowStates {};

// Maximise and restore by the title bar: the window comes back to its own bounds.
TEST_F(Openbox, RestoreAfterMaximiseGivesBackTheBounds) {
  SessionState session = default_session_state(today_date());
  session.windowLeft = 280;
  session.windowTop = 100;
  session.windowWidth = 319;
  session.windowHeight = 515;
  write_session_state(data("settings2.dat"), session);
  start();
  const WindowGeometry before = g_;
  ASSERT_EQ(before.width, 319);

  double_click_title_bar();
  g_ = wait_for_width(1280);
  ASSERT_EQ(g_.width, 1280) << "not maximised";
  keep_screenshot("maximised");
  double_click_title_bar();
  wait_until([&] { return same(desk_.geometry(window_), before); }, 5000);
  const WindowGeometry after = desk_.geometry(window_);
  keep_screenshot("restored");
  EXPECT_TRUE(same(after, before)) << describe(after) << " after restore, " << describe(before) << " before";
}

// The compact toggle of a maximised window folds it to the strip and back to the height
// the window manager gave it, under the title bar and within the panel.
class MaximisedCompact : public WindowStates, public ::testing::WithParamInterface<XDesktop::Panel> {
 protected:
  MaximisedCompact() : WindowStates(true, GetParam()) {}
};

TEST_P(MaximisedCompact, TheToggleComesBackToTheMaximisedHeight) {
  start();
  double_click_title_bar();
  const WindowGeometry maximised = g_ = wait_for_width(1280);
  ASSERT_EQ(g_.width, 1280) << "not maximised";
  // The toggle stands right of Play, Stop, Rec and the record-mode arrow.
  desk_.click(g_.x + 196, g_.y + 21 + 15);
  ASSERT_TRUE(wait_until([&] { return desk_.geometry(window_).height == 52; }, 5000))
      << describe(desk_.geometry(window_));
  const WindowGeometry strip = desk_.geometry(window_);
  desk_.click(strip.x + 196, strip.y + 21 + 15);
  ASSERT_TRUE(wait_until([&] { return desk_.geometry(window_).height > 52; }, 5000)) << describe(strip);
  sleep_ms(300);
  const WindowGeometry back = desk_.geometry(window_);
  keep_screenshot(GetParam() == XDesktop::Panel::None ? "maximised-compact-and-back"
                                                      : "maximised-compact-and-back-over-a-panel");
  // The window manager may frame the resized window as a normal one again (a border
  // more): the work area less that frame.
  const int workAreaBottom = GetParam() == XDesktop::Panel::None ? 900 : 900 - 30;
  EXPECT_LE(back.y + back.height, workAreaBottom) << "the filter row is off the screen: " << describe(back);
  EXPECT_GE(back.height, maximised.height - 8) << describe(back) << ", maximised " << describe(maximised);
}

INSTANTIATE_TEST_SUITE_P(Desktops, MaximisedCompact,
                         ::testing::Values(XDesktop::Panel::None, XDesktop::Panel::WithoutTray),
                         [](const ::testing::TestParamInfo<XDesktop::Panel>& p) {
                           return p.param == XDesktop::Panel::None ? std::string("OpenboxAlone")
                                                                   : std::string("PanelWithoutTray");
                         });

// The Options and the update question: openbox offers neither minimise nor maximise on
// them (a minimised dialog took the player with it).
TEST_F(Openbox, TheOptionsAndTheUpdateQuestionOfferNeitherMinimiseNorMaximise) {
  start();
  struct Case {
    int item;
    int minWidth;
    const char* shot;
  };
  for (const Case& c : {Case{kOptions, 400, "options-frame"}, Case{kUpdate, 100, "update-question-frame"}}) {
    SCOPED_TRACE(c.shot);
    choose_from_menu(c.item);
    const unsigned long dialog = wait_for_dialog(c.minWidth);
    ASSERT_NE(dialog, 0u) << player_.log();
    keep_screenshot(c.shot);
    const std::string actions = xprop(desk_, dialog, "_NET_WM_ALLOWED_ACTIONS");
    ASSERT_NE(actions.find("_NET_WM_ACTION_CLOSE"), std::string::npos) << actions;
    EXPECT_EQ(actions.find("_NET_WM_ACTION_MINIMIZE"), std::string::npos) << actions;
    EXPECT_EQ(actions.find("_NET_WM_ACTION_MAXIMIZE"), std::string::npos) << actions;
    // It has the keyboard: Escape closes it (the question's answer is no).
    desk_.key("Escape");
    EXPECT_TRUE(wait_until([&] { return others().empty(); }, 5000));
    EXPECT_TRUE(shown(desk_, window_));
  }
}

// The saved tab is still the active one after the start-up's first search pass (about a
// second in); a search the user types shows the Radio tab.
TEST_F(Openbox, TheSavedTabOutlivesTheStartUpSearch) {
  ViewState view = default_view_state();
  view.activeTab = 2;
  write_view_state(data("settings.dat"), view);
  start();
  sleep_ms(2500);
  ASSERT_EQ(player_.terminate(), 0);
  ViewState saved{};
  ASSERT_TRUE(read_view_state(data("settings.dat"), saved));
  EXPECT_EQ(saved.activeTab, 2);

  start();
  desk_.click(g_.x + 60, g_.y + g_.height - 46 + 12);  // the search field
  desk_.type("Radio");
  sleep_ms(2500);
  ASSERT_EQ(player_.terminate(), 0);
  ASSERT_TRUE(read_view_state(data("settings.dat"), saved));
  EXPECT_EQ(saved.activeTab, 0);
}

// Without a window manager nothing activates the window: its first display starts the last
// station, and the dialogs open wholly on the screen although the player sits at 0,0.
class NoWindowManager : public WindowStates {
 protected:
  NoWindowManager() : WindowStates(false) {}
};

TEST_F(NoWindowManager, AutoPlayStartsTheLastStation) {
  testkit::IcecastServer ice({{"/listen/101", "", 0}});
  ASSERT_TRUE(ice.start()) << ice.why();
  ASSERT_TRUE(ice.startNoiseSource("/listen/101"));
  testkit::ScopedEnv playlist("ORVALINTA_PLAYLIST_BASE", "http://127.0.0.1:" + std::to_string(ice.port()) + "/listen/");
  player_.autoplay(ice.url("/listen/101"));
  start();
  EXPECT_TRUE(player_.waitForLog("[Radio Test]")) << player_.log();
}

TEST_F(NoWindowManager, TheOptionsAndTheUpdateQuestionOpenWhollyOnTheScreen) {
  start();
  ASSERT_EQ(g_.x, 0);
  for (int item : {kOptions, kUpdate}) {
    SCOPED_TRACE(item);
    choose_from_menu(item);
    const unsigned long dialog = wait_for_dialog(100);
    ASSERT_NE(dialog, 0u) << player_.log();
    const WindowGeometry d = desk_.geometry(dialog);
    keep_screenshot(item == kOptions ? "options-without-wm" : "update-question-without-wm");
    EXPECT_TRUE(inside(d, 1280, 900)) << describe(d);
    desk_.key("Escape");
    EXPECT_TRUE(wait_until([&] { return others().empty(); }, 5000));
  }
}

}  // namespace
