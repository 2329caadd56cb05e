// The catalogue in the main window: load, refills, the search edit, the filter lists
// and the station grid's drawing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPaintEvent>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "catalogue_fixture.h"
#include "platform/atomic_file.h"
#include "player/player_globals.h"
#include "player/player_window.h"
#include "player/catalogue/station_grid_drawing.h"
#include "player/recording/recorder.h"
#include "testkit/temp_folder.h"

using namespace cattest;

namespace {

class CatalogueWindow : public ::testing::Test {
 protected:
  testkit::TempFolder dir;
  std::unique_ptr<TForm3> form;

  // n catalogue stations: station k (list number k + 1) has genre k mod 4, country
  // k mod 3, bit rate 64 or 128, name "Station k"; the check list passes even ids.
  void SetUp() override {
    DataFolder = dir.path();
    countryList = {"Austria", "Belgium", "Canada"};
    genreList = {"Jazz", "Rock", "Pop", "News"};
    countryFilter = genreFilter = bitrateFilter = 999;
    filterSuppressed = false;
    filterActive = false;
    closingDown = false;
    radioPlaying = false;
    currentStationIndex = -1;
    statusRow = -1;
    playingRow = -1;
    form = std::make_unique<TForm3>();
    form->resize(400, 600);
  }
  void TearDown() override {
    form.reset();
    DataFolder.clear();
  }
  void write_list(int n) {
    std::string dat, check;
    for (int k = 0; k < n; ++k) {
      dat += line(500 + k, k % 2 ? 128 : 64, k % 3, k % 4, "Station " + std::to_string(k), "Town") + "\r\n";
      check += std::to_string(500 + k) + "\t" + (k % 2 ? "0" : "1") + "\r\n";
    }
    platform::write_file_atomically(dir.file("stations.dat"), dat);
    platform::write_file_atomically(dir.file("stations.check"), check);
  }
  std::string cell(int c, int r) { return form->radioGrid->cellText(c, r); }
  void type_search(const char* text) {
    form->searchEdit->setText(text);
    form->filterRadio();
  }
};

}  // namespace

TEST_F(CatalogueWindow, LoadShowsTheWholeTableInOrder) {
  write_list(30);
  ASSERT_TRUE(write_user_station_file(dir.file("stations.usr"), {user_record("Own", "User", "", "http://own.example/")}));
  form->LoadRadios();
  EXPECT_EQ(form->stationCount, 31);
  EXPECT_EQ(form->specialRowCount, 1);
  EXPECT_EQ(form->localListSize, static_cast<long long>(dir.read("stations.dat").size()));
  EXPECT_EQ(form->stationListTmpPath, dir.file("stations.tmp"));
  ASSERT_EQ(form->radioGrid->rowCount(), 31);
  EXPECT_EQ(cell(1, 0), "Own");
  EXPECT_EQ(cell(3, 0), "0");
  EXPECT_EQ(cell(1, 1), "1. Station 0");
  EXPECT_EQ(cell(1, 30), "30. Station 29");
  EXPECT_EQ(cell(3, 30), "30");
  EXPECT_EQ(cell(5, 1), "Jazz");
  EXPECT_EQ(cell(6, 1), "Town");
  EXPECT_EQ(cell(7, 2), "Belgium");
  EXPECT_EQ(form->StationTable[1].checkState, kCheckPassed);
  EXPECT_EQ(form->StationTable[2].checkState, kCheckFailed);
  EXPECT_EQ(form->BitrateList.size(), 2);
  EXPECT_EQ(form->url2ind("http://own.example/"), 0);
  EXPECT_EQ(last_url(form->sessionState), "http://own.example/");
  EXPECT_EQ(form->url2ind("99"), -1);
  EXPECT_EQ(form->sessionState.lastStationIndex, 0);
  EXPECT_EQ(form->name2ind("7. Station 6"), 7);
}

