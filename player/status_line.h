#pragma once
#include <functional>
#include <string>

// The player's one status line. SetStatusText may be called from any thread: it formats
// into storage of its own, writes the text to standard error, replaces the stored text
// whole and tells the listener that it changed. The status line knows nothing of who
// draws it: the window registers a listener and takes the text from statusText().

inline constexpr int kStatusTextMax = 1023;

// printf-style, 8-bit (Windows-1251) text; cut at 1023 characters.
void SetStatusText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The current status text (8-bit); empty before the first call.
std::string statusText();

// The one listener, called on the thread that set the text, after the text is stored.
// Replacing or clearing it waits for a call under way, so once clear_status_listener
// has returned the old listener is never called again.
void set_status_listener(std::function<void()> listener);
void clear_status_listener();

// One marquee step's position: the x at which the text is drawn this step, given the
// offset held, the text's width and the strip's width. The caller stores the result
// minus 1 as the next offset.
int marquee_position(int offset, int textWidth, int stripWidth);

// The status tick's top-row rule: the top row the station grid must take, or -1 to
// leave it alone.
int pulled_top_row(int topRow, int rowCount, int pageRows);
