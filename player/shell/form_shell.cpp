// The window shell's part of the main window: tray icon and menu, moving, compact mode
// and layout, the lists' scrolling, the station popup and site links, the lists' logo,
// About and Options.
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDesktopServices>
#include <QHeaderView>
#include <QImageReader>
#include <QLayout>
#include <QMouseEvent>
#include <QScreen>
#include <QUrl>
#include <QWindow>

#include "platform/codepage.h"
#include "platform/debug_output.h"
#include "platform/folders.h"
#include "platform/process_start.h"
#include "player/shell/about_form.h"
#include "player/shell/grid_logo.h"
#include "player/shell/grid_scroll.h"
#include "player/shell/options_form.h"
#include "player/player_window.h"
#include "player/shell/shell_menus.h"
#include "player/shell/site_links.h"
#include "player/shell/window_layout.h"
#include "support/lang.h"
#include "ui/grid_background.h"
#include "ui/skin.h"
#include "ui/tray_icon.h"
#include "ui/whole_rows.h"

namespace {

// Decodes Windows-1251 text for Qt by way of UTF-8; null gives an empty string.
QString qt_text(const char* cp1251) { return QString::fromStdString(platform::cp1251_to_utf8(cp1251 ? cp1251 : "")); }

// Routes the window's and its panels' events to the shell's handlers.
class ShellEvents : public QObject {
 public:
  // Being a child of the form, the filter is destroyed with it, so form_ needs no check.
  explicit ShellEvents(TForm3* form) : QObject(form), form_(form) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress: {
        // A press the panel ignores goes on to the window: one press, one move.
        const auto stamp = static_cast<QMouseEvent*>(event)->timestamp();
        const bool moving = stamp == moveStamp_ && stamp != 0;
        if (watched == form_) {
          if (!moving) form_->FormMouseDown();
        } else if (watched == form_->bsSkinPanel1 || watched == form_->findChild<QWidget*>("statusStrip")) {
          // The press is the panel's whatever the button: a right press opens the tray
          // menu, and a move started by it would take the pointer away from that menu.
          moveStamp_ = stamp;
          if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) form_->logboxMouseDown();
        } else if (watched == form_->radioScroll) {
          form_->radioScrollMouseDown();
        } else if (watched == form_->favScroll) {
          form_->listScrollMouseDown(form_->favGrid, form_->favScroll);
        } else if (watched == form_->historyScroll) {
          form_->listScrollMouseDown(form_->historyGrid, form_->historyScroll);
        } else if (watched == form_->mp3Scroll) {
          form_->listScrollMouseDown(form_->mp3Grid, form_->mp3Scroll);
        } else if (watched == form_->FenScroll) {
          form_->listScrollMouseDown(form_->FenGrid, form_->FenScroll);
        }
        break;
      }
      case QEvent::Resize:
        if (watched == form_) {
          form_->keepNormalBounds();
          form_->FormResize();
        } else if (auto* grid = qobject_cast<QTableView*>(watched->parent())) {
          form_->layoutGridColumns(grid);
        }
        break;
      case QEvent::Move:
        if (watched == form_) form_->keepNormalBounds();
        break;
      case QEvent::WindowStateChange:
        if (watched == form_) {
          const bool maximized = form_->isMaximized();
          if (maximized && !windowMaximized) form_->skinFormMaximize();
          else if (!maximized && windowMaximized) form_->skinFormRestore();
        }
        break;
      default:
        break;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  TForm3* form_;
  quint64 moveStamp_ = 0;
};

// The layout functions work on a copy of these three values, and keep_shell_state writes the
// changed copy back. The order here must match the fields of ShellState.
shell::ShellState shell_state() { return shell::ShellState{compactMode, windowMaximized, normalHeight}; }
void keep_shell_state(const shell::ShellState& s) {
  compactMode = s.compactMode;
  windowMaximized = s.windowMaximized;
  normalHeight = s.normalHeight;
}

// Runs a bar's arrow as a handler of its own: the bar itself does not move.
void bind_arrows(QScrollBar* bar, QObject* context, std::function<void()> rowDown, std::function<void()> rowUp) {
  // Qt emits actionTriggered after it has moved the slider position but before the value follows.
  // Setting the position back to the value therefore cancels the step, no valueChanged comes, and
  // only rowDown or rowUp acts. Dragging and paging are left to the bar.
  QObject::connect(bar, &QAbstractSlider::actionTriggered, context, [bar, rowDown, rowUp](int action) {
    if (action != QAbstractSlider::SliderSingleStepAdd && action != QAbstractSlider::SliderSingleStepSub) return;
    bar->setSliderPosition(bar->value());
    if (action == QAbstractSlider::SliderSingleStepAdd) rowDown();
    else rowUp();
  });
}

}  // namespace

