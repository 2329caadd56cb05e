// The service requests' part of the main window.
#include "player/player_window.h"

void TForm3::startUpdaterThread(bool, int) {}

void TForm3::Timer10updInfoTimer() {
  if (closingDown) return;
}

void TForm3::DailyTimerTimer() {
  if (closingDown) return;
}
