// The station catalogue's part of the main window: loading, filter and search, the
// filter lists and the station grid's drawing.
#include <malloc.h>

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScrollBar>
#include <QStyle>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

#include "platform/codepage.h"
#include "platform/debug_output.h"
#include "platform/endpoints.h"
#include "platform/folders.h"
#include "player/catalogue/catalogue_grid.h"
#include "player/player_window.h"
#include "player/recording/recorder.h"
#include "player/splash.h"
#include "player/status_line.h"
#include "support/lang.h"

// Outside any namespace, as the resource macro requires.
static void init_catalogue_pictures() { Q_INIT_RESOURCE(catalogue_pictures); }

namespace {

QString qt_text(const std::string& cp1251) { return ui::cp1251_qstring(cp1251); }
std::string to8(const QString& text) { return platform::utf8_to_cp1251(text.toStdString()); }

// The clock does not follow the time of day, so setting the system clock leaves a running record
// time undisturbed. Only differences between two of its values mean anything.
std::uint64_t tick_now() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The width a list needs to show every item whole beside its vertical bar.
int widest_item_width(const QListWidget* list) {
  const QFontMetrics metrics(list->font());
  // The item delegate's text margin on either side.
  const int margin = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
  int widest = 0;
  for (int i = 0; i < list->count(); ++i) widest = std::max(widest, metrics.horizontalAdvance(list->item(i)->text()));
  return widest + margin + 2 * list->frameWidth() + list->verticalScrollBar()->sizeHint().width() + 2;
}

// The cast holds just for key events: eventFilter tests the type for ShortcutOverride or KeyPress
// first, and the && there keeps other events away from here.
bool is_enter(const QEvent* event) {
  const int key = static_cast<const QKeyEvent*>(event)->key();
  return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Routes the events of the search and filter edits, the filter list, the top panel and
// the volume slider to the window's handlers; consumes only the search edit's Enter.
class CatalogueEvents : public QObject {
 public:
  explicit CatalogueEvents(TForm3* form) : form_(form) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (closingDown) return false;
    const QEvent::Type t = event->type();
    if (watched == form_->searchEdit && (t == QEvent::ShortcutOverride || t == QEvent::KeyPress) && is_enter(event)) {
      // The edit takes its Enter before the window's Enter shortcut: the search runs at
      // once, then the window's Enter plays the first row it found.
      event->accept();
      if (t == QEvent::KeyPress) {
        form_->searchEditKeyDown(13);
        form_->FormKeyPress(13);
      }
      return true;
    }
    if (t == QEvent::MouseButtonPress) {
      if (watched == form_->countryEdit) form_->countryEditMouseDown();
      else if (watched == form_->styleEdit) form_->styleEditMouseDown();
      else if (watched == form_->bitrateEdit) form_->bitrateEditMouseDown();
      else if (watched == form_->volTrack) form_->volTrackMouseDown();
    } else if (t == QEvent::MouseButtonRelease) {
      if (watched == form_->searchEdit) form_->searchEditClick();
      else if (watched == form_->bsSkinPanel1) form_->bsSkinPanel1Click();
    } else if (t == QEvent::FocusOut && watched == form_->FilterBox) {
      // A click on the list's own scroll bar keeps the list open.
      QWidget* now = QApplication::focusWidget();
      if (!now || !form_->FilterBox->isAncestorOf(now)) form_->FilterBoxExit();
    } else if (t == QEvent::Leave && watched == form_->FilterBox) {
      form_->FilterBoxMouseLeave();
    } else if (t == QEvent::Paint && watched == form_->radioGrid->viewport()) {
      // Every repaint shows the pictures of the rows it paints, whatever refilled or
      // scrolled the grid before it; only missing ones are assigned, so this costs
      // one more paint at most.
      form_->DrawQualityPics();
    } else if (t == QEvent::Resize && watched == form_->radioGrid->viewport()) {
      // More rows may show now: they get their pictures as after a scroll.
      QMetaObject::invokeMethod(form_, [f = form_] { f->DrawQualityPics(); }, Qt::QueuedConnection);
    }
    return false;
  }

 private:
  TForm3* form_;
};

}  // namespace

