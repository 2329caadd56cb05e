#include "player/player_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QMetaObject>
#include <QPainter>
#include <QThread>
#include <QtMath>
#include <QVBoxLayout>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <exception>
#include <thread>
#include <unistd.h>

#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "platform/debug_output.h"
#include "platform/folders.h"
#include "player/catalogue/name_list.h"
#include "player/status_line.h"
#include "support/lang.h"
#include "ui/tray_icon.h"

namespace {

constexpr std::uint32_t kEraseBackground = 0x0014;

// Language texts are Windows-1251 bytes, while fromStdString reads UTF-8; without the conversion
// Cyrillic letters would come out garbled.
QString qt_text(const char* cp1251) { return QString::fromStdString(platform::cp1251_to_utf8(cp1251)); }

// The grid's own vertical scroll bar is off because page() in buildComponents puts a separate
// QScrollBar beside it. The parent may be null: page() gives the grid its real parent.
QTableWidget* make_grid(QWidget* parent, const char* name, int columns) {
  auto* grid = new QTableWidget(0, columns, parent);
  grid->setObjectName(name);
  grid->horizontalHeader()->hide();
  grid->verticalHeader()->hide();
  grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  return grid;
}

QScrollBar* make_scroll(QWidget* parent, const char* name) {
  auto* bar = new QScrollBar(Qt::Vertical, parent);
  bar->setObjectName(name);
  return bar;
}

// A bare QObject that carries a name, so findChild can locate it; the owner deletes it.
QObject* make_component(QObject* owner, const char* name) {
  auto* o = new QObject(owner);
  o->setObjectName(name);
  return o;
}

}  // namespace

// The strip along the top of the window: the marquee is composed off-screen and
// copied here in one piece.
class StatusStrip : public QWidget {
 public:
  static constexpr int kLeft = 26, kTop = 2, kRightMargin = 48, kHeight = 17;
  explicit StatusStrip(QWidget* parent) : QWidget(parent) {
    setObjectName("statusStrip");
    setFixedHeight(kTop + kHeight + 2);
  }
  int stripWidth() const { return std::max(0, width() - kLeft - kRightMargin); }
  // The picture is in device pixels (devicePixelRatio set), its sizes here in the
  // widget's own.
  void setPicture(QPixmap picture) {
    // A narrower strip must also clear what the wider picture before it covered.
    const int covered = std::max(logicalWidth(picture_), logicalWidth(picture));
    picture_ = std::move(picture);
    update(kLeft, kTop, covered, kHeight);
  }

  // The pixel density the strip was last painted at. Asking the widget costs a walk to its
  // screen, too much for every marquee step; a change of density repaints the whole window.
  qreal paintedRatio() {
    if (ratio_ <= 0) ratio_ = devicePixelRatioF();
    return ratio_;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    ratio_ = p.device()->devicePixelRatioF();
    if (picture_.isNull()) return;
    p.setClipRect(kLeft, kTop, stripWidth(), kHeight);
    p.drawPixmap(kLeft, kTop, picture_);
  }
  void resizeEvent(QResizeEvent*) override { update(); }

 private:
  static int logicalWidth(const QPixmap& p) { return qCeil(p.deviceIndependentSize().width()); }
  QPixmap picture_;
  qreal ratio_ = 0;
};

void postToWindow(std::function<void()> work) {
  std::shared_lock gate(formGate());
  if (!Form3) return;
  QMetaObject::invokeMethod(Form3, std::move(work), Qt::QueuedConnection);
}

