#include "tvviewer/tvviewer_window.h"

TTVform::TTVform(QWidget* parent) : QWidget(parent) {
  setObjectName("TTVform");
  setWindowTitle("Fenvika");
}