void TForm3::connectCatalogue() {
  if (catalogueConnected_) return;
  catalogueConnected_ = true;
  QPalette pal = radioGrid->palette();
  pal.setColor(QPalette::Base, stationgrid::kRowColor);
  pal.setColor(QPalette::Highlight, stationgrid::kSelectionColor);
  pal.setColor(QPalette::HighlightedText, Qt::white);
  radioGrid->setPalette(pal);
  radioGrid->setStyleSheet("QTableView { background-color: #0E2331; selection-background-color: #0060AB; }");
  radioGrid->setShowGrid(false);
  radioGrid->setDefaultRowHeight(20);

  gridPainter_ = std::make_unique<stationgrid::StationGridPainter>(radioGrid);
  gridPainter_->table = &StationTable;
  gridPainter_->live = [this] { return stationGridLive(); };
  gridPainter_->isFavourite = [this](int row) { return radioInFavorites(row); };
  radioGrid->OnDrawCell = [this](QPainter& p, int c, int r, const QRect& rect, const ui::CellState& s) {
    radioGridDrawCell(p, c, r, rect, s);
  };
  radioGrid->OnGetCellColor = [this](int r, int c, QColor& f) { radioGridGetCellColor(r, c, f); };
  radioGrid->OnDrawsWholeCell = [this](int c, int r) { return gridPainter_->drawsWholeCell(c, r); };
  connect(radioGrid->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { DrawQualityPics(); });

  // The filter edits take no focus from a press, so a press on one leaves an open list its
  // focus and the press itself decides whether the list closes or switches (Tab reaches
  // them, form_keyboard.cpp).
  for (QLineEdit* e : {countryEdit, styleEdit, bitrateEdit}) e->setFocusPolicy(Qt::TabFocus);

  connect(searchEdit, &QLineEdit::textChanged, this, [this] { filterRadioWithPause(); });
  connect(FilterBox, &QListWidget::itemDoubleClicked, this, [this] { FilterBoxListBoxDblClick(); });
  catalogueEvents_ = std::make_unique<CatalogueEvents>(this);
  QObject* events = catalogueEvents_.get();
  for (QObject* o : std::initializer_list<QObject*>{searchEdit, countryEdit, styleEdit, bitrateEdit, FilterBox,
                                                     bsSkinPanel1, volTrack, radioGrid->viewport()})
    o->installEventFilter(events);
}

// ---- loading --------------------------------------------------------------------

