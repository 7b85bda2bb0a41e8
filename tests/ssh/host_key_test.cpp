/*
 * Checks host-key identity and fingerprint formatting. For each common key type, ssh-keygen makes
 * a key pair and its listed SHA256 fingerprint is read back. host_key_identity, given the same
 * public key imported through libssh, must then match it in both algorithm name and fingerprint.
 * sha256_fingerprint is checked on one, two and three raw bytes, one case per base64 remainder,
 * and judge_server_key is checked on a null key.
 */
#include "ssh/host_key.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <sstream>

#include "ssh/connect.hpp"
#include "ssh/test_env.hpp"

namespace {

// Returns everything the command wrote to stdout, read in up to 511 characters per fgets call, or
// an empty string if popen fails. The exit status is not looked at, so a failing command shows up
// only as empty output.
std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  std::array<char, 512> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe)) out += buffer.data();
  ::pclose(pipe);
  return out;
}

TEST(HostKeyIdentity, MatchesSshKeygenForEveryCommonType) {
  ssh_test::TempDir temp;
  struct Case {
    const char* type;
    const char* algorithm;
  } cases[] = {{"ed25519", "ssh-ed25519"}, {"ecdsa", "ecdsa-sha2-nistp256"}, {"rsa", "ssh-rsa"}};
  for (const Case& c : cases) {
    const auto file = temp / (std::string("key_") + c.type);
    // -N '' sets an empty passphrase so nothing is asked, and ssh-keygen writes the public half
    // beside the private file with .pub appended.
    run("ssh-keygen -q -N '' -t " + std::string(c.type) + " -f " + file.string());
    // "256 SHA256:... comment (ED25519)": the second field is the fingerprint.
    std::istringstream listed(run("ssh-keygen -lf " + file.string() + ".pub"));
    std::string bits, fingerprint;
    listed >> bits >> fingerprint;
    // rfind from position 0 can only match at the start, so this is a prefix check, and it ends
    // the test early if ssh-keygen printed nothing.
    ASSERT_EQ(fingerprint.rfind("SHA256:", 0), 0u) << c.type;

    ssh_key key = nullptr;
    ASSERT_EQ(ssh_pki_import_pubkey_file((file.string() + ".pub").c_str(), &key), SSH_OK);
    const ssh::HostKeyIdentity identity = ssh::host_key_identity(key);
    ssh_key_free(key);
    EXPECT_EQ(identity.algorithm, c.algorithm);
    EXPECT_EQ(identity.fingerprint, fingerprint) << c.type;
  }
}

TEST(HostKeyIdentity, FingerprintIsUnpaddedBase64) {
  const std::uint8_t one[] = {0xff};
  const std::uint8_t two[] = {0xff, 0xee};
  const std::uint8_t three[] = {0xff, 0xee, 0xdd};
  // The bytes are encoded as given, with padding dropped. 0xff splits as 111111|11, giving '/'
  // (63), and then 110000 gives 'w' (48); padded base64 would add "==".
  EXPECT_EQ(ssh::sha256_fingerprint(one), "SHA256:/w");
  EXPECT_EQ(ssh::sha256_fingerprint(two), "SHA256:/+4");
  EXPECT_EQ(ssh::sha256_fingerprint(three), "SHA256:/+7d");
}

}  // namespace

namespace {

// A server that presents no key is a failed handshake, named as such: it is neither a key
// waiting for trust nor a store problem, and leaves nothing to trust or forget.
TEST(HostKeyCheck, MissingServerKeyIsNamedAsSuch) {
  ssh_test::TempDir temp;
  ssh::SshTarget target{"127.0.0.1", 22, "tester", ssh::PasswordCredentials{"x"},
                        temp / "known-hosts.json"};
  // A null key yields an error rather than a verdict, and its exact text is checked.
  auto judged = ssh::judge_server_key(nullptr, target);
  ASSERT_FALSE(judged);
  EXPECT_EQ(judged.error(), "connect: the server presented no host key");
}

}  // namespace
