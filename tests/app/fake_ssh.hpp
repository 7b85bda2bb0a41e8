#pragma once
// A connected SSH session whose queues the test holds: it writes the shell's output and reads
// what the window sends (bytes and window-change requests).
#include <string>
#include <utility>
#include <vector>

#include "app_fixture.hpp"
#include "session/terminal_fit.hpp"
#include "ssh/session.hpp"

namespace app_test {

struct FakeSsh {
  vexa::sys::Receiver<ssh::SshInput> typed;
  vexa::sys::Sender<ssh::OutputChunk> output;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> resizes;  // taken by sent()

  explicit FakeSsh(Harness& h, const profiles::Uuid& id, std::size_t columns = 80, std::size_t rows = 24) {
    auto session = std::make_unique<ssh::SshSession>();
    session->terminal = std::make_unique<vt::TerminalScreen>(columns, rows);
    session->wake = std::make_shared<ssh::Wakeup>();
    session->status->set(vexa::sys::SessionStatus::connected());
    auto in = vexa::sys::bounded<ssh::SshInput>(256);
    auto out = vexa::sys::bounded<ssh::OutputChunk>(128);
    session->input = std::move(in.sender);
    session->output = std::move(out.receiver);
    typed = std::move(in.receiver);
    output = std::move(out.sender);
    h.app->execute(app::cmd::Connect{id});  // opens the surface for the profile
    h.app->live.sessions.set_slot_for_test(session::SshLive{std::move(session)});
    h.frame();
  }
  // The bytes sent since the last call, in order; window-change requests go to `resizes`.
  std::string sent() {
    std::string all;
    while (auto m = typed.try_recv()) {
      if (m->resize) resizes.push_back(*m->resize);
      all.append(m->bytes.begin(), m->bytes.end());
    }
    return all;
  }
  void write(std::string_view shell) {
    if (output.try_send(ssh::OutputChunk(shell.begin(), shell.end()))) throw std::runtime_error("output queue full");
  }
  const vt::TerminalScreen& screen(Harness& h) { return *h.app->live.sessions.ssh_session()->terminal; }
};

}  // namespace app_test
