/*
 * Drives the real main window through its menus, bars, dialogs and lists, and checks the outcome
 * on its widgets, on process-wide settings and in the settings file. One window is built for the
 * suite and lives through every test, so state carries over, and tests that fill a list or change
 * a global mostly put it back before they end. Before each test the two launch hooks are replaced
 * by recorders, so links and programs end up in lists instead of being started. Dialogs block
 * their caller, so the code that works on them must be queued with a timer before the dialog is
 * opened. Most menus are rebuilt by a direct call to their popup handler, after which their
 * actions are looked up afresh.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <memory>
#include <sys/stat.h>

#include "catalogue/catalogue_fixture.h"
#include "player/shell/about_form.h"
#include "player/shell/options_form.h"
#include "player/player_window.h"
#include "testkit/temp_folder.h"
#include "ui/grid_background.h"
#include "ui/skin.h"
#include "ui/tray_icon.h"

namespace {

// Separators are left out, so the counts checked against this list are of captioned entries only.
QStringList captions(const QMenu* menu) {
  QStringList out;
  for (QAction* a : menu->actions())
    if (!a->isSeparator()) out << a->text();
  return out;
}

// The caption must match exactly. The first match wins, and a caption that is not there gives
// null, so a caller that uses the result directly relies on the entry existing.
QAction* find(const QMenu* menu, const QString& caption) {
  for (QAction* a : menu->actions())
    if (a->text() == caption) return a;
  return nullptr;
}

// The grid takes ownership of the items, so nothing is freed here. With 0 rows the loops do
// nothing and the call simply empties the list, which is how tests clean up after themselves.
void fill_rows(QTableWidget* grid, int rows) {
  grid->setRowCount(rows);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < grid->columnCount(); ++c)
      grid->setItem(r, c, new QTableWidgetItem(QString("r%1c%2").arg(r).arg(c)));
}

// Same cell texts as the overload above, but setCell takes the column first and the row second,
// the reverse of setItem. Cell (3, 2) here is column 3 of row 2 and reads "r2c3".
void fill_rows(ui::StringGrid* grid, int rows) {
  grid->setRowCount(rows);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < grid->columnCount(); ++c) grid->setCell(c, r, QString("r%1c%2").arg(r).arg(c).toStdString());
}

// Runs work on the next modal dialog once it is up.
void on_next_modal(std::function<void(QWidget*)> work) {
  // The timer lives on the heap because it must outlast this function: it fires later, inside the
  // event loop that the dialog runs while its opener waits.
  auto* timer = new QTimer;
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [timer, work] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      // Stopped before the work runs, because the work may itself process events and a further
      // tick would then run it a second time on the same dialog.
      timer->stop();
      // Deletion is deferred since the timer is still in the middle of sending its own signal.
      timer->deleteLater();
      work(modal);
    }
  });
  timer->start();
}

// One main window for the whole suite: its start-up registers process-wide state.
class MainWindow : public ::testing::Test {
 protected:
  // The folders are redirected through the environment and the station file is written before the
  // form is made, so that start-up finds them instead of the user's own data.
  static void SetUpTestSuite() {
    home_ = new testkit::TempFolder;
    appData_ = new testkit::ScopedEnv("APPDATA", home_->path() + "/appdata");
    profile_ = new testkit::ScopedEnv("USERPROFILE", home_->path() + "/home");
    // A small catalogue: two stations of the list service and one whose id is "0".
    home_->write("appdata/.keep", "");
    ::mkdir((home_->path() + "/appdata/Orvalinta").c_str(), 0700);
    // The ids matter later: 4711 must turn up in a comment page's address, and the station with id
    // 0 must open no page.
    home_->write("appdata/Orvalinta/stations.dat", cattest::line(4711, 128, 0, 0, "Radio One", "Graz") + "\n" +
                                                       cattest::line(12, 64, 1, 1, "Jazz Two", "Ghent") + "\n" +
                                                       cattest::line(0, 32, 2, 2, "Nameless", "Banff") + "\n");
    form_ = new TForm3;
    form_->FormCreate();
    form_->show();
    QApplication::processEvents();
  }
  static void TearDownTestSuite() {
    // The window's close ends the process; the suite leaves it to the process exit.
    form_->hide();
  }
  // The recorders are emptied for each test, so a count of opened pages covers that test alone.
  // Both hooks return true, which tells the window that the launch worked.
  void SetUp() override {
    opened_.clear();
    started_.clear();
    form_->shellOpen = [](const std::string& url) {
      opened_.push_back(url);
      return true;
    };
    form_->startProgram = [](const std::string& program, const std::vector<std::string>& args,
                             const std::string& folder) {
      // Only the number of arguments is kept, not their text: program, count and working folder
      // are joined by bars into one string to compare.
      started_.push_back(program + "|" + std::to_string(args.size()) + "|" + folder);
      return true;
    };
  }

  // The test framework makes a new fixture object for each test, so whatever has to survive from
  // one test to the next is static.
  static inline testkit::TempFolder* home_ = nullptr;
  static inline testkit::ScopedEnv* appData_ = nullptr;
  static inline testkit::ScopedEnv* profile_ = nullptr;
  static inline TForm3* form_ = nullptr;
  static inline std::vector<std::string> opened_;
  static inline std::vector<std::string> started_;
};

TEST_F(MainWindow, TrayIconHasItsHintAndTheMenuExistsFromTheFirstShow) {
  EXPECT_EQ(form_->bsTrayIcon1->toolTip(), "Orvalinta");
  EXPECT_EQ(form_->bsTrayIcon1->contextMenu(), form_->bsSkinPopupMenu1);
  EXPECT_EQ(captions(form_->bsSkinPopupMenu1).size(), 13);
  EXPECT_FALSE(ui::skin_style_sheet().isEmpty());
  // The skin is set on the application, not on the window, so dialogs opened later get it as well.
  EXPECT_EQ(qApp->styleSheet(), ui::skin_style_sheet());
}

TEST_F(MainWindow, HideAndShowThroughTheMenuAndTheTrayClick) {
  // The handler rebuilds the entries from the current state. It has to be called again before the
  // caption is read, or the first entry would still say "Hide" after hiding.
  form_->bsSkinPopupMenu1Popup();
  QMenu* menu = form_->bsSkinPopupMenu1;
  ASSERT_EQ(menu->actions().first()->text(), "Hide");
  menu->actions().first()->trigger();
  EXPECT_TRUE(inTray);
  // No tray host here: the window is minimised, never hidden out of reach.
  EXPECT_TRUE(form_->isVisible());
  form_->bsSkinPopupMenu1Popup();
  EXPECT_EQ(menu->actions().first()->text(), "Show");
  menu->actions().first()->trigger();
  EXPECT_FALSE(inTray);

  // Two clicks make a full round trip, which leaves the shared window visible for the tests that
  // follow.
  form_->bsTrayIcon1Click();
  EXPECT_TRUE(inTray);
  form_->bsTrayIcon1Click();
  EXPECT_FALSE(inTray);
  EXPECT_TRUE(form_->isVisible());
}

TEST_F(MainWindow, ARightClickOnTheTopPanelOpensTheTrayMenu) {
  // The expectations here hold only without a tray host, so the test stops at once if one is
  // found.
  ASSERT_FALSE(ui::TrayIcon::hostAvailable());
  QMenu* menu = form_->bsSkinPopupMenu1;
  bool shown = false;
  // Queued before the event is sent: if the menu runs its own event loop, the send does not return
  // until something closes the menu, and this does.
  QTimer::singleShot(0, [&] {
    shown = menu->isVisible();
    menu->close();
  });
  QContextMenuEvent right(QContextMenuEvent::Mouse, QPoint(5, 5), form_->bsSkinPanel1->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(form_->bsSkinPanel1, &right);
  QApplication::processEvents();
  // Covers a menu that opens without blocking: waits up to 50 times 10 ms, half a second, for the
  // queued check to have seen it.
  for (int i = 0; i < 50 && !shown; ++i) QTest::qWait(10);
  EXPECT_TRUE(shown);
  EXPECT_EQ(captions(menu).size(), 13);  // rebuilt as for the tray
}

TEST_F(MainWindow, AlwaysOnTopTogglesAndCarriesTheCheckMark) {
  form_->bsSkinPopupMenu1Popup();
  QAction* top = find(form_->bsSkinPopupMenu1, "Always on Top");
  ASSERT_NE(top, nullptr);
  EXPECT_FALSE(top->isChecked());
  top->trigger();
  EXPECT_TRUE(form_->windowFlags() & Qt::WindowStaysOnTopHint);
  // Qt hides a window whose flags change, so it must be shown again after the toggle. This check
  // catches a missing show.
  EXPECT_TRUE(form_->isVisible());
  form_->bsSkinPopupMenu1Popup();
  // Looked up again because the rebuild replaced the entries, and the earlier pointer must not be
  // used after it.
  top = find(form_->bsSkinPopupMenu1, "Always on Top");
  EXPECT_TRUE(top->isChecked());
  // Switches the flag off again, so the shared window does not stay on top in later tests.
  top->trigger();
  EXPECT_FALSE(form_->windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST_F(MainWindow, SiteItemsAndEditorStart) {
  form_->bsSkinPopupMenu1Popup();
  QMenu* menu = form_->bsSkinPopupMenu1;
  QAction* site = nullptr;
  // Matched by its beginning only, as the rest of the caption is not fixed by this test.
  for (QAction* a : menu->actions())
    if (a->text().startsWith("Goto ")) site = a;
  ASSERT_NE(site, nullptr);
  EXPECT_EQ(site->data().toInt(), 1);
  site->trigger();
  find(menu, "Help")->trigger();
  find(menu, "Open common MP3 folder")->trigger();
  find(menu, "Add new radio")->trigger();
  // The count is asserted before the entries are read, so a missing launch ends the test instead
  // of indexing past the end.
  ASSERT_EQ(opened_.size(), 3u);
  EXPECT_EQ(opened_[0], "http://www.orvalinta.example/");
  EXPECT_EQ(opened_[1], "http://www.orvalinta.example/help");
  EXPECT_EQ(opened_[2], "file://" + RecordFolder.get());
  ASSERT_EQ(started_.size(), 1u);
  // ProgramFolder ends with a separator: the program name is appended directly, and the working
  // folder is the same path with that last character cut off. "/opt/x/" would give
  // "/opt/x/Catalyra|0|/opt/x".
  EXPECT_EQ(started_[0], ProgramFolder + "Catalyra|0|" + ProgramFolder.substr(0, ProgramFolder.size() - 1));
}

TEST_F(MainWindow, CompactModeAndBack) {
  // The starting height of 515 is what leaving compact mode has to bring back further down.
  form_->resize(319, 515);
  QApplication::processEvents();
  // The skin's padding and border must not make the 73 by 13 toggle taller.
  EXPECT_EQ(form_->bsSkinButton1->size(), QSize(73, 13));
  form_->bsSkinButton1->click();
  EXPECT_TRUE(compactMode);
  EXPECT_EQ(form_->height(), 52);
  EXPECT_EQ(ui::skin_element(form_->bsSkinButton1), "togglebutton2");
  form_->bsSkinButton1->click();
  EXPECT_FALSE(compactMode);
  EXPECT_EQ(form_->height(), 515);
  EXPECT_EQ(ui::skin_element(form_->bsSkinButton1), "togglebutton");
  EXPECT_EQ(form_->bsSkinButton1->size(), QSize(73, 13));
}

TEST_F(MainWindow, ResizeLaysOutFilterFieldsAndColumns) {
  form_->formTabs->setCurrentIndex(0);
  form_->resize(700, 515);
  QApplication::processEvents();
  const int w = form_->formTabs->width();
  // Three equal fields share the width left after 10 pixels of margins and gaps. At w = 700 each
  // is 230 wide: the first starts at 3, the second at 235, and the last ends at 697.
  const int s = (w - 10) / 3;
  EXPECT_EQ(form_->countryEdit->geometry().left(), 3);
  EXPECT_EQ(form_->countryEdit->width(), s);
  EXPECT_EQ(form_->styleEdit->geometry().left(), s + 5);
  // QRect::right() is the last pixel inside the rectangle, one less than left plus width, hence
  // the + 1.
  EXPECT_EQ(form_->bitrateEdit->geometry().right() + 1, w - 3);
  EXPECT_EQ(form_->countryEdit->geometry().top(), 23);
  // Column widths depend on the viewport, which excludes the frame, and not on the window's width.
  // Column 7 is shown from 480 pixels on and has width 0 below that.
  const int g = form_->radioGrid->viewport()->width();
  EXPECT_EQ(form_->radioGrid->columnWidth(3), 0);
  EXPECT_EQ(form_->radioGrid->columnWidth(4), 0);
  EXPECT_EQ(form_->radioGrid->columnWidth(0), 16);
  EXPECT_EQ(form_->radioGrid->columnWidth(2), 45);
  EXPECT_EQ(form_->radioGrid->columnWidth(7), g >= 480 ? 100 : 0);
  // A list on another page gets its columns too.
  EXPECT_EQ(form_->favGrid->columnWidth(1), 40);
  EXPECT_EQ(form_->historyGrid->columnWidth(1), 120);
  form_->resize(319, 515);
  QApplication::processEvents();
}

TEST_F(MainWindow, StationBarKeepsTheListInRange) {
  form_->formTabs->setCurrentIndex(0);
  fill_rows(form_->radioGrid, 500);
  QApplication::processEvents();
  const int p = pageRows;
  ASSERT_GT(p, 0);
  form_->radioScrollMouseDown();
  EXPECT_EQ(form_->radioScroll->maximum(), 500);
  form_->radioScroll->setValue(500);
  // The bar's position stands for the row just past the visible page. With a page of 21, position
  // 500 puts row 479 at the top, so the last row is still in view.
  EXPECT_EQ(TForm3::gridTopRow(form_->radioGrid), 500 - p);
  // Releasing the thumb also moves the selection to the new top row. Dragging alone is checked
  // only for its scrolling.
  form_->radioScrollLastChange();
  EXPECT_EQ(form_->radioGrid->currentRow(), 500 - p);
  // Less than a page down, position minus page would be negative, so the list has to stop at its
  // first row.
  form_->radioScroll->setValue(p - 1);
  EXPECT_EQ(TForm3::gridTopRow(form_->radioGrid), 0);

  // The arrows move the list by one row and leave the bar where it is.
  form_->radioScroll->setValue(p + 10);
  // Position p + 10 gives top row 10. The arrows then go to 11 and back to 10 while the bar keeps
  // its value.
  const int top = TForm3::gridTopRow(form_->radioGrid);
  const int bar = form_->radioScroll->value();
  form_->radioScroll->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(TForm3::gridTopRow(form_->radioGrid), top + 1);
  EXPECT_EQ(form_->radioScroll->value(), bar);
  form_->radioScroll->triggerAction(QAbstractSlider::SliderSingleStepSub);
  EXPECT_EQ(TForm3::gridTopRow(form_->radioGrid), top);
  fill_rows(form_->radioGrid, 0);
}

TEST_F(MainWindow, ListBarsFollowTheirRules) {
  form_->formTabs->setCurrentIndex(1);
  QApplication::processEvents();
  const int p = pageRows;
  fill_rows(form_->favGrid, p + 9);
  form_->listScrollMouseDown(form_->favGrid, form_->favScroll);
  // The maximum is rows minus page: p + 9 rows leave 9.
  EXPECT_EQ(form_->favScroll->maximum(), 9);
  // A slider clamps its value to its range. With a page of 21 the position set next is 10, which a
  // maximum of 9 would cut short, and the rule for the list's end would not be reached.
  form_->favScroll->setMaximum(560);
  // Near the end (rows - position <= 20) the list stays put.
  form_->favScroll->setValue(p + 9 - 20);
  EXPECT_EQ(TForm3::gridTopRow(form_->favGrid), 0);
  // Arrows do nothing on a list with no more rows than a page.
  fill_rows(form_->historyGrid, p);
  form_->historyScroll->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(TForm3::gridTopRow(form_->historyGrid), 0);
  // A short MP3 list always shows its first row.
  fill_rows(form_->mp3Grid, 3);
  form_->mp3Scroll->setValue(2);
  EXPECT_EQ(TForm3::gridTopRow(form_->mp3Grid), 0);
  // The seek bar shows on the MP3 tab only.
  form_->formTabs->setCurrentIndex(3);
  EXPECT_TRUE(form_->panelRunner->isVisible());
  form_->formTabs->setCurrentIndex(0);
  EXPECT_FALSE(form_->panelRunner->isVisible());
  for (QTableWidget* g : {form_->favGrid, form_->historyGrid, form_->mp3Grid}) fill_rows(g, 0);
}

TEST_F(MainWindow, StationPopupForTheClickedRow) {
  fill_rows(form_->radioGrid, 5);
  // Column 3 of row 2 holds the station's id. The column has no width on screen, yet the comment
  // entry takes its number from it, as the 17 below shows.
  form_->radioGrid->setCell(3, 2, "17");
  form_->radioGridRightClickCell(-1, 2);  // outside the cells: nothing
  // No earlier test has filled this shared menu, so finding it empty shows that the call returned
  // before building anything.
  EXPECT_TRUE(form_->popupmenu->actions().isEmpty());
  // The row comes first here, unlike in setCell: this is row 2, column 1, and the row clicked
  // becomes the selected one.
  form_->radioGridRightClickCell(2, 1);
  EXPECT_EQ(form_->radioGrid->currentRow(), 2);
  QMenu* menu = form_->popupmenu;
  EXPECT_EQ(captions(menu).first(), "Play radio");
  QAction* comment = find(menu, "Comment on site");
  ASSERT_NE(comment, nullptr);
  EXPECT_EQ(comment->data().toInt(), 17);
  menu->hide();
  fill_rows(form_->radioGrid, 0);
}

TEST_F(MainWindow, LogoFromThePartnersFolder) {
  testkit::TempFolder partners;
  QImage logo(40, 30, QImage::Format_RGB32);
  logo.fill(Qt::red);
  ASSERT_TRUE(logo.save(QString::fromStdString(partners.file("0.bmp")), "BMP"));
  const std::string keep = partnersFolder;
  // The folder is a process-wide setting, so the old value is kept and put back at the end.
  partnersFolder = partners.path();
  form_->LoadLogo();
  EXPECT_EQ(form_->logoMarker, 1);
  // The grids are of different classes, and their common base QTableView must be spelled out
  // because the list's type cannot be deduced from mixed pointers.
  for (QTableView* g : std::initializer_list<QTableView*>{form_->radioGrid, form_->favGrid, form_->FenGrid})
    EXPECT_EQ(ui::GridBackground::of(g)->picture().size(), QSize(40, 30));
  const QPoint at = ui::GridBackground::of(form_->radioGrid)->position();
  EXPECT_EQ(at.x(), (form_->radioGrid->viewport()->width() - 40) / 2);

  // The file exists but cannot be read as a picture: the earlier logo must go too, rather than
  // stay behind the lists.
  partners.write("0.bmp", "not a picture");
  form_->LoadLogo();
  EXPECT_EQ(form_->logoMarker, 0);
  EXPECT_TRUE(ui::GridBackground::of(form_->radioGrid)->picture().isNull());

  logoEnable = false;
  form_->LoadLogo();
  EXPECT_EQ(form_->logoMarker, 0);
  logoEnable = true;
  partnersFolder = keep;
}

TEST_F(MainWindow, AboutOpensOnceAndTheTrayMenuClosesIt) {
  bool sawSecondCall = false;
  on_next_modal([&](QWidget* modal) {
    EXPECT_EQ(modal, FormA);
    EXPECT_EQ(FormA->LabVer->text(), "STRVERSION_ABOUT");
    form_->showAbout();  // already shown: returns at once
    sawSecondCall = true;
    // Rebuilding the tray menu closes the dialog, and that lets the outer showAbout() return.
    // Without it the test would hang there.
    form_->bsSkinPopupMenu1Popup();
  });
  form_->showAbout();
  // Shows that the queued work really ran. Otherwise the checks inside it could be skipped
  // unnoticed.
  EXPECT_TRUE(sawSecondCall);
  EXPECT_EQ(FormA, nullptr);
}

TEST_F(MainWindow, OptionsCancelChangesNoFile) {
  const std::string ini = DataFolder + "/settings.ini";
  ::remove(ini.c_str());
  const bool proxyBefore = proxyUse;
  on_next_modal([](QWidget* modal) {
    auto* d = qobject_cast<TfmOptions*>(modal);
    ASSERT_NE(d, nullptr);
    d->CheckProxy->click();
    d->EditProxy->setText("changed:1");
    d->CheckAutoPlay->click();
    d->SpinFontH->setValue(17);
    d->bsSkinButtonCancel->click();
  });
  form_->OptionsForm();
  EXPECT_EQ(proxyUse, proxyBefore);
  // 17 was entered in the dialog, so finding it in the setting would mean that Cancel had stored
  // the edits.
  EXPECT_NE(fontHeight, 17);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(ini)));
}

TEST_F(MainWindow, OptionsApplyStopsThePlayingStationOnAProxyChange) {
  const std::string ini = DataFolder + "/settings.ini";
  // Starts from a known state without a proxy, so that one click on the check box turns it on and
  // counts as a change.
  proxyUse = false;
  proxyServer = "";
  radioPlaying = true;
  QSignalSpy stops(form_->bsSkinButton5, &QPushButton::clicked);
  on_next_modal([](QWidget* modal) {
    auto* d = qobject_cast<TfmOptions*>(modal);
    ASSERT_NE(d, nullptr);
    d->CheckProxy->click();
    d->EditProxy->setText("proxy.lan:3128");
    d->SpinFontH->setValue(16);
    d->bsSkinOK->click();
  });
  form_->OptionsForm();
  // Accepts either sign of a stop: one click on the stop button, or the playing flag cleared.
  EXPECT_TRUE(stops.count() == 1 || !radioPlaying);
  EXPECT_TRUE(proxyUse);
  EXPECT_EQ(proxyServer, "proxy.lan:3128");
  EXPECT_EQ(fontHeight, 16);
  testkit::TempFolder none;
  QFile f(QString::fromStdString(ini));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray text = f.readAll();
  EXPECT_TRUE(text.contains("Use=1"));
  EXPECT_TRUE(text.contains("Server=proxy.lan:3128"));
  EXPECT_TRUE(text.contains("Heigth=16"));

  // Confirming without a proxy change leaves the station playing.
  radioPlaying = true;
  // The click count from the first half is dropped, so the zero below speaks for the second dialog
  // alone.
  stops.clear();
  on_next_modal([](QWidget* modal) { qobject_cast<TfmOptions*>(modal)->bsSkinOK->click(); });
  form_->OptionsForm();
  EXPECT_EQ(stops.count(), 0);
  EXPECT_TRUE(radioPlaying);
  radioPlaying = false;
}

TEST_F(MainWindow, MaximiseAndRestoreThroughTheWindowState) {
  form_->showNormal();
  form_->resize(319, 480);
  QApplication::processEvents();
  normalHeight = 480;
  form_->showMaximized();
  // The change of window state arrives as an event, so the flags are up to date only after the
  // queue has been worked off.
  QApplication::processEvents();
  EXPECT_TRUE(windowMaximized);
  EXPECT_FALSE(compactMode);
  form_->showNormal();
  QApplication::processEvents();
  EXPECT_FALSE(windowMaximized);
  EXPECT_FALSE(compactMode);
  EXPECT_EQ(form_->height(), 480);
  EXPECT_EQ(ui::skin_element(form_->bsSkinButton1), "togglebutton");
}

// The row of radioGrid that shows the station of the given name, after a full refill.
int catalogue_row(TForm3* form, const std::string& name) {
  // Earlier tests overwrite and empty this list by hand, so it is filled from the catalogue again
  // before searching.
  form->ResetFilter();
  for (int r = 0; r < form->radioGrid->rowCount(); ++r)
    if (form->radioGrid->cellText(1, r).find(name) != std::string::npos) return r;  // "1. Radio One"
  return -1;
}

TEST_F(MainWindow, CommentPageAndClipboardForACatalogueStation) {
  const int row = catalogue_row(form_, "Radio One");
  ASSERT_GE(row, 0);
  form_->radioGridRightClickCell(row, 1);
  QAction* comment = find(form_->popupmenu, "Comment on site");
  ASSERT_NE(comment, nullptr);
  EXPECT_TRUE(comment->isEnabled());
  comment->trigger();
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0], "http://stations.orvalinta.example/comment/4711");

  // Emptied before each copy, so that text left from an earlier one cannot satisfy the check.
  QApplication::clipboard()->clear();
  find(form_->popupmenu, "Copy radio name")->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), "Radio One");
  // No song known: the song copy takes the station's name.
  QApplication::clipboard()->clear();
  form_->copySongToClipboard();
  EXPECT_EQ(QApplication::clipboard()->text(), "Radio One");
  form_->songArtist = "Artist";
  form_->songTitle = "\xcf\xe5\xf1\xed\xff";  // Windows-1251 text
  form_->copySongToClipboard();
  EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8("Artist Песня"));
  form_->songArtist.clear();
  form_->songTitle.clear();
  form_->popupmenu->hide();

  // A station whose id is "0" has no comment page.
  const int nameless = catalogue_row(form_, "Nameless");
  ASSERT_GE(nameless, 0);
  form_->radioGridRightClickCell(nameless, 1);
  find(form_->popupmenu, "Comment on site")->trigger();
  // Still 1, the page of the first station: the list is emptied between tests, not within one.
  EXPECT_EQ(opened_.size(), 1u);
  form_->popupmenu->hide();
}

}  // namespace

namespace {

// Rows and columns of the picture that hold ink of the colour (antialiased edges count
// while they are mostly that colour).
QRect ink_box(const QImage& picture, const QColor& ink) {
  // Starts as a null rectangle, which takes the first matching pixel as it is and then grows. If
  // nothing matches, the height stays 0.
  QRect box;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const QColor c = picture.pixelColor(x, y);
      // The three channel differences are added up. For ink (240, 48, 48) a pixel (200, 60, 60)
      // differs by 40 + 12 + 12 = 64 and counts, while (160, 90, 90) differs by 164 and does not.
      if (std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green()) + std::abs(c.blue() - ink.blue()) < 120)
        box |= QRect(x, y, 1, 1);
    }
  return box;
}

}  // namespace

TEST_F(MainWindow, TheGridsDrawAtTheOptionsFontHeightAndColour) {
  const int heightBefore = fontHeight, colorBefore = fontColor;
  form_->radioGrid->setRowCount(1);
  form_->radioGrid->setCell(1, 0, "HHHH");
  form_->favGrid->setRowCount(1);
  form_->favGrid->setItem(0, 0, new QTableWidgetItem("HHHH"));
  auto drawn = [&](QTableView* grid) {
    grid->viewport()->repaint();
    // The text was put in column 1 of the station list but column 0 of the favourites, so the cell
    // to measure depends on the grid.
    const QRect cell = grid->visualRect(grid->model()->index(0, grid == form_->radioGrid ? 1 : 0));
    return ink_box(grid->viewport()->grab(cell).toImage(), color_from_windows(fontColor));
  };
  std::map<int, int> radioInk, favInk;
  for (int height : {13, 17}) {
    fontHeight = height;
    fontColor = 0x3030F0;  // red, as the settings keep colours
    // Changing the two globals alone does not reach the grids; this call applies them, and so it
    // is repeated after the old values are put back.
    form_->SetColors();
    radioInk[height] = drawn(form_->radioGrid).height();
    favInk[height] = drawn(form_->favGrid).height();
  }
  // A capital's height grows with the font's pixel height (about 0.73 of it).
  EXPECT_GE(radioInk[13], 8);
  // Four more pixels of font height make a capital about 2.9 pixels taller, so at least 2 remain
  // after rounding.
  EXPECT_GE(radioInk[17] - radioInk[13], 2) << radioInk[13] << " " << radioInk[17];
  EXPECT_GE(favInk[17] - favInk[13], 2) << favInk[13] << " " << favInk[17];
  fontHeight = heightBefore;
  fontColor = colorBefore;
  form_->SetColors();
  form_->radioGrid->setRowCount(0);
  form_->favGrid->setRowCount(0);
}

// Tab goes from the station grid to the search field and on through the filter fields;
// Shift+Tab comes back.
TEST_F(MainWindow, TabLeavesTheStationGridForTheSearchAndFilterFields) {
  form_->formTabs->setCurrentIndex(0);
  form_->activateWindow();
  // Keyboard focus is reported only inside the active window, so the window is made active before
  // the grid is given the focus.
  QApplication::setActiveWindow(form_);
  form_->radioGrid->setFocus(Qt::MouseFocusReason);
  QApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), form_->radioGrid);
  const QWidget* expected[] = {form_->searchEdit, form_->countryEdit, form_->styleEdit, form_->bitrateEdit};
  for (const QWidget* w : expected) {
    // The key goes to whichever widget has the focus at that moment, so each step starts from
    // where the last one ended, and one wrong stop upsets those after it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w) << QApplication::focusWidget()->objectName().toStdString();
  }
  for (int i = 0; i < 4; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), form_->radioGrid);
}

// The country list is as wide as its longest name with its count needs, within the window.
TEST_F(MainWindow, TheCountryListShowsItsLongestNameWhole) {
  // The same click handler opens the list and closes it again, as the second call at the end
  // shows.
  form_->countryEditClick();
  QApplication::processEvents();
  QListWidget* list = form_->FilterBox;
  ASSERT_TRUE(list->isVisible());
  int widest = 0;
  for (int i = 0; i < list->count(); ++i) widest = std::max(widest, list->fontMetrics().horizontalAdvance(list->item(i)->text()));
  // The viewport leaves out the frame and any vertical scroll bar, so this is the room the text
  // really has.
  EXPECT_GE(list->viewport()->width(), widest) << "the longest item needs " << widest;
  EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
  EXPECT_GE(list->x(), 0);
  EXPECT_LE(list->x() + list->width(), form_->width());
  form_->countryEditClick();
  EXPECT_FALSE(list->isVisible());
}
