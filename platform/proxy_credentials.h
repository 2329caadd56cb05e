#pragma once
#include <string>

// The user part of an address ("user:pass@host:port") and the Basic authorisation that
// carries it, shared by the streams and the service requests so both read a proxy
// "Server" value the same way.
namespace platform {

struct Credentials {
  std::string userPass;  // "user:pass" before the last '@', empty when there is none
  std::string address;   // what follows it: "host:port"
};

// Split at the last '@', so a password may itself hold '@' and ':'.
Credentials split_credentials(const std::string& authority);

// "user:pass" in standard base64, the value after "Basic ".
std::string basic_credentials(const std::string& userPass);

// "Proxy-Authorization: Basic ...\r\n", or nothing for empty credentials.
std::string proxy_authorization_line(const std::string& userPass);

}  // namespace platform
