#pragma once
// The player's side of the audio engine that needs no window: the texts of engine errors,
// the plug-in scan, and reading titles and names out of a stream's tags. All texts are
// 8-bit (Windows-1251).
#include <string>

namespace playback {

// The status line text of an engine error (translated where the language table has it);
// code 0 stands for the calling thread's last error.
std::string bassErrorText(int code);
// The report text of the station check: never translated; an unknown code carries its number.
std::string bassErrorReport(int code);

// Loads the decoder plug-ins of programFolder + "plugins": the "*.so" files, or else
// "data/*.so" beneath it; a file without the engine's entry is opened, closed and skipped.
// Leaves the current directory as it found it. Returns how many the engine took.
int loadAudioPlugins(const std::string& programFolder);

// Ends the text before its first control character (1..31, 127); 128..255 are letters.
void cutAtNonPrintable(std::string& text);

// Title text as a stream sends it, made 8-bit: well-formed UTF-8 holding multi-byte
// sequences (as many servers send) becomes Windows-1251 as the GUI's text does (a stand-in
// where one exists, else "?"); any other text stays as it is.
std::string streamTitleText(const std::string& text);

// The title of an ICY metadata text: after "StreamTitle='" up to its closing quote (the
// "';" pair, or the text's end), as streamTitleText, cut at a control character, to 100
// characters, then the closing quote dropped. found tells whether "StreamTitle='" was
// there at all.
std::string titleFromMeta(const char* meta, bool* found = nullptr);
// Splits "Artist - Song" at its '-' runs: artist the first piece without one trailing
// blank, song the second without one leading blank followed directly by the rest. False
// (and the parts untouched) when the title holds no '-'.
bool splitTitle(const std::string& title, std::string& artist, std::string& song);
// "artist - title" from Ogg comments ("KEY=value" texts ended by an empty one, UTF-8 made
// 8-bit as streamTitleText), or the one that is set; at most 99 characters.
std::string titleFromOgg(const char* tags);
// The station name announced in "icy-name:" of a header list; empty when none.
std::string announcedName(const char* tags);

}  // namespace playback
