// The viewer as a user sees it: the real program on an X display with a window manager,
// its sound in a PulseAudio null sink, channels of three sizes served on loopback. The
// window's size and place are read from the window system, the sound's from the mixer.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/tv_control_block.h"
#include "player/player_window.h"
#include "stream_fixture.h"
#include "support/base64ed.h"
#include "support/lang.h"
#include "testkit/temp_folder.h"
#include "testkit/x_desktop.h"

using namespace tv;
using testkit::WindowGeometry;

namespace {

testkit::XDesktop* g_desk;
testkit::PulseSink* g_pulse;
testkit::TempFolder* g_tmp;
constexpr int kScreenWidth = 1280, kScreenHeight = 900;

struct Frame {
  int left = 0, right = 0, top = 0, bottom = 0;
};

// What the window manager draws around the client area (_NET_FRAME_EXTENTS).
Frame frame_extents(unsigned long window) {
  std::string out = g_desk->run({"xprop", "-id", std::to_string(window), "_NET_FRAME_EXTENTS"});
  Frame f;
  auto eq = out.find('=');
  if (eq != std::string::npos) std::sscanf(out.c_str() + eq + 1, " %d, %d, %d, %d", &f.left, &f.right, &f.top, &f.bottom);
  return f;
}

std::string net_wm_state(unsigned long window) {
  return g_desk->run({"xprop", "-id", std::to_string(window), "_NET_WM_STATE"});
}

// The mixer's list of playing streams.
std::string sink_inputs() {
  QProcess pactl;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const std::string& e : g_pulse->env()) {
    auto eq = e.find('=');
    env.insert(QString::fromStdString(e.substr(0, eq)), QString::fromStdString(e.substr(eq + 1)));
  }
  pactl.setProcessEnvironment(env);
  pactl.start("pactl", {"list", "sink-inputs"});
  pactl.waitForFinished(10000);
  return pactl.readAllStandardOutput().toStdString();
}

// The volume in percent of the one stream of the named program; -1 while there is none.
int stream_volume(const std::string& application) {
  std::string all = sink_inputs();
  int found = -1;
  std::istringstream in(all);
  std::string line, volume;
  while (std::getline(in, line)) {
    if (line.find("Sink Input #") == 0) volume.clear();
    if (line.find("\tVolume:") != std::string::npos) volume = line;
    if (line.find("application.name = \"" + application + "\"") != std::string::npos) {
      QRegularExpression re("(\\d+)%");
      auto m = re.match(QString::fromStdString(volume));
      if (m.hasMatch()) found = m.captured(1).toInt();
    }
  }
  return found;
}

// Screenshots and the viewer's messages go to ORVA_SHOT_FOLDER when it is set, to be looked at.
std::string kept_file(const std::string& name) {
  const char* folder = getenv("ORVA_SHOT_FOLDER");
  return folder ? std::string(folder) + "/" + name : g_tmp->file(name);
}

std::vector<std::string> viewer_env() {
  std::vector<std::string> env = g_desk->env();
  for (const auto& e : g_pulse->env()) env.push_back(e);
  env.push_back("ORVALINTA_TV_AUDIO_OUTPUT=pulse");
  return env;
}

pid_t start_viewer(const std::string& log) {
  return testkit::spawn_with_env({std::string(getenv("ORVA_PROGRAM_FOLDER")) + "/Fenvika"}, viewer_env(),
                                 kept_file(log));
}

// The program's window that the window manager manages: its video surfaces are windows
// of the same program too.
unsigned long top_level_window(pid_t pid) {
  unsigned long found = 0;
  wait_for([&] {
    for (unsigned long w : g_desk->visible_windows(pid))
      if (g_desk->run({"xprop", "-id", std::to_string(w), "WM_STATE"}).find("window state") != std::string::npos)
        found = w;
    return found != 0;
  }, 15000);
  return found;
}

