/*
 * Checks MD5 against known digests, both through the one-call MD5String and through the Init,
 * Update, Final sequence on an MD5_CTX. The digest is compared as text, so lower case and the full
 * 32 digits are part of what is checked.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/md5.h"

struct Md5Case {
  // A std::string, so the input's length is explicit and may cover NUL bytes.
  std::string input;
  const char* digest;
};

TEST(Md5, Rfc1321SuiteInLowerCaseText) {
  const Md5Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) EXPECT_EQ(MD5String(c.input), c.digest) << '"' << c.input << '"';
}

// Padding adds one byte and an 8-byte length to fill blocks of 64. 55 bytes just fit (55 + 1 + 8 =
// 64), 56 need a second block, and 64 fill one block so that the padding gets its own.
TEST(Md5, PaddingBoundaries) {
  // Reference digests of runs of 'a' (computed with a reference implementation).
  const Md5Case cases[] = {
      {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
      {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
      {std::string(63, 'a'), "b06521f39153d618550606be297466d5"},
      {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
      {std::string(65, 'a'), "c743a45e0d2e6a95cb859adae0248435"},
  };
  for (const auto& c : cases) EXPECT_EQ(MD5String(c.input), c.digest) << c.input.size() << " bytes";
}

TEST(Md5, IncrementalUpdatesEqualOneShotAndLeadingZeroByteKeepsDigits) {
  std::string text(1000, '\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(i * 7);
  MD5_CTX ctx;
  MD5Init(&ctx);
  // 37 does not divide 64, so pieces run across block borders and the context must keep partial
  // blocks. The last piece is a single byte, since 27 * 37 = 999.
  for (size_t i = 0; i < text.size(); i += 37)
    MD5Update(&ctx, reinterpret_cast<const unsigned char*>(text.data() + i),
              static_cast<unsigned>(std::min<size_t>(37, text.size() - i)));
  // 32 digits and the closing NUL.
  char out[33];
  MD5Final(&ctx, out);
  EXPECT_EQ(std::string(out), MD5String(text));
  // The string's length counts, not its first NUL.
  EXPECT_NE(MD5String(std::string("a\0b", 3)), MD5String("a"));
  // Find an input whose digest starts with byte 0x00 and check it keeps 32 digits.
  for (int i = 0;; ++i) {
    std::string d = MD5String(std::to_string(i));
    ASSERT_EQ(d.size(), 32u);
    if (d.compare(0, 2, "00") == 0) break;
  }
}
