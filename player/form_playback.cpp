// Playback's part of the main window.
#include "player/player_window.h"

void TForm3::initAudio() {}

void TForm3::applyAudioProxy() {}

void TForm3::Timer1RaTimer() {
  if (closingDown) return;
  if (viewerRunning()) tvTick();
}

void TForm3::radioGridDblClick() {}

void TForm3::stopRadioForClose() {}

void TForm3::freeAudio() {}
