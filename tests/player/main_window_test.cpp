// The main window in this process: its components, timers, start-up and messages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSystemTrayIcon>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>

#include "platform/atomic_file.h"
#include "platform/window_messages.h"
#include "player/player_globals.h"
#include "player/one_window.h"
#include "player/player_window.h"
#include "player/splash.h"
#include "player/status_line.h"
#include "support/lang.h"
#include "testkit/loopback_services.h"
#include "testkit/temp_folder.h"

namespace {

// Points at the folder object on main's stack, so it is valid only while main runs. Tests use it
// to read the files the window wrote.
testkit::TempFolder* g_tmp;

TForm3& form() { return testkit::one_window(); }

// Sends a message from another thread while this one runs the window's event loop.
std::int64_t send_and_pump(std::uint32_t message) {
  // The send waits for the window's answer, so it gets a thread of its own. On this thread the
  // wait would keep the event loop below from running.
  auto answer = std::async(std::launch::async, [message] {
    std::vector<platform::SendResult> results;
    platform::send_to_windows("TForm3", message, 0, 0, 20000, &results);
    // Only the first window's answer counts. -1 stands for no window found, a value that differs
    // from the 1 the callers expect.
    return results.empty() ? std::int64_t{-1} : results[0].result;
  });
  while (answer.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) QApplication::processEvents();
  return answer.get();
}

}  // namespace

TEST(MainWindow, EveryComponentIsNamed) {
  const char* names[] = {"bsSkinPanel1", "playButton", "bsSkinButton5", "bsSkinButton6", "bsSkinButton3",
                         "bsSkinButton1", "volTrack", "formTabs", "radioGrid", "radioScroll", "favGrid", "favScroll",
                         "historyGrid", "historyScroll", "mp3Grid", "mp3Scroll", "FenGrid", "FenScroll", "DownPanel",
                         "searchEdit", "countryEdit", "styleEdit", "bitrateEdit", "FilterBox", "panelRunner",
                         "MP3TrackBar", "Labelmp3", "skinForm", "bsSkinData1", "bsSkinData2",
                         "bsCompressedStoredSkin1", "bsCompressedStoredSkin2", "bsTrayIcon1", "bsSkinPopupMenu1",
                         "popupmenu", "OpenDialog1", "Timer1Ra", "TimerStatus", "Timer4Search", "Timer10updInfo",
                         "DailyTimer", "HTTP", "HTTPCheck"};
  // Has to come before the loop: OpenDialog1 is among the names, and findChild can find it only
  // once this call has made it.
  EXPECT_EQ(form().openDialog1(), form().openDialog1());  // made at its first use, then kept
  for (const char* name : names) EXPECT_NE(form().findChild<QObject*>(name), nullptr) << name;
  EXPECT_EQ(form().radioGrid->columnCount(), 8);
  for (QTableWidget* g : {form().favGrid, form().historyGrid, form().mp3Grid, form().FenGrid}) EXPECT_EQ(g->columnCount(), 4);
  EXPECT_EQ(form().volTrack->maximum(), 100);
  EXPECT_EQ(form().MP3TrackBar->maximum(), 10000);
  EXPECT_EQ(form().formTabs->count(), 5);
  EXPECT_EQ(form().bsTrayIcon1->toolTip(), "Orvalinta");
}

TEST(MainWindow, SizeColourAndTimers) {
  EXPECT_EQ(form().size(), QSize(319, 515));
  EXPECT_EQ(form().minimumSize(), QSize(310, 50));
  EXPECT_EQ(form().palette().color(QPalette::Window), QColor(0x00, 0x20, 0x39));
  struct Case {
    ui::TTimer* timer;
    int interval;
  } cases[] = {{form().Timer1Ra, 1000}, {form().TimerStatus, 200}, {form().Timer4Search, 1000},
               {form().Timer10updInfo, 300000}, {form().DailyTimer, 86400000}};
  // Intervals are in milliseconds: 300000 is five minutes and 86400000 is 24 hours. The object
  // name in the message tells which timer failed.
  for (const Case& c : cases) EXPECT_EQ(c.timer->Interval(), c.interval) << c.timer->objectName().toStdString();
  EXPECT_FALSE(form().DailyTimer->Enabled());
  EXPECT_TRUE(form().Timer1Ra->Enabled());
}

