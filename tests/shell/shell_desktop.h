#pragma once
// A player of its own on a desktop of its own, for the tests of the window shell on real
// desktops: presses and keys through XTest, the result read back from the window system
// and the screen's pixels.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "testkit/station_service.h"
#include "testkit/temp_folder.h"
#include "testkit/waiting.h"
#include "testkit/x_desktop.h"

using testkit::XDesktop;

namespace {

inline std::string player_program() { return testkit::program_path("Orvalinta"); }
using testkit::sleep_ms;
using testkit::wait_until;

struct Rgb {
  int r, g, b;
};

inline Rgb pixel(const std::vector<uint8_t>& rgb, int width, int x, int y) {
  const size_t at = (static_cast<size_t>(y) * width + x) * 3;
  return {rgb[at], rgb[at + 1], rgb[at + 2]};
}

inline bool near(Rgb a, Rgb b, int tolerance) {
  return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) <= tolerance;
}

// The grid's row pitch and text colour (the default font colour of the settings).
constexpr int kRowHeight = 20;
constexpr Rgb kGridBackground{0x0E, 0x23, 0x31};
constexpr Rgb kMarquee{0x10, 0x40, 0x64};

// Runs of consecutive pixel rows of a picture that hold ink of the colour.
inline std::vector<std::pair<int, int>> ink_bands(const std::vector<uint8_t>& rgb, int width, int height, Rgb ink) {
  std::vector<std::pair<int, int>> bands;  // first row, row count
  bool in = false;
  for (int y = 0; y < height; ++y) {
    bool any = false;
    for (int x = 0; x < width && !any; ++x) any = near(pixel(rgb, width, x, y), ink, 150);
    if (any && !in) bands.push_back({y, 0});
    if (any) ++bands.back().second;
    in = any;
  }
  return bands;
}

// A player of its own on a desktop of its own: data, home, temporary, runtime and
// config folders, the station service on loopback, sound into a silent output.
class ShellDesktop : public ::testing::TestWithParam<XDesktop::Panel> {
 protected:
  explicit ShellDesktop(XDesktop::Panel panel = XDesktop::Panel::None, int width = 1280, int height = 900)
      : desk_(true, panel, width, height) {}
  ~ShellDesktop() override { testkit::end_process(pid_); }

  XDesktop desk_;
  testkit::TempFolder tmp_;
  testkit::StationService checks_;
  std::vector<std::string> extraEnv_;
  pid_t pid_ = -1;
  unsigned long window_ = 0;
  testkit::WindowGeometry g_;

  void data(const std::string& name, const std::string& bytes) const { tmp_.write("appdata/Orvalinta/" + name, bytes); }

  // Starts the player with the arguments; waits for its main window unless told not to.
  void start(const std::vector<std::string>& args = {}, bool waitForMainWindow = true) {
    ASSERT_TRUE(desk_.ok()) << desk_.why();
    std::vector<std::string> env = desk_.env();
    const std::string runtime = tmp_.file("runtime");
    std::filesystem::create_directories(runtime);
    chmod(runtime.c_str(), 0700);
    std::filesystem::create_directories(tmp_.file("temp"));
    for (const std::string& e : std::initializer_list<std::string>{"APPDATA=" + tmp_.file("appdata"), "USERPROFILE=" + tmp_.file("home"),
                                 "HOME=" + tmp_.file("home"), "TEMP=" + tmp_.file("temp"), "XDG_RUNTIME_DIR=" + runtime,
                                 "XDG_CONFIG_HOME=" + tmp_.file("config"), "DBUS_SESSION_BUS_ADDRESS=disabled:",
                                 std::string("ORVA_AUDIO_OUTPUT=null"), "ORVALINTA_WEB_HOST=" + checks_.host(),
                                 std::string("ORVALINTA_STATION_HOST=stations.test"),
                                 std::string("ORVALINTA_LIST_SERVICE=http://127.0.0.1:1"),
                                 std::string("ORVALINTA_PLAYLIST_BASE=http://127.0.0.1:1/listen/"),
                                 std::string("ORVALINTA_SITE=http://127.0.0.1:1/"),
                                 std::string("ORVALINTA_PROXY_HOST=127.0.0.1")})
      env.push_back(e);
    for (const std::string& e : extraEnv_) env.push_back(e);  // later entries win
    std::vector<std::string> argv = {player_program()};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = testkit::spawn_with_env(argv, env, tmp_.file("player.log"));
    ASSERT_GT(pid_, 0);
    if (!waitForMainWindow) return;
    // The main window, once the splash has gone.
    ASSERT_TRUE(wait_until([&] {
      for (unsigned long w : desk_.visible_windows(pid_)) {
        const testkit::WindowGeometry geo = desk_.geometry(w);
        if (geo.height > 400) {
          window_ = w;
          g_ = geo;
          return true;
        }
      }
      return false;
    }, 30000)) << log();
    sleep_ms(1000);  // the start-up's first status texts and the first search pause
    g_ = desk_.geometry(window_);
  }

