/*
 * Splits the user part off a proxy address and encodes it as base64 for the header line that
 * presents it to the proxy.
 */
#include "platform/proxy_credentials.h"

#include <cstdint>

namespace platform {

Credentials split_credentials(const std::string& authority) {
  size_t at = authority.rfind('@');
  if (at == std::string::npos) return {{}, authority};
  return {authority.substr(0, at), authority.substr(at + 1)};
}

std::string basic_credentials(const std::string& in) {
  static const char* tbl = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    // The casts to uint8_t keep bytes above 127 from being sign-extended over their neighbours'
    // bits.
    uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8) | uint8_t(in[i + 2]);
    out += tbl[v >> 18];
    out += tbl[(v >> 12) & 63];
    out += tbl[(v >> 6) & 63];
    out += tbl[v & 63];
  }
  // One byte left gives two digits and two pads: "a" is 0x61, so the indexes are 24 and 16,
  // "YQ==".
  if (i + 1 == in.size()) {
    uint32_t v = uint8_t(in[i]) << 16;
    out += tbl[v >> 18];
    out += tbl[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == in.size()) {
    uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8);
    out += tbl[v >> 18];
    out += tbl[(v >> 12) & 63];
    out += tbl[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

std::string proxy_authorization_line(const std::string& userPass) {
  if (userPass.empty()) return {};
  return "Proxy-Authorization: Basic " + basic_credentials(userPass) + "\r\n";
}

}  // namespace platform