// ---- start-up -------------------------------------------------------------------

void TForm3::setupGrids() {
  if (!shellOpen) shellOpen = [](const std::string& url) { return QDesktopServices::openUrl(QUrl(QString::fromStdString(url))); };
  if (!startProgram) startProgram = platform::start_detached;

  // The tray icon: shown at all times, left click toggles, right click the tray menu.
  ui::TrayIcon* tray = bsTrayIcon1;
  tray->setHint("Orvalinta");
  tray->setPopupMenu(bsSkinPopupMenu1);
  connect(tray, &ui::TrayIcon::clicked, this, [this] {
    if (!closingDown) bsTrayIcon1Click();
  });
  connect(bsSkinPopupMenu1, &QMenu::aboutToShow, this, [this] {
    if (!closingDown) bsSkinPopupMenu1Popup();
  });
  // A window hidden in a notification area that goes away could never be brought back:
  // it is minimised then, as "Hide" does without a tray host.
  connect(tray, &ui::TrayIcon::hostChanged, this, [this](bool available) {
    if (!available && !closingDown && inTray && isHidden()) showMinimized();
  });
  tray->showIcon();
  setWindowIcon(ui::program_icon());

  // Panels, toggle and filter fields of the skinned window.
  bsSkinPanel1->setProperty("skinPanel", true);
  DownPanel->setProperty("skinPanel", true);
  bsSkinButton1->setText(QString());
  bsSkinButton1->setFixedSize(73, 13);
  ui::set_skin_element(bsSkinButton1, shell::kToggleNormal);
  connect(bsSkinButton1, &QPushButton::clicked, this, [this] { bsSkinButton1Click(); });
  // The panel's fields are placed by FormResize: the search field on top, the filter
  // fields in one row at a top of 23.
  for (QLineEdit* e : {searchEdit, countryEdit, styleEdit, bitrateEdit}) {
    if (QLayout* l = DownPanel->layout()) l->removeWidget(e);
    for (QLayout* inner : DownPanel->findChildren<QLayout*>()) inner->removeWidget(e);
    e->setFixedHeight(e == searchEdit ? 20 : 21);
  }

  auto* events = new ShellEvents(this);
  const QList<QObject*> watched = {this,      bsSkinPanel1, findChild<QWidget*>("statusStrip"),
                                   radioScroll, favScroll,  historyScroll, mp3Scroll, FenScroll,
                                   radioGrid->viewport(), favGrid->viewport(), historyGrid->viewport(),
                                   mp3Grid->viewport(), FenGrid->viewport()};
  for (QObject* o : watched)
    if (o) o->installEventFilter(events);

  // The lists' bars and grids.
  for (QScrollBar* bar : {radioScroll, favScroll, historyScroll, mp3Scroll, FenScroll}) {
    bar->setRange(0, 560);
    bar->setValue(0);
    bar->setSingleStep(1);
    bar->setPageStep(16);
    bar->setFixedWidth(12);
  }
  for (QTableView* g : std::initializer_list<QTableView*>{radioGrid, favGrid, historyGrid, mp3Grid, FenGrid}) {
    g->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    g->horizontalHeader()->setMinimumSectionSize(0);
    ui::keep_whole_top_row(g);
  }

  connect(radioScroll, &QScrollBar::valueChanged, this, [this] { radioScrollChange(); });
  connect(radioScroll, &QScrollBar::sliderReleased, this, [this] { radioScrollLastChange(); });
  bind_arrows(radioScroll, this, [this] { radioScrollDownButtonClick(); }, [this] { radioScrollUpButtonClick(); });
  connect(favScroll, &QScrollBar::valueChanged, this, [this] { favScrollChange(); });
  connect(historyScroll, &QScrollBar::valueChanged, this, [this] { historyScrollChange(); });
  connect(mp3Scroll, &QScrollBar::valueChanged, this, [this] { mp3ScrollChange(); });
  connect(FenScroll, &QScrollBar::valueChanged, this, [this] { FenScrollChange(); });
  const std::pair<QTableWidget*, QScrollBar*> lists[] = {
      {favGrid, favScroll}, {historyGrid, historyScroll}, {mp3Grid, mp3Scroll}, {FenGrid, FenScroll}};
  for (auto [grid, bar] : lists) {
    bind_arrows(bar, this, [this, grid = grid] { listScrollDownButtonClick(grid); },
                [this, grid = grid] { listScrollUpButtonClick(grid); });
    if (grid != FenGrid) {
      connect(grid, &QTableWidget::itemSelectionChanged, this,
              [this, grid = grid, bar = bar] { listGridSelectionChanged(grid, bar); });
      connect(grid, &QTableWidget::cellClicked, this, [this, grid = grid] { listGridClick(grid); });
    }
  }
  connect(radioGrid, &ui::StringGrid::cellClicked, this, [this] { radioGridClick(); });
  for (QTableView* g : std::initializer_list<QTableView*>{radioGrid, favGrid, historyGrid, mp3Grid}) {
    connect(g->verticalScrollBar(), &QScrollBar::valueChanged, this, [this, g] { scrollBack(g); });
    connect(g->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this, g] { scrollBack(g); });
  }
  connect(formTabs, &QTabWidget::currentChanged, this, [this] { formTabsChange(); });

  // The top panel stands for the skinned caption, whose system menu is the tray menu: a
  // right click on it opens that menu on every desktop, tray host or not.
  for (QWidget* panel : {static_cast<QWidget*>(bsSkinPanel1), findChild<QWidget*>("statusStrip")}) {
    if (!panel) continue;
    panel->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(panel, &QWidget::customContextMenuRequested, this, [this, panel](const QPoint& pos) {
      if (!closingDown) bsSkinPopupMenu1->popup(panel->mapToGlobal(pos));
    });
  }

  radioGrid->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(radioGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    radioGridRightClickCell(radioGrid->rowAt(pos.y()), radioGrid->columnAt(pos.x()));
  });
  connectKeyboard();
}

