#pragma once
#include <functional>

// The X server can end under a running program: a log-off that ends it first, a dropped
// remote or nested session. Qt's xcb platform then says so in a message and calls exit()
// from the window thread, which runs the static destructors while every other thread
// still works. on_display_lost catches that moment before exit(): the handler runs on the
// window thread when a Qt message arrives there while the display connection is broken.
namespace ui {

// Once per process, after the application exists; nothing on platforms other than xcb.
// The handler must end the process itself and must not touch the display; should it
// return, the toolkit's own exit follows.
void on_display_lost(std::function<void()> handler);

}  // namespace ui
