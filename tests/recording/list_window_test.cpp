// The lists and the record button in the main window, offscreen.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPaintEngine>
#include <QTest>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <cstdlib>
#include <sys/stat.h>
#include <thread>

#include "audio/bass.h"
#include "platform/atomic_file.h"
#include "player/lists/list_files.h"
#include "player/player_window.h"
#include "player/recording/recorder.h"
#include "player/status_line.h"
#include "testkit/icecast_server.h"
#include "testkit/stderr_capture.h"
#include "testkit/temp_folder.h"
#include "ui/qt_app.h"

namespace {

using lists::Row;

// Five rounds, because handling one event can queue another, such as a layout that asks for a
// repaint. It does not wait for work on other threads; waitFor is for that.
void settle() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// A cell that holds no item reads the same as a cell with empty text, so a check for "" passes for
// both.
std::string cell(QTableWidget* grid, int row, int col) {
  QTableWidgetItem* item = grid->item(row, col);
  return item ? item->text().toStdString() : std::string();
}

// Separators are left out here but not in menu->actions(), so in a menu with separators an index
// into these texts is not an index into the actions.
QStringList menuTexts(QMenu* menu) {
  QStringList texts;
  for (QAction* a : menu->actions())
    if (!a->isSeparator()) texts << a->text();
  return texts;
}

// MP3 files of noise made once for all tests: 2 and 3 seconds long.
const std::string& fixtureFolder() {
  // Both statics are set up on the first call and kept until the program ends. The folder stands
  // first because making the files needs it. A failed making is remembered and fails each test
  // that asks for the folder.
  static testkit::TempFolder folder;
  static bool made = testkit::IcecastServer::makeMp3(folder.file("two.mp3"), 2) &&
                     testkit::IcecastServer::makeMp3(folder.file("three.mp3"), 3);
  EXPECT_TRUE(made);
  return folder.path();
}

// Events are served in every round, since calls that other threads queue for the window run only
// when this thread processes them; a plain sleep would wait for them in vain. The timeout counts
// the sleeps alone: 20000 ms is 1000 rounds of 20 ms, and the time spent in events and in the
// condition comes on top.
bool waitFor(const std::function<bool()>& cond, int timeoutMs = 20000) {
  for (int waited = 0; waited < timeoutMs; waited += 20) {
    settle();
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return cond();
}

// What a widget's painting draws as text: each run with its box and font, read from the
// painting itself.
class DrawnText : public QPaintDevice {
 public:
  // The box is in the pixels of the device, with y growing downwards, so it compares directly with
  // the rectangles of a widget that was rendered at the origin.
  struct Run {
    QString text;
    QRectF box;
    int pixelSize;
  };
  explicit DrawnText(QSize size) : size_(size), engine_(this) {}
  QPaintEngine* paintEngine() const override { return &engine_; }
  // Only a run with exactly this text matches. A value shortened with an ellipsis is a different
  // text and is not found, which is how a cut value comes to light. The pointer is valid until
  // runs grows again.
  const Run* find(const QString& text) const {
    for (const Run& r : runs)
      if (r.text == text) return &r;
    return nullptr;
  }
  std::vector<Run> runs;

 protected:
  // The answers must agree with each other, as Qt sizes fonts given in points from them. At 96
  // dots per inch and 25.4 mm per inch, a width of 320 pixels is 320 * 254 / 960 = 84 mm.
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth: return size_.width();
      case PdmHeight: return size_.height();
      case PdmWidthMM: return size_.width() * 254 / 960;
      case PdmHeightMM: return size_.height() * 254 / 960;
      case PdmNumColors: return 0x7fffffff;
      case PdmDepth: return 32;
      case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
      case PdmDevicePixelRatio: return 1;
      // Qt asks for the ratio multiplied by its own fixed scale, so a ratio of 1 is the scale
      // itself.
      case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
      default: return 0;
    }
  }

 private:
  // A paint engine that keeps the text and drops pictures and polygons. It claims all features so
  // that the painter passes its work on without emulating any, which leaves the painter's
  // transform for drawTextItem to apply.
  class Engine : public QPaintEngine {
   public:
    explicit Engine(DrawnText* d) : QPaintEngine(AllFeatures), d_(d) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF& p, const QTextItem& item) override {
      // The point is the left end of the baseline in the painter's own coordinates. Mapped to the
      // device, the box reaches up by the ascent and down by the descent: a baseline at y 20 with
      // ascent 12 and descent 3 gives a box from 8 to 23. Only the position is mapped, so the size
      // is right for painting that moves but does not scale. QFontInfo gives the pixel size of the
      // font really used, also when it was asked for in points.
      QPointF at = painter()->transform().map(p);
      d_->runs.push_back({item.text(), QRectF(at.x(), at.y() - item.ascent(), item.width(), item.ascent() + item.descent()),
                          QFontInfo(item.font()).pixelSize()});
    }
    Type type() const override { return User; }