// ---- tray icon and tray menu ----------------------------------------------------

void TForm3::showTrayMenu() {
  // The state is collected anew for each opening, so the entries show what holds at that moment.
  // The chosen command comes back with the number stored in its action, which startRecord and
  // gotoSite take as their argument.
  shell::TrayMenuState s;
  s.inTray = inTray;
  s.stayOnTop = windowFlags() & Qt::WindowStaysOnTopHint;
  s.radioPlaying = radioPlaying;
  s.recordButtonDown = bsSkinButton6->isChecked();
  s.diagnosticMode = diagnosticMode;
  shell::fill_menu(bsSkinPopupMenu1, shell::tray_menu_entries(s), [this](shell::MenuCommand c, QAction* a) {
    // Asked again at the click, since closing may have begun while the menu was open.
    if (closingDown) return;
    const int tag = a->data().toInt();
    using C = shell::MenuCommand;
    switch (c) {
      case C::ShowRadio: showRadio(); break;
      case C::HideRadio: hideRadio(); break;
      case C::ToggleAlwaysOnTop: toggleAlwaysOnTop(); break;
      case C::Stop: bsSkinButton5Click(); break;
      case C::Play: playButtonClick(); break;
      case C::StartRecord: startRecord(tag); break;
      case C::AddRadio: addRadio(); break;
      case C::Options: OptionsForm(); break;
      case C::GotoSite: gotoSite(tag); break;
      case C::Update: updateProgramBackground(); break;
      case C::UpdateStationsList: updateStationsList(); break;
      case C::ShowStationsList: showStationsList(); break;
      case C::OpenCommonMp3Folder: openRadioMp3Folder(); break;
      case C::About: showAbout(); break;
      case C::Exit: closeButtonClick(); break;
      default: break;
    }
  });
}

void TForm3::bsSkinPopupMenu1Popup() {
  // Closing the About first ends its modal loop, so the commands of the menu act on a main window
  // that is no longer blocked.
  closeAboutForm();
  showTrayMenu();
}

void TForm3::bsTrayIcon1Click() {
  // A window minimised by the window manager's own button is away as well.
  if (inTray || isMinimized() || isHidden()) {
    showNormal();
    raise();
    activateWindow();
    inTray = false;
  } else {
    minimizeButtonClick();
    inTray = true;
  }
}

void TForm3::showRadio() {
  show();
  // Also undoes the minimised state that minimizeButtonClick uses without a tray host. A maximised
  // window is returned to normal size as well, which reaches skinFormRestore through ShellEvents.
  showNormal();
  raise();
  activateWindow();
  inTray = false;
}

