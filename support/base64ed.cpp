/*
 * Converts bytes to 6-bit letters and back, three bytes to four characters at a time. Both
 * directions read from a zero-padded heap copy, which is what lets the output overwrite the input.
 * The returned length is measured with strlen, so it stops at the first zero byte.
 */
#include "support/base64ed.h"

#include <cstdlib>
#include <cstring>

namespace {
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

unsigned char value_of(char c) {
  if (c == '=') return 0;
  // strchr also finds the string's own terminating NUL, which is why c itself is tested below.
  const char* p = std::strchr(kAlphabet, c);
  // Characters outside the alphabet count as 0, like "=".
  return (p && c) ? static_cast<unsigned char>(p - kAlphabet) : 0;
}
}  // namespace

int base64_encode(const char* text, int length, char* out) {
  if (length > 0) {
    // The spare zero bytes let the last group read past a length that is no multiple of three.
    auto* work = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(length) + 3, 1));
    if (!work) return static_cast<int>(std::strlen(out));
    std::memcpy(work, text, static_cast<size_t>(length));
    for (int i = 0; i < length; i += 3) {
      unsigned char b0 = work[i], b1 = work[i + 1], b2 = work[i + 2];
      unsigned char v[4] = {static_cast<unsigned char>(b0 >> 2),
                            static_cast<unsigned char>(((b0 & 0x03) << 4) | (b1 >> 4)),
                            static_cast<unsigned char>(((b1 & 0x0f) << 2) | (b2 >> 6)),
                            static_cast<unsigned char>(b2 & 0x3f)};
      char* o = out + 4 * i / 3;
      // The single byte 0x41 gives the values 16, 16, 0, 0 and so "QQ==".
      for (int k = 0; k < 4; ++k) o[k] = v[k] == 0 ? '=' : kAlphabet[v[k]];
    }
    std::free(work);
  }
  return static_cast<int>(std::strlen(out));
}

int base64_decode(const char* text, int length, char* out) {
  if (length > 0) {
    auto* work = static_cast<char*>(std::calloc(static_cast<size_t>(length) + 4, 1));
    if (!work) return static_cast<int>(std::strlen(out));
    std::memcpy(work, text, static_cast<size_t>(length));
    for (int i = 0; i < length; i += 4) {
      unsigned char v[4];
      // Positions past the end count as 0, yet a started group still writes three bytes, so out
      // needs room for them.
      for (int k = 0; k < 4; ++k) v[k] = (i + k < length) ? value_of(work[i + k]) : 0;
      char* o = out + 3 * i / 4;
      o[0] = static_cast<char>((v[0] << 2) | (v[1] >> 4));
      o[1] = static_cast<char>((v[1] << 4) | (v[2] >> 2));
      o[2] = static_cast<char>((v[2] << 6) | v[3]);
    }
    std::free(work);
  }
  return static_cast<int>(std::strlen(out));
}
