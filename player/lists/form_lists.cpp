// The lists' and the recording's part of the main window: favourites, history, the MP3
// list, the record button and its menu, and the list grids' drawing.
#include <malloc.h>

#include <QCursor>
#include <QDesktopServices>
#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPainter>
#include <QProxyStyle>
#include <QThread>
#include <QUrl>
#include <chrono>

#include "audio/bass.h"
#include "platform/codepage.h"
#include "platform/endpoints.h"
#include "platform/folders.h"
#include "player/lists/list_files.h"
#include "player/lists/list_grid_delegate.h"
#include "player/lists/list_rows.h"
#include "player/lists/mp3_details.h"
#include "platform/atomic_file.h"
#include "player/lists/local_path.h"
#include "player/player_window.h"
#include "player/recording/recorder.h"
#include "player/status_line.h"
#include "support/lang.h"

using lists::Row;
using recording::recorder;

namespace {

// List rows hold Windows-1251 text while Qt holds Unicode; q8 and to8 convert at that border. Text
// passed on without them would show wrong letters outside ASCII.
QString q8(const std::string& text8) { return QString::fromStdString(platform::cp1251_to_utf8(text8)); }
std::string to8(const QString& text) { return platform::utf8_to_cp1251(text.toStdString()); }
QString tr8(const char* key) { return q8(lang_lookup(key)); }
std::string dataFile(const char* name) { return platform::join_path(DataFolder, name); }

uint64_t tickNow() {
  using namespace std::chrono;
  // A steady clock, so setting the system time disturbs neither the blinking nor the elapsed
  // times. The value has no meaning as a date; it serves for differences.
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::string cellText(const ui::StringGrid* grid, int row, int col) { return grid->cellText(col, row); }

// Text at (x, y) as its top-left corner; an opaque box behind it when bg is valid.
QSize drawTextBox(QPainter* p, int x, int y, const QString& text, const QFont& font, const QColor& color,
                  const QColor& bg = QColor()) {
  p->setFont(font);
  QFontMetrics fm(font);
  QSize size(fm.horizontalAdvance(text), fm.height());
  if (bg.isValid()) p->fillRect(QRect(QPoint(x, y), size), bg);
  p->setPen(color);
  // drawText takes the baseline, so the ascent is added to make y the top edge. The box is filled
  // before this, or it would cover the text.
  p->drawText(x, y + fm.ascent(), text);
  return size;
}

QFont tahoma(double points, bool bold, bool fixedPitch = true) {
  QFont f("tahoma");
  f.setPointSizeF(points);
  f.setBold(bold);
  f.setFixedPitch(fixedPitch);
  return f;
}

const QColor kWhite(0xFF, 0xFF, 0xFF);
const QColor kRecordRed(0xFF, 0x00, 0x00);

class JumpToClickStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* data) const override {
    // With this hint a left click on the groove moves the handle to the pointer instead of by a
    // page step. Other hints go to the base style.
    if (hint == SH_Slider_AbsoluteSetButtons) return Qt::LeftButton;
    return QProxyStyle::styleHint(hint, option, widget, data);
  }
};

// The recorder's window side: state of the other modules, and the window work queued.
class WindowRecorderHost : public recording::RecorderHost {
 public:
  // The :: reaches the global variable, whose name is hidden here by the method's own.
  bool closingDown() override { return ::closingDown; }
  bool streamOpen() override { return ::streamOpen; }
  // Playing, stalled and paused all count as active, so a stream that is waiting for data is not
  // taken for a stopped one.
  bool streamActive() override { return BASS_ChannelIsActive(streamChannel) != BASS_ACTIVE_STOPPED; }
  bool viewerRunning() override { return Form3 && Form3->viewerRunning(); }
  bool mp3Playing() override { return ::mp3Playing; }
  recording::RecordTitles titles() override {
    // Before the window exists only the playing name can be given; the other fields keep their
    // initial values.
    if (Form3) return Form3->recordTitles();
    recording::RecordTitles t;
    t.playingName = playingName.get();
    return t;
  }
  std::string recordFolder() override { return local_path::set_folder(RecordFolder.get()); }
  std::string tagComment() override {
    std::string site = platform::site();
    if (!site.empty() && site.back() == '/') site.pop_back();
    return site;
  }
  int64_t freeDiskBytes(const std::string& path8) override { return recording::freeDiskBytesAt(path8); }
  void setRecordButton(bool down) override {
    // The value is captured by copy because the lambda runs later. setChecked does not emit
    // clicked, so this does not come back into bsSkinButton6Click as a press.
    postToWindow([down] { Form3->bsSkinButton6->setChecked(down); });
  }
  // Called directly and not posted, since AddMp3Row sorts out the thread itself.
  void listRecording(const std::string& path8, const std::string& title8) override { Form3->AddMp3Row(path8, title8); }
  void recordingWritten(const std::string&) override {
    postToWindow([] {
      Form3->SaveMP3();
      // Hands freed heap memory back to the system once the recording is written and the list
      // saved.
      malloc_trim(0);
    });
  }
  void recordingLost(const std::string& path8, const std::string& reason) override {
    postToWindow([path8, reason] { Form3->recordingLost(path8, reason); });
  }
  void balloon(const std::string& title, const std::string& text) override {
    postToWindow([title, text] {
      Form3->showTrayBalloon(platform::utf8_to_cp1251(title).c_str(), platform::utf8_to_cp1251(text).c_str(), 0);
    });
  }
  void repaintRecordRow() override {
    postToWindow([] { Form3->mp3Grid->viewport()->update(); });
  }
};

