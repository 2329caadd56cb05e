/*
 * These tests pin the text of the HTTP request that announces a new station. They build it with
 * add_request_text from an id, a host and a SubmissionTexts, then compare it with a literal body,
 * either whole or around the name field.
 */
#include <gtest/gtest.h>

#include "editor/station_submission.h"
#include "editor_fixture.h"

using namespace editor;

namespace {
// Fixes the host, so a test gives just the body; Content-Length is computed from that body.
std::string expected_request(const std::string& body) {
  return editor_test::expected_add_request("stations.test:8081", body);
}
}  // namespace

TEST(AddRequest, IsWrittenByteForByte) {
  SubmissionTexts t{"Radio Test", "http://127.0.0.1:8000/live", "Jazz", "\xd0\xee\xf1\xf1\xe8\xff"};
  // The six country bytes become eight Base64 characters, with the slash left unescaped.
  const std::string body =
      "id=1A2B3C4D&name=UmFkaW8gVGVzd===&url=aHR0cDovLzEyNy4wLj=uMTo4MD=wL2xpdmU=&genre=SmF6eg==&country=0O7x8ej/"
      "&city=bm9fY2l0eQ==&hash=793b7d8f4d1bd3dcff60e4aff1240fc1";
  ASSERT_EQ(body.size(), 162u);
  EXPECT_EQ(add_request_text("1A2B3C4D", "stations.test:8081", t), expected_request(body));

  // No genre and no country: the fields go empty.
  SubmissionTexts bare{"Radio Test", "http://127.0.0.1:8000/live", "", ""};
  // City and hash match the first request although genre and country are now empty.
  EXPECT_EQ(add_request_text("1A2B3C4D", "stations.test:8081", bare),
            expected_request("id=1A2B3C4D&name=UmFkaW8gVGVzd===&url=aHR0cDovLzEyNy4wLj=uMTo4MD=wL2xpdmU="
                             "&genre=&country=&city=bm9fY2l0eQ==&hash=793b7d8f4d1bd3dcff60e4aff1240fc1"));
}

TEST(AddRequest, FieldsAreCutTo93BytesBeforeEncoding) {
  std::string alphabet;
  for (int i = 0; i < 5; ++i)
    for (char c = 'A'; c <= 'Z'; ++c) alphabet += c;
  // Of 120 letters 93 remain, giving 124 Base64 characters without padding.
  SubmissionTexts t{alphabet.substr(0, 120), "u", "", ""};
  std::string request = add_request_text("1A2B3C4D", "stations.test:8081", t);
  EXPECT_NE(request.find("&name=QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVpBQkNERUZHSElKS0xNTk9QUVJTVFVWV1hZWkFCQ0RFRkdISUpLTE1OT1BR"
                         "UlNUVVZXWFlaQUJDREVGR0hJSktMTU5P&url=dQ==&"),
            std::string::npos)
      << request;
}