void TForm3::LoadRadios() {
  connectCatalogue();
  ++refillGeneration_;
  radioGrid->hide();
  radioScroll->hide();
  formTabs->hide();

  CatalogueFiles files = catalogue_files(DataFolder);
  stationListPath = files.listFile;
  stationListTmpPath = list_sibling(files.listFile, ".tmp");
  stationListChkPath = list_sibling(files.listFile, ".chk");
  CatalogueInput in = read_catalogue_input(files, localListSize);
  // At start-up the main window is not shown yet: the box stands over the splash, and
  // above it, since the splash stays on top.
  QWidget* boxOwner = fmSplash && fmSplash->isVisible() ? static_cast<QWidget*>(fmSplash) : this;
  auto diagnosticBox = [boxOwner, overSplash = boxOwner != this](const QString& text) {
    QMessageBox box(QMessageBox::Information, "Orvalinta", text, QMessageBox::Ok, boxOwner);
    if (overSplash) box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
  };
  if (in.checkPresent && diagnosticMode)
    diagnosticBox(QString("stations.check loaded: %1").arg(split_text_lines(in.checkText).size()));
  in.partnerId = partner_id_from(lang_lookup("radioid"));
  in.countryList = &countryList;
  in.genreList = &genreList;
  in.playlistBase = platform::playlist_base();

  CatalogueLoadHooks hooks;
  hooks.mismatch = [diagnosticBox] {
    if (diagnosticMode) diagnosticBox("mismatch");
  };
  // The gauge is painted at most once a display frame: a load of 100,000 stations takes some
  // 50 ms, and a paint at each of its hundred steps waited for the display every time.
  hooks.rowDone = [this, painted = std::chrono::steady_clock::time_point()](int i, int count) mutable {
    std::optional<int> gauge = loadProgress_.step(i, count);
    if (!gauge || !fmSplash || !fmSplash->isVisible()) return;
    QProgressBar* bar = fmSplash->Gauge1;
    const auto now = std::chrono::steady_clock::now();
    const bool paint = now - painted >= std::chrono::milliseconds(16);
    if (!paint) bar->setUpdatesEnabled(false);  // the bar repaints itself on some steps
    bar->setValue(*gauge);
    if (!paint) bar->setUpdatesEnabled(true);
    fmSplash->raise();
    fmSplash->setFocus();
    if (!paint) return;
    painted = now;
    // Only the gauge changed: repainting it alone shows the same at a third of the cost.
    bar->repaint();
  };
  // The old table goes first, so that two tables are never held at once; the grid is
  // hidden and its rows read the freed table as empty until the refill.
  StationTable = StationRows();
  stationTableLoaded = false;
  CatalogueLoad load = build_catalogue(in, BitrateList, hooks);
  in = CatalogueInput();  // the file texts go before the grid is filled

  StationTable = std::move(load.table);
  stationTableLoaded = true;
  stationCount = load.stationCount;
  specialRowCount = load.specialRowCount;
  partnerId = load.partnerId;

  radioGrid->setColumnCount(cataloguegrid::kColumns);
  // The partner row and the user rows show no city after a load.
  cataloguegrid::fill_whole_catalogue(*radioGrid->cellsModel(), StationTable, specialRowCount, false);
  radioScroll->setMaximum(stationCount);
  gridPainter_->stationCount = stationCount;
  gridPainter_->nothingFound = lang_lookup("Nothing found");
  playingRow = -1;

  // The file texts and the old table were large: hand their pages back at once.
  malloc_trim(0);

  radioGrid->show();
  radioScroll->show();
  formTabs->show();
  SetStatusText("-Orvalinta-");
}

// A step for shutdown, not for a reload: connectCatalogue gives the painter its table once and
// returns early afterwards. The new generation number also stops a pass that is still running.
void TForm3::freeCatalogue() {
  ++refillGeneration_;
  StationTable = StationRows();
  stationTableLoaded = false;
  stationCount = 0;
  BitrateList.clear();
  if (gridPainter_) gridPainter_->table = nullptr;
}

void TForm3::loadGridPictures() {
  recordPicture = QPixmap(QString::fromStdString(platform::join_path(DataFolder, "record.png")));
  // Pictures compiled into a static library are not found under ":/" until their resource is
  // registered, so this comes before starPicture is read.
  init_catalogue_pictures();
  starPicture = QPixmap(":/favorites_star0");
  if (gridPainter_) {
    gridPainter_->starPicture = starPicture;
    gridPainter_->recordPicture = recordPicture;
  }
}

