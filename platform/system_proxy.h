#pragma once
#include <string>

// The desktop's proxy as the player's proxy setting writes it: "[user:pass@]server:port".
namespace platform {

// From a proxy URL as the environment holds it ("http://user:pass@host:3128/"): the
// scheme and anything after the authority are dropped. Empty for an empty text.
std::string proxy_from_url(const std::string& url);

// The proxy of the environment: http_proxy, else HTTP_PROXY (the lower-case name wins,
// as in curl and wget). Empty when neither is set.
std::string environment_proxy();

// A manual proxy of the desktop's settings. Empty when there is no host; the port is
// left out when it is 0; the user part only when a user is given.
std::string compose_proxy(const std::string& host, int port, const std::string& user,
                          const std::string& password);

// One value as "gsettings get" prints it: strings in single quotes with backslash
// escapes, numbers and booleans bare, an optional type prefix such as "uint32 ".
std::string gsettings_text(const std::string& printed);

}  // namespace platform
