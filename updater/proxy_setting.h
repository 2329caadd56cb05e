#pragma once
#include <string>

#include "support/service_request.h"

// The proxy values of "settings.ini" in the data folder; no proxy when the file is missing.
service::ProxySetting updater_proxy_setting(const std::string& dataFolder);
