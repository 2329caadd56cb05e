/*
 * Reads the proxy section of the settings file into a struct that keeps its defaults when the file
 * is absent. The server text is opened and limited in length on the way.
 */
#include "support/proxy_settings.h"

#include "platform/data_protection.h"
#include "platform/folders.h"
#include "platform/ini_file.h"

std::string settings_ini_path() { return platform::join_path(platform::data_folder(), "settings.ini"); }

std::string open_proxy_server(std::string stored) {
  // A protected text is left whole here, since a cut one could not be opened; its plain form is
  // cut below.
  if (stored.size() > kProxyServerMax && !platform::is_protected_text(stored)) stored.resize(kProxyServerMax);
  std::string server = platform::unprotect_text(stored);
  if (server.size() > kProxyServerMax) server.resize(kProxyServerMax);
  return server;
}

ProxySettings read_proxy_settings() { return read_proxy_settings(settings_ini_path()); }

ProxySettings read_proxy_settings(const std::string& iniPath) {
  ProxySettings p;
  platform::IniFile ini(iniPath);
  if (!ini.FileExisted()) return p;
  p.use = ini.ReadBool("Proxy", "Use", false);
  if (p.use) {
    p.server = open_proxy_server(ini.ReadString("Proxy", "Server", ""));
  }
  return p;
}
