/*
 * Carries signals into the event loop through g_pipe, which on_signal() and the relay's notifier
 * share. The pipe must exist before the handlers are installed; if it cannot be made, none are.
 */
#include "ui/unix_signals.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace ui {
namespace {

int g_pipe[2] = {-1, -1};

void on_signal(int number) {
  // write() may change errno, which the interrupted code could be about to read.
  int saved = errno;
  unsigned char byte = static_cast<unsigned char>(number);
  (void)!write(g_pipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

SignalRelay::SignalRelay(std::initializer_list<int> numbers, std::function<void(int)> handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)) {
  if (g_pipe[0] < 0 && pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
  connect(notifier, &QSocketNotifier::activated, this, [this] {
    unsigned char byte;
    // The pipe is non-blocking, so this ends once it is empty.
    while (read(g_pipe[0], &byte, 1) == 1)
      if (handler_) handler_(byte);
  });
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int s : numbers) sigaction(s, &action, nullptr);
}

SignalRelay::~SignalRelay() = default;

}  // namespace ui