   private:
    DrawnText* d_;
  };
  QSize size_;
  // Mutable because paintEngine() is const and yet has to hand out a pointer through which the
  // painter changes the engine.
  mutable Engine engine_;
};

// The window under test works with globals (streamChannel, mp3Channel, radioPlaying, streamOpen
// and others) and with one recorder for the whole process. SetUp gives each test its own folders
// and window, and TearDown puts the shared state back, so that no test starts with the streams or
// the recording of the one before.
struct ListWindow : ::testing::Test {
  testkit::TempFolder dir;
  std::unique_ptr<TForm3> form;
  // A playing stream stands in for the radio: the recorder asks whether it is active.
  void radioStream(const char* name) {
    HSTREAM h = BASS_StreamCreateFile(FALSE, (fixtureFolder() + "/three.mp3").c_str(), 0, 0, 0);
    // A failed ASSERT leaves this helper only; the test that called it runs on.
    ASSERT_NE(h, 0u);
    BASS_ChannelPlay(h, FALSE);
    playingName.set(name);
    streamChannel = h;
    radioPlaying = true;
    streamOpen = true;
  }
  void SetUp() override {
    // Lists are loaded from and saved to this folder, so a test can put a list file there before
    // it calls a Load method and read it back after a save.
    DataFolder = dir.path();
    RecordFolder.set(dir.path() + "/Music");
    newForm();
  }
  // The audio is up from this program's main on, as after the window's audio start-up.
  void newForm() {
    // The assignment builds the new window before it destroys an old one. A test that imitates a
    // restart therefore resets form first, or two windows would share the globals for a moment.
    form = std::make_unique<TForm3>();
    form->initRecordBuffer();
    form->audioStartupDone = true;
  }
  void TearDown() override {
    // The order matters. The streams go first, with mp3Playing cleared before its channel is
    // freed, and then events are served until the playlist has ended, as it still uses the form.
    // The recording is abandoned while the window exists. Last, the recorder, which outlives every
    // window, is told that it has no host any more.
    BASS_StreamFree(streamChannel);
    mp3Playing = false;
    BASS_StreamFree(mp3Channel);
    waitFor([&] { return !form->playlistRunning; });
    form->popupmenu->hide();
    recording::recorder().abandonRecording();
    streamOpen = false;
    radioPlaying = false;
    streamChannel = 0;
    settle();
    form.reset();
    recording::recorder().setHost(nullptr);
  }
  // A catalogue of n stations in radioGrid, as its columns hold them.
  void catalogue(int n) {
    // Row, table index and station number are the same value here, so a test can use one number
    // for all three. Only the shown name counts from 1: station 2 stands in row 2 as "3. Station
    // 2".
    form->stationCount = n;
    form->radioGrid->setRowCount(n);
    form->StationTable = StationRows(n);
    form->specialRowCount = 0;
    for (int i = 0; i < n; ++i) {
      // The record starts zeroed, so each text not filled in below is an empty string.
      StationRecord r{};
      std::snprintf(r.stationName, sizeof r.stationName, "Station %d", i);
      std::snprintf(r.streamUrl, sizeof r.streamUrl, "http://127.0.0.1:9/s%d", i);
      std::snprintf(r.bitrateText, sizeof r.bitrateText, "128");
      std::snprintf(r.genreName, sizeof r.genreName, "Rock");
      std::snprintf(r.formatText, sizeof r.formatText, "MP3");
      r.gridRow = i;
      form->StationTable.set(i, r);
    }
    for (int i = 0; i < n; ++i) {
      const std::string texts[] = {"", std::to_string(i + 1) + ". Station " + std::to_string(i), "128",
                                   std::to_string(i), "http://127.0.0.1:9/s" + std::to_string(i), "Rock"};
      // setCell takes the column first, while the helper cell() above takes the row first.
      for (int c = 0; c < 6; ++c)
        form->radioGrid->setCell(c, i, texts[c]);
    }
  }
};

