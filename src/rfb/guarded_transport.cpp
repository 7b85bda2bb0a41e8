/*
 * Reads wait in slices of at most kCheckInterval, shortened to the time left before the deadline,
 * and check `closed` between slices. Deadline and closure only end waits that see no data.
 */
#include "rfb/guarded_transport.hpp"

#include <algorithm>

namespace rfb {

void GuardedTransport::set_deadline(std::optional<Clock::time_point> deadline, std::string text) {
  deadline_ = deadline;
  deadline_text_ = std::move(text);
}

Result<std::size_t> GuardedTransport::read_some(std::span<std::uint8_t> out) {
  for (;;) {
    auto wait = kCheckInterval;
    if (deadline_) {
      // Rounding up means 0.2 ms left counts as 1 ms instead of passing the deadline early.
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline_ - Clock::now());
      if (left.count() <= 0) return fail(ErrorKind::Other, deadline_text_);
      wait = std::min(wait, left);
    }
    auto ready = inner_.wait_readable(wait);
    if (!ready) return std::unexpected(ready.error());
    if (*ready) return inner_.read_some(out);
    // Checked only after an empty wait, so data that is already waiting is still read after
    // closure.
    if (closed_ && closed_()) return fail(ErrorKind::Cancelled, "RFB session closed");
  }
}

}  // namespace rfb
