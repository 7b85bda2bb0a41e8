/*
 * Builds the login plan from the environment. A password login only reads REMOTE_SSH_PASSWORD. A
 * public-key login collects the agent flag, the key named by REMOTE_SSH_KEY and every candidate
 * file that stat finds, all given the same optional passphrase.
 */
#include "ssh/credentials.hpp"

#include <sys/stat.h>

#include "platform/sys/env.hpp"

namespace ssh {

namespace fs = std::filesystem;

std::vector<fs::path> candidate_key_files() {
  const fs::path ssh_dir = fs::path(vexa::sys::env("HOME").value_or("")) / ".ssh";
  return {ssh_dir / "id_ed25519", ssh_dir / "id_ecdsa", ssh_dir / "id_rsa"};
}

std::expected<SshCredentials, std::string> resolve_credentials(
    bool public_key, const std::vector<fs::path>& candidates) {
  if (!public_key) return PasswordCredentials{vexa::sys::env("REMOTE_SSH_PASSWORD")};
  PublicKeyCredentials keys;
  auto agent = vexa::sys::env("SSH_AUTH_SOCK");
  keys.agent = agent && !agent->empty();
  auto passphrase = vexa::sys::env("REMOTE_SSH_KEY_PASSPHRASE");
  if (auto chosen = vexa::sys::env("REMOTE_SSH_KEY")) keys.keys.push_back({*chosen, passphrase});
  for (const fs::path& candidate : candidates) {
    struct stat info {};
    // Only the first entry can come from REMOTE_SSH_KEY, so a candidate with exactly that path is
    // skipped rather than tried twice; a differently spelled path to the same file is still added.
    bool listed = !keys.keys.empty() && keys.keys.front().path == candidate;
    if (!listed && ::stat(candidate.c_str(), &info) == 0) keys.keys.push_back({candidate, passphrase});
  }
  if (!keys.agent && keys.keys.empty()) {
    return std::unexpected(std::string("no SSH key: start ssh-agent, set REMOTE_SSH_KEY or add ~/.ssh/id_ed25519"));
  }
  return keys;
}

}  // namespace ssh
