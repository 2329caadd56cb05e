#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Messages between the top-level windows of our processes, addressed by window class
// name. A window registers under its class name and gets a handler; another process of
// the same user finds the registered windows whose class name contains a text and
// sends each a message, waiting until it has been handled.
//
// Each registered window is a Unix socket "<class>.<pid>.<n>" in the user's private
// runtime folder (runtime_folder.h). Both ends check the peer's user id, so a message
// from another user is never taken and none is sent to another user's window. Sockets
// left by dead processes are skipped and removed by the senders, and those of its own
// class by each new registration.
namespace platform {

inline constexpr std::uint32_t WM_CLOSE = 0x0010;
inline constexpr std::uint32_t WM_QUERYENDSESSION = 0x0011;
inline constexpr std::uint32_t WM_WAKE_INSTANCE = 3022;

// How long a sender waits for one window's answer by default.
inline constexpr int kSendTimeoutMs = 30000;

struct WindowMessage {
  std::uint32_t message = 0;
  std::int64_t wParam = 0;
  std::int64_t lParam = 0;
};

// Runs on the message layer's own thread, one message at a time; its result goes back
// to the sender.
using MessageHandler = std::function<std::int64_t(const WindowMessage&)>;

// One registered top-level window. Unregistered (its socket removed) on destruction.
class MessageWindow {
 public:
  MessageWindow();
  ~MessageWindow();
  MessageWindow(const MessageWindow&) = delete;
  MessageWindow& operator=(const MessageWindow&) = delete;

  // className: letters, digits and "_" only. False when it cannot be registered.
  bool register_window(const std::string& className, MessageHandler handler);
  // Stops taking messages and removes the socket; a message being handled finishes first
  // unless this is called from the handler itself.
  void unregister();
  // For a process about to end: removes the name so no sender finds the window any
  // more, without waiting for a message being handled.
  void withdraw();
  bool registered() const;
  const std::string& className() const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;  // shared with its thread, which may outlive a handler's unregister
};

struct WindowInfo {
  std::string className;
  int pid = 0;
  std::string socketPath;
};

// The live registered windows of this user whose class name contains text (case-sensitive,
// as the class name search of the programs is); stale sockets are removed on the way.
std::vector<WindowInfo> find_windows(const std::string& classContains);

enum class SendOutcome {
  Answered,    // the handler ran and answered
  Closed,      // the window's process took the message and ended before answering
  TimedOut,    // no answer within the time-out
  Unreachable  // the window was gone or not ours
};

struct SendResult {
  WindowInfo window;
  SendOutcome outcome = SendOutcome::Unreachable;
  std::int64_t result = 0;
};

// Sends one message to one window and waits for its answer.
SendResult send_window_message(const WindowInfo& window, const WindowMessage& message,
                               int timeoutMs = kSendTimeoutMs);

// Sends the message to every window whose class name contains text, one after the
// other, waiting for each. Returns the number of windows that took the message
// (answered, or ended while handling it).
int send_to_windows(const std::string& classContains, std::uint32_t message, std::int64_t wParam = 0,
                    std::int64_t lParam = 0, int timeoutMs = kSendTimeoutMs,
                    std::vector<SendResult>* results = nullptr);

}  // namespace platform