TEST_F(ListWindow, FavoritesLoadShowRemoveAndSave) {
  // A favourite is the shown name, the bit rate, the station number and the address. The first two
  // share station number 4 but not the address, which shows that a removal goes by the number.
  std::vector<Row> rows = {{"1. One", "128", "4", "u4"}, {"2. Two", "64", "4", "u4b"}, {"3. Three", "32", "9", "u9"}};
  ASSERT_TRUE(lists::saveFavorites(dir.file("favorites.dat"), rows));
  form->LoadFavorites();
  ASSERT_EQ(form->favGrid->rowCount(), 3);
  EXPECT_EQ(cell(form->favGrid, 1, 0), "2. Two");

  form->favGridRightClickCell(0, 0);
  EXPECT_EQ(menuTexts(form->popupmenu), (QStringList{"Remove from favorites", "Remove all"}));
  form->popupmenu->actions()[0]->trigger();  // both rows of station 4 go
  EXPECT_EQ(form->favoriteCount(), 1);
  EXPECT_EQ(form->favGrid->rowCount(), 1);
  EXPECT_EQ(cell(form->favGrid, 0, 0), "3. Three");

  form->popupmenu->hide();
  form->clearFavorites();
  EXPECT_EQ(form->favGrid->rowCount(), 1);  // the empty row, no entry
  EXPECT_EQ(cell(form->favGrid, 0, 0), "");
  form->favGridRightClickCell(0, 0);  // the empty list opens no menu
  EXPECT_FALSE(form->popupmenu->isVisible());

  catalogue(3);
  // addToFavorites takes the current row of the station grid. The favourites were emptied before,
  // so the saved file must hold this one entry and nothing of the three loaded at the start.
  form->radioGrid->setCurrentCell(2, 1);
  form->addToFavorites();
  EXPECT_TRUE(form->radioInFavorites(2));
  EXPECT_FALSE(form->radioInFavorites(1));
  form->SaveFavorites();
  std::vector<Row> back;
  lists::loadFavorites(dir.file("favorites.dat"), back);
  EXPECT_EQ(back, (std::vector<Row>{{"3. Station 2", "128", "2", "http://127.0.0.1:9/s2"}}));
}

TEST_F(ListWindow, DoubleClicksFindTheStationByUrlThenByName) {
  catalogue(4);
  // The stored number must not decide. Row 0 is found by its address. Row 1 has an address the
  // catalogue lacks and a number, 77, beyond its four stations, but its name contains "Station 3".
  // Row 2 matches by neither, although its number 1 is a valid station.
  form->favRows = {{"3. Station 2", "128", "2", "http://127.0.0.1:9/s2"}, {"Station 3 renamed", "64", "77", "http://127.0.0.1:9/gone"},
                   {"nothing like it", "", "1", "http://127.0.0.1:9/gone"}};
  form->favGrid->setRowCount(3);
  form->favGrid->setCurrentCell(1, 0);
  form->favGridDblClick();
  EXPECT_EQ(currentStationIndex, 3);
  EXPECT_EQ(form->radioGrid->selectedRow(), 3);
  form->favGrid->setCurrentCell(0, 0);
  form->favGridDblClick();
  EXPECT_EQ(currentStationIndex, 2);
  // Back to 0, so that a start by the stored number 1 of the last entry would show as a change.
  currentStationIndex = 0;
  form->favGrid->setCurrentCell(2, 0);
  form->favGridDblClick();  // found by neither: nothing plays
  EXPECT_EQ(currentStationIndex, 0);

  // A start from the history neither adds nor refreshes an entry.
  form->historyRows = {{"2. Station 1", "01-01-2020 10:00", "1", "http://127.0.0.1:9/s1"}};
  form->historyGrid->setRowCount(1);
  form->historyGrid->setCurrentCell(0, 0);
  form->historyGridDblClick();
  EXPECT_EQ(currentStationIndex, 1);
  EXPECT_TRUE(form->historyStartMark);
  form->AddToHistory(1);
  // The history is read after the queued events have run, so a refreshed time would already be
  // visible.
  settle();
  EXPECT_EQ(form->historyRows[0][1], "01-01-2020 10:00");
  // The starts fail on the refused port; let their threads finish with the window.
  EXPECT_TRUE(waitFor([] { return !radioPlaying; }));
}

