#include "ui/display_loss.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QThread>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <xcb/xcb.h>

namespace ui {
namespace {

QtMessageHandler g_previous = nullptr;
xcb_connection_t* g_connection = nullptr;
std::function<void()>* g_handler = nullptr;  // never freed: it may run while statics go
std::atomic<bool> g_fired{false};

void on_message(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (g_previous) {
    g_previous(type, context, text);
  } else {
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
  }
  // The toolkit tells of the broken connection on the window thread just before it exits;
  // a message of another thread meanwhile leaves it to that one.
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread()) return;
  if (xcb_connection_has_error(g_connection) == 0 || g_fired.exchange(true)) return;
  (*g_handler)();
}

}  // namespace

void on_display_lost(std::function<void()> handler) {
  if (g_handler) return;
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->connection()) return;
  g_connection = x11->connection();
  g_handler = new std::function<void()>(std::move(handler));
  g_previous = qInstallMessageHandler(on_message);
  // A write to a display that has gone away must fail, so that the toolkit notices the
  // broken connection and the handler runs; SIGPIPE would end the process first. Our
  // sockets already send without it, and the programs we start get it back.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

}  // namespace ui
