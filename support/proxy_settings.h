#pragma once
#include <string>

// Section "Proxy" of the player's settings.ini, as the editor and the updater read it
// for their service requests: only when the file exists, "Use" with default false and,
// only when it is set, "Server" (at most 511 bytes) with its protected form opened.
struct ProxySettings {
  bool use = false;
  std::string server;  // "[user:pass@]host:port", plain
};

// The path of settings.ini in the data folder.
std::string settings_ini_path();

ProxySettings read_proxy_settings();
ProxySettings read_proxy_settings(const std::string& iniPath);

// The limit of a "Server" value in bytes.
inline constexpr size_t kProxyServerMax = 511;

// A stored "Server" value in plain text: a plain one cut to the limit, a protected one
// opened (empty when it cannot be) and cut.
std::string open_proxy_server(std::string stored);