// Red sits in the lowest byte, the reverse of the usual RRGGBB. Example: kColor 3743744 is
// 0x392000, which gives red 0, green 32 and blue 57.
QColor color_from_windows(int value) {
  return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

TForm3::TForm3(QWidget* parent) : QWidget(parent), messageWindow_(this) {
  Form3 = this;
  closingDown = false;  // a window closed before this one leaves the flag set
  setObjectName("Form3");
  setWindowTitle("Orvalinta");
  stationCount = 0;
  historyCount = 0;
  currentStationIndex = 0;
  sessionState.lastUpdateCheck = 0;
  buildComponents();
  winId();  // the window exists at once, as the other programs expect
  set_status_listener([this] {
    if (closingDown) return;
    if (QThread::currentThread() == thread())
      statusTextChanged();
    else
      QMetaObject::invokeMethod(this, [this] { statusTextChanged(); }, Qt::QueuedConnection);
  });
}

TForm3::~TForm3() {
  clear_status_listener();  // first: a worker's status text may arrive while we go
  // A stream-open thread still waiting on its connection looks at this flag before it
  // looks at the window again (a window closed without FormClose, as the tests do).
  closingDown = true;
  std::unique_lock gate(formGate());
  if (Form3 == this) Form3 = nullptr;
}

void TForm3::buildComponents() {
  resize(kClientWidth, kClientHeight);
  setMinimumSize(kMinWidth, kMinHeight);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, color_from_windows(kColor));
  setPalette(pal);
  setAutoFillBackground(true);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  statusStrip = new StatusStrip(this);
  marqueeFont_ = QFont("tahoma");
  marqueeFont_.setPointSize(8);
  column->addWidget(statusStrip);

  bsSkinPanel1 = new QFrame(this);
  bsSkinPanel1->setObjectName("bsSkinPanel1");
  bsSkinPanel1->setFixedHeight(31);
  auto* bar = new QHBoxLayout(bsSkinPanel1);
  bar->setContentsMargins(4, 2, 4, 2);
  bar->setSpacing(2);
  auto button = [&](QPushButton*& b, const char* name, const char* text, int width) {
    b = new QPushButton(QString::fromUtf8(text), bsSkinPanel1);
    b->setObjectName(name);
    b->setFixedWidth(width);
    b->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(b);
  };
  button(playButton, "playButton", "Play", 44);
  button(bsSkinButton5, "bsSkinButton5", "Stop", 44);
  button(bsSkinButton6, "bsSkinButton6", "Rec", 40);
  bsSkinButton6->setCheckable(true);
  button(bsSkinButton3, "bsSkinButton3", "\u25BE", 20);
  button(bsSkinButton1, "bsSkinButton1", "\u2195", 24);
  volTrack = new QSlider(Qt::Horizontal, bsSkinPanel1);
  volTrack->setObjectName("volTrack");
  volTrack->setRange(0, 100);
  bar->addWidget(volTrack, 1);
  column->addWidget(bsSkinPanel1);

  formTabs = new QTabWidget(this);
  formTabs->setObjectName("formTabs");
  // Each page joins the tabs while it is empty and its grid is made inside it: under the
  // application's style sheet every move of a widget to another parent restyles all of it,
  // and a grid is a dozen widgets.
  auto page = [&](const char* caption, auto makeGrid, QScrollBar*& scroll, const char* scrollName) {
    auto* w = new QWidget;
    formTabs->addTab(w, caption);
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    QAbstractItemView* grid = makeGrid(w);
    scroll = make_scroll(w, scrollName);
    row->addWidget(grid, 1);
    row->addWidget(scroll);
  };
  page("Radio", [&](QWidget* w) {
    radioGrid = new ui::StringGrid(8, w, "radioGrid");
    radioGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return radioGrid;
  }, radioScroll, "radioScroll");
  page("Favorites", [&](QWidget* w) { return favGrid = make_grid(w, "favGrid", 4); }, favScroll, "favScroll");
  page("History", [&](QWidget* w) { return historyGrid = make_grid(w, "historyGrid", 4); }, historyScroll,
       "historyScroll");
  page("MP3", [&](QWidget* w) { return mp3Grid = make_grid(w, "mp3Grid", 4); }, mp3Scroll, "mp3Scroll");
  page("TV", [&](QWidget* w) { return FenGrid = make_grid(w, "FenGrid", 4); }, FenScroll, "FenScroll");
  column->addWidget(formTabs, 1);

  DownPanel = new QFrame(this);
  DownPanel->setObjectName("DownPanel");
  DownPanel->setFixedHeight(46);
  auto* down = new QVBoxLayout(DownPanel);
  down->setContentsMargins(4, 2, 4, 2);
  down->setSpacing(2);
  searchEdit = new QLineEdit(DownPanel);
  searchEdit->setObjectName("searchEdit");
  down->addWidget(searchEdit);
  auto* filters = new QHBoxLayout;
  filters->setSpacing(2);
  auto filterEdit = [&](QLineEdit*& e, const char* name) {
    e = new QLineEdit(DownPanel);
    e->setObjectName(name);
    e->setReadOnly(true);
    filters->addWidget(e);
  };
  filterEdit(countryEdit, "countryEdit");
  filterEdit(styleEdit, "styleEdit");
  filterEdit(bitrateEdit, "bitrateEdit");
  down->addLayout(filters);
  // The MP3 seek bar lies over the search field while a local file plays.
  panelRunner = new QFrame(DownPanel);
  panelRunner->setObjectName("panelRunner");
  auto* runner = new QHBoxLayout(panelRunner);
  runner->setContentsMargins(0, 0, 0, 0);
  MP3TrackBar = new QSlider(Qt::Horizontal, panelRunner);
  MP3TrackBar->setObjectName("MP3TrackBar");
  MP3TrackBar->setRange(0, 10000);
  Labelmp3 = new QLabel(panelRunner);
  Labelmp3->setObjectName("Labelmp3");
  runner->addWidget(MP3TrackBar, 1);
  runner->addWidget(Labelmp3);
  panelRunner->hide();
  column->addWidget(DownPanel);

  FilterBox = new QListWidget(this);
  FilterBox->setObjectName("FilterBox");
  FilterBox->hide();

  skinForm = make_component(this, "skinForm");
  bsSkinData1 = make_component(this, "bsSkinData1");
  bsSkinData2 = make_component(this, "bsSkinData2");
  bsCompressedStoredSkin1 = make_component(this, "bsCompressedStoredSkin1");
  bsCompressedStoredSkin1->setProperty("fileName", "radio_apr3.skn");
  bsCompressedStoredSkin2 = make_component(this, "bsCompressedStoredSkin2");
  bsCompressedStoredSkin2->setProperty("fileName", "myskin6.skn");
  HTTP = make_component(this, "HTTP");
  HTTPCheck = make_component(this, "HTTPCheck");

  bsTrayIcon1 = new ui::TrayIcon(ui::program_icon(), this);
  bsTrayIcon1->setObjectName("bsTrayIcon1");
  bsTrayIcon1->setToolTip("Orvalinta");
  bsSkinPopupMenu1 = new QMenu(this);
  bsSkinPopupMenu1->setObjectName("bsSkinPopupMenu1");
  bsTrayIcon1->setContextMenu(bsSkinPopupMenu1);
  popupmenu = new QMenu(this);
  popupmenu->setObjectName("popupmenu");


  Timer1Ra = new ui::TTimer(this, "Timer1Ra", 1000, true);
  TimerStatus = new ui::TTimer(this, "TimerStatus", 200, false);
  Timer4Search = new ui::TTimer(this, "Timer4Search", 1000, true);
  Timer10updInfo = new ui::TTimer(this, "Timer10updInfo", 300000, true);
  DailyTimer = new ui::TTimer(this, "DailyTimer", 86400000, false);
  Timer1Ra->OnTimer = [this](ui::TTimer*) { Timer1RaTimer(); };
  TimerStatus->OnTimer = [this](ui::TTimer*) { TimerStatusTimer(); };
  Timer4Search->OnTimer = [this](ui::TTimer*) { Timer4SearchTimer(); };
  Timer10updInfo->OnTimer = [this](ui::TTimer*) { Timer10updInfoTimer(); };
  DailyTimer->OnTimer = [this](ui::TTimer*) { DailyTimerTimer(); };
  connectCatalogue();
}

