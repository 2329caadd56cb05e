// The main window's service parts: the check timer and requests, the station list
// download from the tray, the daily check at the first start, and the updater start.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "platform/folders.h"
#include "player/player_globals.h"
#include "player/one_window.h"
#include "player/player_window.h"
#include "player/settings_files.h"
#include "support/lang.h"
#include "support/service_request.h"
#include "testkit/box_answerer.h"
#include "testkit/event_pump.h"
#include "testkit/list_service.h"
#include "testkit/loopback_server.h"
#include "testkit/loopback_services.h"
#include "testkit/station_service.h"
#include "testkit/temp_folder.h"

using testkit::LoopbackServer;
using testkit::ScopedEnv;
using testkit::pump_until;
using testkit::TempFolder;

namespace {


// Each test takes its window from here. The call also sets off the window's start-up in the silent
// updater test, so settings the start-up reads have to be on disk before it.
TForm3& form() { return testkit::one_window(); }

// Follows stat(): a folder counts as existing too, and a path that can't be looked up counts as
// absent.
bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

using Services = testkit::StationService;

// The language table holds Windows-1251 text while the boxes report UTF-8, so an expected text is
// converted before it is compared.
std::string gui(const char* key) { return platform::cp1251_to_utf8(lang_lookup(key)); }

}  // namespace

TEST(FormServices, CheckTimerStatesAndRequests) {
  TForm3& f = form();
  Services svc;
  // The connection goes to the local server, while the check's text names "stations.test". The two
  // hosts differ so that a mix-up between them would show in the compared request.
  ScopedEnv web("ORVALINTA_WEB_HOST", svc.host());
  ScopedEnv station("ORVALINTA_STATION_HOST", "stations.test");
  // A zero channel stands for "no stream"; the timer handler reads this global when it decides
  // between repeating a check and going idle.
  streamChannel = 0;

  f.Timer10updInfoTimer();  // the five-minute tick without a stream: ping, then hourly idle
  EXPECT_FALSE(f.Timer10updInfo->Enabled());
  EXPECT_EQ(f.Timer10updInfo->Interval(), 3600000);
  EXPECT_EQ(f.Timer10updInfo->Tag(), 1);
  ASSERT_TRUE(pump_until([&] { return svc.count() == 1; }));
  EXPECT_NE(svc.at(0).find("&method=auto HTTP/1.0\r\n"), std::string::npos);

  // The check both sends its request and turns the idle timer on again, which the next two
  // expectations look at separately.
  f.PostCheck("Jazz", "12345", "200");  // hourly running, a fresh hour
  EXPECT_TRUE(f.Timer10updInfo->Enabled());
  ASSERT_TRUE(pump_until([&] { return svc.count() == 2; }));
  std::string check = service::CheckRequest("stations.test", service::MachineId(), "Jazz", "12345", "200");
  EXPECT_EQ(svc.at(1), check);

  streamChannel = 7;
  // The handler is called directly, so the test doesn't wait an hour. It must repeat the values of
  // the last PostCheck, hence the same text as request 1.
  f.Timer10updInfo->OnTimer(f.Timer10updInfo);  // the hourly tick repeats the last check
  EXPECT_TRUE(f.Timer10updInfo->Enabled());
  ASSERT_TRUE(pump_until([&] { return svc.count() == 3; }));
  EXPECT_EQ(svc.at(2), check);

  streamChannel = 0;
  f.Timer10updInfo->OnTimer(f.Timer10updInfo);  // no stream: idle until the next check
  EXPECT_FALSE(f.Timer10updInfo->Enabled());

  // From the stream-open thread: handed to the window thread.
  std::thread([&f] { f.PostCheck("Rock", "77", "300|timed out"); }).join();
  // join() has already returned, but the handed-over check runs on the window thread, so events
  // have to be pumped here before the request can arrive.
  ASSERT_TRUE(pump_until([&] { return svc.count() == 4; }));
  EXPECT_EQ(svc.at(3), service::CheckRequest("stations.test", service::MachineId(), "Rock", "77", "300|timed out"));
  EXPECT_TRUE(f.Timer10updInfo->Enabled());
  // The tick without a stream sent nothing: the requests are the ping, the Jazz check, its repeat
  // and the Rock check, four in all.
  EXPECT_EQ(svc.count(), 4u);
}