// Opens the viewer's menu by a right click at x, y and picks an item by keys ("Down" n
// times, or "Up" for the last) once the menu shows.
void pick_from_menu(pid_t pid, int x, int y, const std::vector<std::string>& keys) {
  size_t before = g_desk->visible_windows(pid).size();
  g_desk->click(x, y, 3);
  wait_for([&] { return g_desk->visible_windows(pid).size() > before; }, 10000);
  for (const std::string& k : keys) g_desk->key(k);
  g_desk->key("Return");
}

std::vector<std::string> downs(int n) { return std::vector<std::string>(static_cast<size_t>(n), "Down"); }

PlayRequest channel(const std::string& url, int left, int top, int width, int percent = 50) {
  PlayRequest r;
  r.left = left;
  r.top = top;
  r.width = width;
  r.height = 500;
  r.title = "\xca\xe0\xed\xe0\xeb";  // "Канал"
  r.url = url;
  r.volume = volume_from_slider(percent);
  return r;
}

bool has_size(unsigned long window, int width, int height, WindowGeometry* got = nullptr, int ms = 20000) {
  WindowGeometry g;
  bool ok = wait_for(
      [&] {
        g = g_desk->geometry(window);
        return g.width == width && g.height == height;
      },
      ms);
  if (got) *got = g;
  return ok;
}

std::string shot(const char* name) {
  std::string path = kept_file(name);
  g_desk->screenshot(path);
  return path;
}

int count(const QString& text, const QString& what) { return static_cast<int>(text.count(what)); }

class DesktopViewer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g_desk->ok()) << g_desk->why();
    ASSERT_TRUE(g_pulse->ok()) << g_pulse->why();
    ASSERT_TRUE(video_.start()) << "ffmpeg or python3 missing";
    ASSERT_TRUE(player_.open());
    b_ = player_.block();
    link_.set_block(b_);
  }
  void TearDown() override {
    for (pid_t pid : viewers_) testkit::end_process(pid);
  }
  // The viewer's window once it shows.
  unsigned long start(pid_t* pid = nullptr) {
    pid_t p = start_viewer("viewer" + std::to_string(viewers_.size()) + ".log");
    viewers_.push_back(p);
    if (pid) *pid = p;
    return top_level_window(p);
  }
  bool taken() {
    return wait_for([&] { return load_word(b_->tvCommand) == 0; }, 10000);
  }

  LoopbackVideo video_;
  TvBlockMapping player_;
  TvControlBlock* b_ = nullptr;
  TvPlayerLink link_;
  std::vector<pid_t> viewers_;
};

}  // namespace

TEST_F(DesktopViewer, EachChannelSizesTheWindowToItsPictureBesideThePlayer) {
  ASSERT_TRUE(video_.addClip("ch2.ts", "640x480", {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}));
  unsigned long w = start();
  ASSERT_NE(w, 0u);
  // The player's window right of the middle: the viewer goes to its left, 10 pixels off.
  const int mainLeft = 900, mainTop = 100, mainWidth = 300;
  struct Step {
    const char* file;
    int width, height;
  } steps[] = {{"tv.asf", 320, 240}, {"ch2.ts", 640, 480}, {"tv.asf", 320, 240}};
  for (const Step& s : steps) {
    link_.open_channel(channel(video_.url(s.file), mainLeft, mainTop, mainWidth));
    ASSERT_TRUE(taken());
    WindowGeometry g;
    EXPECT_TRUE(has_size(w, s.width, s.height + 21, &g))
        << s.file << ": the client area is the picture and the status bar, got " << g.width << "x" << g.height;
    Frame f = frame_extents(w);
    // Beside the player, never over it; at the player's height.
    EXPECT_TRUE(wait_for([&] {
      g = g_desk->geometry(w);
      return g.x - f.left == mainLeft - s.width - 10 && g.y - f.top == mainTop;
    }, 5000)) << s.file << ": frame at " << g.x - f.left << "," << g.y - f.top;
    EXPECT_LE(g.x + g.width + f.right, mainLeft) << s.file;
    shot((std::string("size-") + s.file + ".png").c_str());
  }
}

