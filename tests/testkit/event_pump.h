#pragma once
#include <QApplication>
#include <QElapsedTimer>
#include <functional>

namespace testkit {

// Runs the window thread's events until done() holds or ms have passed; done() once more
// at the end, so a condition met on the last pass counts.
inline bool pump_until(const std::function<bool()>& done, int ms = 30000) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

}  // namespace testkit
