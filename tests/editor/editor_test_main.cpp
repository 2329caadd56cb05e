#include <QApplication>
#include <gtest/gtest.h>

#include "ui/qt_app.h"

int main(int argc, char** argv) {
  ui::prepare_environment();
  QApplication app(argc, argv);
  ui::after_application_created();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