TEST_F(ListWindow, AStationPlayedFromTheListsShowsAsTheFifthVisibleRow) {
  catalogue(60);
  form->resize(320, 600);
  form->show();
  settle();
  struct Case {
    bool history;
    // From station 5 on, the grid scrolls to index - 4: 20 gives top row 16 and 5 gives 1. A lower
    // index becomes the top row itself, so 4 gives 4 and not 0.
    int index, top;
  } cases[] = {{false, 20, 16}, {false, 3, 3}, {true, 30, 26}, {true, 4, 4}, {false, 5, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    // Each case starts from row 40, which none of them expects, so a grid that did not scroll
    // cannot pass on the position left by the case before.
    form->setRadioGridTopRow(40);
    Row row{"x", "", std::to_string(c.index), "http://127.0.0.1:9/s" + std::to_string(c.index)};
    QTableWidget* grid = c.history ? form->historyGrid : form->favGrid;
    (c.history ? form->historyRows : form->favRows) = {row};
    grid->setRowCount(1);
    grid->setCurrentCell(0, 0);
    c.history ? form->historyGridDblClick() : form->favGridDblClick();
    settle();
    EXPECT_EQ(form->radioGrid->topRow(), c.top);
    EXPECT_EQ(form->radioGrid->selectedRow(), c.index);
    const int shownAt = c.index >= 5 ? 4 : 0;
    // One pixel below the upper edge of the fifth row, or of the first for a low index, so the
    // point lies inside the row and not on its border.
    EXPECT_EQ(form->radioGrid->rowAt(shownAt * form->radioGrid->defaultRowHeight() + 1), c.index);
  }
  EXPECT_TRUE(waitFor([] { return !radioPlaying; }));
}

// Each list's value column, as wide as the window's layout makes it, shows its whole
// value: the time of a history entry, the duration of a file, the bit rate of the
// favourite being recorded left of its record picture.
TEST_F(ListWindow, ListValuesAreDrawnWholeInTheirColumns) {
  catalogue(3);
  ASSERT_TRUE(lists::saveHistory(dir.file("history.dat"), {{"12. Radio Aurora Helsinki", "21-12-2026 18:05", "1", "u1"}}));
  ASSERT_TRUE(lists::saveMp3List(dir.file("mp3.dat"), {{"Long one - sixty five", "01:05", dir.file("x.mp3"), ""}}));
  ASSERT_TRUE(lists::saveFavorites(dir.file("favorites.dat"), {{"3. Station 2", "320", "2", "http://127.0.0.1:9/s2"}}));
  form->LoadHistory();
  form->LoadMP3();
  form->LoadFavorites();
  form->setupGrids();
  form->SetColors();
  form->show();
  struct Case {
    int tab;
    QTableWidget* grid;
    int width;
    QString value;
    bool recording;
  } cases[] = {{2, form->historyGrid, 120, "21-12-2026 18:05", false},
               {3, form->mp3Grid, 45, "01:05", false},
               {1, form->favGrid, 40, "320", false},
               {1, form->favGrid, 40, "320", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.toStdString() + (c.recording ? " recording" : ""));
    // Station 2 is the one in the favourites, so with recordingOn set its row is the one that
    // shows the record picture. The other cases run with the flag off.
    recordingOn = c.recording;
    currentStationIndex = 2;
    form->formTabs->setCurrentIndex(c.tab);
    settle();
    ASSERT_EQ(c.grid->columnWidth(1), c.width);
    QRect cell = c.grid->visualRect(c.grid->model()->index(0, 1));
    // As large as the viewport, so the recorded boxes and visualRect share one coordinate system.
    DrawnText drawn(c.grid->viewport()->size());
    c.grid->viewport()->render(&drawn);
    const DrawnText::Run* run = drawn.find(c.value);
    ASSERT_NE(run, nullptr);
    EXPECT_GE(run->box.left(), cell.left());
    // QRect::right() is the last pixel inside the cell, one less than its edge: a cell at 200 of
    // width 40 has right() 239 and ends at 240. While recording, the limit is the left side of the
    // picture instead.
    const int right = c.recording ? cell.left() + TForm3::kFavRecordPictureLeft : cell.right() + 1;
    EXPECT_LE(run->box.right(), right);
    EXPECT_GE(run->pixelSize, 8);  // still readable
  }
  // TearDown does not touch this flag, and the next test would start as if a recording were on.
  recordingOn = false;
}

TEST_F(ListWindow, AnUnreadableListIsNotOverwritten) {
  ::mkdir(dir.file("history.dat").c_str(), 0700);
  // A folder in the place of the file makes the reading fail for root as well, which taking away
  // the file's permissions would not.
  form->LoadHistory();
  form->SaveHistory();
  struct stat st;
  ASSERT_EQ(stat(dir.file("history.dat").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(ListWindow, HistoryStepsAndItsPopup) {
  catalogue(3);
  form->LoadHistory();
  form->AddToHistory(1);
  settle();
  ASSERT_EQ(form->historyRows.size(), 1u);
  EXPECT_EQ(form->historyRows[0][0], "2. Station 1");
  EXPECT_EQ(form->historyRows[0][2], "1");
  EXPECT_EQ(form->historyRows[0][3], "http://127.0.0.1:9/s1");
  form->AddToHistory(1);  // the same station again: only its time
  // A station not yet listed goes on top, so three calls leave two entries with station 2 first.
  form->AddToHistory(2);
  settle();
  ASSERT_EQ(form->historyRows.size(), 2u);
  EXPECT_EQ(form->historyRows[0][2], "2");
  // The mark holds for one start only: the next AddToHistory uses it up and leaves the list as it
  // is.
  form->historyStartMark = true;  // a start from the history itself
  form->AddToHistory(0);
  settle();
  EXPECT_EQ(form->historyRows.size(), 2u);
  EXPECT_FALSE(form->historyStartMark);

  form->historyGridRightClickCell(0, 0);
  EXPECT_EQ(menuTexts(form->popupmenu), (QStringList{"Remove", "Clear all"}));
  form->popupmenu->actions()[1]->trigger();
  form->historyGridRightClickCell(0, 0);  // on the empty row of an empty history
  EXPECT_EQ(menuTexts(form->popupmenu), (QStringList{"Clear all"}));
}

TEST_F(ListWindow, RecordingJoinsTheMp3ListAndIsSaved) {
  form->LoadMP3();
  radioStream("Radio X");
  recording::Recorder& rec = recording::recorder();
  rec.resetRecordBuffer();
  form->changeRecordMode(recording::SaveCurrent);
  form->bsSkinButton6Click();
  settle();
  EXPECT_TRUE(form->bsSkinButton6->isChecked());
  std::string bytes(3000, 'b');
  rec.onStreamData(bytes.data(), 3000);
  settle();
  ASSERT_EQ(form->mp3Count(), 1);
  // The stream has sent no title, so the station's name serves for both the folder and the file,
  // with its space turned into an underscore.
  const std::string path = RecordFolder.get() + "/Radio_X/Radio_X.mp3";
  // The row is there as soon as sound is recorded, with dashes for a duration that is not known
  // yet.
  EXPECT_EQ(form->mp3Rows[0], (Row{"", "--:--", path, ""}));

  form->mp3GridRightClickCell(0, 0);  // while recording: only the stop
  EXPECT_EQ(menuTexts(form->popupmenu), (QStringList{"Stop recording"}));
  form->popupmenu->actions()[0]->trigger();
  settle();
  EXPECT_FALSE(form->bsSkinButton6->isChecked());
  std::string file;
  ASSERT_TRUE(platform::read_whole_file(path, file));
  // The lead-in, the 3000 stream bytes and the 128-byte tag at the end.
  EXPECT_EQ(file.size(), recording::kLeadInSize + 3000 + 128);
  std::vector<Row> saved;
  lists::loadMp3List(dir.file("mp3.dat"), saved);
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0][2], path);
}

// A recording whose station folder is not a folder of the user's: a file in its place, or
// a link planted there that points outside the record folder (followed, it would put the
// recording there), for a short title and for one long enough to go on to disk while it
// plays. No file is written, none lands outside, no row stays and the user is told.
TEST_F(ListWindow, ARecordingThatCannotBeWrittenLeavesNoRowAndIsTold) {
  form->LoadMP3();
  ::mkdir(RecordFolder.get().c_str(), 0755);
  const std::string outside = dir.file("outside");
  ::mkdir(outside.c_str(), 0755);
  struct Case {
    const char* station;
    const char* folder;  // what stands where the station folder would be
    bool link;
    size_t bytes;
  } cases[] = {
      {"Radio Y", "Radio_Y", false, 3},
      {"Radio L", "Radio_L", true, 3},
      {"Radio M", "Radio_M", true, recording::kSpillBytes + 100000},
  };
  recording::Recorder& rec = recording::recorder();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.station);
    std::string where = RecordFolder.get() + "/" + c.folder;
    if (c.link)
      ASSERT_EQ(::symlink(outside.c_str(), where.c_str()), 0);
    else
      dir.write(std::string("Music/") + c.folder, "a file where the station folder would be");
    const std::string shown = dir.file(std::string("status-") + c.folder);
    // Set up before the recording starts, so that a message from any step of it lands in the file.
    testkit::StderrCapture err(shown);  // the status line writes each text there
    radioStream(c.station);
    rec.resetRecordBuffer();
    form->bsSkinButton6Click();
    std::string piece(16384, 'r');
    // The last piece is cut to what remains: a case of 3 bytes sends one piece of 3. The last case
    // goes past kSpillBytes, so its failure comes while the recording still runs and not at the
    // stop.
    for (size_t sent = 0; sent < c.bytes; sent += piece.size())
      rec.onStreamData(piece.data(), static_cast<uint32_t>(std::min(piece.size(), c.bytes - sent)));
    settle();
    form->bsSkinButton6Click();
    settle();
    // Ends the capture before the file is read, so the test's own output goes to the real stderr
    // again.
    err.restore();
    EXPECT_EQ(form->mp3Count(), 0);
    std::string said;
    platform::read_whole_file(shown, said);
    EXPECT_NE(said.find("Recording not written: " + where + "/" + c.folder + ".mp3: "), std::string::npos) << said;
    EXPECT_TRUE(std::filesystem::is_empty(outside)) << "a recording landed outside the record folder";
    std::vector<Row> saved;
    lists::loadMp3List(dir.file("mp3.dat"), saved);
    EXPECT_TRUE(saved.empty());
    // The next case puts a new handle in streamChannel, and TearDown frees only the last one.
    BASS_StreamFree(streamChannel);
  }
}