TEST_F(CatalogueWindow, FilterListNumberNothingFoundAndReset) {
  write_list(100);
  form->LoadRadios();
  genreFilter = 1;
  form->filterRadio();
  EXPECT_TRUE(filterActive);
  ASSERT_EQ(form->radioGrid->rowCount(), 25);
  EXPECT_EQ(cell(1, 0), "2. Station 1");
  EXPECT_EQ(form->StationTable[1].gridRow, 0);
  EXPECT_EQ(form->StationTable[5].gridRow, 1);
  EXPECT_EQ(playingRow, -1);

  genreFilter = 999;
  type_search("80s");
  ASSERT_EQ(form->radioGrid->rowCount(), 1);
  EXPECT_EQ(cell(1, 0), "80. Station 79");
  EXPECT_EQ(cell(3, 0), "79");

  type_search("STATION 9");  // names ignore case: 9 and 90..99
  EXPECT_EQ(form->radioGrid->rowCount(), 11);
  EXPECT_EQ(std::string(form->viewState.searchText), "station 9");

  type_search("no such station");
  ASSERT_EQ(form->radioGrid->rowCount(), 1);
  EXPECT_EQ(cell(1, 0), "Nothing found");
  EXPECT_EQ(cell(3, 0), "0");

  type_search("Search");  // the placeholder with every filter off: the whole catalogue
  EXPECT_FALSE(filterActive);
  EXPECT_EQ(form->radioGrid->rowCount(), 100);
  EXPECT_EQ(form->searchEdit->text(), "");
  EXPECT_EQ(form->countryEdit->text(), "All country");
  EXPECT_EQ(cell(6, 0), "Town");
}

TEST_F(CatalogueWindow, TypingStopsARunningPass) {
  write_list(20000);
  form->LoadRadios();
  genreFilter = 2;
  // The user types while the pass runs: it stops with the rows found so far.
  int ticks = 0;
  QTimer typing;
  typing.setInterval(0);
  QObject::connect(&typing, &QTimer::timeout, form.get(), [&] {
    if (++ticks == 5) form->filterRadioWithPause();
  });
  typing.start();
  form->filterRadio();
  typing.stop();
  const int partial = form->radioGrid->rowCount();
  EXPECT_GE(partial, 1);
  EXPECT_LT(partial, 5000);
  EXPECT_TRUE(form->Timer4Search->Enabled());
  EXPECT_EQ(form->Timer4Search->Interval(), 300);
  EXPECT_EQ(form->Timer4Search->Tag(), 1);

  // Another refill inside a pass wins: the pass writes nothing afterwards.
  QTimer::singleShot(0, form.get(), [this] { form->ResetFilter(); });
  form->filterRadio();
  EXPECT_EQ(form->radioGrid->rowCount(), 20000);
  EXPECT_EQ(cell(1, 7), "8. Station 7");
  EXPECT_EQ(form->StationTable[7].gridRow, 7);
  EXPECT_FALSE(filterActive);

  // A change while the program writes the texts starts no pause.
  form->Timer4Search->setTag(0);
  form->Timer4Search->setEnabled(false);
  filterSuppressed = true;
  form->searchEdit->setText("quiet");
  filterSuppressed = false;
  EXPECT_FALSE(form->Timer4Search->Enabled());
  EXPECT_EQ(form->Timer4Search->Tag(), 0);
}