WindowRecorderHost windowRecorderHost;

}  // namespace

// ---- start-up and shutdown ----

void TForm3::initRecordBuffer() {
  recorder().setHost(&windowRecorderHost);
  setupListGrids();
}

// Gives the three list grids the same delegate and handlers and differs only in the functions from
// the table. The shown pointers lead to members of the window, so the delegate reads the flag's
// present value at each drawing.
void TForm3::setupListGrids() {
  struct G {
    QTableWidget* grid;
    bool* shown;
    ListGridDelegate::DrawCellFn draw;
    ListGridDelegate::CellColorFn color;
    ListGridDelegate::TextRoomFn room;
  } grids[] = {
      {favGrid, &favShowSelection_,
       [this](QPainter* p, int c, int r, const QRect& rc, bool s) { favGridDrawCell(p, c, r, rc, s); }, {},
       // The bit rate of the recorded favourite stays left of its record picture.
       [this](int r, int c, int width) {
         return c == 1 && favoriteRecorded(r) ? std::min(width, kFavRecordPictureLeft - 3) : width;
       }},
      {historyGrid, &historyShowSelection_,
       [this](QPainter* p, int c, int r, const QRect& rc, bool s) { historyGridDrawCell(p, c, r, rc, s); }, {}, {}},
      {mp3Grid, &mp3ShowSelection_,
       [this](QPainter* p, int c, int r, const QRect& rc, bool s) { mp3GridDrawCell(p, c, r, rc, s); },
       [this](int r, int c, QColor& f) { mp3GridGetCellColor(r, c, f); }, {}},
  };
  for (G& g : grids) {
    QTableWidget* grid = g.grid;
    bool* shown = g.shown;
    // A row is drawn as selected when it is the current one and its list's flag is set; the flags
    // are turned on by right clicks and, for favourites and history, by starting a station.
    grid->setItemDelegate(new ListGridDelegate(
        grid, [grid, shown](int row) { return *shown && row == grid->currentRow(); }, g.draw, g.color, g.room));
    grid->verticalHeader()->setDefaultSectionSize(20);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // The selected look depends on the current row, so both the row left and the row entered need
    // drawing again.
    connect(grid, &QTableWidget::currentCellChanged, grid, [grid] { grid->viewport()->update(); });
  }
  // The running record time that the once-a-second repaint writes into row 0 stays
  // with the row, as the list stores it.
  connect(mp3Grid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    // An empty list still shows one blank row; this test keeps a change in that row from indexing
    // an empty vector.
    if (item->column() != 1 || item->row() >= mp3Count()) return;
    std::string text = to8(item->text());
    if (mp3Rows[static_cast<size_t>(item->row())][1] != text) mp3Rows[static_cast<size_t>(item->row())][1] = text;
  });
  connect(favGrid, &QTableWidget::cellDoubleClicked, this, [this] { favGridDblClick(); });
  connect(mp3Grid, &QTableWidget::cellDoubleClicked, this, [this] { mp3GridDblClick(); });
  connect(historyGrid, &QTableWidget::cellDoubleClicked, this, [this] { historyGridDblClick(); });
  auto rightClick = [this](QTableWidget* grid, void (TForm3::*handler)(int, int)) {
    connect(grid, &QTableWidget::customContextMenuRequested, this, [this, grid, handler](const QPoint& pos) {
      // A click beside the rows gives -1 for row and column, which the handlers take as no cell.
      QModelIndex at = grid->indexAt(pos);
      (this->*handler)(at.isValid() ? at.row() : -1, at.isValid() ? at.column() : -1);
    });
  };
  rightClick(favGrid, &TForm3::favGridRightClickCell);
  rightClick(historyGrid, &TForm3::historyGridRightClickCell);
  rightClick(mp3Grid, &TForm3::mp3GridRightClickCell);

  connect(bsSkinButton6, &QPushButton::clicked, this, [this] { bsSkinButton6Click(); });
  connect(bsSkinButton3, &QPushButton::clicked, this, [this] { bsSkinButton3Click(); });
  connect(MP3TrackBar, &QSlider::sliderPressed, this, [this] { MP3TrackBarMouseDown(); });
  connect(MP3TrackBar, &QSlider::sliderReleased, this, [this] {
    MP3TrackBarMouseUp();
    MP3TrackBarLastChange();
  });
  connect(MP3TrackBar, &QSlider::valueChanged, this, [this] { MP3TrackBarLastChange(); });
  // A click on the bar jumps there (and seeks on release), as the seek bar is expected to.
  auto* jump = new JumpToClickStyle;
  // setStyle does not take ownership, so the slider is made the parent and deletes the style with
  // itself.
  jump->setParent(MP3TrackBar);
  MP3TrackBar->setStyle(jump);
}