TEST_F(ListWindow, RecordModeMenuTicksTheMode) {
  form->changeRecordMode(recording::SaveNow);
  form->bsSkinButton3Click();
  QList<QAction*> items = form->popupmenu->actions();
  ASSERT_EQ(items.size(), 3);
  EXPECT_EQ(items[0]->text(), "Save current");
  EXPECT_TRUE(items[2]->isChecked());
  EXPECT_FALSE(items[0]->isChecked());
  // A mode's number is its place in the menu, so the second entry is mode 1. The choice has to
  // reach the form, the saved view state and the recorder alike.
  items[1]->trigger();
  EXPECT_EQ(form->recordMode, 1);
  EXPECT_EQ(form->viewState.savedRecordMode, 1);
  EXPECT_EQ(recording::recorder().recordMode, 1);
}

TEST_F(ListWindow, SelectedFavoriteIsDrawnInTheSelectionColour) {
  catalogue(3);
  form->favRows = {{"1. Station 0", "128", "0", "http://127.0.0.1:9/s0"}, {"2. Station 1", "128", "1", "u"}};
  form->favGrid->setRowCount(2);
  form->resize(320, 500);
  form->formTabs->setCurrentIndex(1);
  form->show();
  form->favGridRightClickCell(1, 0);  // selects row 1 and shows the selection
  form->popupmenu->hide();
  settle();
  QImage shot = form->favGrid->viewport()->grab().toImage();
  QRect row1 = form->favGrid->visualRect(form->favGrid->model()->index(1, 1));
  // The image is read with widget coordinates, which holds while one widget pixel is one image
  // pixel. Row 0 is checked too, so that a grid painted wholly in the selection colour would fail.
  EXPECT_EQ(QColor(shot.pixel(row1.right() - 2, row1.center().y())), QColor(0x00, 0x61, 0xAD));
  QRect row0 = form->favGrid->visualRect(form->favGrid->model()->index(0, 1));
  EXPECT_EQ(QColor(shot.pixel(row0.right() - 2, row0.center().y())), QColor(0x0E, 0x23, 0x31));
}