namespace {

struct Rgb {
  int r, g, b;
  bool black() const { return r < 24 && g < 24 && b < 24; }
};

Rgb pixel(const std::vector<uint8_t>& rgb, int width, int x, int y) {
  size_t at = (static_cast<size_t>(y) * width + x) * 3;
  return {rgb[at], rgb[at + 1], rgb[at + 2]};
}

}  // namespace

TEST_F(DesktopViewer, PicturesOfEverySizeAndShapeGetAWholeWindowOnTheScreen) {
  ASSERT_TRUE(video_.addClip("hd.ts", "1920x1080", {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}));
  ASSERT_TRUE(video_.addClip("pal169.ts", "720x576",
                             {"-vf", "setsar=64/45", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}));
  ASSERT_TRUE(video_.addClip("sound.ts", "320x240", {"-vn", "-c:a", "aac"}));
  ASSERT_TRUE(video_.addClip("tiny.ts", "64x48", {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}));
  unsigned long w = start();
  ASSERT_NE(w, 0u);
  const int mainLeft = 900, mainTop = 100, mainWidth = 300;
  // Each after the one before, in one viewer: the audio-only channel follows a wide picture.
  enum Check { Capped, Wide, NoPicture, Tiny };
  struct Step {
    const char* file;
    Check check;
  } steps[] = {{"hd.ts", Capped}, {"pal169.ts", Wide}, {"sound.ts", NoPicture}, {"tiny.ts", Tiny}};
  for (const Step& s : steps) {
    link_.open_channel(channel(video_.url(s.file), mainLeft, mainTop, mainWidth));
    ASSERT_TRUE(taken());
    WindowGeometry g;
    Frame f;
    // The window settles on its picture's size (an audio-only channel on the first size).
    auto settled = [&](const std::function<bool(const WindowGeometry&)>& size) {
      return wait_for([&] {
        g = g_desk->geometry(w);
        f = frame_extents(w);
        return size(g);
      }, 20000);
    };
    switch (s.check) {
      case Capped:  // scaled down to the work area, 16:9 kept
        EXPECT_TRUE(settled([](const WindowGeometry& g) {
          return g.width > 1000 && g.width < 1920 && std::abs((g.height - 21) * 1920 - g.width * 1080) <= 1920;
        })) << g.width << "x" << g.height;
        break;
      case Wide:  // 720x576 of 16:9 pixels: 1024x576
        EXPECT_TRUE(settled([](const WindowGeometry& g) { return g.width == 1024 && g.height == 576 + 21; }))
            << g.width << "x" << g.height;
        break;
      case NoPicture:  // the first size, beside the player and 10 pixels off
        QTest::qWait(3000);  // long enough for a picture to have come
        EXPECT_TRUE(settled([&](const WindowGeometry& g) {
          return g.width == 302 && g.height == 281 && g.x - f.left == mainLeft - 302 - 10 && g.y - f.top == mainTop;
        })) << g.width << "x" << g.height << " at " << g.x - f.left << "," << g.y - f.top;
        break;
      case Tiny:  // as wide as the status bar's texts need, the picture in the middle
        EXPECT_TRUE(settled([](const WindowGeometry& g) { return g.width > 176 && g.height == 48 + 21; }))
            << g.width << "x" << g.height;
        break;
    }
    EXPECT_GE(g.x - f.left, 0) << s.file;
    EXPECT_GE(g.y - f.top, 0) << s.file;
    EXPECT_LE(g.x + g.width + f.right, kScreenWidth) << s.file;
    EXPECT_LE(g.y + g.height + f.bottom, kScreenHeight) << s.file;
    int cx = g.width / 2, cy = (g.height - 21) / 2;
    std::vector<uint8_t> rgb;
    // The video output draws at the new size a moment after the window has it.
    wait_for([&] {
      rgb = g_desk->grab(g.x, g.y, g.width, g.height - 21);
      if (rgb.size() != static_cast<size_t>(g.width) * (g.height - 21) * 3) return false;
      bool filled = !pixel(rgb, g.width, cx, 2).black() && !pixel(rgb, g.width, cx, g.height - 21 - 3).black();
      return s.check == NoPicture || (filled && (s.check != Tiny || pixel(rgb, g.width, 3, cy).black()));
    }, 10000);
    shot((std::string("shape-") + s.file + ".png").c_str());
    ASSERT_EQ(rgb.size(), static_cast<size_t>(g.width) * (g.height - 21) * 3) << s.file;
    if (s.check == NoPicture) {
      EXPECT_TRUE(pixel(rgb, g.width, cx, cy).black()) << s.file;
    } else {
      EXPECT_FALSE(pixel(rgb, g.width, cx, cy).black()) << s.file << ": the picture shows";
      // The picture fills the window's height: no black bands above and below.
      EXPECT_FALSE(pixel(rgb, g.width, cx, 2).black()) << s.file;
      EXPECT_FALSE(pixel(rgb, g.width, cx, g.height - 21 - 3).black()) << s.file;
    }
    if (s.check == Tiny) {
      EXPECT_TRUE(pixel(rgb, g.width, 3, cy).black()) << "black left of the picture";
      EXPECT_TRUE(pixel(rgb, g.width, g.width - 4, cy).black()) << "black right of the picture";
      EXPECT_FALSE(pixel(rgb, g.width, cx - 24, cy).black()) << "the picture is 64 wide, in the middle";
    }
  }
}

