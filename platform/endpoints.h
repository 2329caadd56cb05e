#pragma once
#include <string>

// The addresses of the maker's services. Each is a setting with a default under the
// reserved ".example" domain and can be overridden from the environment, so tests
// and users can point the programs at other servers.
namespace platform {

struct HostPort {
  std::string host;
  int port = 80;
};

std::string web_host();       // ORVALINTA_WEB_HOST: update service host ("host" or "host:port")
std::string station_host();   // ORVALINTA_STATION_HOST: station service host
std::string list_service();   // ORVALINTA_LIST_SERVICE: station list service, scheme and host
std::string playlist_base();  // ORVALINTA_PLAYLIST_BASE: stream playlist base, the station id follows
std::string site();           // ORVALINTA_SITE: web site start page; its help page is site() + "help"
std::string proxy_host();     // ORVALINTA_PROXY_HOST: the maker's proxy endpoint host (port 8080)

// Splits "host" or "host:port"; a missing or bad port gives 80.
HostPort split_host_port(const std::string& text);

// The domain name of the web site, for the tray item "Goto <domain>".
std::string site_domain();

}  // namespace platform