// Later calls return the same dialog, so what one use changes in it is still there at the next.
// The window owns it.
QFileDialog* TForm3::openDialog1() {
  if (!OpenDialog1) {
    OpenDialog1 = new QFileDialog(this);
    OpenDialog1->setObjectName("OpenDialog1");
    OpenDialog1->setFileMode(QFileDialog::ExistingFiles);
    OpenDialog1->setNameFilter("Audio files (*.mp3 *.wma *.wav *.MP3 *.WMA *.WAV)");
  }
  return OpenDialog1;
}

bool TForm3::runStep(const char* name, const std::function<void()>& step) {
  std::string what;
  try {
    step();
    return true;
  } catch (const std::exception& e) {
    what = e.what();
    platform::debug_output((std::string(name) + ": " + what).c_str());
  } catch (...) {
    platform::debug_output((std::string(name) + ": error").c_str());
  }
  if (!displayGone_) QMessageBox::critical(this, "Orvalinta", QString::fromStdString(what));
  return false;
}

// Unlike the start-up, which guards the two loads separately, this lets an exception reach the
// caller, and a failed station load then skips the MP3 list.
void TForm3::LoadCatalogue() {
  LoadRadios();
  LoadMP3();
}

void TForm3::FormCreate() {
  // Text conversions between records and controls use Windows-1251 (platform/codepage.h).
  closingDown = false;
  initRecordBuffer();
  initTvLink();

  ProgramFolder = platform::program_folder() + "/";
  DataFolder = platform::data_folder();
  platform::ensure_folder(DataFolder);
  // What a player killed in mid-save left beside the files it writes.
  platform::remove_leftover_temporaries(DataFolder, {"settings.dat", "settings2.dat", "settings.ini", "favorites.dat",
                                                     "history.dat", "mp3.dat", "stations.chk"});
  platform::install_shipped_files(DataFolder);
  tvListPath = platform::join_path(DataFolder, "stations.tv");

  platform::ensure_folder(platform::expand_path("%USERPROFILE%/Music"));
  RecordFolder.set(platform::expand_path("%USERPROFILE%/Music/Orvalinta"));
  platform::ensure_folder(RecordFolder.get());

  genreList = read_name_list(platform::join_path(DataFolder, "genre.dat"));
  genreCount = static_cast<int>(genreList.size());
  countryList = read_name_list(platform::join_path(DataFolder, "country.dat"));
  countryCount = static_cast<int>(countryList.size());

  partnersFolder = platform::join_path(ProgramFolder, "partners");

  favoritesLoaded_ = runStep("LoadFavorites", [this] { LoadFavorites(); });
  historyLoaded_ = runStep("LoadHistory", [this] { LoadHistory(); });

  runStep("grids", [this] {
    setupGrids();
    for (QTableView* g : std::initializer_list<QTableView*>{radioGrid, historyGrid, favGrid, mp3Grid})
      g->setSelectionMode(QAbstractItemView::NoSelection);
    historyGrid->setColumnWidth(0, 180);
    historyGrid->setShowGrid(false);
    favGrid->setColumnWidth(0, 250);
    favGrid->setColumnWidth(1, 50);
    mp3Grid->setColumnWidth(0, 240);
    mp3Grid->setColumnWidth(1, 35);
  });
  runStep("pictures", [this] { loadGridPictures(); });

  runStep("LoadRadios", [this] { LoadRadios(); });
  mp3Loaded_ = runStep("LoadMP3", [this] { LoadMP3(); });

  settingsLoaded_ = runStep("LoadSettings", [this] {
    LoadSettings();
    SetColors();
  });
  // Where the settings put the recordings: what a player killed while writing one left.
  runStep("record folder", [] { recording::removeLeftoverRecordings(RecordFolder.get()); });

  runStep("audio", [this] { initAudio(); });
  audioStartupDone = true;
  if (proxyUse) runStep("audio proxy", [this] { applyAudioProxy(); });

  if (chdir(ProgramFolder.c_str()) != 0) platform::debug_output("cannot enter the program folder");

  if (updateDue != 0) runStep("updater start", [this] { startUpdaterThread(true, 10000); });

  runStep("TV list", [this] { LoadTvList(); });
  runStep("TV block", [this] { openTvBlock(); });

  countryFilter = 999;
  genreFilter = 999;
  bitrateFilter = 999;

  filterSuppressed = true;
  searchEdit->setText(qt_text(lang_lookup("Search")));
  countryEdit->setText(qt_text(lang_lookup("All country")));
  styleEdit->setText(qt_text(lang_lookup("All genres")));
  bitrateEdit->setText(qt_text(lang_lookup("All kbps")));
  filterSuppressed = false;

  const char* captions[] = {"Radio", "Favorites", "History", "MP3", "TV"};
  for (int i = 0; i < 5; ++i) formTabs->setTabText(i, qt_text(lang_lookup(captions[i])));

  messageWindow_.register_window(kClassName,
                                 [this](const platform::WindowMessage& m) { return Dispatch(m); });
}