// Fills column 0 for the rows in view alone. A refill, a scroll or a resize brings other rows into
// view and needs another call. The nothing-found row has no station and is left as it is.
void TForm3::DrawQualityPics() {
  if (closingDown || !gridPainter_ || gridPainter_->showsNothingFound()) return;
  if (!checkPicturesLoaded_) {
    // Read once and kept; a missing file is told once and its rows stay without a picture.
    checkPicturesLoaded_ = true;
    // The place in this array is the check state of a station; state 0 has no picture and its slot
    // stays empty.
    const char* names[4] = {nullptr, "ok.png", "bad.png", "users.png"};
    for (int k = 1; k < 4; ++k) {
      std::string path = platform::join_path(DataFolder, names[k]);
      checkPictures_[k] = QPixmap(QString::fromStdString(path));
      if (checkPictures_[k].isNull()) platform::debug_output(("cannot read the picture " + path).c_str());
    }
  }
  // The fully visible rows: scrolled to its end, the grid shows its last row flush with
  // the bottom and the row above the first one only in part.
  int top = radioGrid->topRow();
  // With rows 20 pixels high, a first row that starts at -8 shows just its lower 12 pixels; it is
  // skipped and the next one becomes the top.
  if (radioGrid->rowViewportPosition(top) < 0) ++top;
  const int visible = radioGrid->visibleRowCount();
  for (int row = top; row < top + visible && row < radioGrid->rowCount(); ++row) {
    std::string_view indexText = radioGrid->cell(3, row);
    const int index = leading_number(indexText);
    // Column 3 carries the station index as text. An empty text reads as 0, which can be a real
    // station, so emptiness is tested separately.
    if (!StationTable.contains(index) || indexText.empty()) continue;
    int state = StationTable.codes(index).checkState;
    if (state < 1 || state > 3) continue;
    const QPixmap& picture = checkPictures_[state];
    const QPixmap* held = radioGrid->cellsModel()->picture(0, row);
    if (picture.isNull()) {
      if (held) radioGrid->cellsModel()->clearPicture(0, row);
    } else if (!held || held->cacheKey() != picture.cacheKey()) {
      // Copies of a pixmap share its cache key, so equal keys mean that the right picture is
      // already there and the cell need not be written.
      radioGrid->cellsModel()->setPicture(0, row, picture);
    }
  }
}

void TForm3::LoadLogo() { loadGridLogo(); }

std::string TForm3::stationNameOf(int index) const {
  return std::string(StationTable.text(index, StationText::Name));
}

std::string TForm3::stationIdOf(int index) const { return std::string(StationTable.text(index, StationText::Id)); }

// ---- lookups --------------------------------------------------------------------

int TForm3::url2ind(const char* text) {
  // A miss leaves the last URL and station as they were. The kept URL is the one that
  // repaintPlayingCells looks for in the grid.
  if (!text) return -1;
  int index = station_for_url(StationTable, text);
  if (index != -1) {
    set_last_url(sessionState, text);
    sessionState.lastStationIndex = index;
  }
  return index;
}

int TForm3::name2ind(const char* text) { return text ? station_for_name(StationTable, text) : -1; }

// ---- grid rows and scrolling ----------------------------------------------------

void TForm3::showCatalogueStation(int index) {
  // The index serves as a row number, which fits while the grid shows the whole catalogue, where
  // row j is station j.
  if (index < 0 || index >= radioGrid->rowCount()) return;
  radioGrid->setTopRow(index);
  radioGrid->setSelectedRow(index);
  radioGrid->showSelection = true;
}

void TForm3::repaintStatusCell(int row) { radioGrid->repaintCell(0, row); }

int TForm3::radioGridTopRow() const { return radioGrid->topRow(); }

int TForm3::radioGridRowCount() const { return radioGrid->rowCount(); }

void TForm3::setRadioGridTopRow(int row) { radioGrid->setTopRow(row); }

// ---- filter and search ----------------------------------------------------------

void TForm3::Timer4SearchTimer() {
  // The pass the start-up runs refills the grid behind the tab the settings restored; a
  // pass that the user's typing starts shows the Radio tab.
  keepTab_ = std::exchange(startupPassPending_, false);
  filterRadio();
  keepTab_ = false;
}

void TForm3::showRadioTab() {
  if (!keepTab_) formTabs->setCurrentIndex(0);
}

