#pragma once
// How an SSH session authenticates, resolved from the environment before any thread starts.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ssh {

struct PasswordCredentials {
  // None: the worker asks the server which methods it offers, then the keyring and the person.
  std::optional<std::string> password;
  bool operator==(const PasswordCredentials&) const = default;
};
struct KeyFileCredentials {
  std::filesystem::path path;
  std::optional<std::string> passphrase;
  bool operator==(const KeyFileCredentials&) const = default;
};
// Public-key logins tried in order until one is accepted: the user's agent first (when
// SSH_AUTH_SOCK names one), then each key file.
struct PublicKeyCredentials {
  bool agent = false;
  std::vector<KeyFileCredentials> keys;
  bool operator==(const PublicKeyCredentials&) const = default;
};
using SshCredentials = std::variant<PasswordCredentials, KeyFileCredentials, PublicKeyCredentials>;

// $HOME/.ssh/id_ed25519, id_ecdsa, then id_rsa (HOME empty when unset).
std::vector<std::filesystem::path> candidate_key_files();

// Public key: the agent named by SSH_AUTH_SOCK, then REMOTE_SSH_KEY as given, then every
// candidate that exists, each with the passphrase from REMOTE_SSH_KEY_PASSPHRASE (none: asked
// for when a key turns out to be encrypted). Otherwise the password from REMOTE_SSH_PASSWORD,
// or none, to be asked for. Empty values count as set, except an empty SSH_AUTH_SOCK.
std::expected<SshCredentials, std::string> resolve_credentials(
    bool public_key, const std::vector<std::filesystem::path>& candidates);

}  // namespace ssh