TEST_F(DesktopViewer, ASecondChannelWrittenWhileTheFirstOpensIsTheOneShown) {
  ASSERT_TRUE(video_.addClip("ch2.ts", "640x480", {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}));
  unsigned long w = start();
  ASSERT_NE(w, 0u);
  for (int round = 0; round < 3; ++round) {
    link_.open_channel(channel(video_.url(), 100, 100, 300));
    // The moment the viewer takes the first TvPlay, the second one, equal in value.
    ASSERT_TRUE(wait_for([&] { return load_word(b_->tvCommand) == 0; }, 10000));
    link_.open_channel(channel(video_.url("ch2.ts"), 100, 100, 300));
    ASSERT_TRUE(taken());
    EXPECT_TRUE(has_size(w, 640, 481 + 20)) << "round " << round << ": the viewer shows the channel written last";
    link_.open_channel(channel(video_.url(), 100, 100, 300));
    ASSERT_TRUE(taken());
    ASSERT_TRUE(has_size(w, 320, 261));
  }
  EXPECT_EQ(count(video_.log(), "GET /ch2.ts"), 3);
}

TEST_F(DesktopViewer, FullScreenFillsTheScreenAndEscGivesBackScaleAndPlace) {
  pid_t pid = 0;
  unsigned long w = start(&pid);
  ASSERT_NE(w, 0u);
  link_.open_channel(channel(video_.url(), 100, 100, 300));
  ASSERT_TRUE(taken());
  WindowGeometry before;
  ASSERT_TRUE(has_size(w, 320, 261, &before));
  ASSERT_TRUE(wait_for([&] {
    before = g_desk->geometry(w);
    return before.x - frame_extents(w).left == 410;
  }, 5000));
  struct Scale {
    const char* what;
    int menuDowns;  // 1:1 is the first item of the menu, 1:2 the second
    int width, height;
  } scales[] = {{"1:1", 1, 320, 261}, {"1:2", 2, 640, 501}};
  for (const Scale& s : scales) {
    pick_from_menu(pid, before.x + 20, before.y + 20, downs(s.menuDowns));
    ASSERT_TRUE(has_size(w, s.width, s.height, &before)) << s.what << ": " << before.width << "x" << before.height;
    QTest::qWait(500);
    before = g_desk->geometry(w);
    // A double click on the picture: full screen.
    g_desk->move_pointer(before.x + 30, before.y + 30);
    g_desk->run({"xdotool", "click", "--repeat", "2", "--delay", "80", "1"});
    WindowGeometry full;
    EXPECT_TRUE(wait_for([&] {
      full = g_desk->geometry(w);
      return full.x == 0 && full.y == 0 && full.width == kScreenWidth && full.height == kScreenHeight;
    })) << s.what << ": " << full.x << "," << full.y << " " << full.width << "x" << full.height;
    EXPECT_NE(net_wm_state(w).find("_NET_WM_STATE_FULLSCREEN"), std::string::npos) << s.what;
    shot((std::string("full-") + (s.width == 320 ? "1x1" : "1x2") + ".png").c_str());
    // Esc: the scale and the place it had.
    g_desk->key("Escape");
    WindowGeometry back;
    EXPECT_TRUE(wait_for([&] {
      back = g_desk->geometry(w);
      return back.x == before.x && back.y == before.y && back.width == before.width && back.height == before.height;
    }, 10000)) << s.what << ": back at " << back.x << "," << back.y << " " << back.width << "x" << back.height
               << ", was " << before.x << "," << before.y;
    EXPECT_EQ(net_wm_state(w).find("_NET_WM_STATE_FULLSCREEN"), std::string::npos) << s.what;
    before = back;
  }
}

