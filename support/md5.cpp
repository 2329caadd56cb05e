#include "support/md5.h"

#include <cstring>

namespace {

constexpr unsigned S11 = 7, S12 = 12, S13 = 17, S14 = 22;
constexpr unsigned S21 = 5, S22 = 9, S23 = 14, S24 = 20;
constexpr unsigned S31 = 4, S32 = 11, S33 = 16, S34 = 23;
constexpr unsigned S41 = 6, S42 = 10, S43 = 15, S44 = 21;

const unsigned char PADDING[64] = {0x80};

inline std::uint32_t F(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return (x & y) | (~x & z); }
inline std::uint32_t G(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return (x & z) | (y & ~z); }
inline std::uint32_t H(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return x ^ y ^ z; }
inline std::uint32_t I(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return y ^ (x | ~z); }
inline std::uint32_t rotl(std::uint32_t x, unsigned n) { return (x << n) | (x >> (32 - n)); }

#define STEP(f, a, b, c, d, x, s, ac) \
  (a) += f((b), (c), (d)) + (x) + static_cast<std::uint32_t>(ac); \
  (a) = rotl((a), (s)) + (b);

void Encode(unsigned char* output, const std::uint32_t* input, unsigned int len) {
  for (unsigned int i = 0, j = 0; j < len; i++, j += 4) {
    output[j] = static_cast<unsigned char>(input[i] & 0xff);
    output[j + 1] = static_cast<unsigned char>((input[i] >> 8) & 0xff);
    output[j + 2] = static_cast<unsigned char>((input[i] >> 16) & 0xff);
    output[j + 3] = static_cast<unsigned char>((input[i] >> 24) & 0xff);
  }
}

void Decode(std::uint32_t* output, const unsigned char* input, unsigned int len) {
  for (unsigned int i = 0, j = 0; j < len; i++, j += 4)
    output[i] = static_cast<std::uint32_t>(input[j]) | (static_cast<std::uint32_t>(input[j + 1]) << 8) |
                (static_cast<std::uint32_t>(input[j + 2]) << 16) | (static_cast<std::uint32_t>(input[j + 3]) << 24);
}

}  // namespace

void MD5Init(MD5_CTX* context) {
  context->count[0] = context->count[1] = 0;
  context->state[0] = 0x67452301;
  context->state[1] = 0xefcdab89;
  context->state[2] = 0x98badcfe;
  context->state[3] = 0x10325476;
}

void MD5Update(MD5_CTX* context, const unsigned char* input, unsigned int inputLen) {
  unsigned int index = (context->count[0] >> 3) & 0x3F;
  if ((context->count[0] += (inputLen << 3)) < (inputLen << 3)) context->count[1]++;
  context->count[1] += (inputLen >> 29);
  unsigned int partLen = 64 - index;
  unsigned int i;
  if (inputLen >= partLen) {
    std::memcpy(&context->buffer[index], input, partLen);
    MD5Transform(context->state, context->buffer);
    for (i = partLen; i + 63 < inputLen; i += 64) MD5Transform(context->state, &input[i]);
    index = 0;
  } else {
    i = 0;
  }
  std::memcpy(&context->buffer[index], &input[i], inputLen - i);
}

void MD5Final(MD5_CTX* context, char* digestText) {
  unsigned char bits[8];
  Encode(bits, context->count, 8);
  unsigned int index = (context->count[0] >> 3) & 0x3f;
  unsigned int padLen = (index < 56) ? (56 - index) : (120 - index);
  MD5Update(context, PADDING, padLen);
  MD5Update(context, bits, 8);
  unsigned char digest[16];
  Encode(digest, context->state, 16);
  static const char hex[] = "0123456789abcdef";
  for (int k = 0; k < 16; ++k) {
    digestText[2 * k] = hex[digest[k] >> 4];
    digestText[2 * k + 1] = hex[digest[k] & 0x0f];
  }
  digestText[32] = '\0';
  std::memset(context, 0, sizeof *context);
}

