// Loading and saving the settings files, and the grids' colours.
#include <QFontMetrics>
#include <QMessageBox>
#include <cstring>

#include "platform/codepage.h"
#include "platform/folders.h"
#include "player/player_window.h"

namespace {

std::string data_file(const char* name) { return platform::join_path(DataFolder, name); }

// Counterpart of currentSettings: a setting has to stand in both, or it is lost between the file
// and the globals.
void apply_settings(const IniSettings& s) {
  proxyUse = s.proxyUse;
  proxyServer = s.proxyServer;
  RecordFolder.set(s.recordFolder);
  autoPlay = s.autoPlay;
  showMsg = s.showMsg;
  showMsgMinOnly = s.showMsgMinOnly;
  fontHeight = s.fontHeight;
  fontColor = s.fontColor;
  floatSound = s.floatSound;
  logoEnable = s.logoEnable;
  logoDefault = s.logoDefault;
  logoBmpPath = s.logoBmpPath;
}

// The font whose whole cell (ascent and descent) is height pixels high, as a Windows font
// height counts; the lists' columns are laid out for that size.
QFont font_of_cell_height(QFont font, int height) {
  // Tries pixel sizes downwards from the wanted height, because ascent and descent together
  // usually exceed the pixel size, and stops at the first that fits. If none fits the font keeps 2
  // pixels; for a height of 1 or less the loop does not run and the font comes back unchanged.
  for (int px = height; px > 1; --px) {
    font.setPixelSize(px);
    if (QFontMetrics(font).height() <= height) break;
  }
  return font;
}

}  // namespace

IniSettings TForm3::currentSettings() {
  IniSettings s;
  s.proxyUse = proxyUse;
  s.proxyServer = proxyServer;
  s.recordFolder = RecordFolder.get();
  s.autoPlay = autoPlay;
  s.showMsg = showMsg;
  s.showMsgMinOnly = showMsgMinOnly;
  s.fontHeight = fontHeight;
  s.fontColor = fontColor;
  s.floatSound = floatSound;
  s.logoEnable = logoEnable;
  s.logoDefault = logoDefault;
  s.logoBmpPath = logoBmpPath;
  return s;
}

void TForm3::LoadSettings() {
  // Defaults go in before the file is read, so a field the reader leaves alone still has a defined
  // value.
  viewState = default_view_state();
  read_view_state(data_file("settings.dat"), viewState);
  // The stored tab is used when such a tab exists; otherwise the current one stays.
  if (viewState.activeTab >= 0 && viewState.activeTab < formTabs->count()) formTabs->setCurrentIndex(viewState.activeTab);
  volTrack->setValue(viewState.volume);
  // A formStyle of 3 means stay on top; SaveSettings writes 3 or 0 from the same window flag.
  setWindowFlag(Qt::WindowStaysOnTopHint, viewState.formStyle == 3);
  radioGrid->clearSelection();
  radioGrid->setCurrentCell(-1, -1);
  if (viewState.lastIndexCopy < 0) viewState.lastIndexCopy = 0;
  if (viewState.spareValue < 0) viewState.spareValue = 0;
  recordMode = viewState.savedRecordMode;

  double today = today_date();
  sessionState = default_session_state(today);
  read_session_state(data_file("settings2.dat"), sessionState);
  updateDue += update_due_step(today, sessionState.lastUpdateCheck);

  // Filled from the globals first, so values the reader does not touch go back unchanged through
  // apply_settings.
  IniSettings s = currentSettings();
  read_settings_ini(data_file("settings.ini"), s);
  apply_settings(s);
}

void TForm3::SaveSettings() {
  viewState.activeTab = formTabs->currentIndex();
  viewState.volume = volTrack->value();
  viewState.formStyle = (windowFlags() & Qt::WindowStaysOnTopHint) ? 3 : 0;
  viewState.lastIndexCopy = sessionState.lastStationIndex;
  // The filters in force now, not the ones the file held at start.
  viewState.bitrateFilter = bitrateFilter;
  viewState.genreFilter = genreFilter;
  std::string search = platform::utf8_to_cp1251(searchEdit->text().toStdString());
  // Cleared first, so a shorter text leaves no tail of a longer one. At most 32 bytes are copied,
  // and in Windows-1251 a byte is a character: of 40 characters the first 32 are kept.
  std::memset(viewState.searchText, 0, sizeof viewState.searchText);
  std::memcpy(viewState.searchText, search.data(), std::min<size_t>(search.size(), 32));
  write_view_state(data_file("settings.dat"), viewState);  // a failed save tells itself on stderr

  QRect frame = windowFrame();
  // A frame at x = 0 leaves the stored position as it was; width and height are stored in either
  // case.
  if (frame.x() != 0) {
    sessionState.windowLeft = frame.x();
    sessionState.windowTop = frame.y();
  }
  sessionState.windowHeight = frame.height();
  sessionState.windowWidth = frame.width();
  write_session_state(data_file("settings2.dat"), sessionState);

  if (!write_settings_ini(data_file("settings.ini"), currentSettings())) {
    std::string text = "Cannot write " + data_file("settings.ini");
    // Told in a box after the Options; the shutdown goes on without waiting for anyone.
    if (!closingDown) QMessageBox::critical(this, "Orvalinta", QString::fromStdString(text));
  }
}

void TForm3::SetColors() {
  for (QTableView* grid : std::initializer_list<QTableView*>{radioGrid, favGrid, historyGrid, mp3Grid, FenGrid}) {
    // A font height of 0 or less leaves each grid its own font; the colour is set regardless.
    if (fontHeight > 0) grid->setFont(font_of_cell_height(grid->font(), fontHeight));
    QPalette pal = grid->palette();
    pal.setColor(QPalette::Text, color_from_windows(fontColor));
    grid->setPalette(pal);
  }
}