void TForm3::hideRadio() { minimizeButtonClick(); }

void TForm3::minimizeButtonClick() {
  // Set before the window goes, because the hostChanged handler looks at this flag to decide
  // whether a hidden window must be brought back as a minimised one.
  inTray = true;
  // Without a tray host nothing could bring a hidden window back: it is minimised then.
  if (ui::TrayIcon::hostAvailable())
    hide();
  else
    showMinimized();
}

void TForm3::skinFormMinimizeToTray() { inTray = true; }

void TForm3::setIconText(const char* text) {
  // Null keeps the tooltip shown so far.
  if (!text) return;
  bsTrayIcon1->setToolTip(qt_text(text));
}

void TForm3::showTrayBalloon(const char* title, const char* text, int kind) {
  using K = ui::TrayIcon::BalloonKind;
  // Kinds 1, 2 and 3 select information, warning and error; any other number shows no icon kind. A
  // null title or text becomes empty through qt_text.
  const K k = kind == 1 ? K::Info : kind == 2 ? K::Warning : kind == 3 ? K::Error : K::None;
  bsTrayIcon1->showBalloon(qt_text(title), qt_text(text), k);
}

void TForm3::closeAboutForm() {
  // FormA is not cleared here: close ends the exec call in showAbout, which then sets it to null.
  if (FormA) FormA->close();
}

void TForm3::hideTrayIcon() {
  bsTrayIcon1->hideIcon();
}

// ---- window shell ---------------------------------------------------------------

void TForm3::FormMouseDown() {
  if (closingDown) return;
  logboxMouseDown();
}

void TForm3::logboxMouseDown() {
  // A widget that holds the mouse grab would compete with the window manager for the pointer
  // during the move.
  if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
  // The window manager moves the window with the mouse until the button is released.
  if (QWindow* w = windowHandle()) w->startSystemMove();
}

int TForm3::maximizedHeight() const {
  // What the window manager gives a maximised window: the work area (the screen less the
  // panels) less the window's own frame.
  const int workArea = screen() ? screen()->availableGeometry().height() : height();
  return workArea - (frameGeometry().height() - geometry().height());
}

void TForm3::keepNormalBounds() {
  if (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) return;
  if (geometry() == recentBounds_) return;
  previousBounds_ = recentBounds_;
  recentBounds_ = geometry();
}

void TForm3::bsSkinButton1Click() {
  if (formTabs->isVisible()) formTabs->setFocus();
  shell::ShellState s = shell_state();
  const shell::HeightChange h = shell::compact_toggle(s, height(), maximizedHeight());
  keep_shell_state(s);
  resize(width(), h.height);
  ui::set_skin_element(bsSkinButton1, h.toggleSkin);
}

void TForm3::skinFormMaximize() {
  // The bounds to return to. A window manager that sends the maximised size before the new
  // state has already made the latest bounds the maximised ones: the ones before them count.
  const bool sizedAlready = geometry() == recentBounds_ && screen() &&
                            geometry().width() >= screen()->availableGeometry().width() -
                                                      (frameGeometry().width() - geometry().width());
  preMaximizeBounds_ = sizedAlready ? previousBounds_ : geometry();
  shell::ShellState s = shell_state();
  const char* skin = shell::on_maximize(s);
  keep_shell_state(s);
  ui::set_skin_element(bsSkinButton1, skin);
}

void TForm3::skinFormRestore() {
  windowMaximized = false;
  // A window maximised before its first activation has no height of its own yet.
  if (normalHeight <= shell::kCompactHeight) normalHeight = kClientHeight;
  // The window manager may still report the maximised bounds here: the window takes back
  // the ones it had, at normalHeight.
  if (preMaximizeBounds_.isValid())
    setGeometry(preMaximizeBounds_.x(), preMaximizeBounds_.y(), preMaximizeBounds_.width(), normalHeight);
  else
    resize(width(), normalHeight);
  compactMode = true;
  bsSkinButton1Click();
}

void TForm3::toggleAlwaysOnTop() {
  const bool onTop = windowFlags() & Qt::WindowStaysOnTopHint;
  // Read before the flag changes, since that change hides the window. A window that was hidden in
  // the tray stays hidden this way.
  const bool visible = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, !onTop);
  if (visible) show();  // a change of the flags hides the window
}

void TForm3::closeButtonClick() { close(); }

