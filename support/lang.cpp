#include "support/lang.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/folders.h"

namespace {

LangPair** g_slots = nullptr;
int g_count = 0;
std::string g_language;  // the name of the first file that gave entries

constexpr size_t kMaxLine = 127;

// The copy comes from malloc and belongs to the caller; null means no memory.
char* dup_bytes(const std::string& s) {
  char* p = static_cast<char*>(std::malloc(s.size() + 1));
  if (!p) return nullptr;
  std::memcpy(p, s.data(), s.size());
  p[s.size()] = '\0';
  return p;
}

// Only A to Z are folded; bytes above 127 must match exactly.
bool ascii_iequal(const char* a, const char* b) {
  for (;; ++a, ++b) {
    unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
    if (x == 0) return true;
  }
}

// Parses one file's text; the previous key and value carry over between lines and files.
bool parse_file(const std::string& raw, std::string& prevKey, std::string& prevValue) {
  std::string text(raw.c_str());  // the text ends at its first NUL
  size_t pos = 0;
  while (pos < text.size() && (text[pos] == '\r' || text[pos] == '\n')) ++pos;
  size_t headerEnd = text.find_first_of("\r\n", pos);
  // A text with nothing after its header line has no entries, which is no error.
  if (headerEnd == std::string::npos) return true;
  pos = headerEnd + 1;  // the header's first line-end byte goes with it
  while (pos < text.size()) {
    if (text[pos] == '\n') {
      ++pos;
      continue;
    }
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, std::min(end - pos, kMaxLine));
    // The whole line is passed over, including what lies beyond kMaxLine; the loop then skips the
    // '\n'.
    pos = end;
    size_t eq = line.find('=');
    // Starting from the previous pair lets a line give only one half: "=Text" keeps the last key
    // and sets a new value.
    std::string key = prevKey, value = prevValue;
    if (eq == std::string::npos) {
      key = line;
    } else {
      if (eq > 0) key = line.substr(0, eq);
      value = line.substr(eq + 1);
    }
    // Lines are split at '\n' alone, so a value read from a CR LF line still ends in the CR, which
    // goes here.
    if (!value.empty()) value.pop_back();
    prevKey = key;
    prevValue = value;
    // With the table full, lines are still read but no longer stored.
    if (g_count >= kLangSlots - 1) continue;
    auto* pair = static_cast<LangPair*>(std::malloc(sizeof(LangPair)));
    char* k = dup_bytes(key);
    char* v = dup_bytes(value);
    // free takes null, so whichever pieces were allocated are released together; false also stops
    // the files that follow.
    if (!pair || !k || !v) {
      std::free(pair);
      std::free(k);
      std::free(v);
      return false;
    }
    pair->key = k;
    pair->value = v;
    g_slots[g_count++] = pair;
    g_slots[g_count] = nullptr;
  }
  return true;
}

}  // namespace

void lang_load() { lang_load_from(platform::program_folder().c_str()); }

void lang_load_from(const char* programFolder) {
  std::string folder = platform::join_path(programFolder, "languages");
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  if (!g_slots) g_slots = static_cast<LangPair**>(std::calloc(kLangSlots, sizeof(LangPair*)));
  if (!g_slots) {
    closedir(dir);
    return;
  }
  // Names in ascending order, as the original platform's file system lists them.
  std::vector<std::string> names;
  while (dirent* e = readdir(dir)) {
    std::string n = e->d_name;
    if (n.size() > 5 && n.compare(n.size() - 5, 5, ".lang") == 0) names.push_back(n);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  if (chdir(folder.c_str()) != 0) return;
  std::string prevKey, prevValue;
  for (const auto& n : names) {
    std::string raw;
    if (!platform::read_whole_file(n, raw)) continue;
    const int before = g_count;
    const bool whole = parse_file(raw, prevKey, prevValue);
    if (g_language.empty() && g_count > before) g_language = n.substr(0, n.size() - 5);
    if (!whole) break;
  }
  if (chdir(programFolder) != 0) {
    // The folder was just opened beneath it; nothing useful to do if it vanished.
  }
}

const char* lang_lookup(const char* key) {
  for (int i = 0; i < g_count; ++i)
    if (ascii_iequal(g_slots[i]->key, key)) return g_slots[i]->value;
  return key;
}

void lang_free() {
  for (int i = 0; i < g_count; ++i) {
    std::free(g_slots[i]->key);
    std::free(g_slots[i]->value);
    std::free(g_slots[i]);
  }
  std::free(g_slots);
  g_slots = nullptr;
  g_count = 0;
  g_language.clear();
}

int lang_count() { return g_count; }

const char* lang_language() { return g_language.c_str(); }
