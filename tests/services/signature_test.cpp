/*
 * Checks the signed form of an update file from the publisher's side and from the reader's. One
 * test builds a signed file with the openssl command, then has the platform code parse the key,
 * measure the payload and strip the file back to the original bytes. The other feeds in keys and
 * files that don't fit the form and expects a refusal.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/signature_check.h"
#include "testkit/temp_folder.h"

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Works inside the folder, so commands can use bare file names. Returns the status of std::system,
// which is 0 when the whole chain succeeded. The folder is put in single quotes and so must not
// contain one.
int run(const std::string& folder, const std::string& command) {
  return std::system(("cd '" + folder + "' && " + command).c_str());
}

}  // namespace

// The publishers' recipe of README.md, step by step with the OpenSSL command line.
TEST(SignedForm, PublishersRecipeWithOpenSslVerifies) {
  if (std::system("command -v openssl >/dev/null 2>&1") != 0) GTEST_SKIP() << "no openssl command";
  testkit::TempFolder tmp;
  std::string program = "#!/bin/sh\necho installing\n";
  // Zero bytes, 0xff and a CR LF at the end would expose handling as text or as a C string. The
  // program is 26 + 5000 + 3 = 5029 bytes long.
  program += std::string(5000, '\0') + "\xff\r\n";
  tmp.write("installer", program);
  ASSERT_EQ(run(tmp.path(), "openssl genpkey -algorithm ed25519 -out update-key.pem 2>/dev/null"), 0);
  // The raw Ed25519 key is the last 32 bytes of the DER form; od and tr turn them into the 64 hex
  // digits the parser expects.
  ASSERT_EQ(run(tmp.path(), "openssl pkey -in update-key.pem -pubout -outform DER | tail -c 32 | "
                            "od -An -tx1 | tr -d ' \\n' > public.hex"),
            0);
  ASSERT_EQ(run(tmp.path(), "openssl pkeyutl -sign -inkey update-key.pem -rawin -in installer -out installer.sig"), 0);
  // The layout is payload, 64-byte signature, 16-character trailer, so the file is 80 bytes longer
  // than the program: 5109 for 5029.
  ASSERT_EQ(run(tmp.path(), "cat installer installer.sig > update.bin && printf 'ORVALINTA-SIGN-1' >> update.bin"), 0);

  platform::PublicKey key;
  ASSERT_TRUE(platform::parse_public_key(read_file(tmp.file("public.hex")), &key));
  std::string signedForm = read_file(tmp.file("update.bin"));
  EXPECT_EQ(platform::signed_payload_size(reinterpret_cast<const unsigned char*>(signedForm.data()),
                                          signedForm.size(), key),
            static_cast<long long>(program.size()));
  ASSERT_TRUE(platform::verify_and_strip_signed_file(tmp.file("update.bin"), key));
  EXPECT_EQ(read_file(tmp.file("update.bin")), program);
  // Stripped, it is no longer in the signed form.
  EXPECT_FALSE(platform::verify_and_strip_signed_file(tmp.file("update.bin"), key));
}

TEST(SignedForm, MalformedInputsAndKeys) {
  platform::PublicKey key;
  EXPECT_FALSE(platform::parse_public_key("", &key));
  // One digit short, then a character outside the hex range. Upper-case digits are accepted, and
  // that call also fills the key used below.
  EXPECT_FALSE(platform::parse_public_key(std::string(63, 'a'), &key));
  EXPECT_FALSE(platform::parse_public_key(std::string(64, 'g'), &key));
  EXPECT_TRUE(platform::parse_public_key(std::string(64, 'A'), &key));
  std::string tiny = platform::kSignedTrailer;
  // The trailer alone leaves no room for a signature in front of it, so the size is reported as
  // -1.
  EXPECT_EQ(platform::signed_payload_size(reinterpret_cast<const unsigned char*>(tiny.data()), tiny.size(), key), -1);
  testkit::TempFolder tmp;
  EXPECT_FALSE(platform::verify_and_strip_signed_file(tmp.file("missing"), key));
  tmp.write("empty", "");
  EXPECT_FALSE(platform::verify_and_strip_signed_file(tmp.file("empty"), key));
}