void TForm3::FormResize() {
  if (closingDown) return;
  FilterBox->hide();
  // Below the height the lists need (the compact strip) only the top panel shows.
  const int listsNeed = bsSkinPanel1->geometry().bottom() + 1 + DownPanel->height() + 60;
  // For a top panel ending at pixel 29 and a DownPanel 50 high, the limit is 29 + 1 + 50 + 60 =
  // 140; the added 1 is needed because QRect's bottom is the last row inside.
  const bool lists = height() >= listsNeed;
  // Asks whether the tabs would show if the window did. Plain isVisible is false for all children
  // of a hidden window and would report a change where there is none.
  if (formTabs->isVisibleTo(this) != lists) {
    formTabs->setVisible(lists);
    DownPanel->setVisible(lists);
  }
  const auto fields = shell::filter_field_layout(formTabs->width());
  QLineEdit* edits[] = {countryEdit, styleEdit, bitrateEdit};
  for (int i = 0; i < 3; ++i) edits[i]->setGeometry(fields[i].left, 23, fields[i].width, edits[i]->height());
  // Leaves 3 pixels on either side, so tabs 400 wide give a field of 394; the maximum keeps a very
  // narrow window from producing a negative width.
  searchEdit->setGeometry(3, 2, std::max(0, formTabs->width() - 6), searchEdit->height());
  if (panelRunner->isVisible()) panelRunner->setGeometry(searchEdit->geometry());
  for (QTableView* g : std::initializer_list<QTableView*>{radioGrid, favGrid, historyGrid, mp3Grid, FenGrid})
    layoutGridColumns(g);
}

void TForm3::layoutGridColumns(QTableView* grid) {
  if (closingDown) return;
  // A grid on a page not shown yet has not been laid out: it takes the shown one's width.
  QTableView* sized = grid->isVisible() ? grid : formTabs->currentWidget()->findChild<QTableView*>();
  // When the current page holds no table view either, the grid's own width has to do.
  if (!sized) sized = grid;
  const int w = sized->viewport()->width();
  if (grid == radioGrid) {
    // At least 1, because it is the divisor on the next line.
    const int rowHeight = std::max(1, radioGrid->verticalHeader()->defaultSectionSize());
    // Whole rows that fit, so 330 pixels at 16 per row give 20. Measured for the station grid, the
    // number is used by the scroll handlers of the other lists too, and it stays at least 1.
    pageRows = std::max(1, sized->viewport()->height() / rowHeight);
    const auto columns = shell::radio_grid_columns(w);
    for (int c = 0; c < 8 && c < grid->model()->columnCount(); ++c) grid->setColumnWidth(c, columns[c]);
  } else {
    // Whatever is not one of the three named grids is laid out as the TV list.
    const shell::ListGrid kind = grid == favGrid       ? shell::ListGrid::Favorites
                                 : grid == historyGrid ? shell::ListGrid::History
                                 : grid == mp3Grid     ? shell::ListGrid::Mp3
                                                       : shell::ListGrid::Tv;
    const auto columns = shell::list_grid_columns(kind, w);
    for (int c = 0; c < 4 && c < grid->model()->columnCount(); ++c) grid->setColumnWidth(c, columns[c]);
  }
  // The marker is 1 only after loadGridLogo has given a picture to all five grids, so the size
  // read here belongs to a loaded picture.
  if (logoMarker == 1) {
    ui::GridBackground* bg = ui::GridBackground::of(grid);
    const shell::Offset o = shell::centred_offset(w, sized->viewport()->height(), bg->picture().width(),
                                                  bg->picture().height());
    bg->setPosition(QPoint(o.left, o.top));
  }
}

// ---- grid scrolling -------------------------------------------------------------

int TForm3::gridTopRow(const QTableView* grid) { return grid->verticalScrollBar()->value(); }

void TForm3::setGridTopRow(QTableView* grid, int row) {
  // A row that is not acceptable leaves the grid where it is, so callers may pass on a computed
  // row unchecked.
  if (!shell::top_row_acceptable(row, grid->model()->rowCount())) return;
  grid->verticalScrollBar()->setValue(row);
}

void TForm3::radioScrollChange() {
  if (closingDown) return;
  const auto top = shell::station_bar_changed(radioScroll->value(), pageRows, radioGrid->rowCount(),
                                              gridTopRow(radioGrid));
  // Moving the grid changes its own vertical bar, and that signal runs scrollBack before this call
  // returns. An empty result means the grid stays.
  if (top) setGridTopRow(radioGrid, *top);
  DrawQualityPics();
}