void TForm3::ResetFilter() {
  ++refillGeneration_;
  panelRunner->hide();
  showRadioTab();
  filterActive = false;
  countryFilter = genreFilter = bitrateFilter = kFilterAll;
  filterSuppressed = true;
  if (stationTableLoaded)
    cataloguegrid::fill_whole_catalogue(*radioGrid->cellsModel(), StationTable, specialRowCount, true);
  radioScroll->setMaximum(radioGrid->rowCount() + 1);
  searchEdit->setText(QString());
  bitrateEdit->setText(qt_text(lang_lookup("All kbps")));
  styleEdit->setText(qt_text(lang_lookup("All genres")));
  countryEdit->setText(qt_text(lang_lookup("All country")));
  filterSuppressed = false;
  filterActive = false;
}

void TForm3::filterRadioWithPause() {
  if (filterSuppressed) return;
  startupPassPending_ = keepTab_ = false;
  Timer4Search->setEnabled(false);
  Timer4Search->setInterval(300);
  Timer4Search->setEnabled(true);
  Timer4Search->setTag(Timer4Search->Tag() + 1);
}

void TForm3::filterRadio() {
  Timer4Search->setEnabled(false);
  Timer4Search->setTag(0);
  if (filterSuppressed || closingDown) return;
  // Any pass that is running now stops and writes nothing more.
  const unsigned generation = ++refillGeneration_;
  filterActive = true;
  radioGrid->setEnabled(true);
  radioGrid->setVisible(true);

  const CatalogueFilters filters{countryFilter, genreFilter, bitrateFilter};
  const std::string text = to8(searchEdit->text());
  const std::string placeholder = lang_lookup("Search");
  if (is_reset_search(filters, text, placeholder)) {
    filterActive = false;
    ResetFilter();
    DrawQualityPics();
    return;
  }
  const SearchPlan plan = plan_search(text, placeholder);
  if (plan.nameTest) {
    std::memset(viewState.searchText, 0, sizeof viewState.searchText);
    std::memcpy(viewState.searchText, plan.searchText.data(), plan.searchText.size());
  }
  if (!stationTableLoaded || Timer4Search->Tag() != 0) return;

  const int listed = list_number_station(plan.number, specialRowCount, stationCount);
  if (listed >= 0) {
    showRadioTab();
    cataloguegrid::fill_pass_rows(*radioGrid->cellsModel(), StationTable, specialRowCount, {listed});
    radioScroll->setMaximum(radioGrid->rowCount() - 1);
    radioScroll->setValue(0);
    playingRow = -1;
    DrawQualityPics();
    return;
  }

  showRadioTab();
  StationMatcher matcher(filters, BitrateList, plan.searchText, plan.nameTest && plan.number == 0);
  // Pending events run during the pass: a key press stops it, and a refill from another
  // handler makes it give up the grid.
  // Events run every 2048 stations: some tens of microseconds of the pass apart, so a
  // key press still stops it at once while looking costs the pass little.
  FilterPass pass = run_filter_pass(
      StationTable, matcher,
      [&] {
        QCoreApplication::processEvents();
        return refillGeneration_ == generation && Timer4Search->Tag() == 0 && !closingDown;
      },
      2048);
  if (refillGeneration_ != generation || closingDown) return;
  if (pass.stations.empty() && !pass.stopped)
    cataloguegrid::fill_nothing_found(*radioGrid->cellsModel(), lang_lookup("Nothing found"));
  else
    cataloguegrid::fill_pass_rows(*radioGrid->cellsModel(), StationTable, specialRowCount, pass.stations);
  if (pass.stopped) {
    radioScroll->setMaximum(radioGrid->rowCount() - 1);
    DrawQualityPics();
    return;
  }
  DrawQualityPics();
  radioScroll->setMaximum(radioGrid->rowCount() - 1);
  radioScroll->setValue(0);
  playingRow = -1;
}

