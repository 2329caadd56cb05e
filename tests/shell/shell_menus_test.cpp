/*
 * Checks the tray menu and the station popup in two stages: a plain state struct is turned into
 * entries by tray_menu_entries or station_popup_entries, and fill_menu turns those into the
 * actions of a QMenu. A chosen action reaches the run callback with its command, and its data
 * carries a number such as a record mode or station index. Menus are refilled from a changed state
 * instead of being patched, so the tests fill the same QMenu repeatedly and look the actions up
 * afresh.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QPointer>

#include "player/shell/shell_menus.h"
#include "testkit/temp_folder.h"

using namespace shell;

namespace {

struct Shape {
  int items = 0;
  int separators = 0;
};

// Counts top-level actions only; entries of a submenu are not included. The conditional picks one
// of the two counters, and the increment applies to the one picked.
Shape shape_of(const QMenu& menu) {
  Shape s;
  for (QAction* a : menu.actions()) (a->isSeparator() ? s.separators : s.items)++;
  return s;
}

QStringList captions(const QMenu& menu) {
  QStringList out;
  for (QAction* a : menu.actions())
    if (!a->isSeparator()) out << a->text();
  return out;
}

// Returns the first action whose text matches exactly, or null when there is none. Pointers from
// an earlier filling must not be used after a refill.
QAction* find(const QMenu& menu, const QString& caption) {
  for (QAction* a : menu.actions())
    if (a->text() == caption) return a;
  return nullptr;
}

}  // namespace

TEST(TrayMenu, ItemsSeparatorsAndTags) {
  testkit::ScopedEnv site("ORVALINTA_SITE", "http://www.orvalinta.example/");
  QMenu menu;
  std::vector<std::pair<MenuCommand, int>> ran;
  // Records the command together with the action's number, because several entries share one
  // command and differ only in that number.
  auto run = [&](MenuCommand c, QAction* a) { ran.emplace_back(c, a->data().toInt()); };

  TrayMenuState idle;
  fill_menu(&menu, tray_menu_entries(idle), run);
  // The site entry's caption is built from ORVALINTA_SITE without the scheme and the closing
  // slash.
  EXPECT_EQ(captions(menu), (QStringList{"Hide", "Always on Top", "Play", "Save", "Add new radio", "Options",
                                         "Goto www.orvalinta.example", "Update", "Update stations list", "Help",
                                         "Open common MP3 folder", "About", "Exit"}));
  EXPECT_EQ(shape_of(menu).items, 13);
  EXPECT_EQ(shape_of(menu).separators, 7);
  QAction* save = find(menu, "Save");
  EXPECT_FALSE(save->isEnabled());
  EXPECT_EQ(save->menu(), nullptr);
  EXPECT_FALSE(find(menu, "Always on Top")->isChecked());

  find(menu, "Goto www.orvalinta.example")->trigger();
  find(menu, "Help")->trigger();
  ASSERT_EQ(ran.size(), 2u);
  // Both entries run GotoSite: 1 means the start page and 0 the help page, the same numbers that
  // site_page_url takes.
  EXPECT_EQ(ran[0], std::make_pair(MenuCommand::GotoSite, 1));
  EXPECT_EQ(ran[1], std::make_pair(MenuCommand::GotoSite, 0));

  // Rebuilt at the next opening from the new state.
  TrayMenuState playing;
  playing.inTray = true;
  playing.radioPlaying = true;
  playing.stayOnTop = true;
  playing.diagnosticMode = true;
  fill_menu(&menu, tray_menu_entries(playing), run);
  EXPECT_EQ(menu.actions().first()->text(), "Show");
  EXPECT_TRUE(find(menu, "Always on Top")->isChecked());
  EXPECT_NE(find(menu, "Stop"), nullptr);
  // One more than the 13 of the idle menu: the station list file entry comes with diagnosticMode,
  // while "Show" and "Stop" take the places of "Hide" and "Play".
  EXPECT_EQ(shape_of(menu).items, 14);
  const QStringList c = captions(menu);
  EXPECT_EQ(c.indexOf("show stations list file"), c.indexOf("Update stations list") + 1);
  EXPECT_EQ(c.indexOf("Help"), c.indexOf("show stations list file") + 1);
  save = find(menu, "Save");
  ASSERT_NE(save->menu(), nullptr);
  EXPECT_TRUE(save->isEnabled());
  // Drops the two site commands, so the comparison below sees only the three record modes with
  // their numbers 0, 1 and 2.
  ran.clear();
  for (QAction* mode : save->menu()->actions()) mode->trigger();
  EXPECT_EQ(ran, (std::vector<std::pair<MenuCommand, int>>{
                     {MenuCommand::StartRecord, 0}, {MenuCommand::StartRecord, 1}, {MenuCommand::StartRecord, 2}}));

  // The radio is still playing, so this shows that a pressed record button alone is enough to
  // disable "Save".
  playing.recordButtonDown = true;
  fill_menu(&menu, tray_menu_entries(playing), run);
  EXPECT_FALSE(find(menu, "Save")->isEnabled());
}

TEST(TrayMenu, RebuildFreesTheLastSubmenus) {
  QMenu menu;
  TrayMenuState playing;
  playing.radioPlaying = true;
  // No callback is needed, since nothing in this test is triggered.
  fill_menu(&menu, tray_menu_entries(playing), nullptr);
  QPointer<QMenu> first = find(menu, "Save")->menu();
  ASSERT_FALSE(first.isNull());
  fill_menu(&menu, tray_menu_entries(playing), nullptr);
  // QPointer turns null when its object is destroyed. No event loop runs between the refill and
  // this check, so the old submenu has to be deleted at once; otherwise submenus would pile up
  // under the menu with each opening.
  EXPECT_TRUE(first.isNull());
  EXPECT_EQ(menu.findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
}

TEST(StationPopup, FirstGroupFollowsTheState) {
  QMenu menu;
  StationPopupState s;
  // Rows below specialRowCount are the partner and user rows. Index 42 is beyond the 3 of them, so
  // commenting is enabled; index 2 at the end of the test is not.
  s.stationIndex = 42;
  s.specialRowCount = 3;

  fill_menu(&menu, station_popup_entries(s), nullptr);
  EXPECT_EQ(captions(menu), (QStringList{"Play radio", "Add to favorites", "Copy radio name", "Comment on site",
                                         "Add new radio"}));
  EXPECT_TRUE(menu.actions().at(1)->isSeparator());
  QAction* comment = find(menu, "Comment on site");
  EXPECT_TRUE(comment->isEnabled());
  EXPECT_EQ(comment->data().toInt(), 42);

  // The same state object is carried through the test, so each step adds to the settings made
  // before it.
  s.radioPlaying = true;
  s.recordMode = 1;
  s.inFavorites = true;
  fill_menu(&menu, station_popup_entries(s), nullptr);
  EXPECT_EQ(captions(menu), (QStringList{"Record radio", "Stop", "Remove from favorites", "Copy song name",
                                         "Copy radio name", "Comment on site", "Add new radio"}));
  QMenu* modes = find(menu, "Record radio")->menu();
  ASSERT_NE(modes, nullptr);
  ASSERT_EQ(modes->actions().size(), 3);
  // Exactly the mode whose number equals recordMode may be ticked, here 1 out of 0 to 2.
  for (QAction* m : modes->actions()) EXPECT_EQ(m->isChecked(), m->data().toInt() == 1) << m->text().toStdString();
  EXPECT_TRUE(menu.actions().at(2)->isSeparator());  // after "Stop"
  EXPECT_EQ(find(menu, "Remove from favorites")->data().toInt(), 42);

  s.recordingOn = true;
  fill_menu(&menu, station_popup_entries(s), nullptr);
  const auto acts = menu.actions();
  EXPECT_EQ(acts.at(0)->text(), "Stop recording");
  EXPECT_TRUE(acts.at(1)->isSeparator());
  EXPECT_EQ(acts.at(2)->text(), "Open MP3 Folder");
  EXPECT_EQ(acts.at(3)->text(), "Remove from favorites");  // no separator before it

  s.stationIndex = 2;  // a partner or user row
  fill_menu(&menu, station_popup_entries(s), nullptr);
  EXPECT_FALSE(find(menu, "Comment on site")->isEnabled());
}
