// The player as a process: single instance, closing from outside and the end of the
// session, each saving its settings files.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <filesystem>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/process_start.h"
#include "platform/window_messages.h"
#include "player/settings_files.h"
#include "support/build_constants.h"
#include "testkit/icecast_server.h"
#include "testkit/loopback_services.h"
#include "testkit/temp_folder.h"
#include "testkit/waiting.h"
#include "testkit/x_desktop.h"

namespace fs = std::filesystem;

namespace {

std::string player_program() { return testkit::program_path("Orvalinta"); }

// A player with its own data, home, temporary and config folders.
struct PlayerFixture : ::testing::Test {
  testkit::TempFolder tmp;
  testkit::ScopedEnv appData{"APPDATA", tmp.file("appdata")};
  testkit::ScopedEnv profile{"USERPROFILE", tmp.file("home")};
  testkit::ScopedEnv temp{"TEMP", tmp.file("temp")};
  testkit::ScopedEnv noXdg{"XDG_RUNTIME_DIR", ""};
  testkit::ScopedEnv config{"XDG_CONFIG_HOME", tmp.file("config")};
  testkit::LoopbackServices services;
  std::vector<int> started;

  ~PlayerFixture() override {
    for (int pid : started) {
      kill(pid, SIGKILL);
      platform::wait_child(pid, 10000);
    }
  }

  std::string data(const char* name) const { return tmp.file("appdata/Orvalinta/") + name; }
  std::string stored(const char* name) const { return tmp.read(std::string("appdata/Orvalinta/") + name); }

  int start(std::vector<std::string> args = {}) {
    int pid = platform::start_child(player_program(), args);
    if (pid > 0) started.push_back(pid);
    return pid;
  }

  // Waits until the player's main window takes messages.
  static bool wait_for_window(int pid) {
    for (int i = 0; i < 600; ++i) {
      for (const auto& w : platform::find_windows("TForm3"))
        if (w.pid == pid) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  int wait_exit(int pid) {
    int code = -1;
    if (!platform::wait_child(pid, 60000, &code)) return -1;
    std::erase(started, pid);
    return code;
  }
};

std::string record_bytes(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }

}  // namespace

TEST_F(PlayerFixture, FirstStartCreatesFoldersAndWmCloseLeavesDefaults) {
  int pid = start();
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(wait_for_window(pid));
  EXPECT_TRUE(fs::is_directory(tmp.file("appdata/Orvalinta")));
  EXPECT_TRUE(fs::is_directory(tmp.file("home/Music/Orvalinta")));

  std::vector<platform::SendResult> results;
  EXPECT_EQ(platform::send_to_windows("TForm3", platform::WM_CLOSE, 0, 0, 60000, &results), 1);
  EXPECT_EQ(wait_exit(pid), 0);
  EXPECT_TRUE(platform::find_windows("TForm3").empty());

  // The defaults, with the search field's text (its placeholder) in its first 32 bytes.
  ViewState view = default_view_state();
  std::string saved = stored("settings.dat");
  ASSERT_EQ(saved.size(), 96u);
  EXPECT_EQ(saved.substr(44, 32), std::string(32, '\0'));
  saved.replace(12, 32, std::string(32, '\0'));
  EXPECT_EQ(saved, record_bytes(&view, sizeof view));
  std::string session = stored("settings2.dat");
  ASSERT_EQ(session.size(), 224u);
  double lastCheck;
  std::memcpy(&lastCheck, session.data(), 8);
  EXPECT_NEAR(lastCheck, today_date(), 1.0);  // today: no updater start on a first run
  EXPECT_EQ(stored("settings.ini"),
            "[Proxy]\r\nUse=0\r\nServer=\r\n[MP3]\r\nPath=" + tmp.file("home/Music/Orvalinta") +
                "\r\n[Radio]\r\nAutoPlay=0\r\nShowMsg=1\r\nShowMsgMinOnly=0\r\n[Font]\r\nHeigth=15\r\n"
                "Color=16689961\r\n[Sound]\r\nFloat=0\r\n[Logo]\r\nEnable=1\r\nDefault=1\r\nBMPPath=\r\n");
}

TEST_F(PlayerFixture, SecondStartWakesTheFirstAndEndsWithZero) {
  int first = start();
  ASSERT_GT(first, 0);
  ASSERT_TRUE(wait_for_window(first));
  for (int round = 0; round < 2; ++round) {  // to the tray and back
    int second = start({build::kDebugWord});
    ASSERT_GT(second, 0);
    EXPECT_EQ(wait_exit(second), 0);
  }
  EXPECT_EQ(kill(first, 0), 0);  // the first one runs on, alone
  auto windows = platform::find_windows("TForm3");
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].pid, first);
  kill(first, SIGTERM);
  EXPECT_EQ(wait_exit(first), 0);
}

