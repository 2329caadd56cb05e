#pragma once
#include <QObject>
#include <QTimer>
#include <functional>

// The class library's timer: Interval in milliseconds, Enabled, an integer Tag, and
// OnTimer. Changing Interval or Enabled restarts the count (setting the value it holds
// does nothing); an interval of 0 never fires.
namespace ui {

class TTimer : public QObject {
  Q_OBJECT
 public:
  explicit TTimer(QObject* owner, const char* name, int interval = 1000, bool enabled = true);

  int Interval() const { return interval_; }
  void setInterval(int ms);
  bool Enabled() const { return enabled_; }
  void setEnabled(bool enabled);
  long long Tag() const { return tag_; }
  void setTag(long long tag) { tag_ = tag; }

  // Runs on every tick, on the thread that owns the timer.
  std::function<void(TTimer*)> OnTimer;

 private:
  void restart();
  QTimer timer_;
  int interval_;
  bool enabled_;
  long long tag_ = 0;
};

}  // namespace ui