void TForm3::FormActivate() {
  if (closingDown) return;
  for (QLineEdit* e : {countryEdit, styleEdit, bitrateEdit}) e->setCursor(Qt::PointingHandCursor);

  // Width 0 means that no position has been stored yet, so the present frame is recorded.
  // Otherwise only the position is restored here, not the size.
  if (sessionState.windowWidth == 0) {
    QRect frame = frameGeometry();
    sessionState.windowLeft = frame.x();
    sessionState.windowTop = frame.y();
    sessionState.windowHeight = frame.height();
    sessionState.windowWidth = frame.width();
  } else {
    move(sessionState.windowLeft, sessionState.windowTop);
  }
  // In compact mode the strip is no height to return to.
  if (!compactMode) normalHeight = height();

  LoadLogo();

  autoPlayPending = autoPlay;
  std::string url = last_url(sessionState);
  // Auto-play needs a stored address with a scheme and a station that is still in the catalogue; a
  // negative index skips it.
  if (autoPlay && url.find("://") != std::string::npos) {
    int index = url2ind(url.c_str());
    if (index >= 0) {
      panelRunner->hide();
      formTabs->setCurrentIndex(0);
      // radioGridDblClick takes no arguments, so the tab, the row and the three station indexes
      // have to be set before it is called.
      showCatalogueStation(index);
      currentStationIndex = index;
      selectedStation = index;
      statusRow = index;
      radioGridDblClick();
    }
  }

  DrawQualityPics();
  SetStatusText("-Orvalinta-");
}