void TForm3::radioScrollLastChange() {
  if (closingDown) return;
  const auto r = shell::station_thumb_released(radioScroll->value(), pageRows, radioGrid->rowCount(),
                                               gridTopRow(radioGrid), radioGrid->currentRow());
  // The row is selected first and the top row set last, so a scroll caused by the selection cannot
  // override the position the thumb was released at.
  if (r.select) {
    radioGrid->clearSelection();
    radioGrid->selectRow(*r.select);
  }
  if (r.top) setGridTopRow(radioGrid, *r.top);
}

void TForm3::radioScrollDownButtonClick() {
  // Moves the grid alone. The visible bar keeps its value, because bind_arrows has cancelled the
  // step.
  if (auto top = shell::station_row_down(gridTopRow(radioGrid), radioGrid->rowCount(), pageRows))
    setGridTopRow(radioGrid, *top);
}

void TForm3::radioScrollUpButtonClick() {
  if (auto top = shell::station_row_up(gridTopRow(radioGrid))) setGridTopRow(radioGrid, *top);
}

void TForm3::radioScrollMouseDown() { radioScroll->setMaximum(shell::station_bar_maximum(radioGrid->rowCount())); }

void TForm3::radioGridClick() {
  if (closingDown) return;
  radioGrid->showSelection = true;
  radioGrid->viewport()->update();
}

void TForm3::favScrollChange() {
  const auto c = shell::favorites_bar_changed(favScroll->value(), pageRows, favGrid->rowCount());
  // A maximum below the present value makes Qt lower the value, which enters this handler again
  // from within; the outer call goes on afterwards with its own result.
  if (c.maximum) favScroll->setMaximum(*c.maximum);
  if (c.top) setGridTopRow(favGrid, *c.top);
}

void TForm3::FenScrollChange() {
  const auto c = shell::favorites_bar_changed(FenScroll->value(), pageRows, FenGrid->rowCount());
  if (c.maximum) FenScroll->setMaximum(*c.maximum);
  if (c.top) setGridTopRow(FenGrid, *c.top);
}

void TForm3::historyScrollChange() {
  if (auto top = shell::history_bar_changed(historyScroll->value(), pageRows, historyGrid->rowCount()))
    setGridTopRow(historyGrid, *top);
}

void TForm3::mp3ScrollChange() {
  // Unlike the other lists, this one has a row for any bar value and leaves it to setGridTopRow to
  // refuse an unsuitable one.
  setGridTopRow(mp3Grid, shell::mp3_bar_changed(mp3Scroll->value(), pageRows, mp3Grid->rowCount()));
}

void TForm3::listScrollDownButtonClick(QTableWidget* grid) {
  if (auto top = shell::list_row_down(gridTopRow(grid), grid->rowCount(), pageRows)) setGridTopRow(grid, *top);
}

void TForm3::listScrollUpButtonClick(QTableWidget* grid) {
  if (auto top = shell::list_row_up(gridTopRow(grid), grid->rowCount(), pageRows)) setGridTopRow(grid, *top);
}

void TForm3::listScrollMouseDown(QTableWidget* grid, QScrollBar* bar) {
  bar->setMaximum(shell::list_bar_maximum(grid->rowCount(), pageRows));
}

void TForm3::listGridSelectionChanged(QTableWidget* grid, QScrollBar* bar) {
  const QList<QTableWidgetSelectionRange> ranges = grid->selectedRanges();
  // With nothing selected the bar is placed as for row 0.
  const int top = ranges.isEmpty() ? 0 : ranges.first().topRow();
  // Without the blocker the new value would run the bar's change handler, and selecting a row
  // would scroll the list under the mouse.
  const QSignalBlocker quiet(bar);
  bar->setValue(shell::list_bar_for_selection(grid->rowCount(), pageRows, top));
}

void TForm3::listGridClick(QTableWidget* grid) {
  if (closingDown) return;
  // Column 2 of the first row tells whether the list has content: with no rows, no item or an
  // empty text there, a click does not switch the selection display on.
  const QTableWidgetItem* first = grid->rowCount() > 0 ? grid->item(0, 2) : nullptr;
  if (first && !first->text().isEmpty()) {
    (grid == favGrid ? favShowSelection_ : grid == historyGrid ? historyShowSelection_ : mp3ShowSelection_) = true;
    grid->viewport()->update();
  }
}

