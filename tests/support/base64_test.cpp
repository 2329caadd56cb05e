/*
 * Checks a Base64 variant whose encoder writes "=" for every six-bit group that is zero, not only
 * for padding, and a decoder that reads both this and the standard form. The two helpers wrap the
 * C-style buffer calls, and round trips tie encoder and decoder together.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/base64ed.h"

namespace {
// The returned length must equal the text length in the zeroed buffer; inputs have to fit 512
// bytes once encoded.
std::string encode(const std::string& text) {
  char out[512] = {};
  int n = base64_encode(text.data(), static_cast<int>(text.size()), out);
  EXPECT_EQ(n, static_cast<int>(std::strlen(out)));
  return out;
}
std::string decode(const std::string& text) {
  char out[512] = {};
  base64_decode(text.data(), static_cast<int>(text.size()), out);
  return out;
}
}  // namespace

TEST(Base64, VariantWritesEveryZeroGroupAsPad) {
  // "200" splits into the groups 12, 35, 0 and 48, giving M, j, = and w where the standard form
  // has MjAw.
  const std::pair<const char*, const char*> cases[] = {
      {"abc", "YWJj"}, {"200", "Mj=w"}, {"P", "U==="}, {"x 1", "eC=x"}, {"no_city", "bm9fY2l0eQ=="},
  };
  for (auto [plain, coded] : cases) EXPECT_EQ(encode(plain), coded) << plain;
}

TEST(Base64, DecoderTakesVariantAndStandardForm) {
  EXPECT_EQ(decode("Mj=w"), "200");
  EXPECT_EQ(decode("MjAw"), "200");
  EXPECT_EQ(decode("U==="), "P");
  EXPECT_EQ(decode("UA=="), "P");
  // Six characters decode as if "==" followed.
  EXPECT_EQ(decode("YWJjZG"), decode("YWJjZG=="));
  EXPECT_EQ(decode("YWJjZA"), "abcd");
  for (const char* s : {"http://example.org/a b?c=1", "\xcf\xf0\xe8\xe2\xe5\xf2", "x 1 \x01\x02"})
    EXPECT_EQ(decode(encode(s)), s);
}

TEST(Base64, EmptyTextLeavesBufferAndReportsWhatItHolds) {
  char out[16] = "kept";
  // With no input the result is the length of the text already in the buffer, 4 for "kept".
  EXPECT_EQ(base64_encode("", 0, out), 4);
  EXPECT_STREQ(out, "kept");
  char zero[16] = {};
  EXPECT_EQ(base64_decode("", 0, zero), 0);
}

TEST(Base64, InPlaceInA128ByteFieldWithTheSendersBound) {
  char field[128] = {};
  std::string text(kBase64FieldText, 'q');
  std::memcpy(field, text.data(), text.size());
  // Source and target are the same buffer, and 4 characters are written for 3 read, so the encoder
  // must not overwrite input it still needs. 124 characters leave room for the closing NUL in 128
  // bytes; the next full group would not.
  int n = base64_encode(field, kBase64FieldText, field);
  EXPECT_EQ(n, 124);
  EXPECT_EQ(field[124], '\0');
  char back[128] = {};
  base64_decode(field, n, back);
  EXPECT_EQ(std::string(back), text);
}