void TForm3::FormShow() {
  if (closingDown) return;
  // Qt also tells a window minimised to the task bar that it shows (when the window manager
  // has iconified it): that window is still away.
  if (!isMinimized()) inTray = false;
  showTrayMenu();
}

void TForm3::FormClose() {
  shutdownStarted_ = true;
  closingDown = true;
  for (ui::TTimer* t : {Timer1Ra, Timer10updInfo, Timer4Search, TimerStatus}) t->setEnabled(false);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));

  if (!displayGone_) runStep("About", [this] { closeAboutForm(); });
  if (radioPlaying) runStep("stream", [this] { stopRadioForClose(); });
  if (mp3Playing) {
    mp3Playing = false;
    runStep("local file", [this] { stopLocalFileForClose(); });
  }
  if (recordingOn) runStep("recording", [this] { writeRecordingForClose(); });
  if (favoritesLoaded_) runStep("SaveFavorites", [this] { SaveFavorites(); });
  if (historyLoaded_) runStep("SaveHistory", [this] { SaveHistory(); });
  if (mp3Loaded_) runStep("SaveMP3", [this] { saveMP3ForClose(); });
  if (settingsLoaded_) runStep("SaveSettings", [this] { SaveSettings(); });

  runStep("catalogue", [this] { freeCatalogue(); });
  starPicture = QPixmap();
  recordPicture = QPixmap();
  lang_free();
  runStep("TV quit", [this] { tvQuitForClose(); });
  runStep("audio", [this] { freeAudio(); });
  countryList.clear();
  genreList.clear();
  runStep("record buffer", [this] { freeRecordBuffer(); });
  runStep("TV block", [this] { closeTvBlock(); });
  if (!displayGone_) runStep("tray", [this] { hideTrayIcon(); });

  messageWindow_.withdraw();
  platform::debug_output("closed");
  std::fflush(nullptr);
  _exit(0);
}

void TForm3::displayLost() {
  displayGone_ = true;
  // A shutdown under way goes on by itself, unless it waits in one of its boxes: then the
  // toolkit's exit ends it.
  if (!shutdownStarted_) FormClose();
}

QRect TForm3::windowFrame() {
  if (!displayGone_) lastFrame_ = frameGeometry();
  return lastFrame_;
}

std::int64_t TForm3::Dispatch(const platform::WindowMessage& message) {
  switch (message.message) {
    case platform::WM_QUERYENDSESSION:
    case kEraseBackground:
    case platform::WM_WAKE_INSTANCE:
      return handleCustomMessage(message);
    case platform::WM_CLOSE:
      // FormClose does not return, so the 0 below is reached only when a shutdown is already under
      // way.
      if (!shutdownStarted_) FormClose();
      return 0;
    default:
      return 0;
  }
}

std::int64_t TForm3::handleCustomMessage(const platform::WindowMessage& message) {
  switch (message.message) {
    case platform::WM_QUERYENDSESSION:
      // The first such message ends the process inside FormClose; only one that arrives during a
      // running shutdown gets the answer 1.
      if (!shutdownStarted_) FormClose();
      return 1;
    case kEraseBackground:
      return 1;
    case platform::WM_WAKE_INSTANCE:
      // Does the same as a click on the tray icon. During the shutdown the sender still gets 1,
      // but the window stays as it is.
      if (!closingDown) bsTrayIcon1Click();
      return 1;
    default:
      return 0;
  }
}

void TForm3::closeEvent(QCloseEvent* event) {
  // Ignored so that Qt does not hide the window by itself when a second close arrives during the
  // shutdown.
  event->ignore();
  if (!shutdownStarted_) FormClose();
}

