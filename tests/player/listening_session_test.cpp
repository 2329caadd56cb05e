// A listening session as a person has it, the whole player against real peers on
// loopback: the station list service, the station service and an Icecast whose mounts
// the playlist base points at. The catalogue shows, a first start fetches the newer
// list, filters narrow it, a double click plays a station with its title, the check
// reaches the service, and Stop ends it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QListWidget>
#include <QTest>
#include <filesystem>
#include <functional>

#include "audio/bass.h"
#include "player/player_globals.h"
#include "player/player_window.h"
#include "player/status_line.h"
#include "support/lang.h"
#include "testkit/box_answerer.h"
#include "testkit/catalogue_lines.h"
#include "testkit/event_pump.h"
#include "testkit/icecast_server.h"
#include "testkit/list_service.h"
#include "testkit/loopback_services.h"
#include "testkit/station_service.h"
#include "testkit/stderr_capture.h"
#include "testkit/temp_folder.h"

using testkit::ScopedEnv;
using testkit::TempFolder;
using testkit::pump_until;

namespace {

const std::string kAurora = testkit::catalogue_line(101, 128, "Finland", "Pop", "Radio Aurora", "Helsinki");
const std::string kVector = testkit::catalogue_line(102, 64, "Russia", "News",
                                          "\xd0\xa0\xd0\xb0\xd0\xb4\xd0\xb8\xd0\xbe \xd0\x92\xd0\xb5\xd0\xba\xd1\x82\xd0\xbe\xd1\x80",
                                          "Moscow");
const std::string kJazz = testkit::catalogue_line(103, 192, "France", "Jazz", "Jazz Lantern", "Paris");
const std::string kHarbor = testkit::catalogue_line(104, 320, "Finland", "Classical", "Classic Harbor", "Turku");

std::vector<std::string> column1(TForm3& f) {
  std::vector<std::string> rows;
  for (int r = 0; r < f.radioGrid->rowCount(); ++r) rows.push_back(f.radioGrid->cellText(1, r));
  return rows;
}

void doubleClickRow(TForm3& f, int row) {
  QPoint at = f.radioGrid->cellRect(1, row).center();
  QTest::mouseClick(f.radioGrid->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(f.radioGrid->viewport(), Qt::LeftButton, {}, at);
}

}  // namespace

TEST(ListeningSession, CatalogueFiltersPlaybackChecksAndStop) {
  // No burst on connect, so the player fills its buffer at the stream's pace.
  testkit::IcecastServer ice({{"/listen/101", "", 0, 0}});
  ASSERT_TRUE(ice.start()) << ice.why();
  ASSERT_TRUE(ice.startNoiseSource("/listen/101"));
  ASSERT_TRUE(ice.setTitle("Northern Lights - Aurora Song", "/listen/101"));

  testkit::ListService list;
  ASSERT_TRUE(list.running());
  list.serve("convert", kAurora + kVector + kJazz + kHarbor);
  list.serve("check_file", "101\t1\r\n102\t1\r\n103\t0\r\n104\t1\r\n");
  testkit::StationService checks;

  ScopedEnv web("ORVALINTA_WEB_HOST", checks.host());
  ScopedEnv station("ORVALINTA_STATION_HOST", "stations.test");
  ScopedEnv lists("ORVALINTA_LIST_SERVICE", list.url());
  ScopedEnv playlist("ORVALINTA_PLAYLIST_BASE", "http://127.0.0.1:" + std::to_string(ice.port()) + "/listen/");

  // An older list of two stations from an earlier download.
  TempFolder data;
  ScopedEnv appData("APPDATA", data.path());
  data.write("Orvalinta/stations.dat", kAurora + kVector);

  TForm3 f;
  f.FormCreate();
  f.show();
  QApplication::processEvents();
  EXPECT_EQ(column1(f), (std::vector<std::string>{"1. Radio Aurora", "2. \xd0\xe0\xe4\xe8\xee \xc2\xe5\xea\xf2\xee\xf0"}));
  EXPECT_EQ(f.radioGrid->cellText(4, 0), "http://127.0.0.1:" + std::to_string(ice.port()) + "/listen/101");

  // The first start asks about the newer list; yes fetches it and the catalogue reloads.
  testkit::BoxAnswerer boxes;
  boxes.answer = QMessageBox::Yes;
  testkit::StderrCapture err(data.file("stderr"));
  doubleClickRow(f, 0);
  ASSERT_TRUE(pump_until([&] { return f.currentTitle == "Northern Lights - Aurora Song"; }))
      << err.text() << "\nstatus: " << statusText();
  err.restore();
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.text(0), lang_lookup("Do you wish to update stations list now?"));
  EXPECT_EQ(boxes.text(1), lang_lookup("Stations list has been updated successfully"));
  EXPECT_EQ(list.requests(), "HEAD /convert\nGET /convert\nGET /check_file\n");
  EXPECT_EQ(column1(f).size(), 4u);
  EXPECT_EQ(data.read("Orvalinta/stations.dat"), kAurora + kVector + kJazz + kHarbor);

