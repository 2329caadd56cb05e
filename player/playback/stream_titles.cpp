/*
 * Turns audio engine error codes into text, loads the decoder plug-ins, and pulls titles and
 * station names out of the tags a stream delivers. The functions keep no state between calls, but
 * the plug-in scan moves the whole process into the plug-in folder while it runs, so no other
 * thread should be using relative paths then. Both title readers pass the raw text through the
 * 8-bit conversion before they shorten it, so their limits count single-byte characters, not UTF-8
 * bytes. Splitting a title into artist and song is a separate step on the finished text.
 */
#include "player/playback/stream_titles.h"

#include <dirent.h>
#include <dlfcn.h>
#include <glob.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "audio/bass.h"
#include "audio/plugin_entry.h"
#include "platform/codepage.h"
#include "support/lang.h"

namespace playback {
namespace {

// Null marks a code outside this list; both callers rely on it to choose their wording for unknown
// errors.
const char* fixedText(int code) {
  switch (code) {
    case BASS_ERROR_FILEOPEN: return "can't open file";
    case BASS_ERROR_HANDLE: return "invalid handle specified";
    case BASS_ERROR_INIT: return "BASS_Init has not been successfully called";
    case BASS_ERROR_ILLTYPE: return "illegal type specified";
    case BASS_ERROR_ILLPARAM: return "illegal parameter specified";
    case BASS_ERROR_CREATE: return "couldn't create the file";
    case BASS_ERROR_NOTAVAIL: return "requested data is not available";
    case BASS_ERROR_TIMEOUT: return "net timeout";
    case BASS_ERROR_FILEFORM: return "unsupported file format";
    default: return nullptr;
  }
}

// No match and a failed glob both give an empty list. GLOB_NOSORT leaves the names in no
// particular order, so plug-ins load in no fixed order.
std::vector<std::string> listLibraries(const char* pattern) {
  std::vector<std::string> out;
  glob_t g{};
  if (glob(pattern, GLOB_NOSORT, nullptr, &g) == 0)
    for (size_t i = 0; i < g.gl_pathc; ++i) out.emplace_back(g.gl_pathv[i]);
  globfree(&g);
  return out;
}

bool startsWithNoCase(const char* s, const char* prefix) { return strncasecmp(s, prefix, strlen(prefix)) == 0; }

// Well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF) that holds
// at least one multi-byte sequence.
bool isMultiByteUtf8(const std::string& text) {
  bool multi = false;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    // Length 0 rejects bytes that cannot start a sequence: stray continuation bytes 0x80..0xBF,
    // the overlong leads 0xC0 and 0xC1, and everything from 0xF5 up.
    size_t len = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (len == 0 || i + len > text.size()) return false;
    unsigned char c1 = static_cast<unsigned char>(text[i + 1]);
    unsigned lo = 0x80, hi = 0xBF;  // the second byte's range rules out overlongs and surrogates
    if (c == 0xE0) lo = 0xA0;
    else if (c == 0xED) hi = 0x9F;
    else if (c == 0xF0) lo = 0x90;
    else if (c == 0xF4) hi = 0x8F;
    if (c1 < lo || c1 > hi) return false;
    for (size_t k = 2; k < len; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    multi = true;
    i += len;
  }
  // Plain ASCII ends up false here, as it needs no conversion.
  return multi;
}

}  // namespace

std::string bassErrorText(int code) {
  if (code == 0) code = BASS_ErrorGetCode();
  const char* text = fixedText(code);
  if (!text) return lang_lookup("unknown bass error code");
  // Just these two texts go through the language table; the other known ones stay in English.
  if (code == BASS_ERROR_FILEOPEN || code == BASS_ERROR_TIMEOUT) return lang_lookup(text);
  return text;
}

std::string bassErrorReport(int code) {
  if (code == 0) code = BASS_ErrorGetCode();
  const char* text = fixedText(code);
  if (text) return text;
  char buf[256];
  snprintf(buf, sizeof buf, "%s %d", "unknown bass error code", code);
  return buf;
}

int loadAudioPlugins(const std::string& programFolder) {
  std::string folder = programFolder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  folder += "plugins";
  if (folder.size() > 259) return 0;
  DIR* d = opendir(folder.c_str());
  if (!d) return 0;
  closedir(d);
  char before[4096];
  bool haveBefore = getcwd(before, sizeof before) != nullptr;
  // The patterns and the names handed to the engine below are relative, so they resolve only from
  // inside this folder.
  if (chdir(folder.c_str()) != 0) return 0;
  std::vector<std::string> files = listLibraries("*.so");
  if (files.empty()) files = listLibraries("data/*.so");
  int loaded = 0;
  for (const std::string& name : files) {
    // Only a library with our entry goes to the engine; others are opened and closed.
    std::string path = name.find('/') == std::string::npos ? "./" + name : name;
    // A name without a slash would make dlopen search the system's library paths instead of the
    // current directory, hence the "./" above.
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) continue;
    bool isPlugin = dlsym(lib, ORVA_AUDIO_PLUGIN_ENTRY) != nullptr;
    dlclose(lib);
    if (isPlugin && BASS_PluginLoad(name.c_str(), 0)) ++loaded;
  }
  if (haveBefore && chdir(before) != 0) {
  }
  return loaded;
}

