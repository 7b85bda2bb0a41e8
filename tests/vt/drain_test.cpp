// Moving queued output into the screen without waiting.
#include "vt/drain.hpp"

#include <gtest/gtest.h>

#include <deque>

#include "platform/sys/channel.hpp"
#include "vt_test_support.hpp"

namespace vt {
namespace {

// Builds a chunk from the string view's bytes so that tests can write chunks as literals.
OutputChunk chunk(std::string_view text) {
  return OutputChunk(text.begin(), text.end());
}

TEST(Drain, FeedsEveryWaitingChunkInOrderFromAChannel) {
  auto [tx, rx] = vexa::sys::bounded<OutputChunk>(128);
  TerminalScreen s(80, 24);
  // An empty channel gives false, so the result of drain_output tells whether anything reached the
  // screen.
  EXPECT_FALSE(drain_output(rx, s));
  // The three chunks split a three-byte UTF-8 character and an SGR sequence across chunk
  // boundaries, so the screen must carry its decoding state from one chunk to the next.
  ASSERT_FALSE(tx.try_send(chunk("ab\xe4")));
  ASSERT_FALSE(tx.try_send(chunk("\xb8\xad\x1b[")));
  ASSERT_FALSE(tx.try_send(chunk("31mc")));
  EXPECT_TRUE(drain_output(rx, s));
  EXPECT_EQ(testing::row_trimmed(s, 0),
            "ab\xe4\xb8\xad"
            "c");
  // "ab" fills columns 0 and 1 and the wide character fills columns 2 and 3, so "c" lands in
  // column 4 with foreground index 1 from SGR 31.
  EXPECT_EQ(s.row(0)[4].foreground, Color::indexed(1));  // after a character two cells wide
  EXPECT_FALSE(drain_output(rx, s));
  ASSERT_FALSE(tx.try_send(chunk("d")));
  tx.reset();  // output queued before the worker ended still arrives
  EXPECT_TRUE(drain_output(rx, s));
  EXPECT_EQ(testing::row_trimmed(s, 0),
            "ab\xe4\xb8\xad"
            "cd");
  EXPECT_FALSE(drain_output(rx, s));  // closed and empty: nothing, and no error
}

TEST(Drain, TakesCallableSourcesAndStopsAtTheLimit) {
  std::size_t calls = 0;
  auto endless = [&]() -> std::optional<OutputChunk> {
    ++calls;
    return chunk("x");
  };
  TerminalScreen s(80, 24);
  // With a limit of 5 the endless source is called exactly five times, so the limit counts calls;
  // each "x" moves the cursor one column, which leaves it at column 5.
  EXPECT_TRUE(drain_output(endless, s, 5));
  EXPECT_EQ(calls, 5u);
  EXPECT_EQ(s.cursor_column(), 5u);

  std::deque<OutputChunk> queue{chunk("1"), chunk("2")};
  auto from_queue = [&]() -> std::optional<OutputChunk> {
    if (queue.empty()) return std::nullopt;
    OutputChunk c = std::move(queue.front());
    queue.pop_front();
    return c;
  };
  // With no limit the drain runs until the source returns nullopt, and the text continues from
  // column 5 after the five x's.
  EXPECT_TRUE(drain_output(from_queue, s));
  EXPECT_EQ(testing::row_trimmed(s, 0), "xxxxx12");
}

}  // namespace
}  // namespace vt
