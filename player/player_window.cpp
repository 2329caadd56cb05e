#include "player/player_window.h"

TForm3::TForm3(QWidget* parent) : QWidget(parent) {
  setObjectName("TForm3");
  setWindowTitle("Orvalinta");
}
