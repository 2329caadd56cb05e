#pragma once
#include <array>
#include <cstddef>
#include <string>

// The signed form of a published update: the program's bytes, then the 64-byte Ed25519
// signature of exactly those bytes, then the 16-byte trailer kSignedTrailer. Only a
// file whose signature verifies under the build's public key is ever run.
namespace platform {

using PublicKey = std::array<unsigned char, 32>;

inline constexpr size_t kSignatureBytes = 64;
inline constexpr char kSignedTrailer[] = "ORVALINTA-SIGN-1";  // 16 bytes, no NUL in the file
inline constexpr size_t kSignedTrailerBytes = sizeof kSignedTrailer - 1;

// Reads 64 hex digits; false when the text is anything else.
bool parse_public_key(const std::string& hex, PublicKey* key);

// The size of the signed program inside data, or -1 when data is not in the signed form
// (too short, no trailer) or its signature does not verify under key.
long long signed_payload_size(const unsigned char* data, size_t size, const PublicKey& key);

// Checks the file at path and, when it verifies, cuts it to the signed program alone.
// False (the file left as it is) for a file that cannot be read or does not verify.
bool verify_and_strip_signed_file(const std::string& path, const PublicKey& key);

}  // namespace platform