// Brings a grid in line with its rows; the vector is the truth and the grid its picture. An empty
// list gets one blank row, so a grid's row count of 1 does not prove an entry, and callers test
// the vector before indexing it.
void TForm3::showListRows(QTableWidget* grid, const std::vector<Row>& rows) {
  int n = static_cast<int>(rows.size());
  grid->setRowCount(n > 0 ? n : 1);
  if (grid == mp3Grid) mp3GridRows_ = grid->rowCount();
  for (int r = 0; r < grid->rowCount(); ++r) {
    for (int c = 0; c < grid->columnCount() && c < 4; ++c) {
      QString text = r < n ? q8(rows[static_cast<size_t>(r)][static_cast<size_t>(c)]) : QString();
      QTableWidgetItem* item = grid->item(r, c);
      if (!item) {
        grid->setItem(r, c, new QTableWidgetItem(text));
      } else if (item->text() != text) {
        item->setText(text);
      }
    }
  }
}

// Takes the top and height from column 0 and spans the viewport's width, so all columns are
// repainted, even those scrolled sideways.
void TForm3::repaintListRow(QTableWidget* grid, int row) {
  if (row < 0 || row >= grid->rowCount()) return;
  QRect r = grid->visualRect(grid->model()->index(row, 0));
  grid->viewport()->update(QRect(0, r.top(), grid->viewport()->width(), r.height()));
}

void TForm3::LoadFavorites() {
  // The result is remembered for SaveFavorites, which must not overwrite a file that could not be
  // read.
  favLoadResult_ = static_cast<int>(lists::loadFavorites(dataFile("favorites.dat"), favRows));
  showListRows(favGrid, favRows);
}

void TForm3::LoadHistory() {
  historyLoadResult_ = static_cast<int>(lists::loadHistory(dataFile("history.dat"), historyRows));
  historyCount = static_cast<int>(historyRows.size());
  showListRows(historyGrid, historyRows);
}

// A list file that exists but could not be read at start-up is left as it is: writing
// the empty list over it would lose what the user had.
void TForm3::SaveFavorites() {
  if (favLoadResult_ == static_cast<int>(lists::LoadResult::Unreadable)) return;
  lists::saveFavorites(dataFile("favorites.dat"), favRows);
}

void TForm3::SaveHistory() {
  if (historyLoadResult_ == static_cast<int>(lists::LoadResult::Unreadable)) return;
  lists::saveHistory(dataFile("history.dat"), historyRows);
}

void TForm3::LoadMP3() {
  mp3LoadResult_ = static_cast<int>(lists::loadMp3List(dataFile("mp3.dat"), mp3Rows));
  showListRows(mp3Grid, mp3Rows);
  startMp3ListCheck();
}

void TForm3::SaveMP3() {
  if (mp3LoadResult_ == static_cast<int>(lists::LoadResult::Unreadable)) return;
  lists::saveMp3List(dataFile("mp3.dat"), mp3Rows);
}

