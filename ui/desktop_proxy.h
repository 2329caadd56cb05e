#pragma once
#include <string>

namespace ui {

// The desktop's HTTP proxy, "[user:pass@]server:port": the manual proxy of the GNOME
// settings when gsettings is installed and its mode is "manual", else the http_proxy
// environment. Empty when the desktop names none.
std::string desktop_proxy();

}  // namespace ui
