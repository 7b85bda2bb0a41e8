// Arbitrary bytes in arbitrary chunks, with resizes between them: the screen keeps its shape,
// its cursor and region in range, its scrollback within the limit, and the chunking never
// changes the result.
#include <cstdlib>
#include <vector>

#include "vt/selection.hpp"
#include "vt/terminal_screen.hpp"
#include "vt/vt_test_support.hpp"

namespace {

// In the stream, 0xFE followed by two bytes resizes the screen to those (small) dimensions.
constexpr std::uint8_t kResize = 0xFE;

struct Step {
  std::span<const std::uint8_t> bytes;
  std::size_t width = 0;  // 0: no resize after the bytes
  std::size_t height = 0;
};

std::vector<Step> split_steps(std::span<const std::uint8_t> stream) {
  std::vector<Step> steps;
  std::size_t begin = 0;
  for (std::size_t i = 0; i < stream.size(); ++i) {
    if (stream[i] != kResize || i + 2 >= stream.size()) continue;
    steps.push_back({stream.subspan(begin, i - begin), 1u + stream[i + 1] % 120, 1u + stream[i + 2] % 50});
    begin = i + 3;
    i += 2;
  }
  steps.push_back({stream.subspan(begin), 0, 0});
  return steps;
}

void check(const vt::TerminalScreen& s, std::size_t limit) {
  if (s.cursor_row() >= s.height() || s.cursor_column() >= s.width()) std::abort();
  if (s.scroll_top() >= s.scroll_bottom() || s.scroll_bottom() > s.height()) std::abort();
  for (std::size_t r = 0; r < s.height(); ++r) {
    if (s.row(r).size() != s.width()) std::abort();
  }
  // Memory stays bounded by the limit: lines never outnumber it nor outgrow the widest screen.
  if (s.scrollback().size() > limit) std::abort();
  for (std::size_t i = 0; i < s.scrollback().size(); ++i) {
    if (s.scrollback().line(i).cells.size() > vt::kMaxScreenDimension) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  // Header: screen size, the seed of the chunking, the scrollback limit.
  bool tiny = data[0] & 1;
  std::size_t width = tiny ? data[0] % 9 : 80;
  std::size_t height = tiny ? data[1] % 5 : 24;
  std::uint32_t seed = data[2] | 1u;
  std::size_t limit = data[3] % 40;
  auto steps = split_steps(std::span<const std::uint8_t>(data + 4, size - 4));

  vt::TerminalScreen whole(width, height, limit);
  vt::TerminalScreen chunked(width, height, limit);
  for (const Step& step : steps) {
    whole.feed(step.bytes);
    std::size_t at = 0;
    while (at < step.bytes.size()) {
      seed = seed * 1103515245u + 12345u;
      std::size_t n = std::min<std::size_t>((seed >> 16) % 24, step.bytes.size() - at);
      chunked.feed(step.bytes.subspan(at, n));
      at += n;
    }
    check(whole, limit);
    if (step.width != 0) {
      whole.resize(step.width, step.height);
      chunked.resize(step.width, step.height);
      check(whole, limit);
    }
  }
  check(chunked, limit);
  if (!vt::testing::same_screen(whole, chunked)) std::abort();
  if (whole.take_replies() != chunked.take_replies()) std::abort();

  // The readers a view uses, anywhere in the history.
  vt::ScreenCopy copy;
  whole.copy_to(copy, seed % 50);
  if (copy.cells.size() != whole.width() * whole.height()) std::abort();
  std::size_t lines = whole.history_size();
  vt::CellPosition a{seed % (lines + 2), (seed >> 8) % 130};
  vt::CellPosition b{(seed >> 4) % (lines + 2), (seed >> 12) % 130};
  (void)vt::selected_text(whole, a, b);
  (void)vt::word_at(whole, a);
  return 0;
}