void TForm3::saveMP3ForClose() {
  // Recordings still in the queue are taken in first, because a posted call may not run any more
  // before the list is saved.
  takeListedRecordings();
  SaveMP3();
}

void TForm3::writeRecordingForClose() { recorder().saveRecordFile(); }

void TForm3::freeRecordBuffer() {}

// Looks in the station table first and falls back on the texts of the station grid. An index found
// in neither gives an empty string.
std::string TForm3::catalogueCell(int index, int col) {
  // The station table's own texts, whatever the station grid shows at the moment.
  if (StationTable.contains(index)) {
    StationRowCells cells;
    cells.fill(StationTable, index, specialRowCount, true);
    // Copied into a string because cells ends with this block.
    return std::string(cells.cells()[static_cast<size_t>(col)]);
  }
  auto holds = [&](int row) {
    return row >= 0 && row < radioGrid->rowCount() && cellText(radioGrid, row, 3) == std::to_string(index);
  };
  // Tries the row with the station's own number before walking the grid. Column 3 holds the index,
  // so a filtered grid in which station 40 stands in row 2 is still answered correctly by the
  // loop.
  if (holds(index)) return cellText(radioGrid, index, col);
  for (int row = 0; row < radioGrid->rowCount(); ++row)
    if (holds(row)) return cellText(radioGrid, row, col);
  return {};
}

std::string TForm3::stationFormat(int index) {
  return std::string(StationTable.text(index, StationText::Format));
}

// ---- favourites and history ----

void TForm3::addToFavorites() {
  int row = radioGrid->currentRow();
  if (row < 0) return;
  // The newest favourite goes to the front. Grid columns 1 to 4 become cells 0 to 3, so in a list
  // row the station index is cell 2 and the URL cell 3.
  favRows.insert(favRows.begin(), Row{cellText(radioGrid, row, 1), cellText(radioGrid, row, 2),
                                      cellText(radioGrid, row, 3), cellText(radioGrid, row, 4)});
  showListRows(favGrid, favRows);
  // The station row is drawn again so that its favourite mark follows the list.
  radioGrid->repaintRow(row);
}

bool TForm3::radioInFavorites(int row) {
  if (row < 0 || row >= radioGrid->rowCount()) return false;
  // Compared by URL, so a station whose index has changed is still recognised.
  return lists::hasUrl(favRows, cellText(radioGrid, row, 4));
}

void TForm3::removeFromFavorites(int index) {
  lists::removeStationRows(favRows, index);
  showListRows(favGrid, favRows);
  radioGrid->repaintRow(radioGrid->currentRow());
}

void TForm3::clearFavorites() {
  favRows.clear();
  showListRows(favGrid, favRows);
}

void TForm3::removeFromHistory(int index) {
  lists::removeStationRows(historyRows, index);
  historyCount = static_cast<int>(historyRows.size());
  showListRows(historyGrid, historyRows);
}

void TForm3::clearHistory() {
  historyRows.clear();
  historyCount = 0;
  showListRows(historyGrid, historyRows);
}

void TForm3::AddToHistory(int index) {
  // Taken before posting, so the entry carries the time of the call and not that of a window
  // thread that was busy.
  std::string time = lists::historyTimeText(std::time(nullptr));
  postToWindow([this, index, time] {
    // playListStation sets this mark when the start came from the history itself; it is used up
    // here, and that one start adds no entry.
    if (historyStartMark) {
      historyStartMark = false;
      return;
    }
    // Checked when the posted call runs, since the catalogue may have changed in between.
    if (index < 0 || index >= stationCount) return;
    lists::historyStep(historyRows, catalogueCell(index, 1), time, index, catalogueCell(index, 4));
    historyCount = static_cast<int>(historyRows.size());
    showListRows(historyGrid, historyRows);
  });
}

