// The real player by keys, and how it looks, on real desktops: Tab and the menu key through
// XTest; the check pictures, the status strip at a scale factor of 2 and the title
// balloon over an open menu read back from the screen and the window system.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "shell/shell_desktop.h"
#include "testkit/catalogue_lines.h"
#include "testkit/icecast_server.h"
#include "testkit/temp_folder.h"

namespace {

constexpr Rgb kOkGreen{47, 168, 79};
constexpr Rgb kBadRed{210, 60, 60};
constexpr Rgb kGridText{0x29, 0xab, 0xfe};

// Polls cond until it holds or timeoutMs of wall time have passed (a grab alone may take
// a second on a busy machine); its last answer.
template <class Cond>
bool holds_within(Cond cond, int timeoutMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < until) {
    if (cond()) return true;
    sleep_ms(50);
  }
  return cond();
}

// Pixels of a picture that are near the colour.
int count_near(const std::vector<uint8_t>& rgb, int width, int height, Rgb colour, int tolerance) {
  int n = 0;
  for (int y = 0; y < height && !rgb.empty(); ++y)
    for (int x = 0; x < width; ++x) n += near(pixel(rgb, width, x, y), colour, tolerance);
  return n;
}

// Eight stations of two genres; the check list marks the first of each pair good and
// the second bad.
class KeysAndLooks : public ShellDesktop {
 protected:
  static constexpr int kStations = 8;
  explicit KeysAndLooks(XDesktop::Panel panel = XDesktop::Panel::None, int width = 1280, int height = 900)
      : ShellDesktop(panel, width, height) {
    std::string lines, checks;
    for (int i = 0; i < kStations; ++i) {
      const int id = 300 + i;
      lines += testkit::catalogue_line(id, 128, "Finland", i % 2 ? "Pop" : "Alternative", names()[i], "Turku");
      checks += std::to_string(id) + (i % 4 < 2 ? "\t1\r\n" : "\t2\r\n");
    }
    data("stations.dat", lines);
    data("stations.check", checks);
  }
  static std::vector<std::string> names() {
    return {"Alpha North", "Beta South", "Gamma East", "Delta West", "Epsilon Hill", "Zeta Lake", "Eta Bay", "Theta Moor"};
  }
  static bool good(int station) { return station % 4 < 2; }

  // The grid's rows of the stations as the screen shows them, in one grab: the picture
  // column and the start of the text column.
  struct GridShot {
    static constexpr int kWidth = 144;
    std::vector<uint8_t> rgb;
    // A rectangle of it (x from the grid's left edge, rows of the shot).
    std::vector<uint8_t> part(int x, int row, int width) const {
      std::vector<uint8_t> out;
      if (rgb.empty()) return out;
      for (int y = row * kRowHeight; y < (row + 1) * kRowHeight; ++y)
        out.insert(out.end(), rgb.begin() + (y * kWidth + x) * 3, rgb.begin() + (y * kWidth + x + width) * 3);
      return out;
    }
    // Which check picture row `row` shows in column 0, by colour.
    std::string picture(int row) const {
      const auto cell = part(0, row, 16);
      if (count_near(cell, 16, kRowHeight, kOkGreen, 40) >= 20) return "ok";
      if (count_near(cell, 16, kRowHeight, kBadRed, 40) >= 20) return "bad";
      return "none";
    }
    // Rows whose text column shows text: the grid's font colour, or white on the
    // selected row.
    int rows_with_text() const {
      int n = 0;
      for (int r = 0; r < kStations; ++r) {
        const auto text = part(24, r, 120);
        n += count_near(text, 120, kRowHeight, kGridText, 90) + count_near(text, 120, kRowHeight, {255, 255, 255}, 60) > 15;
      }
      return n;
    }
  };
  GridShot grid_shot(int top) const { return {desk_.grab(g_.x, top, GridShot::kWidth, kStations * kRowHeight)}; }
  std::string pictures(int top) const {
    const GridShot shot = grid_shot(top);
    std::string out;
    for (int i = 0; i < kStations; ++i) out += shot.picture(i) + " ";
    return out;
  }
  static std::string expected_pictures() {
    std::string out;
    for (int i = 0; i < kStations; ++i) out += std::string(good(i) ? "ok" : "bad") + " ";
    return out;
  }
  // Whether the filter list covers the grid at the height of its third item.
  bool filter_list_open() const {
    const auto strip = desk_.grab(g_.x + 8, g_.y + 130, 150, 1);
    return count_near(strip, 150, 1, kGridBackground, 30) < 75;
  }
  // The middle of the filter fields' row under the search field.
  int filter_row_y() const { return g_.y + g_.height - 12; }
};

}  // namespace

