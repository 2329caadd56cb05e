#include <QApplication>

#include "player/player_window.h"
#include "ui/qt_app.h"

int main(int argc, char** argv) {
  ui::prepare_environment();
  QApplication app(argc, argv);
  ui::after_application_created();
  TForm3 window;
  window.show();
  return app.exec();
}
