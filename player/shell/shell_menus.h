#pragma once
#include <QString>
#include <functional>
#include <vector>

class QAction;
class QMenu;

// The tray menu and the station popup, rebuilt from the player's state every time
// they open. An entry's tag carries its data (record mode, site page, station index).
namespace shell {

enum class MenuCommand {
  None,
  ShowRadio,
  HideRadio,
  ToggleAlwaysOnTop,
  Stop,
  Play,
  StartRecord,
  AddRadio,
  Options,
  GotoSite,
  Update,
  UpdateStationsList,
  ShowStationsList,
  OpenCommonMp3Folder,
  About,
  Exit,
  StopRecording,
  OpenMp3FolderOfRecording,
  ChangeRecordModeAndRun,
  RemoveFromFavorites,
  AddToFavorites,
  CopySong,
  CopyRadio,
  CommentOnSite,
};

struct MenuEntry {
  QString caption;
  MenuCommand command = MenuCommand::None;
  int tag = 0;
  bool enabled = true;
  bool checkable = false;
  bool checked = false;
  bool separatorAfter = false;
  std::vector<MenuEntry> submenu;
};

struct TrayMenuState {
  bool inTray = false;
  bool stayOnTop = false;
  bool radioPlaying = false;     // a catalogue, favourite or history station; not a local file
  bool recordButtonDown = false;
  bool diagnosticMode = false;
};
std::vector<MenuEntry> tray_menu_entries(const TrayMenuState& state);

struct StationPopupState {
  bool recordingOn = false;
  bool radioPlaying = false;
  int recordMode = 0;
  bool inFavorites = false;
  int stationIndex = 0;
  int specialRowCount = 0;
};
std::vector<MenuEntry> station_popup_entries(const StationPopupState& state);

// The caption key of the site item: "Goto " and the web site's domain.
QString site_caption_key();

// Clears the menu (with the submenus of the last build) and adds the entries. Each
// action carries its tag as data; a triggered action calls run with its command.
void fill_menu(QMenu* menu, const std::vector<MenuEntry>& entries,
               const std::function<void(MenuCommand, QAction*)>& run);
void clear_menu(QMenu* menu);

}  // namespace shell
