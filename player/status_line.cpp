#include "player/status_line.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/codepage.h"
#include "platform/debug_output.h"
#include "player/player_globals.h"
#include "player/player_window.h"

namespace {
SharedText g_statusText;
}

void SetStatusText(const char* format, ...) {
  char area[kStatusTextMax + 1];
  std::memset(area, 0, sizeof area);
  va_list args;
  va_start(args, format);
  std::vsnprintf(area, sizeof area, format, args);
  va_end(args);
  std::string text(area);
  platform::debug_output(platform::cp1251_to_utf8(text).c_str());
  g_statusText.set(text);
  TForm3* form = Form3;
  if (!form || closingDown) return;
  if (QThread::currentThread() == form->thread())
    form->statusTextChanged();
  else
    QMetaObject::invokeMethod(form, [form] { form->statusTextChanged(); }, Qt::QueuedConnection);
}

std::string statusText() { return g_statusText.get(); }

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