TEST_F(PlayerFixture, EndOfSessionSignalsSaveTheSettings) {
  for (int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    ViewState view = default_view_state();
    view.activeTab = 2;
    view.volume = 70;
    view.savedRecordMode = 1;
    tmp.write("appdata/Orvalinta/settings.dat", record_bytes(&view, sizeof view));
    SessionState session = default_session_state(today_date());
    set_last_url(session, "http://x.example/1");
    tmp.write("appdata/Orvalinta/settings2.dat", record_bytes(&session, sizeof session));
    fs::remove(data("settings.ini"));

    int pid = start();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(wait_for_window(pid));
    kill(pid, signal);
    EXPECT_EQ(wait_exit(pid), 0);

    ViewState saved;
    std::string bytes = stored("settings.dat");
    ASSERT_EQ(bytes.size(), sizeof saved);
    std::memcpy(&saved, bytes.data(), sizeof saved);
    EXPECT_EQ(saved.activeTab, 2);
    EXPECT_EQ(saved.volume, 70);
    EXPECT_EQ(saved.savedRecordMode, 1);
    SessionState after;
    bytes = stored("settings2.dat");
    ASSERT_EQ(bytes.size(), sizeof after);
    std::memcpy(&after, bytes.data(), sizeof after);
    EXPECT_EQ(last_url(after), "http://x.example/1");
    EXPECT_GT(after.windowWidth, 0);
    EXPECT_NE(stored("settings.ini").find("Heigth=15"), std::string::npos);
  }
}

// What settings.dat held comes back through a start and a close as the player holds it:
// the tab, volume, record mode and form style as read, the filters as in force (all
// after the start), the search field's text, a negative spare value made 0, and the
// last station's index.
TEST_F(PlayerFixture, SettingsDatCarriesItsValuesThroughAStartAndAClose) {
  ViewState view = default_view_state();
  view.activeTab = 3;
  view.volume = 33;
  view.savedRecordMode = 2;
  std::memcpy(view.searchText, "stale search", 12);
  view.bitrateFilter = 1;
  view.genreFilter = 5;
  view.formStyle = 3;
  view.spareValue = -7;
  view.lastIndexCopy = 99;
  tmp.write("appdata/Orvalinta/settings.dat", record_bytes(&view, sizeof view));
  SessionState session = default_session_state(today_date());
  set_last_url(session, "http://x.example/12");
  session.lastStationIndex = 12;
  tmp.write("appdata/Orvalinta/settings2.dat", record_bytes(&session, sizeof session));

  int pid = start();
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(wait_for_window(pid));
  EXPECT_EQ(platform::send_to_windows("TForm3", platform::WM_CLOSE, 0, 0, 60000), 1);
  EXPECT_EQ(wait_exit(pid), 0);

  ViewState expected = default_view_state();
  expected.activeTab = 3;
  expected.volume = 33;
  expected.savedRecordMode = 2;
  std::memcpy(expected.searchText, "Search", 6);  // the placeholder the field shows
  expected.formStyle = 3;
  expected.lastIndexCopy = 12;
  EXPECT_EQ(stored("settings.dat"), record_bytes(&expected, sizeof expected));
}

// The real start-up order: the list check runs while the audio starts up, and still
// fills in the length of every listed file but the newest and drops the missing one.
TEST_F(PlayerFixture, StartUpRefreshesTheMp3ListsDurations) {
  ASSERT_TRUE(testkit::IcecastServer::makeMp3(tmp.file("long.mp3"), 65));
  auto record = [](const std::string& title, const std::string& duration, const std::string& path) {
    std::string r(512, '\0');
    r.replace(0, title.size(), title);
    r.replace(128, duration.size(), duration);
    r.replace(256, path.size(), path);
    return r;
  };
  const std::string newest = record("Newest", "--:--", tmp.file("long.mp3"));
  tmp.write("appdata/Orvalinta/mp3.dat", newest + record("Stale", "99:99", tmp.file("long.mp3")) +
                                             record("Gone", "00:07", tmp.file("gone.mp3")));
  int pid = start();
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(wait_for_window(pid));
  // The check needs a moment for two files; nothing outside the player shows its end.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  EXPECT_EQ(platform::send_to_windows("TForm3", platform::WM_CLOSE, 0, 0, 60000), 1);
  EXPECT_EQ(wait_exit(pid), 0);
  EXPECT_EQ(stored("mp3.dat"), newest + record("Stale", "01:05", tmp.file("long.mp3")));
}

