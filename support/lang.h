#pragma once

// The language table: user-visible texts and a few installation values, read from
// every "*.lang" file of the program folder's "languages" folder. The key itself is
// the fallback text.

struct LangPair {
  char* key;
  char* value;
};

inline constexpr int kLangSlots = 500;

// Loads from <program folder>/languages and makes the program folder current.
void lang_load();
// The same from another program folder (tests, and the programs' own use of the above).
void lang_load_from(const char* programFolder);
// The value of the first entry whose key matches (ASCII letters without case), else key.
const char* lang_lookup(const char* key);
void lang_free();
int lang_count();
// The interface language: the name of the language file whose texts are found first
// ("russian" for "russian.lang"), empty while none gave an entry.
const char* lang_language();
