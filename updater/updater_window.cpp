#include "updater/updater_window.h"

TfmSplash::TfmSplash(QWidget* parent) : QWidget(parent) {
  setObjectName("TfmSplash");
  setWindowTitle("Freshlane");
}