TEST_F(CatalogueWindow, FilterListsOpenCountAndChoose) {
  write_list(12);
  form->LoadRadios();
  form->show();
  QApplication::processEvents();
  genreFilter = 0;  // stations 0, 4, 8: countries 0, 1, 2
  form->countryEditMouseDown();
  ASSERT_TRUE(form->FilterBox->isVisible());
  EXPECT_EQ(form->FilterBox->property("Tag").toInt(), 2);
  ASSERT_EQ(form->FilterBox->count(), 4);
  EXPECT_EQ(form->FilterBox->item(0)->text(), "All country");
  EXPECT_EQ(form->FilterBox->item(1)->text(), "Austria  -  1");
  EXPECT_EQ(form->FilterBox->currentRow(), 0);
  EXPECT_GE(form->FilterBox->width(), 180);
  EXPECT_EQ(form->FilterBox->y(), 74);

  form->countryEditMouseDown();  // the same edit again closes it
  EXPECT_FALSE(form->FilterBox->isVisible());
  // The same with real presses: the edit takes no focus, so the list stays until the
  // second press closes it.
  QTest::mouseClick(form->countryEdit, Qt::LeftButton);
  EXPECT_TRUE(form->FilterBox->isVisible());
  QTest::mouseClick(form->countryEdit, Qt::LeftButton);
  EXPECT_FALSE(form->FilterBox->isVisible());
  form->countryEditMouseDown();
  form->bitrateEditMouseDown();  // another edit switches the list
  ASSERT_TRUE(form->FilterBox->isVisible());
  EXPECT_EQ(form->FilterBox->property("Tag").toInt(), 0);
  EXPECT_EQ(form->FilterBox->count(), 4);
  EXPECT_EQ(form->FilterBox->width(), form->bitrateEdit->width());

  form->FilterBox->setCurrentRow(1);  // 8 to 64
  form->FilterBoxListBoxDblClick();
  EXPECT_FALSE(form->FilterBox->isVisible());
  EXPECT_EQ(bitrateFilter, 0);
  EXPECT_EQ(form->bitrateEdit->text(), QString::fromUtf8("от 8 до 64"));
  // Genre 0 and 64 kbit/s: stations 0, 4 and 8.
  EXPECT_EQ(form->radioGrid->rowCount(), 3);

  form->styleEditMouseDown();
  form->FilterBox->setCurrentRow(2);  // Rock
  form->FilterBoxListBoxDblClick();
  EXPECT_EQ(genreFilter, 1);
  EXPECT_EQ(form->styleEdit->text(), "Rock");
  EXPECT_EQ(cell(1, 0), "Nothing found");  // Rock stations are all 128 kbit/s

  // Lifting the last two filters shows the whole catalogue again.
  form->styleEditMouseDown();
  form->FilterBox->setCurrentRow(0);
  form->FilterBoxListBoxDblClick();
  form->bitrateEditMouseDown();
  form->FilterBox->setCurrentRow(0);
  form->FilterBoxListBoxDblClick();
  EXPECT_EQ(form->radioGrid->rowCount(), 12);
  EXPECT_EQ(form->bitrateEdit->text(), "All kbps");
  EXPECT_FALSE(filterActive);
}

TEST_F(CatalogueWindow, PlaceholderClickAndPictures) {
  write_list(5);
  QImage ok(16, 16, QImage::Format_ARGB32);
  ok.fill(Qt::green);
  ASSERT_TRUE(ok.save(QString::fromStdString(dir.file("ok.png"))));
  form->loadGridPictures();
  EXPECT_FALSE(form->starPicture.isNull());
  EXPECT_TRUE(form->recordPicture.isNull());  // no record.png: drawn without it
  form->LoadRadios();
  form->show();
  QApplication::processEvents();
  form->DrawQualityPics();
  EXPECT_NE(form->radioGrid->cellsModel()->picture(0, 0), nullptr);  // passed
  EXPECT_EQ(form->radioGrid->cellsModel()->picture(0, 1), nullptr);  // failed, but no bad.png

  filterSuppressed = true;
  form->searchEdit->setText("Search");
  filterSuppressed = false;
  form->placeholderCleared = false;
  form->searchEditClick();
  EXPECT_EQ(form->searchEdit->text(), "");
  EXPECT_TRUE(form->placeholderCleared);
  form->searchEdit->setText("x");
  form->searchEditClick();  // a second click keeps the text
  EXPECT_EQ(form->searchEdit->text(), "x");
}

TEST_F(CatalogueWindow, PlayingRowIsDrawn) {
  write_list(5);
  form->loadGridPictures();
  form->LoadRadios();
  form->show();
  QApplication::processEvents();
  form->radioGrid->setColumnWidth(1, 260);
  form->favRows = {{"1. Station 0", "64", "0", cell(4, 0)}};
  currentStationIndex = 2;
  statusRow = 2;
  radioPlaying = true;
  form->playbackDrawState = [](stationgrid::LiveState& s) {
    s.prebufferLevel = 42;
    s.channelActive = true;
    s.playStartTick = s.now - 61000;
  };
  QImage shot = form->radioGrid->grab().toImage();
  radioPlaying = false;
  form->playbackDrawState = nullptr;
  const QRect r = form->radioGrid->cellRect(1, 2);
  // The prebuffer bar: 84 pixels of green from 40 pixels in, 3 above the bottom.
  EXPECT_EQ(QColor(shot.pixel(r.left() + 41, r.bottom() - 3)), stationgrid::kPrebufferBar);
  EXPECT_EQ(QColor(shot.pixel(r.left() + 40 + 83, r.bottom() - 3)), stationgrid::kPrebufferBar);
  EXPECT_NE(QColor(shot.pixel(r.left() + 40 + 86, r.bottom() - 3)), stationgrid::kPrebufferBar);
  // The favourite's star at the right of its name cell; none on the other rows.
  const QRect fav = form->radioGrid->cellRect(1, 0);
  EXPECT_EQ(QColor(shot.pixel(fav.right() - 15 + 6, fav.top() + 2 + 7)), QColor(0xFF, 0xC8, 0x20));
  const QRect plain = form->radioGrid->cellRect(1, 1);
  EXPECT_NE(QColor(shot.pixel(plain.right() - 15 + 6, plain.top() + 2 + 7)), QColor(0xFF, 0xC8, 0x20));
}