void TForm3::scrollBack(QTableView* grid) {
  if (closingDown) return;
  historyScroll->setMaximum(historyGrid->rowCount() - pageRows);
  radioScroll->setMaximum(radioGrid->rowCount());
  favScroll->setMaximum(favGrid->rowCount() - pageRows);
  mp3Scroll->setMaximum(mp3Grid->rowCount() - pageRows);
  // An unmoved station bar means the call has another cause, and the grid is put back to its left
  // edge. Otherwise only the new bar position is noted. Setting 0 may call this once more through
  // the horizontal bar, but a bar already at 0 sends no signal, so it ends there.
  if (radioScroll->value() == lastRadioScrollPos)
    grid->horizontalScrollBar()->setValue(0);
  else
    lastRadioScrollPos = radioScroll->value();
}

void TForm3::formTabsChange() {
  if (closingDown) return;
  if (formTabs->isVisible()) formTabs->setFocus();
  if (formTabs->currentIndex() == 0) DrawQualityPics();
  // Page 3 is the MP3 list; there panelRunner covers the search field, so it takes that field's
  // geometry and is raised above it.
  panelRunner->setVisible(formTabs->currentIndex() == 3);
  if (panelRunner->isVisible()) {
    panelRunner->setGeometry(searchEdit->geometry());
    panelRunner->raise();
  }
}

// ---- station popup and site links -----------------------------------------------

void TForm3::radioGridRightClickCell(int row, int column) {
  if (closingDown || row < 0 || column < 0) return;
  radioGrid->showSelection = true;
  const int previous = radioGrid->selectedRow();
  radioGrid->setSelectedRow(-1);
  if (previous >= 0) radioGrid->repaintCell(0, previous);
  radioGrid->setSelectedRow(row);
  radioGrid->viewport()->update();

  const QPoint at = popupAnchor();
  shell::clear_menu(popupmenu);
  const QString indexCell = ui::cp1251_qstring(radioGrid->cell(3, row));
  shell::StationPopupState s;
  s.recordingOn = recordingOn;
  s.radioPlaying = radioPlaying;
  s.recordMode = recordMode;
  s.stationIndex = indexCell.toInt();
  s.inFavorites = radioInFavorites(row);
  s.specialRowCount = specialRowCount;
  shell::fill_menu(popupmenu, shell::station_popup_entries(s), [this](shell::MenuCommand c, QAction* a) {
    if (closingDown) return;
    const int tag = a->data().toInt();
    using C = shell::MenuCommand;
    switch (c) {
      case C::StopRecording: bsSkinButton6Click(); break;
      case C::OpenMp3FolderOfRecording: openMp3FolderR(); break;
      case C::ChangeRecordModeAndRun: changeRecordModeAndRun(tag); break;
      case C::Stop: bsSkinButton5Click(); break;
      case C::Play: playButtonClick(); break;
      case C::RemoveFromFavorites: removeFromFavorites(tag); break;
      case C::AddToFavorites: addToFavorites(); break;
      case C::CopySong: copySongToClipboard(); break;
      case C::CopyRadio: copyRadioToClipboard(); break;
      case C::CommentOnSite: Comment_on_site(tag); break;
      case C::AddRadio: addRadio(); break;
      default: break;
    }
  });
  popupmenu->popup(at - QPoint(70, 10));
}

void TForm3::copySongToClipboard() {
  const std::string text = shell::song_clipboard_text(songArtist, songTitle);
  // Without a song text the station's name is copied instead.
  if (text.empty()) {
    copyRadioToClipboard();
    return;
  }
  QApplication::clipboard()->setText(qt_text(text.c_str()));
}

void TForm3::copyRadioToClipboard() {
  const int row = radioGrid->currentRow();
  if (row < 0 || row >= radioGrid->rowCount()) return;
  const std::string url = radioGrid->cellText(4, row);
  const int index = url2ind(url.c_str());
  // A URL that leads to no station leaves the clipboard as it was.
  if (index < 0) return;
  std::string name = stationNameOf(index);
  if (name.empty()) {
    // The row shows the station's name in its second column.
    name = radioGrid->cellText(1, row);
  }
  // The name is still Windows-1251 here, one byte per character, so the cut cannot split a
  // character.
  if (name.size() > 127) name.resize(127);
  QApplication::clipboard()->setText(qt_text(name.c_str()));
}

void TForm3::Comment_on_site(int stationIndex) {
  const std::string url = shell::comment_page_url(stationIdOf(stationIndex));
  // Nothing is opened when there is no comment page address for this station.
  if (!url.empty()) shellOpen(url);
}