void MD5Transform(std::uint32_t state[4], const unsigned char block[64]) {
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], x[16];
  Decode(x, block, 64);

  STEP(F, a, b, c, d, x[0], S11, 0xd76aa478)
  STEP(F, d, a, b, c, x[1], S12, 0xe8c7b756)
  STEP(F, c, d, a, b, x[2], S13, 0x242070db)
  STEP(F, b, c, d, a, x[3], S14, 0xc1bdceee)
  STEP(F, a, b, c, d, x[4], S11, 0xf57c0faf)
  STEP(F, d, a, b, c, x[5], S12, 0x4787c62a)
  STEP(F, c, d, a, b, x[6], S13, 0xa8304613)
  STEP(F, b, c, d, a, x[7], S14, 0xfd469501)
  STEP(F, a, b, c, d, x[8], S11, 0x698098d8)
  STEP(F, d, a, b, c, x[9], S12, 0x8b44f7af)
  STEP(F, c, d, a, b, x[10], S13, 0xffff5bb1)
  STEP(F, b, c, d, a, x[11], S14, 0x895cd7be)
  STEP(F, a, b, c, d, x[12], S11, 0x6b901122)
  STEP(F, d, a, b, c, x[13], S12, 0xfd987193)
  STEP(F, c, d, a, b, x[14], S13, 0xa679438e)
  STEP(F, b, c, d, a, x[15], S14, 0x49b40821)

  STEP(G, a, b, c, d, x[1], S21, 0xf61e2562)
  STEP(G, d, a, b, c, x[6], S22, 0xc040b340)
  STEP(G, c, d, a, b, x[11], S23, 0x265e5a51)
  STEP(G, b, c, d, a, x[0], S24, 0xe9b6c7aa)
  STEP(G, a, b, c, d, x[5], S21, 0xd62f105d)
  STEP(G, d, a, b, c, x[10], S22, 0x02441453)
  STEP(G, c, d, a, b, x[15], S23, 0xd8a1e681)
  STEP(G, b, c, d, a, x[4], S24, 0xe7d3fbc8)
  STEP(G, a, b, c, d, x[9], S21, 0x21e1cde6)
  STEP(G, d, a, b, c, x[14], S22, 0xc33707d6)
  STEP(G, c, d, a, b, x[3], S23, 0xf4d50d87)
  STEP(G, b, c, d, a, x[8], S24, 0x455a14ed)
  STEP(G, a, b, c, d, x[13], S21, 0xa9e3e905)
  STEP(G, d, a, b, c, x[2], S22, 0xfcefa3f8)
  STEP(G, c, d, a, b, x[7], S23, 0x676f02d9)
  STEP(G, b, c, d, a, x[12], S24, 0x8d2a4c8a)

  STEP(H, a, b, c, d, x[5], S31, 0xfffa3942)
  STEP(H, d, a, b, c, x[8], S32, 0x8771f681)
  STEP(H, c, d, a, b, x[11], S33, 0x6d9d6122)
  STEP(H, b, c, d, a, x[14], S34, 0xfde5380c)
  STEP(H, a, b, c, d, x[1], S31, 0xa4beea44)
  STEP(H, d, a, b, c, x[4], S32, 0x4bdecfa9)
  STEP(H, c, d, a, b, x[7], S33, 0xf6bb4b60)
  STEP(H, b, c, d, a, x[10], S34, 0xbebfbc70)
  STEP(H, a, b, c, d, x[13], S31, 0x289b7ec6)
  STEP(H, d, a, b, c, x[0], S32, 0xeaa127fa)
  STEP(H, c, d, a, b, x[3], S33, 0xd4ef3085)
  STEP(H, b, c, d, a, x[6], S34, 0x04881d05)
  STEP(H, a, b, c, d, x[9], S31, 0xd9d4d039)
  STEP(H, d, a, b, c, x[12], S32, 0xe6db99e5)
  STEP(H, c, d, a, b, x[15], S33, 0x1fa27cf8)
  STEP(H, b, c, d, a, x[2], S34, 0xc4ac5665)

  STEP(I, a, b, c, d, x[0], S41, 0xf4292244)
  STEP(I, d, a, b, c, x[7], S42, 0x432aff97)
  STEP(I, c, d, a, b, x[14], S43, 0xab9423a7)
  STEP(I, b, c, d, a, x[5], S44, 0xfc93a039)
  STEP(I, a, b, c, d, x[12], S41, 0x655b59c3)
  STEP(I, d, a, b, c, x[3], S42, 0x8f0ccc92)
  STEP(I, c, d, a, b, x[10], S43, 0xffeff47d)
  STEP(I, b, c, d, a, x[1], S44, 0x85845dd1)
  STEP(I, a, b, c, d, x[8], S41, 0x6fa87e4f)
  STEP(I, d, a, b, c, x[15], S42, 0xfe2ce6e0)
  STEP(I, c, d, a, b, x[6], S43, 0xa3014314)
  STEP(I, b, c, d, a, x[13], S44, 0x4e0811a1)
  STEP(I, a, b, c, d, x[4], S41, 0xf7537e82)
  STEP(I, d, a, b, c, x[11], S42, 0xbd3af235)
  STEP(I, c, d, a, b, x[2], S43, 0x2ad7d2bb)
  STEP(I, b, c, d, a, x[9], S44, 0xeb86d391)

  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

void MD5Buffer(const void* data, size_t count, char* digestText) {
  MD5_CTX ctx;
  MD5Init(&ctx);
  const auto* p = static_cast<const unsigned char*>(data);
  while (count > 0) {
    unsigned int chunk = count > 0x10000000u ? 0x10000000u : static_cast<unsigned int>(count);
    MD5Update(&ctx, p, chunk);
    p += chunk;
    count -= chunk;
  }
  MD5Final(&ctx, digestText);
}

std::string MD5String(const std::string& text) {
  char out[33];
  MD5Buffer(text.data(), text.size(), out);
  return std::string(out, 32);
}
