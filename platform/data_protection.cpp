/*
 * Seals small strings with libsodium's secretbox under a per-user key file and wraps them as
 * marked Base64. The text functions sit on the byte functions, which fetch the key through get_key
 * on each call and wipe their copy after the box operation. Sealing may create the key, but
 * opening does not, so without the key file opening fails. Sealed bytes are laid out as nonce,
 * authentication tag and ciphertext.
 */
#include "platform/data_protection.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/folders.h"

namespace platform {
namespace {

std::string config_folder() {
  // A relative value is ignored, so the key's place does not depend on the working directory.
  if (const char* v = std::getenv("XDG_CONFIG_HOME"); v && *v == '/') return v;
  return join_path(home_folder(), ".config");
}

bool read_key(const std::string& path, unsigned char* key) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat st {};
  // Checked on the open descriptor, so the checks hold for the very file that is read. A key file
  // of any other length, such as a truncated one, is refused.
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == getuid() &&
            st.st_size == crypto_secretbox_KEYBYTES;
  // A key file of ours that was opened up to others is closed again.
  if (ok && (st.st_mode & 077) != 0) ok = fchmod(fd, 0600) == 0;
  if (ok) ok = read(fd, key, crypto_secretbox_KEYBYTES) == crypto_secretbox_KEYBYTES;
  close(fd);
  return ok;
}

// Writes a new random key under a temporary name and links it into place, so two
// processes that create it at the same moment end up with the one that was first.
bool create_key(const std::string& path) {
  std::string folder = path.substr(0, path.rfind('/'));
  if (!ensure_folder(folder)) return false;
  chmod(folder.c_str(), 0700);
  std::string tmp = path + ".tmp." + std::to_string(getpid());
  // A remnant of an earlier process with the same pid would make O_EXCL fail.
  unlink(tmp.c_str());
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  unsigned char key[crypto_secretbox_KEYBYTES];
  crypto_secretbox_keygen(key);
  bool ok = write(fd, key, sizeof key) == static_cast<ssize_t>(sizeof key) && fsync(fd) == 0;
  sodium_memzero(key, sizeof key);
  close(fd);
  // Unlike rename, link does not replace an existing file. EEXIST counts as success because the
  // caller then reads whichever key is in place.
  if (ok && link(tmp.c_str(), path.c_str()) != 0 && errno != EEXIST) ok = false;
  unlink(tmp.c_str());
  return ok;
}

// The mutex orders the threads of this process; between processes the link in create_key decides.
// sodium_init may be called repeatedly and returns 1 when already done, hence the test for a
// negative result.
bool get_key(unsigned char* key, bool create) {
  static std::mutex m;
  std::lock_guard lock(m);
  if (sodium_init() < 0) return false;
  std::string path = protection_key_path();
  if (read_key(path, key)) return true;
  // A key file that exists but fails read_key is left alone, since a new key could not open what
  // was sealed under the old one.
  if (!create || access(path.c_str(), F_OK) == 0) return false;  // never replace a key that exists
  // Reads the key back from the file, as another process may have put its own there first.
  return create_key(path) && read_key(path, key);
}

}  // namespace

std::string protection_key_path() { return join_path(config_folder(), "orvalinta/protect.key"); }

bool protect_bytes(const std::string& plain, std::string& sealed) {
  unsigned char key[crypto_secretbox_KEYBYTES];
  if (!get_key(key, true)) return false;
  // The box adds 24 bytes of nonce and 16 of tag, so 10 plain bytes become 50.
  sealed.assign(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
  auto* out = reinterpret_cast<unsigned char*>(sealed.data());
  // A fresh nonce for each call; it is no secret and travels in front of the box because opening
  // needs it.
  randombytes_buf(out, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(plain.data()),
                        plain.size(), out, key);
  sodium_memzero(key, sizeof key);
  return true;
}

bool unprotect_bytes(const std::string& sealed, std::string& plain) {
  // Keeps the subtraction below from wrapping round. Exactly 40 bytes pass and stand for an empty
  // plain text.
  if (sealed.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) return false;
  unsigned char key[crypto_secretbox_KEYBYTES];
  if (!get_key(key, false)) return false;
  const auto* in = reinterpret_cast<const unsigned char*>(sealed.data());
  std::string out(sealed.size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
  bool ok = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(out.data()), in + crypto_secretbox_NONCEBYTES,
                                       sealed.size() - crypto_secretbox_NONCEBYTES, in, key) == 0;
  sodium_memzero(key, sizeof key);
  // The caller's string changes only on success.
  if (ok) plain = std::move(out);
  return ok;
}

bool is_protected_text(const std::string& stored) { return stored.rfind(kProtectedMarker, 0) == 0; }

std::string protect_text(const std::string& plain) {
  std::string sealed;
  if (!protect_bytes(plain, sealed)) return {};
  // The length counts a terminating NUL, which the later resize cuts off: 50 sealed bytes need 68
  // characters, so 69 are reserved.
  std::string text(sodium_base64_encoded_len(sealed.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(sealed.data()), sealed.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.resize(std::char_traits<char>::length(text.c_str()));
  return kProtectedMarker + text;
}

std::string unprotect_text(const std::string& stored) {
  if (!is_protected_text(stored)) return stored;
  if (sodium_init() < 0) return {};
  // sizeof includes the marker's NUL, so 5 characters are skipped.
  std::string text = stored.substr(sizeof kProtectedMarker - 1);
  // Base64 decodes to fewer bytes than it has characters, so this is room enough; len then gives
  // the true size.
  std::string sealed(text.size(), '\0');
  size_t len = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(sealed.data()), sealed.size(), text.data(), text.size(),
                        nullptr, &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return {};
  sealed.resize(len);
  std::string plain;
  if (!unprotect_bytes(sealed, plain)) return {};
  return plain;
}

}  // namespace platform
