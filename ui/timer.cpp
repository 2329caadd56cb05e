/*
 * Drives the OnTimer hook from a QTimer; the constructor and both setters finish in restart().
 */
#include "ui/timer.h"

namespace ui {

TTimer::TTimer(QObject* owner, const char* name, int interval, bool enabled)
    : QObject(owner), interval_(interval), enabled_(enabled) {
  setObjectName(name);
  timer_.setTimerType(Qt::CoarseTimer);
  connect(&timer_, &QTimer::timeout, this, [this] {
    if (OnTimer) OnTimer(this);
  });
  restart();
}

void TTimer::setInterval(int ms) {
  if (ms == interval_) return;
  interval_ = ms;
  restart();
}

void TTimer::setEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  restart();
}

void TTimer::restart() {
  timer_.stop();
  // A QTimer at 0 would fire on each pass of the event loop, so it stays stopped.
  if (enabled_ && interval_ > 0) timer_.start(interval_);
}

}  // namespace ui
