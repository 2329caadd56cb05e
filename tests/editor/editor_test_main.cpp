#include <QApplication>
#include <gtest/gtest.h>

#include "ui/qt_app.h"
#include "ui/skin.h"

int main(int argc, char** argv) {
  ui::prepare_environment();
  QApplication app(argc, argv);
  ui::after_application_created();
  ui::apply_skin(app);  // the texts' room is measured in the program's own look
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
