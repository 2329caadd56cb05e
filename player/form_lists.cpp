// The lists' and the recording's part of the main window.
#include "player/player_window.h"

void TForm3::initRecordBuffer() {}

void TForm3::LoadFavorites() {}

void TForm3::LoadHistory() {}

void TForm3::SaveFavorites() {}

void TForm3::SaveHistory() {}

void TForm3::LoadMP3() {}

void TForm3::saveMP3ForClose() {}

void TForm3::stopLocalFileForClose() {}

void TForm3::writeRecordingForClose() {}

void TForm3::freeRecordBuffer() {}
