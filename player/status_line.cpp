#include "player/status_line.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>

#include "platform/codepage.h"
#include "platform/debug_output.h"
#include "player/player_globals.h"

namespace {
// Never destroyed: a worker may still set the text while static destructors run.
SharedText& stored_text() {
  static SharedText* text = new SharedText;
  return *text;
}

struct Listener {
  std::recursive_mutex mutex;  // the window's listener may set a text itself
  std::function<void()> call;
};
Listener& listener() {
  static Listener* l = new Listener;
  return *l;
}
}  // namespace

void set_status_listener(std::function<void()> call) {
  Listener& l = listener();
  std::lock_guard lock(l.mutex);
  l.call = std::move(call);
}

void clear_status_listener() { set_status_listener(nullptr); }

void SetStatusText(const char* format, ...) {
  char area[kStatusTextMax + 1];
  std::memset(area, 0, sizeof area);
  va_list args;
  va_start(args, format);
  std::vsnprintf(area, sizeof area, format, args);
  va_end(args);
  std::string text(area);
  platform::debug_output(platform::cp1251_to_utf8(text).c_str());
  stored_text().set(text);
  Listener& l = listener();
  std::lock_guard lock(l.mutex);
  if (l.call) l.call();
}

std::string statusText() { return stored_text().get(); }

int marquee_position(int offset, int textWidth, int stripWidth) {
  if (offset <= -textWidth) offset = stripWidth;  // left the strip: re-enter from the right
  if (stripWidth >= textWidth) offset = 0;        // fits: stands at the left edge
  return offset;
}

int pulled_top_row(int topRow, int rowCount, int pageRows) {
  if (topRow >= rowCount - pageRows && rowCount >= pageRows + 1 && topRow != rowCount - pageRows)
    return rowCount - pageRows;
  return -1;
}