  std::string log() const { return tmp_.read("player.log"); }

  // The process's visible windows other than the main window, by their geometry.
  std::vector<testkit::WindowGeometry> other_windows() const {
    std::vector<testkit::WindowGeometry> out;
    for (unsigned long w : desk_.visible_windows(pid_))
      if (w != window_) out.push_back(desk_.geometry(w));
    return out;
  }
  // The player's icon in the panel's notification area at the bottom of the screen.
  bool wait_for_tray_icon(testkit::WindowGeometry* icon) const {
    return wait_until([&] {
      for (const auto& w : other_windows())
        if (w.width <= 32 && w.height <= 32 && w.y > 800) {
          *icon = w;
          return true;
        }
      return false;
    }, 10000);
  }
  std::vector<unsigned long> other_window_ids() const {
    std::vector<unsigned long> out;
    for (unsigned long w : desk_.visible_windows(pid_))
      if (w != window_) out.push_back(w);
    return out;
  }

  // The tray menu: the one window of the process as tall as its 13 items.
  bool menu_open(testkit::WindowGeometry* menu = nullptr) const {
    for (const auto& w : other_windows())
      if (w.height > 250 && w.width > 80 && w.width < 400) {
        if (menu) *menu = w;
        return true;
      }
    return false;
  }

  // The middle of item `item` (0-based, separators not counted) of the tray menu without a
  // stream and without diagnostic mode: 13 items, 7 separators of 7 pixels, the menu's
  // 4-pixel frame above and below.
  static std::pair<int, int> menu_item(const testkit::WindowGeometry& m, int item) {
    static constexpr int kSeparatorsBefore[13] = {0, 0, 1, 1, 2, 3, 4, 4, 4, 4, 5, 6, 7};
    const int itemHeight = (m.height - 8 - 7 * 7) / 13;
    return {m.x + m.width / 2, m.y + 4 + item * itemHeight + kSeparatorsBefore[item] * 7 + itemHeight / 2};
  }
  static constexpr int kUpdateStationsList = 8, kOptions = 5, kAbout = 11;

  // A right press and release on the top panel, beside the transport buttons.
  void right_click_top_panel() const { desk_.click(g_.x + 2, g_.y + 21 + 15, 3); }

  // Keeps a screenshot where ORVA_TEST_SHOTS names a folder, for a person to look at.
  void keep_screenshot(const std::string& name) const {
    const char* folder = std::getenv("ORVA_TEST_SHOTS");
    if (!folder) return;
    std::filesystem::create_directories(folder);
    std::string file = name;
    std::replace(file.begin(), file.end(), '/', '-');
    desk_.screenshot(std::string(folder) + "/" + file + ".png");
  }

  // The y of the station grid's first pixel row, in root coordinates: the first row of
  // the grid's colour below the tab bar.
  int grid_top() const {
    const int x = g_.x + 60;
    const auto column = desk_.grab(x, g_.y, 1, g_.height);
    for (int y = 60; y < g_.height; ++y)
      if (!column.empty() && near(pixel(column, 1, 0, y), kGridBackground, 12)) return g_.y + y;
    return -1;
  }
};

}  // namespace
