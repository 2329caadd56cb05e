#include "support/proxy_settings.h"

#include "platform/data_protection.h"
#include "platform/folders.h"
#include "platform/ini_file.h"

std::string settings_ini_path() { return platform::join_path(platform::data_folder(), "settings.ini"); }

ProxySettings read_proxy_settings() { return read_proxy_settings(settings_ini_path()); }

ProxySettings read_proxy_settings(const std::string& iniPath) {
  ProxySettings p;
  platform::IniFile ini(iniPath);
  if (!ini.FileExisted()) return p;
  p.use = ini.ReadBool("Proxy", "Use", false);
  if (p.use) {
    std::string stored = ini.ReadString("Proxy", "Server", "");
    if (stored.size() > kProxyServerMax && !platform::is_protected_text(stored)) stored.resize(kProxyServerMax);
    p.server = platform::unprotect_text(stored);
    if (p.server.size() > kProxyServerMax) p.server.resize(kProxyServerMax);
  }
  return p;
}
