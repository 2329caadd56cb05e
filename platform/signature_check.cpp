#include "platform/signature_check.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace platform {

bool parse_public_key(const std::string& hex, PublicKey* key) {
  if (hex.size() != 2 * key->size()) return false;
  size_t written = 0;
  if (sodium_hex2bin(key->data(), key->size(), hex.data(), hex.size(), nullptr, &written, nullptr) != 0)
    return false;
  return written == key->size();
}

long long signed_payload_size(const unsigned char* data, size_t size, const PublicKey& key) {
  if (sodium_init() < 0) return -1;
  if (size < kSignatureBytes + kSignedTrailerBytes) return -1;
  const unsigned char* trailer = data + size - kSignedTrailerBytes;
  if (std::memcmp(trailer, kSignedTrailer, kSignedTrailerBytes) != 0) return -1;
  size_t payload = size - kSignatureBytes - kSignedTrailerBytes;
  const unsigned char* signature = data + payload;
  if (crypto_sign_verify_detached(signature, data, payload, key.data()) != 0) return -1;
  return static_cast<long long>(payload);
}

bool verify_and_strip_signed_file(const std::string& path, const PublicKey& key) {
  // One descriptor for the check and the cut, so what was checked is what remains.
  int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = false;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    size_t size = static_cast<size_t>(st.st_size);
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (map != MAP_FAILED) {
      long long payload = signed_payload_size(static_cast<const unsigned char*>(map), size, key);
      ::munmap(map, size);
      ok = payload >= 0 && ::ftruncate(fd, static_cast<off_t>(payload)) == 0;
    }
  }
  ::close(fd);
  return ok;
}

}  // namespace platform
