/*
 * Checks how SSH credentials are chosen. candidate_key_files derives three default key paths from
 * HOME. resolve_credentials turns the public_key flag, four environment variables and a list of
 * candidate paths into one of three results: password credentials, a public-key plan (an agent
 * flag plus ordered key files, each with an optional passphrase), or an error text. Every table
 * case sets all four variables through ScopedEnv inside the loop body, so no value from an earlier
 * case reaches the next call.
 */
#include "ssh/credentials.hpp"

#include <gtest/gtest.h>

#include "ssh/test_env.hpp"

namespace {

using ssh::KeyFileCredentials;
using ssh::PasswordCredentials;
using ssh_test::ScopedEnv;

// The order is always ed25519, then ecdsa, then rsa, each under .ssh in the home directory.
TEST(Credentials, CandidatesFollowHome) {
  {
    ScopedEnv home("HOME", "/home/ada");
    EXPECT_EQ(ssh::candidate_key_files(),
              (std::vector<std::filesystem::path>{"/home/ada/.ssh/id_ed25519", "/home/ada/.ssh/id_ecdsa",
                                                  "/home/ada/.ssh/id_rsa"}));
  }
  // With HOME given as nullopt, the same names stay relative, for example ".ssh/id_rsa", rather
  // than producing an error.
  ScopedEnv home("HOME", std::nullopt);
  EXPECT_EQ(ssh::candidate_key_files(),
            (std::vector<std::filesystem::path>{".ssh/id_ed25519", ".ssh/id_ecdsa", ".ssh/id_rsa"}));
}

TEST(Credentials, Rules) {
  ssh_test::TempDir temp;
  const auto ed = temp / "id_ed25519";
  const auto ec = temp / "id_ecdsa";
  const auto rsa = temp / "id_rsa";
  // Only ec and rsa are written. ed never exists, and dangling is a symlink to a file that is
  // never created, so neither may appear among the key files.
  const auto dangling = temp / "dangling";
  ssh_test::write_text(ec, "key");
  ssh_test::write_text(rsa, "key");
  ::symlink((temp / "nowhere").c_str(), dangling.c_str());
  using Env = std::optional<std::string>;
  using Keys = ssh::PublicKeyCredentials;
  // The same message is expected whether SSH_AUTH_SOCK is empty or unset, and even when a password
  // is set, because public-key mode does not fall back to the password.
  const std::string no_key = "no SSH key: start ssh-agent, set REMOTE_SSH_KEY or add ~/.ssh/id_ed25519";
  struct Case {
    const char* name;
    bool public_key;
    Env agent, key, passphrase, password;
    std::vector<std::filesystem::path> candidates;
    std::expected<ssh::SshCredentials, std::string> expected;
  } cases[] = {
      {"password", false, "/agent", "/k", "pp", "hunter2", {ed}, PasswordCredentials{"hunter2"}},
      {"empty password counts", false, {}, {}, {}, "", {}, PasswordCredentials{""}},
      {"no password: asked for later", false, {}, "/k", {}, {}, {ec}, PasswordCredentials{std::nullopt}},
      {"key variable first, unchecked, then every candidate",
       true, {}, "/does/not/exist", {}, {}, {ed, ec, rsa},
       Keys{false, {{"/does/not/exist", std::nullopt}, {ec, std::nullopt}, {rsa, std::nullopt}}}},
      {"key variable naming a candidate is tried once", true, {}, ec.string(), {}, {}, {ec, rsa},
       Keys{false, {{ec, std::nullopt}, {rsa, std::nullopt}}}},
      {"empty key variable counts", true, {}, "", "", {}, {ec}, Keys{false, {{"", ""}, {ec, ""}}}},
      {"passphrase for every file", true, {}, {}, "secret", {}, {ed, ec}, Keys{false, {{ec, "secret"}}}},
      {"dangling link skipped", true, {}, {}, {}, {}, {dangling, rsa}, Keys{false, {{rsa, {}}}}},
      {"agent first", true, "/run/agent.sock", {}, {}, {}, {ed, ec}, Keys{true, {{ec, {}}}}},
      {"agent alone", true, "/run/agent.sock", {}, {}, {}, {ed}, Keys{true, {}}},
      {"empty agent variable is no agent", true, "", {}, {}, "pw", {ed, dangling}, std::unexpected(no_key)},
      {"nothing at all", true, {}, {}, {}, "pw", {ed, dangling}, std::unexpected(no_key)},
  };
  // With public_key false, only the password variable counts; unset gives
  // PasswordCredentials{nullopt}. With it true, a set REMOTE_SSH_KEY comes first and is not
  // checked. Each existing candidate that differs from it follows, and all of them share the
  // passphrase variable.
  for (const Case& c : cases) {
    ScopedEnv agent("SSH_AUTH_SOCK", c.agent);
    ScopedEnv key("REMOTE_SSH_KEY", c.key);
    ScopedEnv passphrase("REMOTE_SSH_KEY_PASSPHRASE", c.passphrase);
    ScopedEnv password("REMOTE_SSH_PASSWORD", c.password);
    EXPECT_EQ(ssh::resolve_credentials(c.public_key, c.candidates), c.expected) << c.name;
  }
}

}  // namespace