// Starts the station of the current row for favourites and history alike. It finds the station in
// the catalogue, makes it current, brings it into view in the station grid and then plays it. An
// entry that the catalogue no longer has ends the call before any station state is changed.
void TForm3::playListStation(QTableWidget* grid, const std::vector<Row>& rows, bool history) {
  autoPlayPending = false;
  if (viewerRunning() && tvBlock) sendTvCommand(tv::TvQuit);
  if (grid->rowCount() == 0 || rows.empty()) return;
  if (history) playRequestReady = false;
  (history ? historyShowSelection_ : favShowSelection_) = true;
  grid->viewport()->update();
  int row = grid->currentRow();
  // With no usable current row the first entry is played.
  if (row < 0 || row >= static_cast<int>(rows.size())) row = 0;
  const Row& entry = rows[static_cast<size_t>(row)];
  // The URL decides and the name is the second try; the index cell saved with the entry is not
  // used, as it may belong to an older catalogue.
  int index = url2ind(entry[3].c_str());
  if (index == -1) index = name2ind(entry[0].c_str());
  if (index < 0 || index >= stationCount) return;
  currentStationIndex = index;
  selectedStation = index;
  statusRow = index;
  // Set after the last early return: left standing without a start, it would swallow the history
  // entry of some later station.
  if (history) historyStartMark = true;
  panelRunner->hide();
  formTabs->setCurrentIndex(0);
  if (history || filterActive) ResetFilter();
  // The station shows as the fifth visible row, or as the top row near the list's start.
  const int gridRow = StationTable.contains(index) ? StationTable.codes(index).gridRow : index;
  // A station with index 20 in grid row 23 gives top row 19, so rows 19 to 22 stand above it; one
  // with index 3 becomes the top row itself.
  const int top = index >= 5 ? gridRow - 4 : gridRow;
  if (history || top != radioGridTopRow()) setRadioGridTopRow(top);
  DrawQualityPics();
  radioGrid->setSelectedRow(index);
  radioGrid->showSelection = true;
  playRequestReady = true;
  dailyCheckAtFirstStart();
  playCurrentStation(this);
}

void TForm3::favGridDblClick() { playListStation(favGrid, favRows, false); }

void TForm3::historyGridDblClick() { playListStation(historyGrid, historyRows, true); }

void TForm3::openListPopup() { popupmenu->popup(popupAnchor() + QPoint(-70, -10)); }

void TForm3::favGridRightClickCell(int row, int col) {
  int rowsShown = favGrid->rowCount();
  // No menu for the blank row of an empty list, nor for a click beside a single entry.
  if (rowsShown == 0 || (rowsShown == 1 && (row == -1 || favRows.empty()))) return;
  if (row >= 0 && col >= 0) {
    favShowSelection_ = true;
    favGrid->setCurrentCell(row, 0);
    favGrid->viewport()->update();
  }
  // The menu object is shared by the lists and the record button, so the previous user's items
  // have to go first.
  popupmenu->clear();
  int index;
  // A damaged index cell offers no removal rather than failing.
  if (row >= 0 && row < favoriteCount() && lists::readIndexCell(favRows[static_cast<size_t>(row)][2], index)) {
    popupmenu->addAction(tr8("Remove from favorites"), this, [this, index] { removeFromFavorites(index); });
  }
  popupmenu->addAction(tr8("Remove all"), this, [this] { clearFavorites(); });
  openListPopup();
}

// Unlike the favourites' handler this leaves the current row where it was; the removal takes its
// station from the clicked row.
void TForm3::historyGridRightClickCell(int row, int /*col*/) {
  historyShowSelection_ = true;
  historyGrid->viewport()->update();
  popupmenu->clear();
  int index;
  if (row >= 0 && row < static_cast<int>(historyRows.size()) &&
      lists::readIndexCell(historyRows[static_cast<size_t>(row)][2], index)) {
    popupmenu->addAction(tr8("Remove"), this, [this, index] { removeFromHistory(index); });
  }
  popupmenu->addAction(tr8("Clear all"), this, [this] { clearHistory(); });
  openListPopup();
}

// ---- the MP3 list ----

void TForm3::AddMp3Row(const std::string& path8, const std::string& title8) {
  {
    // May be called from another thread, so the entry goes through a locked queue and the rows and
    // the grid are touched on the window thread alone. The lock has to end with this block:
    // takeListedRecordings locks the same mutex, and a std::mutex locked twice by one thread would
    // hang.
    std::lock_guard<std::mutex> lock(listedRecordingsMutex_);
    listedRecordings_.emplace_back(path8, title8);
  }
  if (QThread::currentThread() == thread())
    takeListedRecordings();
  else
    postToWindow([this] { takeListedRecordings(); });
}

