#pragma once
#include <string>

// Per-user protection of small secrets (the proxy credentials of settings.ini): a
// libsodium secret box under a random key kept in a file that only its owner can read,
// "orvalinta/protect.key" in the user's config folder ($XDG_CONFIG_HOME, else
// ~/.config). The key lives apart from the data folder, so a copy of the data folder
// does not carry what opens it.
namespace platform {

// The key file's path.
std::string protection_key_path();

// Seals the bytes for this user (nonce and box); false when no key can be had.
bool protect_bytes(const std::string& plain, std::string& sealed);
// Opens sealed bytes; false when they are damaged or were sealed under another key.
bool unprotect_bytes(const std::string& sealed, std::string& plain);

// The text form stored in settings.ini: the marker followed by the sealed bytes in
// standard Base64. The marker begins with "{", which no plain "[user:pass@]host:port"
// value does.
inline constexpr const char kProtectedMarker[] = "{dp1}";
bool is_protected_text(const std::string& stored);
// The stored text for a plain value; empty when it cannot be protected.
std::string protect_text(const std::string& plain);
// The plain value of a stored text: a text without the marker as it stands, a
// protected one unprotected, and one that cannot be unprotected as empty.
std::string unprotect_text(const std::string& stored);

}  // namespace platform
