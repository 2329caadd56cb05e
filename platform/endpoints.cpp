/*
 * Supplies the service addresses and takes host, port and domain out of address text. The getters
 * go through setting, which asks the environment on each call, so nothing is cached.
 */
#include "platform/endpoints.h"

#include <cstdlib>

namespace platform {
namespace {
// A variable that is set but empty counts as unset.
std::string setting(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return std::string(v && *v ? v : fallback);
}
}  // namespace

std::string web_host() { return setting("ORVALINTA_WEB_HOST", "www.orvalinta.example"); }
std::string station_host() { return setting("ORVALINTA_STATION_HOST", "stations.orvalinta.example"); }
std::string list_service() { return setting("ORVALINTA_LIST_SERVICE", "http://list.orvalinta.example"); }
std::string playlist_base() {
  return setting("ORVALINTA_PLAYLIST_BASE", "http://play.orvalinta.example/listen/");
}
std::string site() { return setting("ORVALINTA_SITE", "http://www.orvalinta.example/"); }
std::string proxy_host() { return setting("ORVALINTA_PROXY_HOST", "proxy.orvalinta.example"); }

HostPort split_host_port(const std::string& text) {
  HostPort hp;
  size_t colon = text.rfind(':');
  if (colon == std::string::npos) {
    hp.host = text;
    return hp;
  }
  hp.host = text.substr(0, colon);
  std::string port = text.substr(colon + 1);
  char* end = nullptr;
  long p = std::strtol(port.c_str(), &end, 10);
  // The number must take up all the text after the colon: "host:80x", "host:0" and "host:70000"
  // all give port 80, still with "host" as the host.
  hp.port = (!port.empty() && end && *end == '\0' && p > 0 && p < 65536) ? static_cast<int>(p) : 80;
  return hp;
}

std::string site_domain() {
  std::string s = site();
  size_t start = s.find("://");
  start = start == std::string::npos ? 0 : start + 3;
  size_t end = s.find_first_of("/:", start);
  return s.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace platform
