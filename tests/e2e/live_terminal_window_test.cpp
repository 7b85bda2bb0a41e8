// The terminal in the real window against sshd, checked against what a reference emulator makes
// of the same bytes, and copy and paste through the X server's clipboard and primary selection
// the way another program sees them.
#include <gtest/gtest.h>
#include <vterm.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e/live_ssh.hpp"
#include "platform/sys/paths.hpp"
#include "platform/sys/text.hpp"

using namespace test_support;
using namespace e2e;
using nlohmann::json;

namespace {

// What libvterm shows for `bytes` on a rows x columns screen: each row's characters, right
// blanks trimmed, as the window's accessibility value gives them.
std::vector<std::string> libvterm_rows(const std::string& bytes, int rows, int columns) {
  std::unique_ptr<VTerm, decltype(&vterm_free)> term(vterm_new(rows, columns), vterm_free);
  vterm_set_utf8(term.get(), 1);
  VTermScreen* screen = vterm_obtain_screen(term.get());
  vterm_screen_enable_altscreen(screen, 1);
  vterm_screen_reset(screen, 1);
  vterm_input_write(term.get(), bytes.data(), bytes.size());
  std::vector<std::string> out;
  for (int r = 0; r < rows; ++r) {
    std::string line;
    for (int c = 0; c < columns; ++c) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen, VTermPos{r, c}, &cell);
      if (cell.chars[0] == static_cast<uint32_t>(-1)) continue;  // right half of a wide character
      vexa::sys::append_utf8(line, cell.chars[0] ? cell.chars[0] : U' ');
    }
    line.erase(line.find_last_not_of(' ') + 1);
    out.push_back(line);
  }
  return out;
}

// The rows of the terminal as the window shows them, padded to `rows` (the value leaves out
// blank rows at the end).
std::vector<std::string> window_rows(const json& tree, int rows) {
  auto lines = lines_of(field_of(tree, "remote.session.surface", "value"));
  lines.resize(static_cast<std::size_t>(rows));
  return lines;
}

// What a `script` recording holds of the program's output: its first line is script's own.
std::string recorded_output(const std::filesystem::path& typescript) {
  std::string text = slurp(typescript);
  auto header = text.find('\n');
  return header == std::string::npos ? std::string() : text.substr(header + 1);
}

std::string side_by_side(const std::vector<std::string>& ours, const std::vector<std::string>& theirs) {
  std::string out;
  for (std::size_t r = 0; r < std::max(ours.size(), theirs.size()); ++r) {
    std::string a = r < ours.size() ? ours[r] : "", b = r < theirs.size() ? theirs[r] : "";
    out += (a == b ? "  " : "! ") + a + "\n" + (a == b ? "" : "  libvterm: " + b + "\n");
  }
  return out;
}

// xclip's view of an X selection ("clipboard" or "primary") on the window's display.
std::string x_selection(const E2eWindow& w, const std::string& which) {
  return run_shell("DISPLAY=" + w.display() + " xclip -o -selection " + which).out;
}

}  // namespace

// vi over SSH, recorded on the server by `script` while it runs: after moving past the bottom,
// deleting a line and inserting one, every row the window shows is the row libvterm shows for
// the very bytes vi wrote.
TEST(LiveWindow, SshViScreenMatchesLibvtermForTheSameBytes) {
  SshSetup s;
  auto trust = e2e::host_key_controls_for(s.doc.file(), s.id, kSshWindow, s.probe_env);
  ASSERT_TRUE(trust) << s.sshd.log();
  auto file = s.dir.path / "text.txt";
  auto typescript = s.dir.path / "vi.typescript";
  {
    std::string text;
    for (int i = 1; i <= 150; ++i) {
      text += "line " + std::to_string(i);
      if (i % 7 == 0) text += "\twith\ttabs";
      if (i % 11 == 0) text += " and a long tail " + std::string(220, '=') + "|";
      if (i % 13 == 0) text += " wide 日本語 and accents é ü";
      text += "\n";
    }
    ASSERT_TRUE(vexa::sys::write_atomic(file, text, 0600));
  }

  E2eWindow w(s.doc, WindowOptions{.env = s.env, .mirror_a11y = true});
  ASSERT_EQ(w.problem(), "");
  ASSERT_TRUE(w.wait_drawn());
  ASSERT_NO_FATAL_FAILURE(connect_trusting(w, s, *trust));
  std::optional<json> tree;
  auto [rows, columns] = server_terminal_size(w, tree);
  ASSERT_GT(rows, 0) << screen_of(tree);

  ASSERT_EQ(w.type("LANG=C.UTF-8 script -qfc 'vi -u NONE " + file.string() + "' " + typescript.string()), "");
  ASSERT_EQ(w.key("Return"), "");
  tree = w.wait_a11y([](const json& t) { return window_rows(t, 1)[0] == "line 1"; }, kSessionWaitMs);
  ASSERT_TRUE(tree && window_rows(*tree, 1)[0] == "line 1") << screen_of(tree);

  std::string js;
  for (int i = 0; i < rows + 8; ++i) js += i ? " j" : "j";
  ASSERT_EQ(w.key(js + " d d O"), "");
  ASSERT_EQ(w.type("typed in the window"), "");
  ASSERT_EQ(w.key("Escape"), "");
  auto same = [&](const json& t) {
    auto ours = window_rows(t, rows);
    bool typed = std::find(ours.begin(), ours.end(), "typed in the window") != ours.end();
    return typed && ours == libvterm_rows(recorded_output(typescript), rows, columns);
  };
  tree = w.wait_a11y(same, kSessionWaitMs);
  ASSERT_TRUE(tree);
  EXPECT_TRUE(same(*tree)) << side_by_side(window_rows(*tree, rows),
                                           libvterm_rows(recorded_output(typescript), rows, columns));

  ASSERT_EQ(w.key("colon q exclam Return"), "");
  ASSERT_NO_FATAL_FAILURE(wait_prompt(w));
  ASSERT_TRUE(w.request_close());
  EXPECT_EQ(w.wait_exit(10000), 0);
}