// Runs the first activation when the window is first exposed, unless it ran already.
class TForm3::FirstExpose : public QObject {
 public:
  explicit FirstExpose(TForm3* form) : QObject(form), form_(form) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
      watched->removeEventFilter(this);
      QMetaObject::invokeMethod(form_, [form = form_] {
        if (form->activatedOnce_ || closingDown) return;
        form->activatedOnce_ = true;
        form->FormActivate();
      }, Qt::QueuedConnection);
    }
    return false;
  }

 private:
  TForm3* form_;
};

void TForm3::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FormShow();
  // The first display is the first activation, whether or not a window manager activates
  // the window (without one nothing does): the logo and the autoplay wait for it. It counts
  // once the window is on the screen, in the window manager's frame when there is one.
  if (!activatedOnce_ && windowHandle() && !firstExposeWatch_) {
    firstExposeWatch_ = new FirstExpose(this);
    windowHandle()->installEventFilter(firstExposeWatch_);
  }
}

void TForm3::changeEvent(QEvent* event) { QWidget::changeEvent(event); }

bool TForm3::event(QEvent* event) {
  if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
    windowFrame();
  } else if (event->type() == QEvent::WindowDeactivate) {
    // By now the application's active window is the one that took the focus: none
    // when the user went to another program.
    focusWentToOwnWindow_ = QApplication::activeWindow() != nullptr;
  } else if (event->type() == QEvent::WindowActivate) {
    // Coming back from another program is no activation of the form: it would restart
    // the last station, move the window back and wipe the status line each time.
    if (!activatedOnce_ || focusWentToOwnWindow_) FormActivate();
    activatedOnce_ = true;
    focusWentToOwnWindow_ = false;
  }
  return QWidget::event(event);
}

// Must run on the window thread. With playingRow at -1 there is no status cell to repaint, but the
// marquee timer is started all the same.
void TForm3::statusTextChanged() {
  if (closingDown) return;
  if (playingRow != -1) repaintStatusCell(statusRow);
  if (!TimerStatus->Enabled()) TimerStatus->setEnabled(true);
}

void TForm3::TimerStatusTimer() {
  try {
    logboxPaint();
    // A negative result means that the grid's top row may stay where it is.
    int top = pulled_top_row(radioGridTopRow(), radioGridRowCount(), pageRows);
    if (top >= 0) setRadioGridTopRow(top);
  } catch (...) {
    QMessageBox::information(this, "Orvalinta", "have caught you");
  }
}

void TForm3::logboxPaint() {
  if (closingDown || marqueeBusy_) return;
  marqueeBusy_ = true;
  int width = statusStrip->stripWidth();
  if (width > 0) {
    const QFont& font = marqueeFont_;
    MarqueeShown step{statusText(), 0, width};
    if (!marqueeMeasured_ || step.text != marqueeMeasuredText_) {
      marqueeLine_ = QString::fromStdString(platform::cp1251_to_utf8(step.text)).section('\n', 0, 0);
      QFontMetrics metrics(font);
      marqueeTextWidth_ = metrics.horizontalAdvance(marqueeLine_);
      marqueeTextHeight_ = metrics.height();
      marqueeMeasuredText_ = step.text;
      marqueeMeasured_ = true;
    }
    const QString& text = marqueeLine_;
    const int w = marqueeTextWidth_, h = marqueeTextHeight_;
    marqueeOffset_ = marquee_position(marqueeOffset_, w, width);
    step.offset = marqueeOffset_;
    // Drawn at the screen's own pixel density, or the text is scaled up into blocks.
    const qreal ratio = statusStrip->paintedRatio();
    step.ratio = ratio;
    const bool seen = isVisible() && !isMinimized();
    if (!seen) {
      marqueeShown_ = MarqueeShown{};  // drawn afresh at the first step after it shows again
    } else if (!(step == marqueeShown_)) {
      QPixmap picture(QSize(width, StatusStrip::kHeight) * ratio);
      picture.setDevicePixelRatio(ratio);
      picture.fill(QColor(0x10, 0x40, 0x64));
      QPainter p(&picture);
      p.setFont(font);
      p.setPen(Qt::white);
      p.setClipRect(QRect(QPoint(marqueeOffset_, 2), QPoint(width, h + 2)));
      p.drawText(QRect(marqueeOffset_, 2, std::max(w, width) + 1, h), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                 text);
      p.end();
      statusStrip->setPicture(picture);
      marqueeShown_ = std::move(step);
    }
  }
  --marqueeOffset_;
  marqueeBusy_ = false;
}
