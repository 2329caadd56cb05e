#include <QApplication>

#include "editor/editor_window.h"
#include "ui/qt_app.h"

int main(int argc, char** argv) {
  ui::prepare_environment();
  QApplication app(argc, argv);
  ui::after_application_created();
  TfmUserBase window;
  window.show();
  return app.exec();
}