TEST_F(DesktopViewer, StayOnTopChangesTheWindowOnlyAndTheMixerNamesTheViewer) {
  pid_t pid = 0;
  unsigned long w = start(&pid);
  ASSERT_NE(w, 0u);
  link_.open_channel(channel(video_.url(), 100, 100, 300, 50));
  ASSERT_TRUE(taken());
  ASSERT_TRUE(wait_for([&] { return stream_volume("Fenvika") == 50; })) << sink_inputs();
  EXPECT_NE(sink_inputs().find("application.name = \"Fenvika\""), std::string::npos);
  // The stream is named by its channel.
  EXPECT_TRUE(wait_for([&] { return sink_inputs().find("media.name = \"Канал\"") != std::string::npos; }, 5000))
      << sink_inputs();
  EXPECT_NE(net_wm_state(w).find("_NET_WM_STATE_ABOVE"), std::string::npos);
  ASSERT_TRUE(has_size(w, 320, 261));
  WindowGeometry g = g_desk->geometry(w);

  // The menu's fifth item (after the separator): "Окно поверх других".
  pick_from_menu(pid, g.x + 20, g.y + 20, downs(4));
  EXPECT_TRUE(wait_for([&] { return net_wm_state(w).find("_NET_WM_STATE_ABOVE") == std::string::npos; }));
  // Three polls and more: the sound and the player's slider stay where the player set them.
  for (int i = 0; i < 8; ++i) {
    QTest::qWait(500);
    EXPECT_EQ(load_word(b_->tvStatus), 0u) << "no volume change is reported";
  }
  EXPECT_EQ(stream_volume("Fenvika"), 50) << sink_inputs();
  EXPECT_EQ(load_word(b_->viewerVolume), 32767u);
  EXPECT_EQ(count(video_.log(), "GET /tv.asf"), 1) << "the stream is not opened again";
  shot("on-top-off.png");
}

TEST_F(DesktopViewer, ASecondViewerStartedByHandLeavesThePlayersViewerAlone) {
  pid_t first = 0, second = 0;
  unsigned long w1 = start(&first);
  ASSERT_NE(w1, 0u);
  link_.open_channel(channel(video_.url(), 100, 100, 300, 50));
  ASSERT_TRUE(taken());
  ASSERT_TRUE(wait_for([&] { return stream_volume("Fenvika") == 50; })) << sink_inputs();
  unsigned long w2 = start(&second);
  ASSERT_NE(w2, 0u);
  for (int i = 0; i < 8; ++i) {
    QTest::qWait(500);
    ASSERT_EQ(load_word(b_->tvStatus), 0u) << "the idle viewer reports nothing";
  }
  EXPECT_EQ(load_word(b_->viewerVolume), 32767u);
  // The slider reaches the viewer that plays.
  link_.slider_changed(30);
  EXPECT_TRUE(wait_for([&] { return stream_volume("Fenvika") == 30; }, 10000)) << sink_inputs();
  // Closing the idle one ("Закрыть", the menu's last item) tells the player nothing.
  g_desk->activate(w2);
  WindowGeometry g = g_desk->geometry(w2);
  pick_from_menu(second, g.x + 20, g.y + 20, {"Up"});
  EXPECT_TRUE(wait_for([&] { return waitpid(second, nullptr, WNOHANG) == second; }));
  QTest::qWait(1500);
  EXPECT_EQ(link_.tick(nullptr), 0u);
  EXPECT_TRUE(link_.viewerRunning());
  EXPECT_FALSE(g_desk->visible_windows(first).empty());
  link_.send_command(TvQuit);
  EXPECT_TRUE(wait_for([&] { return link_.tick(nullptr) == TvClosed; }));
}

