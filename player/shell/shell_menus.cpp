/*
 * Turns a snapshot of the player's state into a list of menu entries, and such a list into Qt
 * actions. The two builders touch no widget: they choose captions, commands, tags and flags.
 * fill_menu then empties the target menu and adds the entries, descending into submenus, and a
 * click hands the command and the action to the caller's callback, which reads the tag from the
 * action's data.
 */
#include "player/shell/shell_menus.h"

#include <QAction>
#include <QMenu>

#include "platform/codepage.h"
#include "platform/endpoints.h"
#include "support/lang.h"

namespace shell {
namespace {

// The looked-up text is Windows-1251 while QString::fromStdString expects UTF-8, so Cyrillic
// captions would be garbled without the conversion.
QString tr_key(const char* key) { return QString::fromStdString(platform::cp1251_to_utf8(lang_lookup(key))); }

MenuEntry item(const char* key, MenuCommand command, int tag = 0, bool separatorAfter = false) {
  MenuEntry e;
  e.caption = tr_key(key);
  e.command = command;
  e.tag = tag;
  e.separatorAfter = separatorAfter;
  return e;
}

// The tag is the mode number, 0 to 2. A checkedMode outside that range leaves the three unchecked.
std::vector<MenuEntry> record_modes(MenuCommand command, int checkedMode, bool checkable) {
  std::vector<MenuEntry> modes = {item("Save current", command, 0), item("Save current and all next", command, 1),
                                  item("Save now", command, 2)};
  for (MenuEntry& m : modes) {
    m.checkable = checkable;
    m.checked = checkable && m.tag == checkedMode;
  }
  return modes;
}

}  // namespace

// The domain is part of the lookup key, so another domain asks for another translation.
QString site_caption_key() { return QString::fromStdString("Goto " + platform::site_domain()); }

std::vector<MenuEntry> tray_menu_entries(const TrayMenuState& s) {
  std::vector<MenuEntry> m;
  m.push_back(s.inTray ? item("Show", MenuCommand::ShowRadio) : item("Hide", MenuCommand::HideRadio));
  MenuEntry top = item("Always on Top", MenuCommand::ToggleAlwaysOnTop, 0, true);
  top.checkable = true;
  top.checked = s.stayOnTop;
  m.push_back(top);
  m.push_back(s.radioPlaying ? item("Stop", MenuCommand::Stop) : item("Play", MenuCommand::Play));
  // With command None, add_entries connects no handler; the entry just opens its submenu, or stays
  // greyed out when no radio plays.
  MenuEntry save = item("Save", MenuCommand::None, 0, true);
  if (s.radioPlaying) {
    save.submenu = record_modes(MenuCommand::StartRecord, -1, false);
    save.enabled = !s.recordButtonDown;
  } else {
    save.enabled = false;
  }
  m.push_back(save);
  m.push_back(item("Add new radio", MenuCommand::AddRadio, 0, true));
  m.push_back(item("Options", MenuCommand::Options, 0, true));
  // Shares its command with Help below; the tag separates them, 1 for the start page and 0 for the
  // help page.
  MenuEntry site = item("", MenuCommand::GotoSite, 1);
  const std::string key = site_caption_key().toStdString();
  site.caption = tr_key(key.c_str());
  m.push_back(site);
  m.push_back(item("Update", MenuCommand::Update));
  m.push_back(item("Update stations list", MenuCommand::UpdateStationsList));
  if (s.diagnosticMode) {
    MenuEntry list;
    list.caption = "show stations list file";  // diagnostics are not translated
    list.command = MenuCommand::ShowStationsList;
    m.push_back(list);
  }
  m.push_back(item("Help", MenuCommand::GotoSite, 0, true));
  m.push_back(item("Open common MP3 folder", MenuCommand::OpenCommonMp3Folder, 0, true));
  m.push_back(item("About", MenuCommand::About, 0, true));
  m.push_back(item("Exit", MenuCommand::Exit));
  return m;
}

std::vector<MenuEntry> station_popup_entries(const StationPopupState& s) {
  std::vector<MenuEntry> m;
  // Recording wins over playing: when both are set, the mode choice and Stop are left out, though
  // the song name can still be copied.
  if (s.recordingOn) {
    m.push_back(item("Stop recording", MenuCommand::StopRecording, 0, true));
    m.push_back(item("Open MP3 Folder", MenuCommand::OpenMp3FolderOfRecording));
  } else if (s.radioPlaying) {
    MenuEntry rec = item("Record radio", MenuCommand::None);
    rec.submenu = record_modes(MenuCommand::ChangeRecordModeAndRun, s.recordMode, true);
    m.push_back(rec);
    m.push_back(item("Stop", MenuCommand::Stop, 0, true));
  } else {
    m.push_back(item("Play radio", MenuCommand::Play, 0, true));
  }
  if (s.inFavorites)
    m.push_back(item("Remove from favorites", MenuCommand::RemoveFromFavorites, s.stationIndex));
  else
    m.push_back(item("Add to favorites", MenuCommand::AddToFavorites));
  if (s.radioPlaying) m.push_back(item("Copy song name", MenuCommand::CopySong));
  m.push_back(item("Copy radio name", MenuCommand::CopyRadio));
  MenuEntry comment = item("Comment on site", MenuCommand::CommentOnSite, s.stationIndex, true);
  // Rows below specialRowCount have no comment page: with a count of 2, indexes 0 and 1 are
  // disabled and 2 is enabled.
  comment.enabled = s.stationIndex >= s.specialRowCount;
  m.push_back(comment);
  m.push_back(item("Add new radio", MenuCommand::AddRadio));
  return m;
}

// Collects direct children only: a nested submenu dies with its own parent, so listing it too
// would delete it twice.
void clear_menu(QMenu* menu) {
  // clear() frees the actions but not the submenus built for them.
  const auto subs = menu->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
  menu->clear();
  for (QMenu* sub : subs) delete sub;
}

namespace {
void add_entries(QMenu* menu, const std::vector<MenuEntry>& entries,
                 const std::function<void(MenuCommand, QAction*)>& run) {
  for (const MenuEntry& e : entries) {
    QAction* a;
    if (!e.submenu.empty()) {
      QMenu* sub = new QMenu(e.caption, menu);
      add_entries(sub, e.submenu, run);
      a = menu->addMenu(sub);
    } else {
      a = menu->addAction(e.caption);
    }
    a->setData(e.tag);
    a->setEnabled(e.enabled);
    // Checkable comes first because only a checkable action can be checked.
    a->setCheckable(e.checkable);
    a->setChecked(e.checked);
    if (e.command != MenuCommand::None && run) {
      // The lambda copies the command and the callback, since the entries may be gone by the time
      // of a click.
      const MenuCommand command = e.command;
      QObject::connect(a, &QAction::triggered, menu, [run, command, a] { run(command, a); });
    }
    if (e.separatorAfter) menu->addSeparator();
  }
}
}  // namespace

void fill_menu(QMenu* menu, const std::vector<MenuEntry>& entries,
               const std::function<void(MenuCommand, QAction*)>& run) {
  clear_menu(menu);
  add_entries(menu, entries, run);
}

}  // namespace shell