// The one-second tick on the shown window: while only the time moves, it repaints the
// playing row's clocks and nothing else, and the screen shows the new time; once anything
// else the row shows changes, the whole row is repainted and shows it.
TEST_F(CatalogueWindow, TheTickRepaintsTheClocksAloneUntilTheRowChanges) {
  write_list(5);
  form->loadGridPictures();
  form->LoadRadios();
  form->show();
  QApplication::processEvents();
  ui::StringGrid* grid = form->radioGrid;
  grid->setColumnWidth(1, 260);
  // The test runs the ticks, and no refill or marquee step paints in between.
  for (ui::TTimer* t : {form->Timer1Ra, form->Timer4Search, form->TimerStatus}) t->setEnabled(false);
  currentStationIndex = 2;
  statusRow = 2;
  playingRow = 2;
  radioPlaying = true;
  std::uint64_t started = 0, prebuffer = 0;
  form->playbackDrawState = [&](stationgrid::LiveState& s) {
    if (started == 0) started = s.now - 61000;
    s.channelActive = true;
    s.playStartTick = started;
    s.prebufferLevel = prebuffer;
  };
  struct Painted : QObject {
    QRegion region;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) region |= static_cast<QPaintEvent*>(e)->region();
      return false;
    }
  } painted;
  grid->viewport()->installEventFilter(&painted);
  const QRect cell = grid->cellRect(1, 2);
  const QRect row(0, cell.top(), grid->viewport()->width(), cell.height());
  // The row as the window shows it (its backing store), not drawn afresh.
  auto screen = [&] {
    const QPoint at = grid->viewport()->mapTo(form.get(), QPoint(0, 0));
    return form->screen()->grabWindow(form->winId()).toImage().copy(row.translated(at));
  };
  auto tick = [&] {
    QApplication::processEvents();
    painted.region = QRegion();
    form->repaintPlayingCells();
    QApplication::processEvents();
  };
  tick();  // the first tick knows no earlier look: the whole row
  EXPECT_TRUE(painted.region.contains(row));
  std::vector<QImage> shots{screen()};
  for (int k = 0; k < 2; ++k) {
    QTest::qWait(1050);
    tick();
    const QRect area = painted.region.boundingRect();
    EXPECT_FALSE(area.isEmpty());
    EXPECT_TRUE(cell.contains(area)) << k;
    EXPECT_LT(area.width(), cell.width() / 4) << k;
    EXPECT_GT(area.left(), cell.center().x()) << k;
    shots.push_back(screen());
    // The time on the screen moved; the part of the row left of the clocks stayed.
    EXPECT_NE(shots[k + 1], shots[k]) << k;
    const QRect left(0, 0, area.left() - 2, row.height());
    EXPECT_EQ(shots[k + 1].copy(left), shots[k].copy(left)) << k;
  }
  prebuffer = 42;
  tick();
  EXPECT_TRUE(painted.region.contains(row));
  EXPECT_EQ(QColor(screen().pixel(cell.left() + 41, cell.height() - 4)), stationgrid::kPrebufferBar);
  grid->viewport()->removeEventFilter(&painted);
  radioPlaying = false;
  playingRow = -1;
  form->playbackDrawState = nullptr;
}

TEST_F(CatalogueWindow, PlayingRowIsFoundAgainAfterARefill) {
  write_list(40);
  form->LoadRadios();
  const std::string url = cell(4, 30);
  set_last_url(form->sessionState, url);
  // A pass that does not show the playing station: no row plays.
  type_search("Station 1");
  form->repaintPlayingCells();
  form->repaintPlayingCells();
  EXPECT_EQ(playingRow, -1);
  // The refill that shows it again: the row is found at the next look.
  form->ResetFilter();
  form->repaintPlayingCells();
  EXPECT_EQ(playingRow, 30);
  playingRow = -1;
}