TEST(FormServices, StationListFromTheTrayAndTheDailyCheck) {
  TForm3& f = form();
  testkit::ListService list;
  ASSERT_TRUE(list.running());
  ScopedEnv service("ORVALINTA_LIST_SERVICE", list.url());
  std::string newList(4000, 'n');
  list.serve("convert", newList);
  list.serve("check_file", "checks");
  testkit::BoxAnswerer boxes;

  f.updateStationsList();
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.text(0), gui("Stations list has been updated successfully"));
  EXPECT_EQ(fmSplash, nullptr);
  // The served list has 4000 bytes, so the size held by the window matches it after the update has
  // gone through to the reload.
  EXPECT_EQ(f.localListSize, static_cast<long long>(newList.size()));  // the catalogue was reloaded
  std::string dat;
  ASSERT_TRUE(platform::read_whole_file(DataFolder + "/stations.dat", dat));
  EXPECT_EQ(dat, newList);
  ASSERT_TRUE(platform::read_whole_file(DataFolder + "/stations.check", dat));
  EXPECT_EQ(dat, "checks");

  // The first station start tests at once (same size: no question) and starts the day.
  boxes.boxes.clear();
  EXPECT_FALSE(f.DailyTimer->Enabled());
  f.dailyCheckAtFirstStart();
  EXPECT_TRUE(f.DailyTimer->Enabled());
  EXPECT_TRUE(exists(DataFolder + "/stations.chk"));
  EXPECT_NE(list.requests().find("HEAD /convert"), std::string::npos);
  std::string before = list.requests();
  // With the stamp gone, a second run of the daily test would write it again and add to the
  // request log. Both staying unchanged proves that the later call returned early.
  std::remove((DataFolder + "/stations.chk").c_str());
  f.dailyCheckAtFirstStart();  // later starts of the run do nothing
  EXPECT_FALSE(exists(DataFolder + "/stations.chk"));
  EXPECT_EQ(list.requests(), before);
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST(FormServices, UpdaterFromTheTrayAfterTheQuestion) {
  TForm3& f = form();
  TempFolder program;
  std::string record = program.file("started.txt");
  // The script writes to a ".part" file and renames it, so the record appears complete or not at
  // all, and waiting for its existence is enough before reading it.
  program.write("Freshlane", "#!/bin/sh\necho \"args=$*\" > '" + record + ".part'\nmv '" + record + ".part' '" +
                                 record + "'\n");
  ::chmod(program.file("Freshlane").c_str(), 0755);
  // ProgramFolder is a global shared by the whole run; the old value is put back at the end for
  // the tests that follow.
  std::string savedFolder = ProgramFolder;
  ProgramFolder = program.path() + "/";
  testkit::BoxAnswerer boxes;

  // A recognisable old date: answering No has to leave it at 1000, answering Yes has to replace it
  // with today's.
  f.sessionState.lastUpdateCheck = 1000;
  boxes.answer = QMessageBox::No;
  f.updateProgramBackground();
  ASSERT_TRUE(pump_until([&] { return boxes.boxes.size() == 1; }));
  EXPECT_EQ(boxes.text(0), gui("Update program?"));
  // The condition is never true, so this pumps events for the full 500 ms and gives an unwanted
  // updater start time to show itself.
  pump_until([] { return false; }, 500);
  EXPECT_FALSE(exists(record));
  EXPECT_EQ(f.sessionState.lastUpdateCheck, 1000);

  boxes.answer = QMessageBox::Yes;
  f.updateProgramBackground();
  ASSERT_TRUE(pump_until([&] { return exists(record); }));
  EXPECT_EQ(program.read("started.txt"), "args=\n");
  EXPECT_TRUE(pump_until([&] { return f.sessionState.lastUpdateCheck == today_date(); }));
  EXPECT_EQ(updateDue, 0);
  ProgramFolder = savedFolder;
}

// The start-up of a player whose last check lies three days back: the updater starts
// by itself, with "/silent", ten seconds later, and the date is recorded.
TEST(FormServices, SilentUpdaterStartWhenACheckIsDue) {
  // The check date is looked at during start-up. Once another test has made the window, that
  // moment has passed and the settings written below would come too late.
  if (testkit::g_windowMade) GTEST_SKIP() << "needs a window of its own; run it alone";
  TempFolder program;
  std::string record = program.file("started.txt");
  program.write("Freshlane", "#!/bin/sh\necho \"args=$*\" > '" + record + ".part'\nmv '" + record + ".part' '" +
                                 record + "'\n");
  ::chmod(program.file("Freshlane").c_str(), 0755);
  ScopedEnv folder("ORVA_PROGRAM_FOLDER", program.path());
  std::string data = platform::data_folder();
  ASSERT_TRUE(platform::ensure_folder(data));
  // Today less three days makes a check due. The state goes to disk before form() is called,
  // because the new window loads it from there.
  SessionState state = default_session_state(today_date() - 3);
  ASSERT_TRUE(write_session_state(data + "/settings2.dat", state));

  // Started before the window is made, so the measured time includes its creation and can't come
  // out shorter than the updater's own delay.
  QElapsedTimer clock;
  clock.start();
  TForm3& f = form();
  ASSERT_NE(updateDue, 0);
  pump_until([&] { return exists(record); }, 5000);
  EXPECT_FALSE(exists(record)) << "started before its ten seconds";
  ASSERT_TRUE(pump_until([&] { return exists(record); }, 60000));
  // A second below the nominal ten leaves room for timer inaccuracy, while a start without the
  // delay would still fail.
  EXPECT_GE(clock.elapsed(), 9000);
  EXPECT_EQ(program.read("started.txt"), "args=/silent\n");
  EXPECT_TRUE(pump_until([&] { return f.sessionState.lastUpdateCheck == today_date(); }));
  EXPECT_EQ(updateDue, 0);
}

// The environment is redirected into a temporary folder before the application object and the
// first window exist, so settings and lists land there. Locals are destroyed in reverse order: the
// application goes first, the folder last.
int main(int argc, char** argv) {
  TempFolder tmp;
  ScopedEnv appData("APPDATA", tmp.file("appdata"));
  ScopedEnv profile("USERPROFILE", tmp.file("home"));
  ScopedEnv temp("TEMP", tmp.file("temp"));
  platform::ensure_folder(tmp.file("temp"));
  ScopedEnv noXdg("XDG_RUNTIME_DIR", "");
  ScopedEnv config("XDG_CONFIG_HOME", tmp.file("config"));
  testkit::LoopbackServices services;  // nothing of this run may reach a real service
  // A platform chosen by the caller is kept; otherwise Qt draws offscreen and the run needs no
  // display.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  // Has to precede the tests, since gui() looks its expected texts up in the loaded table.
  lang_load();
  return RUN_ALL_TESTS();
}