void TForm3::searchEditClick() {
  // The placeholder goes at the first click alone; later clicks must not wipe what was typed. The
  // clearing itself is no search, hence the suppression.
  if (!placeholderCleared) {
    filterSuppressed = true;
    searchEdit->setText(QString());
    filterSuppressed = false;
    placeholderCleared = true;
  }
  radioScroll->setMaximum(radioGrid->rowCount());
  favScroll->setMaximum(favGrid->rowCount() - pageRows);
  historyScroll->setMaximum(historyGrid->rowCount() - pageRows);
  mp3Scroll->setMaximum(mp3Grid->rowCount() - pageRows);
}

// 13 is the Enter code that eventFilter hands over; Qt's own key values are different numbers. The
// search starts without the 300 ms wait.
void TForm3::searchEditKeyDown(int key) {
  if (key == Qt::Key_Return || key == Qt::Key_Enter || key == 13) filterRadio();
}

// ---- filter lists ---------------------------------------------------------------

void TForm3::countryEditMouseDown() { countryEditClick(); }
void TForm3::styleEditMouseDown() { styleEditClick(); }
void TForm3::bitrateEditMouseDown() { bitrateEditClick(); }
void TForm3::countryEditClick() { openFilterList(FilterListKind::Country); }
void TForm3::styleEditClick() { openFilterList(FilterListKind::Genre); }
void TForm3::bitrateEditClick() { openFilterList(FilterListKind::Bitrate); }

void TForm3::openFilterList(FilterListKind kind) {
  if (closingDown) return;
  const int tag = static_cast<int>(kind);
  if (FilterBox->isVisible() && FilterBox->property("Tag").toInt() == tag) {
    FilterBox->hide();
    return;
  }
  FilterBox->hide();
  QLineEdit* edit = kind == FilterListKind::Country ? countryEdit : kind == FilterListKind::Genre ? styleEdit : bitrateEdit;
  if (kind == FilterListKind::Country) MakecountryEdit();
  else if (kind == FilterListKind::Genre) MakestyleEdit();
  else MakebitrateEdit();
  // The edits may sit in a layout inside DownPanel: their place relative to it.
  const QPoint inPanel = edit->mapTo(DownPanel, QPoint(0, 0));
  const QPoint panel = DownPanel->mapTo(this, QPoint(0, 0));
  BoxPlace place = filter_box_place(kind, panel.x(), panel.y(), {inPanel.x(), inPanel.y(), edit->width()});
  if (kind != FilterListKind::Bitrate) {
    // Long names with their counts ("Bosnia and Herzegovina  -  12") are shown whole: the
    // list grows to its longest item, as far as the window's width allows, and keeps
    // its edge on the side the rule gives it (the country list its left, the genre list
    // its middle).
    const int wanted = std::min(std::max(place.width, widest_item_width(FilterBox)), width());
    if (kind == FilterListKind::Genre) place.left -= (wanted - place.width) / 2;
    place.width = wanted;
    place.left = std::clamp(place.left, 0, width() - place.width);
  }
  FilterBox->setGeometry(place.left, place.top, place.width, std::max(0, place.height));
  FilterBox->show();
  FilterBox->raise();
  FilterBox->setFocus();
  if (FilterBox->count() > 0) FilterBox->setCurrentRow(0);
}

// The order of the items is relied on later: row 0 is the entry for all, and row k stands for line
// k - 1 of the country or genre list. The tag has to match the content, as the double click
// decides by it which filter to set.
void TForm3::fillFilterBox(const std::vector<std::string>& items, FilterListKind kind) {
  FilterBox->clear();
  for (const std::string& item : items) FilterBox->addItem(qt_text(item));
  FilterBox->setProperty("Tag", static_cast<int>(kind));
}

void TForm3::MakeCntC() {
  countryCounts = count_stations(StationTable, BitrateList, {countryFilter, genreFilter, bitrateFilter},
                                 CountBy::Country, to8(searchEdit->text()), lang_lookup("Search"));
}