void TForm3::takeListedRecordings() {
  std::vector<std::pair<std::string, std::string>> listed;
  {
    std::lock_guard<std::mutex> lock(listedRecordingsMutex_);
    // The queue is swapped out under the lock and worked off after it, so a thread that lists a
    // recording does not wait for the grid.
    listed.swap(listedRecordings_);
  }
  // One call takes all that is queued; when two were posted, the second may find nothing left.
  if (listed.empty()) return;
  for (const auto& [path8, title8] : listed) lists::insertRecording(mp3Rows, path8, title8);
  showListRows(mp3Grid, mp3Rows);
}

void TForm3::recordingLost(const std::string& path8, const std::string& reason) {
  int row = lists::findPathRow(mp3Rows, path8, 0);
  // The row may be gone already if the user removed it; the message below is given all the same.
  if (row >= 0) {
    mp3Rows.erase(mp3Rows.begin() + row);
    showListRows(mp3Grid, mp3Rows);
    SaveMP3();
  }
  // An empty reason means the row goes without a message.
  if (reason.empty()) return;
  // The path is already 8-bit text and the reason UTF-8; converting only the reason gives both one
  // encoding.
  std::string text = path8 + ": " + platform::utf8_to_cp1251(reason);
  SetStatusText("%s: %s", lang_lookup("Recording not written"), text.c_str());
  showTrayBalloon(lang_lookup("Recording not written"), text.c_str(), 2);
}

void TForm3::addMp3() {
  QFileDialog* dialog = openDialog1();
  dialog->setDirectory(QString::fromStdString(RecordFolder.get()));
  dialog->setWindowTitle(tr8("Add mp3"));
  dialog->setNameFilters({"MP3 (*.mp3)", "WMA (*.wma)", "WAV (*.wav)"});
  dialog->setFileMode(QFileDialog::ExistingFiles);
  if (dialog->exec() != QDialog::Accepted) return;
  addMp3Files(dialog->selectedFiles());
}

void TForm3::removeMp3() {
  int row = mp3Grid->currentRow();
  // Tested against the list and not the grid, because the blank row of an empty grid can be
  // current too.
  if (row < 0 || row >= mp3Count()) return;
  mp3Rows.erase(mp3Rows.begin() + row);
  showListRows(mp3Grid, mp3Rows);
}

void TForm3::removeAllMp3() {
  mp3Rows.clear();
  showListRows(mp3Grid, mp3Rows);
}

namespace {
void exploreFolder(const std::string& folderUtf8) {
  QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folderUtf8)));
}
std::string folderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  // Keeps the slash: "/music/a.mp3" gives "/music/". A name without a slash comes back whole.
  return slash == std::string::npos ? path : path.substr(0, slash + 1);
}
}  // namespace

void TForm3::openMp3Folder() {
  int row = mp3Grid->currentRow();
  // When no entry is selected, or its file no longer exists, the recording folder opens instead.
  if (row >= 0 && row < mp3Count() && local_path::file_exists(mp3Rows[static_cast<size_t>(row)][2])) {
    exploreFolder(local_path::to_file_system(folderOf(mp3Rows[static_cast<size_t>(row)][2])));
  } else {
    exploreFolder(RecordFolder.get());
  }
}

void TForm3::openMp3FolderR() {
  std::string name = recorder().recordFileName();
  std::string folder8 = local_path::from_file_system(RecordFolder.get());
  // Passes the length of the folder part when the file name begins with the record folder, and 0
  // otherwise.
  recording::cleanPath(name.data(), name.compare(0, folder8.size(), folder8) == 0 ? folder8.size() : 0);
  exploreFolder(local_path::to_file_system(folderOf(name)));
}

void TForm3::mp3GridRightClickCell(int row, int col) {
  if (row >= 0 && col >= 0) {
    mp3ShowSelection_ = true;
    mp3Grid->setCurrentCell(row, 0);
    mp3Grid->viewport()->update();
  }
  popupmenu->clear();
  // While a recording runs, stopping it is the one item offered, so the list cannot be changed
  // through this menu.
  if (recordingOn) {
    popupmenu->addAction(tr8("Stop recording"), this, [this] { bsSkinButton6Click(); });
  } else {
    popupmenu->addAction(tr8("Add mp3..."), this, [this] { addMp3(); });
    popupmenu->addSeparator();
    // Needs a clicked cell: removeMp3 works on the current row, which was set above for such a
    // click only.
    if (row >= 0 && col >= 0) popupmenu->addAction(tr8("Remove"), this, [this] { removeMp3(); });
    popupmenu->addAction(tr8("Remove all"), this, [this] { removeAllMp3(); });
    popupmenu->addSeparator();
    popupmenu->addAction(tr8("Open MP3 folder"), this, [this] { openMp3Folder(); });
    popupmenu->addAction(tr8("Open common MP3 folder"), this, [this] { openRadioMp3Folder(); });
  }
  openListPopup();
}

