#pragma once
#include <QObject>
#include <functional>
#include <initializer_list>

// Turns Unix signals into calls on the GUI thread: the signal handler only writes the
// signal number into a pipe, and a socket notifier of the event loop reads it and
// runs the handler, where any work is allowed.
namespace ui {

class SignalRelay : public QObject {
 public:
  // One relay per process. The handler gets the signal number.
  SignalRelay(std::initializer_list<int> numbers, std::function<void(int)> handler, QObject* parent = nullptr);
  ~SignalRelay() override;

 private:
  std::function<void(int)> handler_;
};

}  // namespace ui