namespace {

std::string encoded(const std::string& url) {
  std::vector<char> out(url.size() * 2 + 8, 0);
  base64_encode(url.data(), static_cast<int>(url.size()), out.data());
  return out.data();
}

// The Fenvika processes that are children of this one.
std::vector<pid_t> viewer_children() {
  std::vector<pid_t> pids;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream in(task.path() / "children");
    pid_t pid;
    while (in >> pid) {
      std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
      std::string name;
      if (comm >> name && name == "Fenvika") pids.push_back(pid);
    }
  }
  return pids;
}

// The "TV" tab, then a double click on its first channel, as the user does.
void double_click_channel(TForm3& f) {
  QTabBar* tabs = f.formTabs->tabBar();
  for (int i = 0; i < f.formTabs->count(); ++i)
    if (f.formTabs->widget(i)->isAncestorOf(f.FenGrid) && f.formTabs->currentIndex() != i) {
      QPoint at = tabs->mapToGlobal(tabs->tabRect(i).center());
      g_desk->click(at.x(), at.y());
    }
  ASSERT_TRUE(wait_for([&] { return f.FenGrid->isVisible(); }, 10000));
  QPoint at = f.FenGrid->viewport()->mapToGlobal(f.FenGrid->visualItemRect(f.FenGrid->item(0, 0)).center());
  g_desk->move_pointer(at.x(), at.y());
  g_desk->run({"xdotool", "click", "--repeat", "2", "--delay", "80", "1"});
}

void show_player(TForm3& f, LoopbackVideo& video) {
  g_tmp->write("appdata/Orvalinta/stations.tv", "\"\xca\xe0\xed\xe0\xeb\"," + encoded(video.url()) + ",5\r\n");
  f.FormCreate();
  ASSERT_NE(f.tvBlock, nullptr);
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  QTest::qWait(1500);  // the first search after the start-up has shown the Radio tab
}

}  // namespace

TEST(DesktopPlayer, AViewerStartedBeforeThePlayerPlaysItsChannelsAndItsCloseIsTheViewersClose) {
  ASSERT_TRUE(g_desk->ok()) << g_desk->why();
  ASSERT_TRUE(g_pulse->ok()) << g_pulse->why();
  LoopbackVideo video;
  ASSERT_TRUE(video.start());
  // The viewer by hand, before any player: its whole window on the screen.
  pid_t viewer = start_viewer("first-viewer.log");
  unsigned long w = top_level_window(viewer);
  ASSERT_NE(w, 0u);
  WindowGeometry g;
  Frame fr;
  EXPECT_TRUE(wait_for([&] {
    g = g_desk->geometry(w);
    fr = frame_extents(w);
    return fr.top > 0 && g.y - fr.top >= 0 && g.x - fr.left >= 0;
  }, 10000)) << "frame at " << g.x - fr.left << "," << g.y - fr.top;
  shot("viewer-by-hand.png");

  TForm3 f;
  show_player(f, video);
  double_click_channel(f);
  ASSERT_TRUE(wait_for([&] { return f.viewerRunning(); }, 10000));
  EXPECT_TRUE(wait_for([&] { return count(video.log(), "GET /tv.asf") == 1; })) << "the viewer by hand plays";
  QTest::qWait(2000);
  EXPECT_EQ(viewer_children(), std::vector<pid_t>{viewer}) << "no second viewer beside it";
  EXPECT_TRUE(has_size(w, 320, 261));
  // The player's slider and Stop reach it.
  f.volTrack->setValue(30);
  EXPECT_TRUE(wait_for([&] { return stream_volume("Fenvika") == 30; }, 10000)) << sink_inputs();
  // Its close ("Закрыть", the menu's last item) is the viewer's close for the player.
  g = g_desk->geometry(w);
  pick_from_menu(viewer, g.x + 20, g.y + 20, {"Up"});
  EXPECT_TRUE(wait_for([&] { return waitpid(viewer, nullptr, WNOHANG) == viewer; }));
  EXPECT_TRUE(wait_for([&] { return !f.viewerRunning(); }, 10000)) << load_word(f.tvBlock->tvStatus);
  // The next channel starts a viewer of the player's own.
  double_click_channel(f);
  std::vector<pid_t> child;
  EXPECT_TRUE(wait_for([&] { return (child = viewer_children()).size() == 1; }));
  EXPECT_TRUE(wait_for([&] { return count(video.log(), "GET /tv.asf") == 2; }));
  f.tvQuitForClose();
  if (!child.empty()) {
    EXPECT_TRUE(wait_for([&] { return waitpid(child[0], nullptr, WNOHANG) == child[0]; }));
  }
  f.closeTvBlock();
}