// Tab leaves the station grid for the search field, where typing filters the list, and
// goes on to the filter fields, whose lists open by Space and close by Escape; Shift+Tab
// goes back. The check pictures stay through all of it.
TEST_F(KeysAndLooks, TabGoesFromTheGridToTheSearchAndTheFilterFields) {
  start();
  const int top = grid_top();
  ASSERT_GT(top, 0);
  ASSERT_TRUE(holds_within([&] { return pictures(top) == expected_pictures(); }, 10000)) << pictures(top);
  desk_.click(g_.x + 80, top + kRowHeight + kRowHeight / 2);  // the grid has the focus
  sleep_ms(300);
  desk_.key("shift+Tab");
  desk_.key("Tab");
  sleep_ms(300);
  EXPECT_EQ(pictures(top), expected_pictures());

  desk_.key("Tab");
  desk_.type("zeta");
  sleep_ms(1000);
  keep_screenshot("typed-into-the-search-field");
  EXPECT_TRUE(holds_within([&] { return grid_shot(top).rows_with_text() == 1; }, 10000))
      << grid_shot(top).rows_with_text() << " rows after typing";
  EXPECT_EQ(grid_shot(top).picture(0), "ok");  // Zeta Lake

  desk_.key("Tab");  // the country field
  desk_.key("space");
  EXPECT_TRUE(holds_within([&] { return filter_list_open(); }, 6000)) << "no country list";
  keep_screenshot("country-list-by-keys");
  desk_.key("Escape");
  EXPECT_TRUE(holds_within([&] { return !filter_list_open(); }, 6000)) << "the list stayed";
  desk_.key("Tab");  // the genre field
  desk_.key("Down");
  EXPECT_TRUE(holds_within([&] { return filter_list_open(); }, 6000)) << "no genre list";
  desk_.key("Escape");
  EXPECT_TRUE(holds_within([&] { return !filter_list_open(); }, 6000));
  // Back to the search field, then to the grid: the text is still there.
  for (int i = 0; i < 2; ++i) desk_.key("shift+Tab");
  desk_.key("BackSpace");
  desk_.key("BackSpace");
  desk_.key("BackSpace");
  desk_.key("BackSpace");
  EXPECT_TRUE(holds_within([&] { return grid_shot(top).rows_with_text() == kStations; }, 10000))
      << grid_shot(top).rows_with_text() << " rows after the text went";
}

// The menu key on a grid row opens the station popup at that row, as a right click does.
TEST_F(KeysAndLooks, TheMenuKeyOpensTheStationPopupAtTheRow) {
  start();
  const int top = grid_top();
  ASSERT_GT(top, 0);
  const int rowY = top + 4 * kRowHeight + kRowHeight / 2;
  desk_.click(g_.x + 80, rowY);
  sleep_ms(300);
  desk_.move_pointer(g_.x + g_.width + 200, g_.y + 10);  // away: the menu must not follow it
  desk_.key("Menu");
  testkit::WindowGeometry popup;
  ASSERT_TRUE(holds_within([&] {
    for (const auto& w : other_windows())
      if (w.height > 60 && w.width > 80) {
        popup = w;
        return true;
      }
    return false;
  }, 10000)) << "no popup";
  keep_screenshot("station-popup-by-the-menu-key");
  EXPECT_LT(std::abs(popup.y - rowY), 3 * kRowHeight) << "popup at " << popup.y << ", row at " << rowY;
  EXPECT_LT(std::abs(popup.x - g_.x), 120) << "popup at " << popup.x << ", grid at " << g_.x;
  desk_.key("Escape");
  EXPECT_TRUE(holds_within([&] { return other_windows().empty(); }, 6000));
}

// Choosing "All genres" when the genre was the only filter shows the whole list with
// every row's check picture, without a click or a scroll.
TEST_F(KeysAndLooks, TheCheckPicturesShowWhenTheLastFilterIsLifted) {
  start();
  const int top = grid_top();
  ASSERT_GT(top, 0);
  ASSERT_TRUE(holds_within([&] { return pictures(top) == expected_pictures(); }, 10000)) << pictures(top);
  const int genreX = g_.x + g_.width / 2;
  desk_.click(genreX, filter_row_y());
  ASSERT_TRUE(holds_within([&] { return filter_list_open(); }, 6000));
  desk_.key("Down");  // "Alternative", the first genre
  desk_.key("Return");
  ASSERT_TRUE(holds_within([&] { return grid_shot(top).rows_with_text() == kStations / 2; }, 10000));
  desk_.click(genreX, filter_row_y());
  ASSERT_TRUE(holds_within([&] { return filter_list_open(); }, 6000));
  desk_.move_pointer(genreX, g_.y + 74 + 8);  // "All genres", the list stands centred on its field
  keep_screenshot("genre-list-before-all-genres");
  desk_.run({"xdotool", "click", "--repeat", "2", "--delay", "80", "1"});
  ASSERT_TRUE(holds_within([&] { return grid_shot(top).rows_with_text() == kStations; }, 10000));
  desk_.move_pointer(g_.x + g_.width + 200, g_.y + 10);
  sleep_ms(800);
  keep_screenshot("all-genres-again");
  EXPECT_EQ(pictures(top), expected_pictures());
}

namespace {

// A screen big enough for the window at twice its size.
class ScaledTwice : public KeysAndLooks {
 protected:
  ScaledTwice() : KeysAndLooks(XDesktop::Panel::None, 1600, 1400) { extraEnv_ = {"QT_SCALE_FACTOR=2"}; }
};

}  // namespace

