#pragma once
#include <string>

namespace shell {

struct LogoSettings {
  bool logoEnable = true;
  bool logoDefault = true;
  std::string logoBmpPath;
};

// The partner's logo "<partners>/<partnerId>.bmp" ("0.bmp" without a partner).
std::string partner_logo_file(const std::string& partnersFolder, int partnerId);

// The picture the lists show behind their rows, or empty when none is shown (logo off,
// or no such file).
std::string logo_file(const LogoSettings& settings, const std::string& partnersFolder, int partnerId);

}  // namespace shell