void TForm3::MakeCntG() {
  genreCounts = count_stations(StationTable, BitrateList, {countryFilter, genreFilter, bitrateFilter},
                               CountBy::Genre, to8(searchEdit->text()), lang_lookup("Search"));
}

void TForm3::MakecountryEdit() {
  MakeCntC();
  fillFilterBox(filter_list_items(lang_lookup("All country"), countryList, countryCounts), FilterListKind::Country);
}

void TForm3::MakestyleEdit() {
  MakeCntG();
  fillFilterBox(filter_list_items(lang_lookup("All genres"), genreList, genreCounts), FilterListKind::Genre);
}

void TForm3::MakebitrateEdit() {
  fillFilterBox(bitrate_list_items(lang_lookup("All kbps")), FilterListKind::Bitrate);
}

void TForm3::FilterBoxListBoxDblClick() {
  if (closingDown) return;
  // Up while the choice is taken over; each way out of this function has to lower it again, or
  // later typing would start no search.
  filterSuppressed = true;
  const int item = FilterBox->currentRow();
  if (item < 0 || !FilterBox->currentItem() || !FilterBox->currentItem()->isSelected()) {
    FilterBox->hide();
    filterSuppressed = false;
    return;
  }
  auto line = [](const std::vector<std::string>& list, int k) {
    return k >= 0 && k < static_cast<int>(list.size()) ? list[static_cast<size_t>(k)] : std::string();
  };
  switch (FilterBox->property("Tag").toInt()) {
    case static_cast<int>(FilterListKind::Country):
      // Row 0 means no filter; row 3 means code 2, the third line of countryList.
      countryFilter = item == 0 ? kFilterAll : item - 1;
      FilterBox->hide();
      countryEdit->setText(qt_text(item == 0 ? std::string(lang_lookup("All country")) : line(countryList, item - 1)));
      break;
    case static_cast<int>(FilterListKind::Genre):
      genreFilter = item == 0 ? kFilterAll : item - 1;
      FilterBox->hide();
      styleEdit->setText(qt_text(item == 0 ? std::string(lang_lookup("All genres")) : line(genreList, item - 1)));
      break;
    case static_cast<int>(FilterListKind::Bitrate):
      bitrateFilter = item == 0 ? kFilterAll : item - 1;
      FilterBox->hide();
      bitrateEdit->setText(FilterBox->currentItem()->text());
      break;
    default:
      FilterBox->hide();
      filterSuppressed = false;
      return;
  }
  filterSuppressed = false;
  // Lets the box vanish from the screen before the search keeps the thread busy. A handler that
  // runs here may open it again, and then it is hidden once more.
  do {
    FilterBox->hide();
    QCoreApplication::processEvents();
  } while (FilterBox->isVisible() && !closingDown);
  if (panelRunner->isVisible()) panelRunner->hide();
  const CatalogueFilters filters{countryFilter, genreFilter, bitrateFilter};
  if (is_reset_search(filters, to8(searchEdit->text()), lang_lookup("Search")))
    ResetFilter();
  else
    filterRadio();
}

void TForm3::FilterBoxExit() { FilterBox->hide(); }

// Moving the mouse off the list leaves it open; a loss of focus closes it.
void TForm3::FilterBoxMouseLeave() {}

// Taking the focus to the tabs also closes an open filter list, through its FocusOut event. Hidden
// tabs, as during a load, are passed over.
void TForm3::bsSkinPanel1Click() {
  if (formTabs->isVisible()) formTabs->setFocus();
}

void TForm3::volTrackMouseDown() {
  if (formTabs->isVisible()) formTabs->setFocus();
}

// ---- station grid drawing -------------------------------------------------------

