#include "ui/message_window.h"

#include <QMetaObject>
#include <chrono>
#include <future>
#include <memory>

namespace ui {

bool QtMessageWindow::register_window(const std::string& className, platform::MessageHandler handler) {
  QPointer<QObject> context = context_;
  auto shared = std::make_shared<platform::MessageHandler>(std::move(handler));
  return window_.register_window(className, [context, shared](const platform::WindowMessage& m) -> std::int64_t {
    auto answer = std::make_shared<std::promise<std::int64_t>>();
    std::future<std::int64_t> done = answer->get_future();
    QObject* target = context.data();
    if (!target) return 0;
    bool posted = QMetaObject::invokeMethod(
        target,
        [shared, answer, m] {
          std::int64_t r = 0;
          try {
            r = (*shared)(m);
          } catch (...) {
          }
          answer->set_value(r);
        },
        Qt::QueuedConnection);
    if (!posted) return 0;
    // A GUI thread that is itself waiting for an answer must not hang the sender forever.
    if (done.wait_for(std::chrono::milliseconds(platform::kSendTimeoutMs)) != std::future_status::ready) return 0;
    try {
      return done.get();
    } catch (const std::future_error&) {
      return 0;  // the call was dropped unrun (the window went away)
    }
  });
}

}  // namespace ui
