/*
 * Hands back a default-constructed proxy setting, whatever folder is given.
 */
#include "updater/proxy_setting.h"

service::ProxySetting updater_proxy_setting(const std::string&) { return {}; }
