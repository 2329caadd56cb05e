#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// MD5 message digest (RFC 1321) as 32 lower-case hex digits.

struct MD5_CTX {
  std::uint32_t state[4];
  std::uint32_t count[2];  // bit count, low word first
  unsigned char buffer[64];
};

void MD5Init(MD5_CTX* context);
void MD5Update(MD5_CTX* context, const unsigned char* input, unsigned int inputLen);
// Writes the 32-digit text and a NUL into digestText (at least 33 bytes).
void MD5Final(MD5_CTX* context, char* digestText);
void MD5Transform(std::uint32_t state[4], const unsigned char block[64]);
void MD5Buffer(const void* data, size_t count, char* digestText);
std::string MD5String(const std::string& text);
