// The language files: the input split into two "*.lang" files at its first 0xFF byte, so
// the key and value carried from one file into the next are fuzzed too.
#include <cstdint>
#include <cstring>

#include "fuzz_scratch.h"
#include "support/lang.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto* cut = static_cast<const std::uint8_t*>(std::memchr(data, 0xFF, size));
  std::size_t first = cut ? static_cast<std::size_t>(cut - data) : size;
  fuzz::scratch_file("languages/a.lang", data, first);
  fuzz::scratch_file("languages/b.lang", cut ? cut + 1 : data + size, cut ? size - first - 1 : 0);
  lang_load_from(fuzz::scratch_folder().c_str());
  if (lang_count() >= kLangSlots) __builtin_trap();
  // A value is a piece of one file, or the key itself.
  for (const char* key : {"STRVERSION", "radioid", "affid", ""})
    if (std::strlen(lang_lookup(key)) > size + std::strlen(key)) __builtin_trap();
  lang_free();
  return 0;
}
