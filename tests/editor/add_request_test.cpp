#include <gtest/gtest.h>

#include "editor/station_submission.h"

using namespace editor;

namespace {
std::string expected_request(const std::string& body) {
  return "POST http://stations.test:8081/add HTTP/1.1\r\n"
         "Host: stations.test:8081\r\n"
         "User-Agent: Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.8.1.12) orvalinta/q-otter/marbelo\r\n"
         "Accept: text/xml,application/xml,application/xhtml+xml,text/html;q=0.9,text/plain;q=0.8,image/png,*/*;q=0.5\r\n"
         "Accept-Language: en-us,en;q=0.5\r\n"
         "Accept-Charset: windows-1251,utf-8;q=0.7,*;q=0.7\r\n"
         "Keep-Alive: 300\r\n"
         "Connection: keep-alive\r\n"
         "Content-Type: application/x-www-form-urlencoded\r\n"
         "Content-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}
}  // namespace

TEST(AddRequest, IsWrittenByteForByte) {
  SubmissionTexts t{"Radio Test", "http://127.0.0.1:8000/live", "Jazz", "\xd0\xee\xf1\xf1\xe8\xff"};
  const std::string body =
      "id=1A2B3C4D&name=UmFkaW8gVGVzd===&url=aHR0cDovLzEyNy4wLj=uMTo4MD=wL2xpdmU=&genre=SmF6eg==&country=0O7x8ej/"
      "&city=bm9fY2l0eQ==&hash=793b7d8f4d1bd3dcff60e4aff1240fc1";
  ASSERT_EQ(body.size(), 162u);
  EXPECT_EQ(add_request_text("1A2B3C4D", "stations.test:8081", t), expected_request(body));

  // No genre and no country: the fields go empty.
  SubmissionTexts bare{"Radio Test", "http://127.0.0.1:8000/live", "", ""};
  EXPECT_EQ(add_request_text("1A2B3C4D", "stations.test:8081", bare),
            expected_request("id=1A2B3C4D&name=UmFkaW8gVGVzd===&url=aHR0cDovLzEyNy4wLj=uMTo4MD=wL2xpdmU="
                             "&genre=&country=&city=bm9fY2l0eQ==&hash=793b7d8f4d1bd3dcff60e4aff1240fc1"));
}

TEST(AddRequest, FieldsAreCutTo93BytesBeforeEncoding) {
  std::string alphabet;
  for (int i = 0; i < 5; ++i)
    for (char c = 'A'; c <= 'Z'; ++c) alphabet += c;
  std::string name120 = alphabet.substr(0, 120);
  std::string field = request_field(name120);
  EXPECT_EQ(field.size(), 124u);
  EXPECT_EQ(field, request_field(name120.substr(0, 93)));
  EXPECT_EQ(field,
            "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVpBQkNERUZHSElKS0xNTk9QUVJTVFVWV1hZWkFCQ0RFRkdISUpLTE1OT1BRUlNUVVZX"
            "WFlaQUJDREVGR0hJSktMTU5P");
  EXPECT_EQ(request_field(""), "");
  EXPECT_EQ(request_field("no_city"), "bm9fY2l0eQ==");
}