void TForm3::openRadioMp3Folder() {
  // The folder is turned into a file URL because the default shellOpen parses its text as a URL,
  // and a bare path has no scheme.
  shellOpen(QUrl::fromLocalFile(QString::fromStdString(RecordFolder.get())).toString().toStdString());
}

void TForm3::addRadio() { startProgram(shell::editor_program(), {}, platform::program_folder()); }

void TForm3::gotoSite(int tag) { shellOpen(shell::site_page_url(tag)); }

// ---- grid logo ------------------------------------------------------------------

void TForm3::loadGridLogo() {
  QTableView* grids[] = {radioGrid, favGrid, historyGrid, mp3Grid, FenGrid};
  // The marker and the old pictures are cleared first, so each early return below leaves all the
  // grids without a logo and layoutGridColumns places none.
  logoMarker = 0;
  for (QTableView* g : grids) ui::GridBackground::of(g)->clear();
  shell::LogoSettings s{logoEnable, logoDefault, logoBmpPath};
  const std::string file = shell::logo_file(s, partnersFolder, partnerId);
  if (file.empty()) return;
  QImageReader reader(QString::fromStdString(file));
  const QPixmap picture = QPixmap::fromImage(reader.read());
  if (picture.isNull()) {
    // A file that is no picture shows no logo; the next activation tries again.
    platform::debug_output(("logo: " + file + ": " + reader.errorString().toStdString()).c_str());
    return;
  }
  // Centred once for the station grid and used for all five; layoutGridColumns corrects a grid's
  // position when that grid is next laid out.
  const shell::Offset o = shell::centred_offset(radioGrid->viewport()->width(), radioGrid->viewport()->height(),
                                                picture.width(), picture.height());
  for (QTableView* g : grids) {
    ui::GridBackground* bg = ui::GridBackground::of(g);
    bg->setPicture(picture);
    bg->setPosition(QPoint(o.left, o.top));
  }
  // Set last, when each grid has its picture.
  logoMarker = 1;
}

// ---- About and Options ----------------------------------------------------------

void TForm3::showAbout() {
  if (FormA) return;
  // Modal to the main window alone: the tray icon stays live, and its menu closes the About.
  // As the main window's own dialog it gets no task-bar button of its own.
  TFormA form(this);
  form.setWindowModality(Qt::WindowModal);
  // Points to a local object and is valid only while exec runs; it is cleared before the form goes
  // out of scope. Meanwhile closeAboutForm can reach the window through it.
  FormA = &form;
  form.LabVer->setText(qt_text(lang_lookup("STRVERSION_ABOUT")));
  if (const QScreen* s = screen()) form.move(s->geometry().center() - form.rect().center());
  form.exec();
  FormA = nullptr;
}

void TForm3::OptionsForm() {
  TfmOptions dialog(this);
  const OptionsValues current = currentSettings();
  dialog.fill(current);
  dialog.move(geometry().center() - dialog.rect().center());
  dialog.exec();
  // Tag 1 marks an accepted dialog; with any other value the settings stay untouched and nothing
  // is saved.
  if (dialog.Tag != 1) return;

  OptionsValues next = current;
  // Merges the dialog's values into next and reports which further steps the change calls for.
  const OptionsOutcome outcome = apply_options(next, dialog.values());
  showMsg = next.showMsg;
  showMsgMinOnly = next.showMsgMinOnly;
  floatSound = next.floatSound;
  // Playback ends before the proxy fields change, so the running stream is stopped while its old
  // settings still hold.
  if (outcome.stopPlayback) bsSkinButton5Click();
  proxyUse = next.proxyUse;
  proxyServer = next.proxyServer;
  // Takes no arguments, so both proxy fields must be set before it; SetColors below depends on the
  // font values in the same way.
  applyAudioProxy();
  RecordFolder.set(next.recordFolder);
  autoPlay = next.autoPlay;
  fontHeight = next.fontHeight;
  fontColor = next.fontColor;
  SetColors();
  // The logo fields are taken over only together with a reload, so the stored values and the
  // picture shown change at the same time.
  if (outcome.reloadLogo) {
    logoEnable = next.logoEnable;
    logoDefault = next.logoDefault;
    logoBmpPath = next.logoBmpPath;
    LoadLogo();
  }
  // Comes last, so that the file receives all the values taken over above.
  SaveSettings();
}
