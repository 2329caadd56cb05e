/*
 * Runs the GoogleTest suites inside one skinned QApplication, using Qt's offscreen platform when
 * neither DISPLAY nor QT_QPA_PLATFORM is set.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "ui/qt_app.h"
#include "ui/skin.h"

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ui::prepare_environment();
  QApplication app(argc, argv);
  ui::after_application_created();
  ui::apply_skin(app);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