TEST(MainWindow, StartUpDefaultsOnAnEmptyDataFolder) {
  TForm3& f = form();
  EXPECT_TRUE(std::filesystem::is_directory(g_tmp->file("appdata/Orvalinta")));
  // The expected path starts at the home folder that main puts into USERPROFILE.
  EXPECT_EQ(RecordFolder.get(), g_tmp->file("home/Music/Orvalinta"));
  EXPECT_EQ(f.formTabs->currentIndex(), 0);
  EXPECT_EQ(f.volTrack->value(), 50);
  EXPECT_EQ(f.recordMode, 0);
  EXPECT_EQ(updateDue.load(), 0);
  EXPECT_FALSE(proxyUse);
  EXPECT_TRUE(showMsg);
  EXPECT_EQ(fontHeight, 15);
  EXPECT_EQ(fontColor, 16689961);
  EXPECT_TRUE(logoEnable);
  EXPECT_TRUE(logoDefault);
  EXPECT_EQ(countryFilter, 999);
  // The first run puts the shipped lists into the empty data folder.
  std::string shipped;
  // ORVA_PROGRAM_FOLDER must be set by now, since a std::string cannot be built from the null
  // pointer getenv returns for an unset variable.
  ASSERT_TRUE(platform::read_whole_file(std::string(std::getenv("ORVA_PROGRAM_FOLDER")) + "/defaults/genre.dat", shipped));
  EXPECT_EQ(g_tmp->read("appdata/Orvalinta/genre.dat"), shipped);
  // Lower bounds rather than exact counts, so a longer list still passes.
  EXPECT_GT(genreCount, 40);
  EXPECT_GT(countryCount, 150);
  EXPECT_FALSE(f.recordPicture.isNull());
  EXPECT_EQ(f.searchEdit->text().toStdString(), lang_lookup("Search"));
  EXPECT_FALSE(closingDown);
}

TEST(MainWindow, WakeMessageTogglesTheTrayAndStatusStartsTheMarquee) {
  TForm3& f = form();
  f.show();
  QApplication::processEvents();
  // The test compares with the state it finds instead of assuming one. Two wakes toggle twice, so
  // the tray state ends as it began.
  bool before = inTray;
  EXPECT_EQ(send_and_pump(platform::WM_WAKE_INSTANCE), 1);
  EXPECT_NE(inTray.load(), before);
  EXPECT_EQ(send_and_pump(platform::WM_WAKE_INSTANCE), 1);
  EXPECT_EQ(inTray.load(), before);
  EXPECT_EQ(send_and_pump(0x0014), 1);  // erase background: answered, nothing erased
  EXPECT_TRUE(f.TimerStatus->Enabled());  // the activation's "-Orvalinta-" started it
}

TEST(MainWindow, OnlyAReturnFromOwnWindowsActivatesTheForm) {
  TForm3& f = form();
  f.show();
  QApplication::setActiveWindow(&f);
  QApplication::processEvents();
  // A marker: an activation replaces the status with "-Orvalinta-", so finding this text again
  // shows that none took place. The events were processed just before, so the form's first
  // activation cannot overwrite it later.
  SetStatusText("%s", "playing on");
  QApplication::setActiveWindow(nullptr);  // the user goes to another program
  QApplication::setActiveWindow(&f);       // and comes back
  QApplication::processEvents();
  EXPECT_EQ(statusText(), "playing on");
  QWidget dialog;  // one of the player's own windows
  dialog.show();
  QApplication::setActiveWindow(&dialog);
  // The focus passes straight from the dialog to the form, with no setActiveWindow(nullptr)
  // between them. That is what sets this return apart from the one above.
  QApplication::setActiveWindow(&f);
  QApplication::processEvents();
  EXPECT_EQ(statusText(), "-Orvalinta-");
}

