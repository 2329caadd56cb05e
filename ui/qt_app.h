#pragma once
#include <QApplication>

// Shared start of every program's QApplication: offscreen when there is no display,
// numbers in the C locale (libmpv and the text formats need it).
namespace ui {
void prepare_environment();
void after_application_created();
}  // namespace ui
