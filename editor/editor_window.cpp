#include "editor/editor_window.h"

TfmUserBase::TfmUserBase(QWidget* parent) : QWidget(parent) {
  setObjectName("TfmUserBase");
  setWindowTitle("Catalyra");
}