// ---- recording ----

void TForm3::bsSkinButton6Click() {
  if (formTabs->isVisible()) formTabs->setFocus();
  if (resumeRecording_) {  // a recording waiting for its station to come back is stopped
    resumeRecording_ = false;
    bsSkinButton6->setChecked(false);
    return;
  }
  // The recorder has its own copy of the mode and must have it before the press.
  recorder().recordMode = recordMode;
  // A press that did not start a recording leaves the tabs and the grid as they are.
  if (recorder().pressRecordButton() != recording::Recorder::Press::Started) return;
  panelRunner->hide();
  formTabs->setCurrentIndex(0);
  int row = playingRow;
  // Scrolls the playing station into view: row 12 gives top row 7, row 3 gives 0. Under a filter
  // the scroll position is left alone.
  if (!filterActive && row != -1) setRadioGridTopRow(row < 5 ? 0 : row - 5);
}

// The mode lives in three places, for the window, the recorder and the settings file; changing it
// here keeps them equal.
void TForm3::changeRecordMode(int mode) {
  recordMode = mode;
  recorder().recordMode = mode;
  viewState.savedRecordMode = mode;
}

void TForm3::bsSkinButton3Click() {
  if (formTabs->isVisible()) formTabs->setFocus();
  popupmenu->clear();
  const char* captions[] = {"Save current", "Save current and all next", "Save now"};
  for (int mode = 0; mode < 3; ++mode) {
    // The position in captions is the mode number; it is captured by copy, as the item is chosen
    // after the loop has ended.
    QAction* item = popupmenu->addAction(tr8(captions[mode]), this, [this, mode] { changeRecordMode(mode); });
    item->setCheckable(true);
    item->setChecked(mode == recordMode);
  }
  popupmenu->popup(QCursor::pos() + QPoint(-50, -10));
}

void TForm3::changeRecordModeAndRun(int mode) {
  changeRecordMode(mode);
  bsSkinButton6Click();
}

void TForm3::startRecord(int mode) {
  changeRecordModeAndRun(mode);
  if (inTray) {
    showNormal();
    inTray = false;
  }
}

// ---- drawing ----

namespace {
void drawInfoTexts(QPainter* p, const QRect& r, const std::string& genre8, const std::string& format8, int right,
                   int formatTop) {
  QFont font = tahoma(7, true);
  QFontMetrics fm(font);
  // The cut at 1023 bytes is made before the conversion, where a byte is a character, so no letter
  // is split.
  QString genre = q8(genre8.substr(0, 1023)), format = q8(format8.substr(0, 1023));
  // QRect::right() is the last pixel inside, hence the + 1. In a cell from 0 with width 200, a
  // text 50 wide with 35 kept free starts at 200 - 50 - 35 = 115.
  drawTextBox(p, r.right() + 1 - fm.horizontalAdvance(genre) - right, r.bottom() + 1 - fm.height(), genre, font, kWhite,
              ListGridDelegate::kSelectedBackground);
  drawTextBox(p, r.right() + 1 - fm.horizontalAdvance(format) - right, r.top() + formatTop, format, font, kWhite,
              ListGridDelegate::kSelectedBackground);
}
}  // namespace

bool TForm3::favoriteRecorded(int row) {
  int index;
  // The order matters: the row is checked before favRows is indexed, and index is compared only
  // after it was read.
  return row >= 0 && row < favoriteCount() && recordingOn &&
         lists::readIndexCell(favRows[static_cast<size_t>(row)][2], index) && index == currentStationIndex;
}