// At a scale factor of 2 the status strip's text has the screen's own pixels: a text drawn
// at 1x and scaled up is made of 2x2 blocks of one colour each, whatever the alignment.
TEST_F(ScaledTwice, TheStatusStripDrawsItsTextAtTheScreensPixels) {
  start();
  const int x = g_.x + 2 * 26, y = g_.y + 2 * 2, width = 2 * 150, height = 2 * 17;
  std::vector<uint8_t> strip;
  int ink = 0;
  ASSERT_TRUE(holds_within([&] {
    strip = desk_.grab(x, y, width, height);
    ink = width * height - count_near(strip, width, height, kMarquee, 60);
    return ink > 80;
  }, 10000)) << "no text in the strip: " << ink;
  keep_screenshot("status-strip-at-scale-2");
  double leastMixed = 1.0;
  for (int oy = 0; oy < 2; ++oy)
    for (int ox = 0; ox < 2; ++ox) {
      int inked = 0, mixed = 0;
      for (int by = oy; by + 1 < height; by += 2)
        for (int bx = ox; bx + 1 < width; bx += 2) {
          const Rgb a = pixel(strip, width, bx, by);
          const Rgb p[3] = {pixel(strip, width, bx + 1, by), pixel(strip, width, bx, by + 1),
                            pixel(strip, width, bx + 1, by + 1)};
          if (near(a, kMarquee, 60) && std::all_of(p, p + 3, [](Rgb c) { return near(c, kMarquee, 60); })) continue;
          ++inked;
          mixed += std::any_of(p, p + 3, [&](Rgb c) { return !near(c, a, 24); });
        }
      ASSERT_GT(inked, 10);
      leastMixed = std::min(leastMixed, static_cast<double>(mixed) / inked);
    }
  EXPECT_GT(leastMixed, 0.25) << "the text is made of 2x2 blocks";
}

namespace {

class TrayPanel : public KeysAndLooks {
 protected:
  TrayPanel() : KeysAndLooks(XDesktop::Panel::WithTray) {}
  // The balloon: a window of the process besides the main window, the menu and the icon
  // (which the panel may move when its task list changes).
  bool balloon_shown() const {
    for (const auto& w : other_windows()) {
      const bool isIcon = w.width <= 32 && w.height <= 32;
      const bool isMenu = w.height > 250 && w.width > 80 && w.width < 400;
      if (!isIcon && !isMenu) return true;
    }
    return false;
  }
};

}  // namespace

// A title that changes while the tray menu is open shows its balloon only when the menu
// has closed, so it never covers the menu's last items.
TEST_F(TrayPanel, NoTitleBalloonOverTheOpenTrayMenu) {
  testkit::IcecastServer ice({{"/listen/300", "", 0, 0}});
  ASSERT_TRUE(ice.start()) << ice.why();
  ASSERT_TRUE(ice.startNoiseSource("/listen/300"));
  ASSERT_TRUE(ice.setTitle("First Artist - First Song", "/listen/300"));
  data("settings.ini", "[Radio]\r\nShowMsg=1\r\nShowMsgMinOnly=0\r\n");
  extraEnv_ = {"ORVALINTA_PLAYLIST_BASE=http://127.0.0.1:" + std::to_string(ice.port()) + "/listen/"};
  start();
  testkit::WindowGeometry icon;
  ASSERT_TRUE(wait_for_tray_icon(&icon));
  const int top = grid_top();
  ASSERT_GT(top, 0);
  desk_.move_pointer(g_.x + 80, top + kRowHeight / 2);
  desk_.run({"xdotool", "click", "--repeat", "2", "--delay", "80", "1"});
  // The first title's balloon says the stream plays; it goes when clicked.
  ASSERT_TRUE(holds_within([&] { return balloon_shown(); }, 30000)) << "no balloon for the first title; " << log();
  for (const auto& w : other_windows())
    if (w.width > 32 || w.height > 32) desk_.click(w.x + w.width / 2, w.y + w.height / 2);
  ASSERT_TRUE(holds_within([&] { return !balloon_shown(); }, 10000));

  desk_.click(icon.x + icon.width / 2, icon.y + icon.height / 2, 3);
  testkit::WindowGeometry menu;
  ASSERT_TRUE(holds_within([&] { return menu_open(&menu); }, 10000)) << "no tray menu";
  ASSERT_TRUE(ice.setTitle("Second Artist - Second Song", "/listen/300"));
  bool covered = false;
  for (int waited = 0; waited < 8000 && !covered; waited += 200) {
    covered = balloon_shown();
    sleep_ms(200);
  }
  keep_screenshot("tray-menu-while-the-title-changes");
  EXPECT_FALSE(covered) << "a balloon came over the open menu";
  desk_.key("Escape");
  EXPECT_TRUE(holds_within([&] { return balloon_shown(); }, 10000)) << "the second title's balloon never came";
  keep_screenshot("title-balloon-after-the-menu");
}