// A double click selects a word of output and Control+Shift+C puts it on the X clipboard, where
// another program reads it; the selection is also the primary selection. Text another program
// put on the clipboard arrives with Control+Shift+V, and its primary selection with the middle
// button, both run by the shell.
TEST(LiveWindow, SshTerminalCopiesAndPastesThroughTheXClipboard) {
  SshSetup s;
  auto trust = e2e::host_key_controls_for(s.doc.file(), s.id, kSshWindow, s.probe_env);
  ASSERT_TRUE(trust) << s.sshd.log();
  auto cells = e2e::terminal_cells_for(s.doc.file(), s.id, kSshWindow);
  ASSERT_TRUE(cells);

  E2eWindow w(s.doc, WindowOptions{.env = s.env, .mirror_a11y = true});
  ASSERT_EQ(w.problem(), "");
  ASSERT_TRUE(w.wait_drawn());
  ASSERT_NO_FATAL_FAILURE(connect_trusting(w, s, *trust));
  ASSERT_NO_FATAL_FAILURE(run_command(w, "echo copy-me-$((4700+11)) tail", "copy-me-4711 tail"));

  auto tree = w.a11y();
  ASSERT_TRUE(tree);
  auto lines = lines_of(field_of(*tree, "remote.session.surface", "value"));
  auto found = std::find(lines.begin(), lines.end(), "copy-me-4711 tail");
  ASSERT_NE(found, lines.end()) << screen_of(tree);
  auto row = static_cast<std::size_t>(found - lines.begin());
  auto word = cells->center(3, row);
  ASSERT_EQ(w.click(word.x, word.y, 1, 2), "");
  ASSERT_EQ(w.key("ctrl+shift+c"), "");
  std::string copied;
  for (int i = 0; i < 100 && copied != "copy-me-4711"; ++i) {
    copied = x_selection(w, "clipboard");
    if (copied != "copy-me-4711") std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(copied, "copy-me-4711");
  EXPECT_EQ(x_selection(w, "primary"), "copy-me-4711");

  // Another program owns the clipboard now (xclip keeps serving it until the display ends).
  auto owned = run_shell("printf 'echo pasted-$((40+2))' | DISPLAY=" + w.display() +
                         " xclip -i -selection clipboard >/dev/null 2>&1 & sleep 0.3");
  ASSERT_EQ(owned.exit_code, 0) << owned.out;
  ASSERT_EQ(w.key("ctrl+shift+v"), "");
  ASSERT_EQ(w.key("Return"), "");
  auto printed = [](const std::string& output) {
    return [output](const json& t) {
      auto shown = lines_of(field_of(t, "remote.session.surface", "value"));
      return std::find(shown.begin(), shown.end(), output) != shown.end();
    };
  };
  tree = w.wait_a11y(printed("pasted-42"), kSessionWaitMs);
  ASSERT_TRUE(tree && printed("pasted-42")(*tree)) << screen_of(tree);

  owned = run_shell("printf 'echo middle-$((3+4))' | DISPLAY=" + w.display() +
                    " xclip -i -selection primary >/dev/null 2>&1 & sleep 0.3");
  ASSERT_EQ(owned.exit_code, 0) << owned.out;
  auto below = cells->center(1, row + 4);
  ASSERT_EQ(w.click(below.x, below.y, 2), "");
  ASSERT_EQ(w.key("Return"), "");
  tree = w.wait_a11y(printed("middle-7"), kSessionWaitMs);
  ASSERT_TRUE(tree && printed("middle-7")(*tree)) << screen_of(tree);
  ASSERT_TRUE(w.request_close());
  EXPECT_EQ(w.wait_exit(10000), 0);
}
