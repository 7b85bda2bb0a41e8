/*
 * Times the feeding of one byte stream into two terminal emulators, ours and libvterm, each into a
 * fresh kColumns by kRows screen in pieces of kChunkBytes. Both engines read the same now() clock,
 * whose kind cpu_clock() fixes once per process. Only the feed loop is timed, so building the
 * screen, copying it out and reading libvterm's cells back stay outside the measurement.
 */
#include "engines.hpp"

#include <vterm.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string_view>

namespace vt_bench {
namespace {

// Wall time, or with VT_BENCH_CLOCK=cpu the CPU time of this thread, for both engines alike:
// on a shared machine the CPU time leaves out the time other processes held the core.
bool cpu_clock() {
  // The environment is read on the first call only, so every timing in the run uses one clock.
  static const bool cpu = [] {
    const char* v = std::getenv("VT_BENCH_CLOCK");
    return v && std::string_view(v) == "cpu";
  }();
  return cpu;
}

double now() {
  if (cpu_clock()) {
    timespec t{};
    // POSIX thread CPU clock: time the thread spent descheduled is not counted.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double seconds_since(double start) { return now() - start; }

}  // namespace

const char* clock_name() { return cpu_clock() ? "CPU time of the feeding thread" : "wall time"; }

double time_ours(std::span<const std::uint8_t> bytes, vt::TerminalScreen& out) {
  vt::TerminalScreen screen(kColumns, kRows);
  double start = now();
  for (std::size_t at = 0; at < bytes.size(); at += kChunkBytes) {
    screen.feed(bytes.subspan(at, std::min(kChunkBytes, bytes.size() - at)));
  }
  double elapsed = seconds_since(start);
  // Copied after the elapsed time is taken, so the copy costs nothing in the result.
  out = screen;
  return elapsed;
}

double time_libvterm(std::span<const std::uint8_t> bytes, std::vector<std::u32string>& rows) {
  VTerm* term = vterm_new(kRows, kColumns);
  vterm_set_utf8(term, 1);
  VTermScreen* screen = vterm_obtain_screen(term);
  vterm_screen_reset(screen, 1);
  double start = now();
  for (std::size_t at = 0; at < bytes.size(); at += kChunkBytes) {
    std::size_t n = std::min(kChunkBytes, bytes.size() - at);
    vterm_input_write(term, reinterpret_cast<const char*>(bytes.data() + at), n);
  }
  double elapsed = seconds_since(start);
  rows.assign(kRows, std::u32string());
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen, VTermPos{r, c}, &cell);
      // Only the first code of a cell is kept; a never-written cell (0) becomes a space, matching
      // our blank padding.
      rows[r] += cell.chars[0] ? static_cast<char32_t>(cell.chars[0]) : U' ';
    }
  }
  vterm_free(term);
  return elapsed;
}

}  // namespace vt_bench