  // What the status line showed on the way, in order.
  std::string said = err.text();
  size_t connecting = said.find(std::string(lang_lookup("connecting")) + " Radio Aurora...");
  // "Prebuffering" shows only when a one-second tick comes before the sound starts, which
  // a server's burst often starts sooner, so it is not asked for here.
  size_t titled = said.find("[Radio Aurora]Northern Lights - Aurora Song", connecting);
  EXPECT_NE(connecting, std::string::npos) << said;
  EXPECT_NE(titled, std::string::npos) << said;
  EXPECT_TRUE(radioPlaying);
  EXPECT_EQ(playingName.get(), "Radio Aurora");
  EXPECT_TRUE(f.playButton->isChecked());

  // The station check reached the service once, with the station and its result.
  ASSERT_TRUE(pump_until([&] { return checks.count() >= 1; }));
  std::string check = checks.at(0);
  EXPECT_EQ(check.rfind("POST http://stations.test/check HTTP/1.1\r\n", 0), 0u) << check;
  EXPECT_NE(check.find("name=UmFkaW8gQXVyb3Jh&"), std::string::npos) << check;  // "Radio Aurora"

  // A person narrows the catalogue: by name, then by country with its counts.
  QTest::mouseClick(f.searchEdit, Qt::LeftButton);
  QTest::keyClicks(f.searchEdit, "jazz");
  EXPECT_TRUE(pump_until([&] { return column1(f) == std::vector<std::string>{"3. Jazz Lantern"}; })) << column1(f).size();
  f.searchEdit->setFocus();
  QTest::keyClick(f.searchEdit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(f.searchEdit, Qt::Key_Backspace);
  EXPECT_TRUE(pump_until([&] { return column1(f).size() == 4u; })) << column1(f).size();

  QTest::mouseClick(f.countryEdit, Qt::LeftButton);
  ASSERT_TRUE(pump_until([&] { return f.FilterBox->isVisible(); }));
  QList<QListWidgetItem*> finland = f.FilterBox->findItems("Finland  -  2", Qt::MatchExactly);
  ASSERT_EQ(finland.size(), 1) << f.FilterBox->count();
  f.FilterBox->scrollToItem(finland[0]);
  QPoint at = f.FilterBox->visualItemRect(finland[0]).center();
  QTest::mouseClick(f.FilterBox->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(f.FilterBox->viewport(), Qt::LeftButton, {}, at);
  EXPECT_TRUE(pump_until([&] {
    return column1(f) == std::vector<std::string>{"1. Radio Aurora", "4. Classic Harbor"};
  })) << column1(f).size();
  EXPECT_EQ(f.countryEdit->text(), "Finland");
  EXPECT_TRUE(radioPlaying);  // filtering leaves the station playing

  // Stop ends the stream.
  uint32_t channel = streamChannel;
  QTest::mouseClick(f.bsSkinButton5, Qt::LeftButton);
  EXPECT_FALSE(radioPlaying);
  EXPECT_FALSE(f.playButton->isChecked());
  EXPECT_EQ(BASS_ChannelIsActive(channel), DWORD(BASS_ACTIVE_STOPPED));
  EXPECT_EQ(statusText(), "");
  pump_until([] { return false; }, 500);
  EXPECT_EQ(checks.count(), 1u);
  f.hide();
}

int main(int argc, char** argv) {
  TempFolder tmp;
  ScopedEnv profile("USERPROFILE", tmp.file("home"));
  std::filesystem::create_directories(tmp.file("temp"));
  ScopedEnv temp("TEMP", tmp.file("temp"));
  ScopedEnv noXdg("XDG_RUNTIME_DIR", "");
  ScopedEnv config("XDG_CONFIG_HOME", tmp.file("config"));
  testkit::LoopbackServices services;
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  lang_load();
  return RUN_ALL_TESTS();
}