TEST_F(ListWindow, AddingFilesAndPlaylists) {
  const std::string two = fixtureFolder() + "/two.mp3", three = fixtureFolder() + "/three.mp3";
  dir.write("noaudio.mp3", std::string(4000, 'x'));
  // The playlist names a real file, one that does not exist and itself. The entry for itself must
  // add no row and must not be read over and over.
  dir.write("list.m3u", "#EXTM3U\r\n#EXTINF:2,Two\r\n" + two + "\r\n#EXTINF:1,Gone\r\n" + dir.file("gone.mp3") +
                            "\r\n" + dir.file("list.m3u") + "\r\n");
  form->LoadMP3();
  form->addMp3Files({QString::fromStdString(two), QString::fromStdString(dir.file("noaudio.mp3")),
                     QString::fromStdString(three), QString::fromStdString(dir.file("list.m3u"))});
  // One row for each of the two MP3 files, none for the file without sound and two from the
  // playlist.
  ASSERT_EQ(form->mp3Count(), 4);
  EXPECT_EQ(form->mp3Rows[0], (Row{"two.mp3", "00:02", two, ""}));
  EXPECT_EQ(form->mp3Rows[1], (Row{"three.mp3", "00:03", three, ""}));
  // A playlist entry is taken over unmeasured, with its path as the name and no duration, so the
  // file that does not exist gets a row as well.
  EXPECT_EQ(form->mp3Rows[2], (Row{two, "", two, ""}));
  EXPECT_EQ(form->mp3Rows[3][2], dir.file("gone.mp3"));
  std::vector<Row> saved;
  lists::loadMp3List(dir.file("mp3.dat"), saved);
  EXPECT_EQ(saved, form->mp3Rows);

  // At the next start the check drops the missing file and measures the playlist entry.
  form.reset();
  newForm();
  form->LoadMP3();
  ASSERT_TRUE(waitFor([&] { return form->mp3Count() == 3 && form->mp3Rows[2][1] == "00:02"; }));
  EXPECT_EQ(form->mp3Rows[2][2], two);
}