// A refill that leaves the grid scrolled to its new end, as a country filter often does:
// every row the grid shows whole has its check picture.
TEST_F(CatalogueWindow, EveryWholeRowShownHasItsPictureAfterARefill) {
  write_list(200);
  QImage picture(16, 16, QImage::Format_ARGB32);
  for (const char* name : {"ok.png", "bad.png"}) {
    picture.fill(Qt::green);
    ASSERT_TRUE(picture.save(QString::fromStdString(dir.file(name))));
  }
  form->LoadRadios();
  form->show();
  QApplication::processEvents();
  ui::StringGrid* grid = form->radioGrid;
  for (int before : {2, 60, 150}) {
    SCOPED_TRACE(before);
    form->ResetFilter();
    grid->setTopRow(before);
    QTest::qWait(50);
    countryFilter = 1;  // 67 stations
    form->filterRadio();
    QTest::qWait(50);
    ASSERT_EQ(grid->rowCount(), 67);
    int whole = 0;
    for (int row = grid->rowAt(0); row >= 0 && row < grid->rowCount(); ++row) {
      const int y = grid->rowViewportPosition(row);
      if (y + grid->rowHeight(row) > grid->viewport()->height()) break;
      if (y < 0) continue;
      ++whole;
      EXPECT_NE(grid->cellsModel()->picture(0, row), nullptr) << row;
    }
    EXPECT_EQ(whole, grid->visibleRowCount());
  }
  countryFilter = 999;
}

// Recording with its file open: the current row's picture cell alternates between the
// record picture and an empty cell; the check picture shows in neither phase.
TEST_F(CatalogueWindow, RecordBlinkAlternatesWithAnEmptyCell) {
  write_list(5);
  QImage picture(16, 16, QImage::Format_ARGB32);
  picture.fill(Qt::green);
  ASSERT_TRUE(picture.save(QString::fromStdString(dir.file("ok.png"))));
  picture = QImage(12, 12, QImage::Format_ARGB32);
  picture.fill(Qt::red);
  ASSERT_TRUE(picture.save(QString::fromStdString(dir.file("record.png"))));
  form->loadGridPictures();
  form->LoadRadios();
  form->show();
  QApplication::processEvents();
  form->radioGrid->setColumnWidth(0, 16);
  form->DrawQualityPics();
  ASSERT_NE(form->radioGrid->cellsModel()->picture(0, 0), nullptr);
  currentStationIndex = 0;
  recording::Recorder& rec = recording::recorder();
  rec.recordingOn = true;
  rec.recordFileOpen = true;
  const QRect r = form->radioGrid->cellRect(0, 0);
  std::vector<QColor> phases;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) QTest::qWait(600);
    phases.push_back(QColor(form->radioGrid->grab().toImage().pixel(r.center())));
  }
  rec.recordingOn = false;
  rec.recordFileOpen = false;
  EXPECT_EQ(phases, (std::vector<QColor>{Qt::red, stationgrid::kRowColor, Qt::red}));
}

TEST(StationGridTexts, TimesNamesAndBars) {
  EXPECT_EQ(stationgrid::clock_text(59), "00:59");
  EXPECT_EQ(stationgrid::clock_text(61 * 60), "61:00");
  EXPECT_EQ(stationgrid::record_time_text(3599), "59:59");
  EXPECT_EQ(stationgrid::record_time_text(3600), "01:00:00");
  EXPECT_EQ(stationgrid::playing_name(std::string(37, 'a')), std::string(37, 'a'));
  EXPECT_EQ(stationgrid::playing_name(std::string(38, 'a')), std::string(38, 'a') + "...");
  EXPECT_EQ(stationgrid::playing_name(std::string(60, 'a')), std::string(38, 'a') + "...");
  EXPECT_EQ(stationgrid::prebuffer_text(42), "42 % ");
  EXPECT_EQ(stationgrid::prebuffer_bar_length(42), 84);
  EXPECT_EQ(stationgrid::prebuffer_bar_length(100), 200);
  EXPECT_EQ(stationgrid::prebuffer_bar_length(101), -1);
}
