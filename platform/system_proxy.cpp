#include "platform/system_proxy.h"

#include <cstdlib>

namespace platform {

std::string proxy_from_url(const std::string& url) {
  std::string s = url;
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  size_t start = s.find("://");
  s = start == std::string::npos ? s : s.substr(start + 3);
  // The authority ends at the first "/" after the user part (a password may hold "/").
  size_t at = s.rfind('@');
  size_t slash = s.find('/', at == std::string::npos ? 0 : at);
  if (slash != std::string::npos) s.erase(slash);
  return s;
}

std::string environment_proxy() {
  for (const char* name : {"http_proxy", "HTTP_PROXY"}) {
    const char* v = std::getenv(name);
    if (v && *v) return proxy_from_url(v);
  }
  return std::string();
}

std::string compose_proxy(const std::string& host, int port, const std::string& user,
                          const std::string& password) {
  if (host.empty()) return std::string();
  std::string out;
  if (!user.empty()) out = user + ":" + password + "@";
  out += host;
  if (port > 0) out += ":" + std::to_string(port);
  return out;
}

std::string gsettings_text(const std::string& printed) {
  std::string s = printed;
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  size_t q = s.find_first_of("'\"");
  if (q == std::string::npos) {
    size_t blank = s.rfind(' ');  // "uint32 8080"
    return blank == std::string::npos ? s : s.substr(blank + 1);
  }
  const char quote = s[q];
  std::string out;
  for (size_t i = q + 1; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      out += s[++i];
    } else if (s[i] == quote) {
      break;
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace platform
