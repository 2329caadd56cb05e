// The TV page's part of the main window.
#include "player/player_window.h"

void TForm3::initTvLink() {}

void TForm3::LoadTvList() {}

void TForm3::openTvBlock() {}

void TForm3::tvQuitForClose() {}

void TForm3::closeTvBlock() {}