void TForm3::favGridDrawCell(QPainter* p, int col, int row, const QRect& r, bool selected) {
  if (closingDown || row < 0 || row >= favoriteCount()) return;
  int index;
  bool hasIndex = lists::readIndexCell(favRows[static_cast<size_t>(row)][2], index);
  bool recorded = favoriteRecorded(row);
  if (col == 0 && selected && hasIndex && index >= 0 && index < stationCount) {
    // For the recorded favourite 35 pixels stay free at the right, where the record time is drawn
    // further down.
    drawInfoTexts(p, r, catalogueCell(index, 5), stationFormat(index), recorded ? 35 : 0, -1);
  }
  if (!recorded) return;
  uint64_t now = tickNow();
  // The blinking is driven by the drawing itself: after a change at 10,000 ms a draw at 10,400
  // keeps the state and one at 10,501 flips it. Without repaints the picture stands still.
  if (now - favLastBlinkTick > 500) {
    favLastBlinkTick = now;
    favBlinkOn = !favBlinkOn;
  }
  if (col == 1 && favBlinkOn) p->drawPixmap(r.left() + kFavRecordPictureLeft, r.top() + 1, recordPicture);
  if (col == 0) {
    QFont font = tahoma(8, true);
    QString text = QString::fromStdString(lists::elapsedText(now, recorder().recordStartTick));
    QFontMetrics fm(font);
    // The box takes the row's own background, selected or not, and covers the digits of the
    // previous time.
    drawTextBox(p, r.right() + 1 - fm.horizontalAdvance(text), r.bottom() + 1 - fm.height() - 4, text, font, kRecordRed,
                selected ? ListGridDelegate::kSelectedBackground : ListGridDelegate::kRowBackground);
  }
}

void TForm3::historyGridDrawCell(QPainter* p, int col, int row, const QRect& r, bool selected) {
  if (closingDown || col != 0 || !selected || row < 0 || row >= static_cast<int>(historyRows.size())) return;
  int index;
  // An index cell that cannot be read, or lies outside the catalogue, draws nothing extra.
  if (!lists::readIndexCell(historyRows[static_cast<size_t>(row)][2], index) || index < 0 || index >= stationCount)
    return;
  drawInfoTexts(p, r, catalogueCell(index, 5), stationFormat(index), 2, 0);
}

void TForm3::mp3GridDrawCell(QPainter* p, int col, int row, const QRect& r, bool selected) {
  if (closingDown || row < 0 || row >= mp3Count()) return;
  QColor bg = selected ? ListGridDelegate::kSelectedBackground : ListGridDelegate::kRowBackground;
  recording::Recorder& rec = recorder();
  // The running time goes over the stored text of row 0 in an opaque box, and only while the
  // record file is open.
  if (row == 0 && col == 1 && rec.recordingOn && rec.recordFileOpen) {
    QFont font = mp3Grid->font();  // at the grids' font height
    font.setFixedPitch(true);
    QString text = QString::fromStdString(lists::elapsedText(tickNow(), rec.recordStartTick));
    // The width less 4 leaves 2 pixels on either side; the font is fitted to that room.
    drawTextBox(p, r.left() + 2, r.top() + 2, text, font_fitting(font, text, r.width() - 4), kRecordRed, bg);
  }
  if (row == mp3PlayingRow && col == 0) drawPlayPosition(p, r, bg);
  if (row == 0 && col == 0 && rec.recordingOn && bsSkinButton6->isChecked()) {
    // An empty text, as the function may give, draws no box.
    std::string size = lists::downloadedText(rec.recordedBytes);
    if (!size.empty()) {
      QFont font = tahoma(6, true, false);
      font.setWeight(QFont::Bold);
      font.setStyleStrategy(QFont::PreferAntialias);
      QString text = QString::fromStdString(size);
      QFontMetrics fm(font);
      drawTextBox(p, r.right() + 1 - fm.horizontalAdvance(text) - 10, r.top() + 4, text, font, kWhite, bg);
    }
  }
}

void TForm3::mp3GridGetCellColor(int row, int /*col*/, QColor& font) {
  if (!mp3Playing || row < 0 || row >= mp3Count()) return;
  std::string playing = mp3PlayingPath.get();
  // Rows are matched by path, so a file listed twice is white in both rows.
  if (mp3Rows[static_cast<size_t>(row)][2] != playing) return;
  font = kWhite;
  if (row != lastWhiteMp3Row) {
    int last = lastWhiteMp3Row;
    // The row that was white before needs a repaint to lose the colour, unless it holds the
    // playing file as well.
    if (last >= 0 && last < mp3Count() && mp3Rows[static_cast<size_t>(last)][2] != playing) {
      // Queued, because this runs while the grid is being drawn; the old row is repainted once
      // that drawing is done.
      QMetaObject::invokeMethod(this, [this, last] { repaintListRow(mp3Grid, last); }, Qt::QueuedConnection);
    }
    lastWhiteMp3Row = row;
  }
}
