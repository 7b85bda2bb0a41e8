// The test server's login, channel set-up and scripted shell. libssh marks its message API
// deprecated in favour of callbacks, but a request-by-request loop is the plainest script.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <libssh/server.h>

#include <cstdlib>

#include "support/ssh_server_fixture.hpp"

namespace ssh_test {

namespace {

// Accepts only a key whose public part equals authorized_key; with no authorized key, every
// public-key attempt fails.
bool key_accepted(ssh_message message, const std::shared_ptr<KeyPair>& authorized) {
  return authorized &&
         ssh_key_cmp(ssh_message_auth_pubkey(message), authorized->key(), SSH_KEY_CMP_PUBLIC) == 0;
}

// Builds the parallel prompt and echo arrays libssh takes; the text pointers borrow from round.
void send_round(ssh_message message, const KbdintRound& round) {
  std::vector<const char*> texts;
  std::vector<char> echoes;
  for (const auto& [text, echo] : round.prompts) {
    texts.push_back(text.c_str());
    echoes.push_back(echo ? 1 : 0);
  }
  ssh_message_auth_interactive_request(message, round.name.c_str(), round.instruction.c_str(),
                                       static_cast<unsigned>(texts.size()), texts.data(), echoes.data());
}

bool answers_match(ssh_session session, const KbdintRound& round) {
  // A round passes only with exactly as many answers as expected, each equal in order; a missing
  // answer fails it.
  if (ssh_userauth_kbdint_getnanswers(session) != static_cast<int>(round.answers.size())) return false;
  for (std::size_t i = 0; i < round.answers.size(); ++i) {
    const char* answer = ssh_userauth_kbdint_getanswer(session, static_cast<unsigned>(i));
    if (!answer || round.answers[i] != answer) return false;
  }
  return true;
}

// Keyboard-interactive: true once the last round was answered right. A request (not a
// response) starts at the first round; `round` is where this connection stands.
bool answer_kbdint(ssh_session session, ssh_message message, const ServerOptions& options, std::size_t* round) {
  // A fresh request restarts at round 0 and falls through to send that round's prompts.
  if (!ssh_message_auth_kbdint_is_response(message)) {
    *round = 0;
  } else if (!answers_match(session, options.kbdint[*round])) {
    *round = 0;
    // False makes answer_auth send its refusal, which lists the offered methods.
    return false;
  } else if (++*round == options.kbdint.size()) {
    ssh_message_auth_reply_success(message, 0);
    return true;
  }
  send_round(message, options.kbdint[*round]);
  // True here means prompts went out, not that the user is in; answer_auth tells the two apart by
  // comparing round with the number of rounds.
  return true;
}

int offered_methods(const ServerOptions& options) {
  // Public key is always listed, even when no key is authorized.
  int methods = SSH_AUTH_METHOD_PUBLICKEY;
  if (options.offer_password) methods |= SSH_AUTH_METHOD_PASSWORD;
  if (!options.kbdint.empty()) methods |= SSH_AUTH_METHOD_INTERACTIVE;
  return methods;
}

}  // namespace

// Answers one userauth request; true once the user is in.
bool SshServerFixture::answer_auth(ssh_session session, ssh_message message, std::size_t* round) {
  const ServerOptions& options = options_;
  // A keyboard-interactive response names no user: its request did.
  const char* user = ssh_message_auth_user(message);
  // A response carries no user, so it passes here; only a request with the right user starts the
  // rounds.
  const bool user_ok = user ? options.user == user : ssh_message_auth_kbdint_is_response(message) != 0;
  switch (ssh_message_subtype(message)) {
    case SSH_AUTH_METHOD_PASSWORD: {
      const char* password = ssh_message_auth_password(message);
      {
        std::lock_guard lock(mutex_);
        // Recorded even when the password method is off or the user is wrong, so tests see every
        // try in order; a null password is stored as empty.
        passwords_tried_.push_back(password ? password : "");
      }
      if (options.offer_password && user_ok && password && options.password == password) {
        ssh_message_auth_reply_success(message, 0);
        return true;
      }
      break;
    }
    case SSH_AUTH_METHOD_INTERACTIVE:
      if (user_ok && !options.kbdint.empty() && answer_kbdint(session, message, options, round)) {
        // True only when the last round has just been answered; prompts sent part-way return false
        // without any refusal.
        return *round == options.kbdint.size();
      }
      break;
    case SSH_AUTH_METHOD_PUBLICKEY:
      if (user_ok && key_accepted(message, options.authorized_key)) {
        // State NONE is the client's probe without a signature; PK_OK tells it to go on and sign.
        if (ssh_message_auth_publickey_state(message) == SSH_PUBLICKEY_STATE_NONE) {
          ssh_message_auth_reply_pk_ok_simple(message);
          // Not logged in yet: the signed request comes next.
          return false;
        }
        // Only a signature that libssh verified as VALID logs in; any other state falls through to
        // the refusal.
        if (ssh_message_auth_publickey_state(message) == SSH_PUBLICKEY_STATE_VALID) {
          ssh_message_auth_reply_success(message, 0);
          return true;
        }
      }
      break;
    default:
      break;
  }
  // Every refusal lists the offered methods, so the client knows what to try next.
  ssh_message_auth_set_methods(message, offered_methods(options));
  ssh_message_reply_default(message);
  return false;
}

bool SshServerFixture::authenticate_and_open(ssh_session session, ssh_channel* channel) {
  bool shell = false;
  // Lives for the whole connection, carrying keyboard-interactive progress from one request to the
  // next.
  std::size_t round = 0;
  while (!shell) {
    ssh_message message = ssh_message_get(session);
    // Null once the client leaves or the session fails, which ends the connection without a shell.
    if (!message) return false;
    const int type = ssh_message_type(message);
    const int subtype = ssh_message_subtype(message);
    if (type == SSH_REQUEST_AUTH) {
      // Counted before answering, so "none" requests and failed attempts count too.
      ++auth_attempts_;
      answer_auth(session, message, &round);
    } else if (type == SSH_REQUEST_CHANNEL_OPEN && subtype == SSH_CHANNEL_SESSION && !*channel) {
      *channel = ssh_message_channel_request_open_reply_accept(message);
    } else if (type == SSH_REQUEST_CHANNEL && subtype == SSH_CHANNEL_REQUEST_PTY) {
      {
        std::lock_guard lock(mutex_);
        last_pty_ = {ssh_message_channel_request_pty_term(message),
                     ssh_message_channel_request_pty_width(message),
                     ssh_message_channel_request_pty_height(message)};
      }
      ssh_message_channel_request_reply_success(message);
    } else if (type == SSH_REQUEST_CHANNEL && subtype == SSH_CHANNEL_REQUEST_SHELL) {
      ssh_message_channel_request_reply_success(message);
      shell = true;
    } else {
      // Anything else, a second session channel included, gets libssh's default reply.
      ssh_message_reply_default(message);
    }
    ssh_message_free(message);
  }
  // A shell request with no open channel still ends the loop, and the result is then false.
  return *channel != nullptr;
}

void SshServerFixture::run_shell(ssh_session, ssh_channel channel) {
  ++shells_;
  if (!options_.greeting.empty()) {
    ssh_channel_write(channel, options_.greeting.data(),
                      static_cast<std::uint32_t>(options_.greeting.size()));
  }
  std::string line;
  char buffer[4096];
  bool done = false;
  while (!done && !stopping_) {
    // A 50 ms timeout lets stopping_ be checked often; the 0 selects standard output, not standard
    // error.
    const int n = ssh_channel_read_timeout(channel, buffer, sizeof buffer, 0, 50);
    if (n == SSH_ERROR) return;
    if (n == 0) {
      // A read of 0 is just a timeout unless the client sent EOF or closed.
      if (ssh_channel_is_eof(channel) || ssh_channel_is_closed(channel)) break;
      continue;
    }
    {
      std::lock_guard lock(mutex_);
      received_.append(buffer, static_cast<std::size_t>(n));
    }
    // Raw bytes are echoed, CR and LF included, before any command in them runs, so the echo comes
    // before that command's output.
    if (options_.echo) ssh_channel_write(channel, buffer, static_cast<std::uint32_t>(n));
    // A partial line carries over to the next read; CR LF yields an empty line that matches no
    // command, and bytes after a finishing command in the same read are dropped.
    for (int i = 0; i < n && !done; ++i) {
      if (buffer[i] != '\r' && buffer[i] != '\n') {
        line += buffer[i];
        continue;
      }
      run_command(channel, line, &done);
      line.clear();
    }
  }
  // After exit or close the channel is already closed; after EOF, a client close or a stop it is
  // closed here.
  if (!ssh_channel_is_closed(channel)) ssh_channel_close(channel);
}

void SshServerFixture::run_command(ssh_channel channel, const std::string& line, bool* done) {
  // rfind at position 0 is a prefix test.
  if (line.rfind("err ", 0) == 0) {
    const std::string text = line.substr(4) + "\r\n";
    ssh_channel_write_stderr(channel, text.data(), static_cast<std::uint32_t>(text.size()));
  } else if (line.rfind("flood ", 0) == 0) {
    // A count that does not parse gives 0, and nothing is sent.
    const std::uint64_t total = std::strtoull(line.c_str() + 6, nullptr, 10);
    // The pattern repeats every 1664 bytes: one period plus a piece, cut at any offset.
    constexpr std::size_t kPeriod = 64 * 26;
    // At offset 40000 the piece starts at 40000 % 1664 = 64 and runs up to 32768 bytes, within the
    // 34432-byte pattern.
    constexpr std::size_t kPiece = 32 * 1024;
    std::string pattern(kPeriod + kPiece, '\0');
    for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<char>(flood_byte(i));
    for (std::uint64_t offset = 0; offset < total;) {
      const std::size_t size =
          static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, total - offset));
      const char* piece = pattern.data() + offset % kPeriod;
      // libssh may write less than asked (it gives up waiting for window after a while).
      for (std::size_t done = 0; done < size;) {
        const int n =
            ssh_channel_write(channel, piece + done, static_cast<std::uint32_t>(size - done));
        // Gives up quietly when the write fails, the channel closes or the fixture is stopping.
        if (n < 0 || stopping_ || ssh_channel_is_closed(channel)) return;
        done += static_cast<std::size_t>(n);
      }
      offset += size;
    }
    // libssh may hold the last packet until its next poll; send it before going quiet.
    ssh_blocking_flush(ssh_channel_get_session(channel), 10000);
  } else if (line == "exit") {
    // Exit status, then EOF, then close, the order in which a shell session ends.
    ssh_channel_request_send_exit_status(channel, 0);
    ssh_channel_send_eof(channel);
    ssh_channel_close(channel);
    *done = true;
  } else if (line == "close") {
    // Closes without EOF, so the channel just goes away.
    ssh_channel_close(channel);
    *done = true;
  }
}

}  // namespace ssh_test
