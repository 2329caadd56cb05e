/*
 * Checks how channel list text becomes rows of fields, and how a row's address and number are
 * decoded. Tables of inputs are run through the parser and the number reader, and the file loader
 * is tried with a missing and then a present file. Addresses are made with the project's own
 * base64 encoder, so decoding is tested as its inverse.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "player/tv/tv_list.h"
#include "support/base64ed.h"
#include "testkit/temp_folder.h"

using namespace tvlist;

namespace {

std::string encoded(const std::string& url) {
  // Base64 turns 3 bytes into 4 characters, so double the size plus 8 has room for padding, and
  // the zero fill ends the string that is returned.
  std::vector<char> out(url.size() * 2 + 8, 0);
  base64_encode(url.data(), static_cast<int>(url.size()), out.data());
  return out.data();
}

std::vector<std::vector<std::string>> fields(const std::vector<TvRow>& rows) {
  std::vector<std::vector<std::string>> out;
  for (auto& r : rows) out.push_back(r.fields);
  return out;
}

}  // namespace

TEST(TvList, FieldsQuotesDelimitersAndLines) {
  using F = std::vector<std::vector<std::string>>;
  struct Case {
    const char* what;
    std::string text;
    F expected;
  } cases[] = {
      {"plain", "News,aGR0cA==,5\r\nSport,eA==,7\n", F{{"News", "aGR0cA==", "5"}, {"Sport", "eA==", "7"}}},
      {"quoted with delimiter and quote", "\"A, \"\"B\"\"\",\"u\",1", F{{"A, \"B\"", "u", "1"}}},
      {"semicolons found", "One;u;2\nTwo;v;3", F{{"One", "u", "2"}, {"Two", "v", "3"}}},
      {"tabs found", "One\tu\t2", F{{"One", "u", "2"}}},
      {"blank lines skipped, short rows kept", "\n  \nOnly\n", F{{"Only"}}},
      {"8-bit names stay as they are", "\xca\xe0\xed\xe0\xeb,u,0", F{{"\xca\xe0\xed\xe0\xeb", "u", "0"}}},
      {"empty", "", F{}},
  };
  for (const auto& c : cases) EXPECT_EQ(fields(parse_tv_list(c.text)), c.expected) << c.what;
}

TEST(TvList, AtMostAThousandRowsAndAMissingFileIsEmpty) {
  std::string text;
  for (int i = 0; i < 1005; ++i) text += "ch" + std::to_string(i) + ",u," + std::to_string(i) + "\n";
  auto rows = parse_tv_list(text);
  ASSERT_EQ(rows.size(), 1000u);
  // Rows are numbered from 0, so the thousandth is ch999. Asking for a field past the row's three
  // gives an empty string.
  EXPECT_EQ(rows.back().field(0), "ch999");
  EXPECT_EQ(rows.back().field(7), "");
  testkit::TempFolder tmp;
  EXPECT_TRUE(load_tv_list(tmp.file("stations.tv")).empty());
  tmp.write("stations.tv", "A,u,1\n");
  EXPECT_EQ(load_tv_list(tmp.file("stations.tv")).size(), 1u);
}

TEST(TvList, UrlsInTheBase64VariantAndNumbers) {
  std::string url = "http://127.0.0.1:8080/live.asf";
  std::string e = encoded(url);
  EXPECT_EQ(decode_channel_url(e), url);
  EXPECT_EQ(decode_channel_url(""), "");
  // Only 260 characters are decoded, and what the block holds is at most 255.
  std::string longUrl = "http://127.0.0.1/" + std::string(300, 'a');
  std::string d = decode_channel_url(encoded(longUrl));
  // 260 base64 characters hold 260 / 4 * 3 = 195 bytes, so the 317-character address is cut there.
  EXPECT_EQ(d, longUrl.substr(0, 195));
  struct Case {
    const char* text;
    std::int32_t value;
  } numbers[] = {{"5", 5}, {"-3", -3}, {" 12", 12}, {"", 0}, {"x", 0}, {"5x", 0}, {"99999999999", 0}};
  // Trailing letters or a value beyond 32 bits give 0 rather than a partial number; a leading
  // space is accepted.
  for (auto n : numbers) EXPECT_EQ(channel_number(n.text), n.value) << n.text;
}
