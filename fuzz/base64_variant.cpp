// The suite's base64 variant: decoding any text into a zero-filled buffer of three bytes
// for every four characters begun (what the decoder writes) and a NUL, then encoding
// what came out.
#include <cstdint>
#include <cstring>
#include <vector>

#include "support/base64ed.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  const int length = static_cast<int>(size);
  const std::size_t room = (size + 3) / 4 * 3;
  std::vector<char> out(room + 1, '\0');
  int decoded = base64_decode(reinterpret_cast<const char*>(data), length, out.data());
  if (decoded < 0 || static_cast<std::size_t>(decoded) > room) __builtin_trap();
  // Encoding takes four characters for every three bytes, and a NUL.
  std::vector<char> encoded(static_cast<std::size_t>(decoded) / 3 * 4 + 8, '\0');
  base64_encode(out.data(), decoded, encoded.data());
  return 0;
}