stationgrid::LiveState TForm3::stationGridLive() const {
  stationgrid::LiveState s;
  s.closingDown = closingDown;
  s.radioPlaying = radioPlaying;
  s.channelActive = radioPlaying && streamOpen;
  const recording::Recorder& rec = recording::recorder();
  s.recordingOn = recordingOn || rec.recordingOn;
  s.recordFileOpen = rec.recordFileOpen;
  s.recordStartTick = rec.recordStartTick;
  s.currentStationIndex = currentStationIndex;
  s.statusRow = statusRow;
  s.playingRow = playingRow;
  s.statusText = statusText();
  s.now = tick_now();
  // Comes last, so the playback side can replace what was set above.
  if (playbackDrawState) playbackDrawState(s);
  return s;
}

void TForm3::radioGridDrawCell(QPainter& painter, int column, int row, const QRect& rect,
                               const ui::CellState& state) {
  if (gridPainter_) gridPainter_->drawCell(painter, column, row, rect, state);
}

void TForm3::radioGridGetCellColor(int row, int column, QColor& font) {
  if (gridPainter_) gridPainter_->cellColor(row, column, font);
}

void TForm3::repaintPlayingCells() {
  if (closingDown) return;
  if (playingRow == -1) {
    // A grid that did not show the URL is not searched again until its text or the URL changes.
    const std::string url = last_url(sessionState);
    const std::uint64_t writes = radioGrid->cellsModel()->writeCount();
    if (url != playingRowMissUrl_ || writes != playingRowMissWrites_) {
      for (int row = 0; row < radioGrid->rowCount() && !url.empty(); ++row)
        if (radioGrid->cell(4, row) == url) {
          playingRow = row;
          break;
        }
      if (playingRow == -1) {
        playingRowMissUrl_ = url;
        playingRowMissWrites_ = writes;
      } else {
        playingRowMissUrl_.clear();
      }
    }
  }
  if (formTabs->currentIndex() == 0 && gridPainter_) {
    const stationgrid::LiveState live = stationGridLive();
    auto refresh = [&](int row) {
      if (row == -1 || row >= radioGrid->rowCount()) return;
      const std::optional<QRect> area = gridPainter_->tickArea(row, radioGrid->cellRect(1, row), live);
      if (!area) radioGrid->repaintRow(row);
      else if (!area->isEmpty() && area->intersects(radioGrid->viewport()->rect())) radioGrid->viewport()->update(*area);
    };
    refresh(playingRow);
    if (currentStationIndex != playingRow) refresh(currentStationIndex);
    gridPainter_->tickDone(live);
  }
  if (formTabs->currentIndex() == 1) {
    for (int row = 0; row < favGrid->rowCount(); ++row) {
      const QTableWidgetItem* item = favGrid->item(row, 2);
      bool ok = false;
      const int index = item ? item->text().toInt(&ok) : 0;
      if (ok && index == currentStationIndex) {
        favGrid->viewport()->update(QRect(0, favGrid->rowViewportPosition(row), favGrid->viewport()->width(),
                                          favGrid->rowHeight(row)));
        break;
      }
    }
  }
  const recording::Recorder& rec = recording::recorder();
  if ((recordingOn || rec.recordingOn) && rec.recordFileOpen && mp3Grid->rowCount() > 0) {
    const auto secs = static_cast<std::uint64_t>(tick_now() - rec.recordFileStartTick) / 1000;
    const QString text = QString::fromStdString(stationgrid::clock_text(secs));
    if (QTableWidgetItem* item = mp3Grid->item(0, 1)) item->setText(text);
    else mp3Grid->setItem(0, 1, new QTableWidgetItem(text));
  }
}

void TForm3::repaintPlayingRadio() {
  // Widgets may be touched in the window's own thread alone, so the call is queued to it.
  // closingDown is read when the call arrives, as the shutdown may begin in between.
  QMetaObject::invokeMethod(
      this, [this] {
        if (!closingDown) radioGrid->viewport()->update();
      },
      Qt::QueuedConnection);
}
