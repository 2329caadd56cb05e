// From the editor to the player as a person goes: with the player running, a station is
// added in the editor, the editor closes and the restart is agreed to. The running
// player saves and ends, a new one starts, finds the user's station (it plays it, being
// the last one listened to) and lists it first.
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <thread>

#include "editor/editor_controls.h"
#include "editor/editor_window.h"
#include "platform/process_start.h"
#include "platform/window_messages.h"
#include "player/player_window.h"
#include "player/settings_files.h"
#include "testkit/catalogue_lines.h"
#include "testkit/loopback_server.h"
#include "testkit/loopback_services.h"
#include "testkit/station_service.h"
#include "testkit/stderr_capture.h"
#include "testkit/temp_folder.h"

namespace fs = std::filesystem;
using testkit::ScopedEnv;

namespace {

bool poll(const std::function<bool()>& done, int ms = 30000) {
  for (int waited = 0; !done() && waited < ms; waited += 50) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return done();
}

int player_pid_other_than(int pid) {
  for (const auto& w : platform::find_windows("TForm3"))
    if (w.pid != pid) return w.pid;
  return -1;
}

struct Folders {
  testkit::TempFolder tmp;
  ScopedEnv appData{"APPDATA", tmp.file("appdata")};
  ScopedEnv profile{"USERPROFILE", tmp.file("home")};
  ScopedEnv temp{"TEMP", tmp.file("temp")};
  ScopedEnv runtime{"XDG_RUNTIME_DIR", tmp.file("run")};
  ScopedEnv config{"XDG_CONFIG_HOME", tmp.file("config")};
  testkit::LoopbackServices services;
  Folders() {
    fs::create_directories(tmp.file("temp"));
    fs::create_directories(tmp.file("run"));
    fs::permissions(tmp.file("run"), fs::perms::owner_all);
  }
  std::string data(const std::string& name) const { return tmp.file("appdata/Orvalinta/" + name); }
};

}  // namespace

TEST(EditorToPlayer, AStationAddedInTheEditorIsThereAfterTheRestart) {
  Folders folders;
  testkit::StationService stationService;
  ScopedEnv web("ORVALINTA_WEB_HOST", stationService.host());
  ScopedEnv station("ORVALINTA_STATION_HOST", "stations.test");
  // The user's new station; the restarted player opens it.
  std::mutex mutex;
  std::string streamRequest;
  testkit::LoopbackServer stream([&](int fd) {
    std::string got = testkit::LoopbackServer::read_until(fd, "\r\n\r\n");
    std::lock_guard lock(mutex);
    if (streamRequest.empty()) streamRequest = got;
  });
  const std::string url = "http://127.0.0.1:" + std::to_string(stream.port()) + "/my/vector";

  folders.tmp.write("appdata/Orvalinta/stations.dat",
                    testkit::catalogue_line(101, 128, "Finland", "Pop", "Radio Aurora", "Helsinki") +
                        testkit::catalogue_line(103, 192, "France", "Jazz", "Jazz Lantern", "Paris"));
  // The player starts the station listened to last by itself; that was the new one.
  folders.tmp.write("appdata/Orvalinta/settings.ini", "[Radio]\r\nAutoPlay=1\r\n");
  SessionState session = default_session_state(today_date());
  set_last_url(session, url);
  folders.tmp.write("appdata/Orvalinta/settings2.dat", std::string(reinterpret_cast<const char*>(&session), sizeof session));

  testkit::StderrCapture err(folders.tmp.file("stderr"));
  const std::string program = std::string(std::getenv("ORVA_PROGRAM_FOLDER")) + "/Orvalinta";
  int first = platform::start_child(program, {});
  ASSERT_GT(first, 0);
  ASSERT_TRUE(poll([&] { return !platform::find_windows("TForm3").empty(); })) << err.text();

  std::vector<QString> questions;
  TfmUserBase::setQuestionHook([&](const QString& text, const QString&) {
    questions.push_back(text);
    return true;
  });
  {
    TfmUserBase f;
    f.show();
    QTest::keyClicks(f.bsSkinURLEdit1, QString::fromStdString(url));
    QTest::keyClicks(f.bsEditName, "My Vector");
    f.bsComboJan->setCurrentIndex(testkit::shipped_code("genre.dat", "News"));
    QTest::mouseClick(f.bsADD, Qt::LeftButton);
    ASSERT_EQ(f.radioGrid->rowCount(), 1);
    f.close();  // asks, then closes the player and starts it again
  }
  TfmUserBase::setQuestionHook(nullptr);
  ASSERT_EQ(questions.size(), 1u);

  // The running player saved its state on the way out and ended well.
  int code = -1;
  ASSERT_TRUE(platform::wait_child(first, 30000, &code)) << err.text();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(fs::file_size(folders.data("settings.dat")), 96u);
  EXPECT_EQ(fs::file_size(folders.data("settings2.dat")), 224u);
  EXPECT_NE(folders.tmp.read("appdata/Orvalinta/settings.ini").find("AutoPlay=1"), std::string::npos);
  EXPECT_EQ(fs::file_size(folders.data("stations.usr")), 464u);

  // A new player runs and opens the user's station.
  int second = -1;
  ASSERT_TRUE(poll([&] { return (second = player_pid_other_than(first)) > 0; })) << err.text();
  EXPECT_TRUE(poll([&] {
    std::lock_guard lock(mutex);
    return !streamRequest.empty();
  })) << err.text();
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(streamRequest.rfind("GET /my/vector HTTP/1.", 0), 0u) << streamRequest;
  }
  EXPECT_NE(err.text().find("closed\n"), std::string::npos);  // the first one's ordered shutdown

  // The editor told the station service of the addition.
  ASSERT_TRUE(poll([&] { return stationService.count() >= 1; }));
  EXPECT_EQ(stationService.at(0).rfind("POST http://stations.test/add HTTP/1.1\r\n", 0), 0u);

  // End the new player the way a session's end would, then read its catalogue here:
  // the user's station comes first (there is no partner row), then the list.
  kill(second, SIGTERM);
  EXPECT_TRUE(poll([&] { return platform::find_windows("TForm3").empty(); })) << err.text();
  err.restore();
  TForm3 player;
  player.FormCreate();
  ASSERT_EQ(player.radioGrid->rowCount(), 3);
  EXPECT_EQ(player.radioGrid->cellText(1, 0), "My Vector");
  EXPECT_EQ(player.radioGrid->cellText(4, 0), url);
  EXPECT_EQ(player.radioGrid->cellText(5, 0), "News");
  EXPECT_EQ(player.radioGrid->cellText(1, 1), "1. Radio Aurora");
  EXPECT_EQ(player.radioGrid->cellText(1, 2), "2. Jazz Lantern");
}