TEST_F(ListWindow, FilesPlayOneAfterAnotherAndTheRadioStops) {
  const std::string two = fixtureFolder() + "/two.mp3";
  form->LoadMP3();
  // The same file twice gives two rows; a duplicate is not dropped.
  form->addMp3Files({QString::fromStdString(two), QString::fromStdString(two)});
  ASSERT_EQ(form->mp3Count(), 2);
  radioStream("Radio Z");
  // Kept here because the global may change once the local file starts.
  HSTREAM radio = streamChannel;
  form->mp3Grid->setCurrentCell(0, 0);
  form->mp3GridDblClick();
  EXPECT_TRUE(mp3Playing);
  EXPECT_EQ(BASS_ChannelIsActive(radio), static_cast<DWORD>(BASS_ACTIVE_STOPPED));
  EXPECT_EQ(statusText(), "two.mp3");
  // One step of the bar is one byte of decoded sound, so the bar's value serves directly as a
  // stream position.
  EXPECT_EQ(form->MP3TrackBar->maximum(), static_cast<int>(BASS_ChannelGetLength(mp3Channel, BASS_POS_BYTE)));
  // Each file gets a stream of its own. Waiting for another handle as well as for row 1 makes sure
  // that the second file's stream is the one playing.
  HSTREAM first = mp3Channel;
  // The playlist moves on to row 1, and from the last row back to row 0.
  ASSERT_TRUE(waitFor([&] { return form->mp3PlayingRow == 1 && mp3Channel != first && BASS_ChannelIsActive(mp3Channel) == BASS_ACTIVE_PLAYING; }));
  ASSERT_TRUE(waitFor([&] { return form->mp3PlayingRow == 0 && BASS_ChannelIsActive(mp3Channel) == BASS_ACTIVE_PLAYING; }));
  // Seeking: a press holds the playlist, the release seeks.
  form->MP3TrackBarMouseDown();
  form->MP3TrackBar->setValue(form->MP3TrackBar->maximum() / 2);
  EXPECT_EQ(form->mp3TrackBarTag, 2);
  form->MP3TrackBarMouseUp();
  form->MP3TrackBarLastChange();
  EXPECT_EQ(form->mp3TrackBarTag, 0);
  EXPECT_GE(BASS_ChannelGetPosition(mp3Channel, BASS_POS_BYTE), static_cast<QWORD>(form->MP3TrackBar->maximum() / 2 - 1));
  // A click on the bar jumps there and seeks at once.
  form->resize(320, 500);
  form->show();
  form->formTabs->setCurrentIndex(3);
  form->panelRunner->show();
  settle();
  QSlider* bar = form->MP3TrackBar;
  // The bar needs its real width for this click, so the window, the tab and the panel are shown
  // first. The handle takes up part of the width, so a click at nine tenths need not give exactly
  // that value, and the checks ask for seven tenths.
  QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() * 9 / 10, bar->height() / 2));
  settle();
  EXPECT_EQ(form->mp3TrackBarTag, 0);
  EXPECT_GT(bar->value(), bar->maximum() * 7 / 10);
  EXPECT_GE(BASS_ChannelGetPosition(mp3Channel, BASS_POS_BYTE), static_cast<QWORD>(bar->maximum() * 7 / 10));
  // The record button does nothing while a local file plays.
  form->bsSkinButton6Click();
  settle();
  EXPECT_FALSE(recordingOn);
}