// kill -9 leaves the player's sockets, and a save or a recording cut short its temporary;
// the next start removes them, and nothing that is not the player's own.
TEST_F(PlayerFixture, NextStartRemovesWhatAKilledPlayerLeft) {
  int killed = start();
  ASSERT_GT(killed, 0);
  ASSERT_TRUE(wait_for_window(killed));
  kill(killed, SIGKILL);
  wait_exit(killed);
  const std::string runtime = tmp.file("temp/orvalinta-" + std::to_string(getuid()));
  auto sockets_of = [&](int pid) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(runtime))
      n += e.path().filename().string().rfind("TForm3." + std::to_string(pid) + ".", 0) == 0;
    return n;
  };
  ASSERT_EQ(sockets_of(killed), 1);
  struct Leftover {
    const char* name;
    bool removed;
  };
  const Leftover leftovers[] = {{"appdata/Orvalinta/settings.ini.k9Xq2Z", true},
                                {"appdata/Orvalinta/favorites.dat.0aZz19", true},
                                {"appdata/Orvalinta/mp3.dat.QQQQQQ", true},
                                {"appdata/Orvalinta/stations.usr.k9Xq2Z", false},  // the editor's
                                {"appdata/Orvalinta/notes.txt.k9Xq2Z", false},
                                // Recordings being written, in the record folder and a station's.
                                {"home/Music/Orvalinta/Radio_One/Band_-_Song.mp3.Ab12Cd", true},
                                {"home/Music/Orvalinta/0.mp3.zZ09yY", true},
                                {"home/Music/Orvalinta/Radio_One/Band_-_Song.mp3", false},
                                {"home/Music/Orvalinta/Radio_One/cover.jpg.Ab12Cd", false},
                                {"home/Music/Orvalinta/Radio_One/Deeper/Song.mp3.Ab12Cd", false}};
  for (const Leftover& l : leftovers) {
    tmp.write(l.name, std::string(4096, 'x'));
    fs::last_write_time(tmp.file(l.name), fs::file_time_type::clock::now() - std::chrono::minutes(10));
  }
  // A recording of this moment is not a killed player's.
  const std::string fresh = "home/Music/Orvalinta/Radio_One/Band_-_Now.mp3.Xy34Zw";
  tmp.write(fresh, "x");
  int pid = start();
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(wait_for_window(pid));
  for (const Leftover& l : leftovers) EXPECT_EQ(fs::exists(tmp.file(l.name)), !l.removed) << l.name;
  EXPECT_TRUE(fs::exists(tmp.file(fresh)));
  EXPECT_EQ(sockets_of(killed), 0);
  EXPECT_EQ(sockets_of(pid), 1);
  kill(pid, SIGTERM);
  EXPECT_EQ(wait_exit(pid), 0);
}

// On a full disk (here: no file may grow at all, and the player takes the limit's signal
// as a failed write) the shutdown's saves fail; each says so on standard error, and the
// lists on disk stay as they were.
TEST_F(PlayerFixture, SavesThatFailOnAFullDiskAreTold) {
  std::string favourite(512, '\0');
  favourite.replace(0, 9, "Radio One");
  tmp.write("appdata/Orvalinta/favorites.dat", favourite);
  // Standard error goes through a pipe, which the file size limit does not cover.
  const std::string fifo = tmp.file("stderr");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string told;
  std::thread reader([&] {
    std::ifstream in(fifo, std::ios::binary);
    told.assign(std::istreambuf_iterator<char>(in), {});
  });
  int pid = testkit::spawn_with_env({"sh", "-c", "ulimit -f 0; exec \"$0\"", player_program()}, {}, fifo);
  ASSERT_GT(pid, 0);
  started.push_back(pid);
  bool up = wait_for_window(pid);
  kill(pid, SIGTERM);
  EXPECT_EQ(wait_exit(pid), 0);
  reader.join();
  ASSERT_TRUE(up);
  for (const char* name : {"favorites.dat", "settings.dat", "settings2.dat", "settings.ini"})
    EXPECT_NE(told.find("Cannot write " + data(name) + ": File too large"), std::string::npos) << name << "\n" << told;
  EXPECT_EQ(stored("favorites.dat"), favourite);
}