TEST(DesktopPlayer, AKilledViewerIsStartedAgainByTheNextDoubleClick) {
  ASSERT_TRUE(g_desk->ok()) << g_desk->why();
  LoopbackVideo video;
  ASSERT_TRUE(video.start());
  TForm3 f;
  show_player(f, video);
  double_click_channel(f);
  ASSERT_TRUE(wait_for([&] { return f.viewerRunning(); }, 10000)) << "the double click opens the channel";
  std::vector<pid_t> first;
  ASSERT_TRUE(wait_for([&] { return (first = viewer_children()).size() == 1; }));
  ASSERT_NE(top_level_window(first[0]), 0u);
  ASSERT_TRUE(wait_for([&] { return count(video.log(), "GET /tv.asf") == 1; }));

  kill(first[0], SIGKILL);
  ASSERT_TRUE(wait_for([&] { return !f.viewerRunning(); }, 10000)) << "the player takes a dead viewer as closed";
  EXPECT_EQ(load_word(f.tvBlock->tvCommand), 0u);

  double_click_channel(f);
  std::vector<pid_t> second;
  ASSERT_TRUE(wait_for([&] { return (second = viewer_children()).size() == 1 && second[0] != first[0]; }));
  EXPECT_NE(top_level_window(second[0]), 0u);
  EXPECT_TRUE(wait_for([&] { return count(video.log(), "GET /tv.asf") == 2; })) << "the new viewer plays";
  EXPECT_TRUE(wait_for([&] { return load_word(f.tvBlock->viewerVolume) == load_word(f.tvBlock->tvVolume); }));
  f.tvQuitForClose();
  EXPECT_TRUE(wait_for([&] { return viewer_children().empty() || waitpid(second[0], nullptr, WNOHANG) == second[0]; }));
  f.closeTvBlock();
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  testkit::TempFolder tmp;
  g_tmp = &tmp;
  testkit::XDesktop desk(true, testkit::XDesktop::Panel::None, kScreenWidth, kScreenHeight);
  g_desk = &desk;
  testkit::PulseSink pulse;
  g_pulse = &pulse;
  // This process, and the viewer the player starts, live on the test's own display and
  // sound server.
  if (desk.ok())
    for (const std::string& e : desk.env()) putenv(strdup(e.c_str()));
  else
    setenv("QT_QPA_PLATFORM", "offscreen", 1);  // the tests then fail with the reason
  for (const std::string& e : pulse.env()) putenv(strdup(e.c_str()));
  setenv("ORVALINTA_TV_AUDIO_OUTPUT", "pulse", 1);
  testkit::ScopedEnv appData("APPDATA", tmp.file("appdata"));
  testkit::ScopedEnv profile("USERPROFILE", tmp.file("home"));
  tmp.write("temp/.keep", "");
  testkit::ScopedEnv temp("TEMP", tmp.file("temp"));
  testkit::ScopedEnv config("XDG_CONFIG_HOME", tmp.file("config"));
  testkit::ScopedEnv shm("ORVALINTA_SHM_TAG", "desktop." + std::to_string(getpid()));
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  lang_load();
  return RUN_ALL_TESTS();
}
