// The window shell's part of the main window.
#include "platform/codepage.h"
#include "player/player_window.h"

void TForm3::setupGrids() {}

void TForm3::showTrayMenu() {}

void TForm3::bsTrayIcon1Click() {
  if (inTray) {
    showNormal();
    raise();
    activateWindow();
    inTray = false;
  } else {
    minimizeButtonClick();
    inTray = true;
  }
}

void TForm3::minimizeButtonClick() {
  // bsTrayIcon1Click picks its direction from inTray alone, so the flag has to be set wherever the
  // window is hidden.
  inTray = true;
  hide();
}

void TForm3::setIconText(const char* text) {
  if (!text) return;
  // QString::fromStdString reads UTF-8, so the Windows-1251 text is converted first.
  bsTrayIcon1->setToolTip(QString::fromStdString(platform::cp1251_to_utf8(text)));
}

void TForm3::closeAboutForm() {}

void TForm3::hideTrayIcon() { bsTrayIcon1->hide(); }
