#include <fcntl.h>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/keyring/secret_attempts.hpp"
#include "ssh/login.hpp"

namespace ssh {

namespace {

using vexa::keyring::SecretAttempts;
using vexa::keyring::SecretKind;

constexpr std::size_t kMaxKeyFileBytes = 1 << 20;

std::expected<std::string, std::string> read_key_file(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
  std::string text;
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::string error = std::strerror(errno);
      ::close(fd);
      return std::unexpected(error);
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    // A key is a few kilobytes; a device or a huge file is not a key.
    if (text.size() > kMaxKeyFileBytes) {
      ::close(fd);
      return std::unexpected(std::string("file is too large to be a private key"));
    }
  }
  ::close(fd);
  return text;
}

// Called by the library instead of a passphrase it was not given: the key is encrypted. It
// answers nothing, so the library never falls back to asking on a terminal.
int note_encrypted(const char*, char*, size_t, int, int, void* userdata) {
  *static_cast<bool*>(userdata) = true;
  return -1;
}

struct Decoded {
  ssh_key key = nullptr;
  bool encrypted = false;  // it failed for want of a passphrase
};

Decoded decode_key(const std::string& text, const char* passphrase) {
  Decoded out;
  if (ssh_pki_import_privkey_base64(text.c_str(), passphrase, note_encrypted, &out.encrypted, &out.key) != SSH_OK) {
    out.key = nullptr;
  }
  return out;
}

SecretAttempts::Setup passphrase_setup(const Login& login, const std::string& path) {
  vexa::sys::SecretPrompt prompt;
  prompt.kind = vexa::sys::SecretPrompt::Kind::KeyPassphrase;
  prompt.title = fmt::format("Passphrase for key {}", path);
  prompt.questions = {{"Passphrase", false}};
  return {login.prompts, keyring_key(login.target, SecretKind::ssh_key_passphrase),
          account_of(login.target), std::move(prompt), kRememberedPassphraseWrong};
}

// An encrypted key with no passphrase given: the keyring's, then the person's, each checked
// here by decoding (no server sees a wrong one).
std::expected<ssh_key, std::string> unlock_key(const Login& login, const std::string& text,
                                               const std::string& path) {
  SecretAttempts attempts(passphrase_setup(login, path));
  for (;;) {
    auto passphrase = attempts.next();
    if (!passphrase) {
      if (passphrase.error() == SecretAttempts::Stop::Cancelled) return std::unexpected(std::string(kSignInCancelled));
      return std::unexpected(fmt::format("load key {}: wrong passphrase, {} tries", path, vexa::sys::kMaxSecretAttempts));
    }
    // The view is the whole of a std::string, so it ends in a NUL.
    Decoded decoded = decode_key(text, passphrase->data());
    if (decoded.key) {
      attempts.accepted();
      return decoded.key;
    }
    attempts.refused(kWrongPassphrase);
  }
}

std::expected<ssh_key, std::string> load_key(const Login& login, const KeyFileCredentials& credentials) {
  const std::string& path = credentials.path.string();
  auto text = read_key_file(credentials.path);
  if (!text) return std::unexpected(fmt::format("load key {}: {}", path, text.error()));
  const char* passphrase = credentials.passphrase ? credentials.passphrase->c_str() : nullptr;
  Decoded decoded = decode_key(*text, passphrase);
  if (!decoded.key && decoded.encrypted && !passphrase) {
    auto unlocked = unlock_key(login, *text, path);
    vexa::sys::wipe_string(*text);
    return unlocked;
  }
  vexa::sys::wipe_string(*text);
  if (decoded.key) return decoded.key;
  return std::unexpected(fmt::format(
      "load key {}: {}", path,
      passphrase ? "cannot decode the private key (wrong passphrase or unsupported format)"
                 : "cannot decode the private key (unsupported format)"));
}

}  // namespace

Step key_file_login(const Login& login, const KeyFileCredentials& credentials) {
  auto key = load_key(login, credentials);
  if (login.cancelled()) {
    if (key) ssh_key_free(*key);
    return {};
  }
  if (!key) return std::unexpected(key.error());
  const int rc = ssh_userauth_publickey(login.session, nullptr, *key);
  ssh_key_free(*key);
  return auth_result(login.session, rc);
}

// Each way in, in order, until one is accepted; when none is, the error names every one tried
// and why it failed, so the person knows what to fix.
Step public_key_logins(const Login& login, const PublicKeyCredentials& ways) {
  // A single key file keeps its own error text.
  if (!ways.agent && ways.keys.size() == 1) return key_file_login(login, ways.keys.front());
  std::vector<std::string> tried;
  if (ways.agent) {
    if (login.cancelled()) return {};
    int rc = ssh_userauth_agent(login.session, nullptr);
    if (rc == SSH_AUTH_SUCCESS) return {};
    tried.push_back(rc == SSH_AUTH_ERROR ? fmt::format("ssh-agent ({})", library_error(login.session))
                                         : "ssh-agent (no key accepted)");
  }
  for (const KeyFileCredentials& key : ways.keys) {
    if (login.cancelled()) return {};
    auto step = key_file_login(login, key);
    if (step) return step;
    const std::string& why = step.error();
    // The person said stop: no further key, and no list of what was tried.
    if (why == kSignInCancelled) return step;
    tried.push_back(why.starts_with("load key ") ? why.substr(9)
                    : why == "Authentication failed" ? fmt::format("{} (refused)", key.path.string())
                                                     : fmt::format("{} ({})", key.path.string(), why));
  }
  if (login.cancelled()) return {};
  return std::unexpected(fmt::format("Authentication failed; tried {}", fmt::join(tried, "; ")));
}

}  // namespace ssh
