#pragma once
#include <QObject>
#include <QPointer>
#include <functional>

#include "platform/window_messages.h"

// A GUI window's registration with the message layer: every message is handed to the
// thread of the context object (the GUI thread) as a queued call, and the sender gets
// its answer after the handler has run there.
namespace ui {

class QtMessageWindow {
 public:
  explicit QtMessageWindow(QObject* context) : context_(context) {}
  ~QtMessageWindow() { unregister(); }

  bool register_window(const std::string& className, platform::MessageHandler handler);
  void unregister() { window_.unregister(); }
  void withdraw() { window_.withdraw(); }

 private:
  QPointer<QObject> context_;
  platform::MessageWindow window_;
};

}  // namespace ui