// The whole road in the window: a station from a real Icecast, the record button in
// "Save current and all next" across two title changes, the files in the MP3 list.
TEST_F(ListWindow, RecordingAStationOfARealServer) {
  testkit::TempFolder src;
  ASSERT_TRUE(testkit::IcecastServer::makeMp3(src.file("long.mp3"), 60));
  testkit::IcecastServer ice({{"/live.mp3", "", 8192}});
  ASSERT_TRUE(ice.start()) << ice.why();
  ASSERT_TRUE(ice.startSource(src.file("long.mp3")));
  ASSERT_TRUE(ice.setTitle("Band - One"));
  form->LoadMP3();
  catalogue(1);
  // Supplies the station's name, id and address in place of the catalogue's own entry, whose
  // address leads to a closed port.
  form->stationSource = [&](int, TForm3::PlayStation& out) {
    out = {"Ice Radio", "id0", ice.url("/live.mp3")};
    return true;
  };
  form->radioGrid->setCurrentCell(0, 1);
  form->radioGridDblClick();
  ASSERT_TRUE(waitFor([&] { return streamOpen && form->currentTitle == "Band - One"; }));
  // Where each title's metadata block stood, counted in stream bytes.
  struct Marks {
    std::mutex m;
    std::vector<QWORD> at;
  } marks;
  // Set while the first title plays, so it marks the second and the third only. A lambda without
  // captures converts to the plain function pointer wanted here, and marks travels through the
  // user pointer. The mutex is needed because the call comes on a thread of the audio engine.
  BASS_ChannelSetSync(
      streamChannel, BASS_SYNC_META | BASS_SYNC_MIXTIME, 0,
      [](HSYNC, DWORD channel, DWORD, void* user) {
        auto* mk = static_cast<Marks*>(user);
        std::lock_guard<std::mutex> lock(mk->m);
        mk->at.push_back(BASS_StreamGetFilePosition(channel, BASS_FILEPOS_DOWNLOAD));
      },
      &marks);
  form->changeRecordMode(recording::SaveCurrentAndNext);
  form->bsSkinButton6Click();
  recording::Recorder& rec = recording::recorder();
  // Each title is recorded for a good while before the next one is sent, so every file has enough
  // stream bytes for the checks below.
  ASSERT_TRUE(waitFor([&] { return rec.recordFileOpen && rec.recordedBytes > 20000; }));
  ASSERT_TRUE(ice.setTitle("Band - Two"));
  ASSERT_TRUE(waitFor([&] { return form->currentTitle == "Band - Two" && rec.recordFileOpen && rec.recordedBytes > 20000; }));
  ASSERT_TRUE(ice.setTitle("Band - Three"));
  ASSERT_TRUE(waitFor([&] { return form->currentTitle == "Band - Three" && rec.recordFileOpen && rec.recordedBytes > 10000; }));
  form->bsSkinButton6Click();
  settle();
  form->bsSkinButton5Click();

  ASSERT_EQ(form->mp3Count(), 3);
  std::string source, joined;
  ASSERT_TRUE(platform::read_whole_file(src.file("long.mp3"), source));
  const char* songs[] = {"One", "Two", "Three"};
  for (int i = 0; i < 3; ++i) {
    const Row& row = form->mp3Rows[static_cast<size_t>(2 - i)];  // the newest on top
    EXPECT_EQ(row[0], std::string("Band - ") + songs[i]);
    EXPECT_EQ(row[2], RecordFolder.get() + "/Ice_Radio/Band_-_" + songs[i] + ".mp3");
    std::string file;
    ASSERT_TRUE(platform::read_whole_file(row[2], file));
    ASSERT_GT(file.size(), recording::kLeadInSize + 128 + 10000);
    EXPECT_EQ(file.substr(0, recording::kLeadInSize),
              std::string(reinterpret_cast<const char*>(recording::kLeadIn), recording::kLeadInSize));
    EXPECT_EQ(file.substr(file.size() - 128, 3), "TAG");
    // The tag is the last 128 bytes: three for "TAG", then a title field of 30 bytes, which
    // therefore begins 125 bytes before the end. The field is padded, so only as many bytes as the
    // song's name has are compared.
    EXPECT_EQ(file.substr(file.size() - 125, 30).substr(0, std::strlen(songs[i])), songs[i]);
    // Without its lead-in and tag each file is pure stream, and i counts from the oldest title, so
    // the pieces join in the order they were sent.
    joined += file.substr(recording::kLeadInSize, file.size() - recording::kLeadInSize - 128);
  }
  // Not a byte lost or doubled where the titles changed: the three are one run of the source.
  EXPECT_NE(source.find(joined), std::string::npos);
  // The middle title's file holds exactly the bytes between its metadata and the next.
  {
    std::lock_guard<std::mutex> lock(marks.m);
    ASSERT_EQ(marks.at.size(), 2u);
    std::string two;
    ASSERT_TRUE(platform::read_whole_file(form->mp3Rows[1][2], two));
    // Only the difference counts, not where the counting began: marks at 50000 and 75000 would
    // mean 25000 stream bytes in the file.
    EXPECT_EQ(two.size() - recording::kLeadInSize - 128, marks.at[1] - marks.at[0]);
  }
  std::vector<Row> saved;
  lists::loadMp3List(dir.file("mp3.dat"), saved);
  EXPECT_EQ(saved.size(), 3u);
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before QApplication, which picks its platform when it is built. A platform already
  // chosen in the environment is kept.
  if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ui::prepare_environment();
  QApplication app(argc, argv);
  ui::after_application_created();
  // Set before BASS_Init so that the engine starts without a sound device. If it still cannot
  // start, the program ends with 1 and no test runs.
  setenv("ORVA_AUDIO_OUTPUT", "null", 1);
  if (!BASS_Init(-1, 44100, 0, nullptr, nullptr)) return 1;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
