#include "ui/qt_app.h"

#include <clocale>
#include <cstdlib>

namespace ui {

void prepare_environment() {
  if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
}

void after_application_created() { std::setlocale(LC_NUMERIC, "C"); }

}  // namespace ui