TEST(MainWindow, WindowClosedAtLeftEdgeZeroKeepsTheStoredPosition) {
  TForm3& f = form();
  // Reads the file as the raw bytes of a SessionState, so its size must equal the struct's. The
  // copy is limited to the shorter of the two, and fields that a short file does not reach stay
  // zero.
  auto saved_session = [] {
    SessionState s{};
    std::string bytes = g_tmp->read("appdata/Orvalinta/settings2.dat");
    EXPECT_EQ(bytes.size(), sizeof s);
    std::memcpy(&s, bytes.data(), std::min(bytes.size(), sizeof s));
    return s;
  };
  f.sessionState.windowLeft = 123;
  f.sessionState.windowTop = 45;
  // With the left edge at 0 neither coordinate is stored: the top stays 45 although the window is
  // at 10. The width is saved all the same.
  f.move(0, 10);
  f.SaveSettings();
  SessionState s = saved_session();
  EXPECT_EQ(s.windowLeft, 123);
  EXPECT_EQ(s.windowTop, 45);
  EXPECT_EQ(s.windowWidth, f.frameGeometry().width());
  // A left edge other than 0 makes the save take both coordinates from the window's frame again.
  f.move(50, 60);
  f.SaveSettings();
  s = saved_session();
  EXPECT_EQ(s.windowLeft, f.frameGeometry().x());
  EXPECT_EQ(s.windowTop, f.frameGeometry().y());
  EXPECT_NE(s.windowLeft, 0);
}

// The bit-rate and genre filters chosen in the drop-down lists are what settings.dat
// keeps at offsets 76 and 80.
TEST(MainWindow, SettingsDatKeepsTheFiltersInForce) {
  TForm3& f = form();
  f.show();
  QApplication::processEvents();
  f.bitrateEditClick();
  ASSERT_TRUE(f.FilterBox->isVisible());
  // In both lists the row is one more than the stored code: row 2 gives 1 here and row 6 gives 5
  // below.
  f.FilterBox->setCurrentRow(2);  // class 1
  f.FilterBoxListBoxDblClick();
  // Both edits show their choices in the same FilterBox, so the bit rate has to be taken before
  // this list opens.
  f.styleEditClick();
  ASSERT_TRUE(f.FilterBox->isVisible());
  f.FilterBox->setCurrentRow(6);  // genre code 5
  f.FilterBoxListBoxDblClick();
  f.SaveSettings();
  // Comes after the save, because the file must receive the filters while they are in force. The
  // checks below read the file, not the form.
  f.ResetFilter();
  ViewState saved{};
  std::string bytes = g_tmp->read("appdata/Orvalinta/settings.dat");
  // Must stop the test on a mismatch, since the copy below reads a full ViewState from these
  // bytes.
  ASSERT_EQ(bytes.size(), sizeof saved);
  std::memcpy(&saved, bytes.data(), sizeof saved);
  EXPECT_EQ(saved.bitrateFilter, 1);
  EXPECT_EQ(saved.genreFilter, 5);
}

TEST(Splash, ShowsTheVersionTextAndItsGauge) {
  TfmSplash splash;
  splash.show();
  // Compared through lang_lookup rather than with a fixed text, so it holds for whichever language
  // texts lang_load has loaded.
  EXPECT_EQ(splash.LabVer->text().toStdString(), lang_lookup("STRVERSION_ABOUT"));
  EXPECT_EQ(splash.Gauge1->value(), 0);
  EXPECT_EQ(splash.Gauge1->maximum(), 100);
  EXPECT_EQ(splash.size(), QSize(345, 172));
}

int main(int argc, char** argv) {
  // Declared first and therefore destroyed last, after the application, the services and the
  // environment settings that name its paths.
  testkit::TempFolder tmp;
  g_tmp = &tmp;
  // The variables are set before any test touches the window, so that its data, home, temporary
  // and configuration paths lead into the test's folder and not to the user's own files.
  testkit::ScopedEnv appData("APPDATA", tmp.file("appdata"));
  testkit::ScopedEnv profile("USERPROFILE", tmp.file("home"));
  testkit::ScopedEnv temp("TEMP", tmp.file("temp"));
  testkit::ScopedEnv noXdg("XDG_RUNTIME_DIR", "");
  testkit::ScopedEnv config("XDG_CONFIG_HOME", tmp.file("config"));
  testkit::LoopbackServices services;
  // A platform already chosen in the environment is kept; otherwise offscreen lets the tests run
  // without a display. QApplication picks its platform when it is constructed, so this cannot come
  // later.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  // Loaded before the tests run, because they compare window texts with what lang_lookup returns.
  lang_load();
  return RUN_ALL_TESTS();
}