std::string streamTitleText(const std::string& text) {
  // Windows-1251 text normally fails the UTF-8 test and stays as it is: the bytes C4 E0 are two
  // Cyrillic letters, but as UTF-8 C4 would need a second byte in 80..BF.
  return isMultiByteUtf8(text) ? platform::utf8_to_cp1251(text) : text;
}

void cutAtNonPrintable(std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c >= 1 && c <= 31) || c == 127) {
      text.resize(i);
      return;
    }
  }
}

std::string titleFromMeta(const char* meta, bool* found) {
  // Lets the caller tell an empty title from a text that carries no title field.
  if (found) *found = false;
  if (!meta) return {};
  const char* start = strstr(meta, "StreamTitle='");
  if (!start) return {};
  if (found) *found = true;
  start += strlen("StreamTitle='");
  // The title ends at its closing quote, the one of the "';" pair (a ';' may stand inside
  // the title), or at the block's end; the quote is dropped below.
  const char* end = strstr(start, "';");
  // The quote is kept for now: "A - B';" gives "A - B'", and the last step removes it. Without a
  // "';" pair the whole rest is taken.
  std::string title = streamTitleText(std::string(start, end ? static_cast<size_t>(end + 1 - start) : strlen(start)));
  if (title.size() > 1023) title.resize(1023);
  cutAtNonPrintable(title);
  if (title.size() > 100) title.resize(100);
  if (!title.empty()) title.pop_back();  // the closing quote
  return title;
}

bool splitTitle(const std::string& title, std::string& artist, std::string& song) {
  if (title.find('-') == std::string::npos) return false;
  artist.clear();
  song.clear();
  std::vector<std::string> pieces;
  size_t pos = 0;
  while (pos < title.size()) {
    // Skipping the whole run means "A--B" splits like "A-B", and a leading '-' yields no empty
    // piece. A title of dashes alone leaves no pieces, so both parts end up empty and the result
    // is still true.
    size_t a = title.find_first_not_of('-', pos);
    if (a == std::string::npos) break;
    size_t b = title.find('-', a);
    pieces.push_back(title.substr(a, b == std::string::npos ? std::string::npos : b - a));
    if (b == std::string::npos) break;
    pos = b;
  }
  if (!pieces.empty()) {
    artist = pieces[0];
    if (!artist.empty() && artist.back() == ' ') artist.pop_back();
  }
  if (pieces.size() > 1) {
    song = pieces[1];
    if (!song.empty() && song.front() == ' ') song.erase(0, 1);
    // Later dashes are lost while their blanks stay: "A - B - C" gives artist "A" and song "B  C"
    // with two blanks.
    for (size_t i = 2; i < pieces.size(); ++i) song += pieces[i];
  }
  return true;
}

std::string titleFromOgg(const char* tags) {
  std::string artist, title;
  // The list is a run of NUL-ended texts closed by an empty one, so each step skips a text and its
  // NUL. A null list runs no step, and a repeated key overwrites the earlier value.
  for (const char* p = tags; p && *p; p += strlen(p) + 1) {
    if (startsWithNoCase(p, "artist=")) artist = streamTitleText(p + 7);
    else if (startsWithNoCase(p, "title=")) title = streamTitleText(p + 6);
  }
  std::string out = !artist.empty() && !title.empty() ? artist + " - " + title : artist.empty() ? title : artist;
  if (out.size() > 99) out.resize(99);
  return out;
}

std::string announcedName(const char* tags) {
  std::string name;
  for (const char* p = tags; p && *p; p += strlen(p) + 1) {
    if (startsWithNoCase(p, "icy-name:")) {
      const char* value = p + 9;
      while (*value == ' ' || *value == '\t') ++value;  // the blank after the colon is no part of it
      name = value;
      // The limit applies after the leading blanks are skipped, so they use up none of the 127
      // characters.
      if (name.size() > 127) name.resize(127);
    }
  }
  return name;
}

}  // namespace playback
