/*
 * A single-line UTF-8 field whose text, caret (cursor_) and selection end (anchor_) are byte
 * offsets kept on character boundaries. Key presses move the caret, extend the selection, delete
 * characters or run clipboard shortcuts, and TextCommit events insert text. All inserts go through
 * insert, which strips control characters and replaces any selection. draw shows the placeholder
 * or the text (bullets when masked), the selection and the caret, and moves scroll_ to keep the
 * caret in view. Clipboard::current is defined here with an in-memory default.
 */
#include "platform/ui/widgets/text_input.hpp"

#include <algorithm>

#include "platform/sys/secret_text.hpp"
#include "platform/ui/theme.hpp"
#include "platform/ui/widgets/clipboard.hpp"

namespace vexa_ui {

namespace {
// UTF-8 continuation bytes have the form 10xxxxxx: in "é" (C3 A9), A9 & 0xC0 is 0x80.
bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
}  // namespace

// The default stores text in two static strings; window.cpp replaces it by assigning to the
// returned reference.
Clipboard& Clipboard::current() {
  static std::string memory, primary;
  static Clipboard clipboard{[] { return memory; }, [](const std::string& s) { memory = s; },
                             [] { return primary; }, [](const std::string& s) { primary = s; }};
  return clipboard;
}

TextInput TextInput::with_placeholder(std::string placeholder) {
  TextInput input;
  input.placeholder_ = std::move(placeholder);
  return input;
}

void TextInput::set_text(std::string text) {
  text_ = std::move(text);
  cursor_ = anchor_ = text_.size();
}

void TextInput::set_cursor_pos(std::size_t pos) {
  // A position inside a character moves back to its start: in "aé" (61 C3 A9), 2 becomes 1. The
  // text's size counts as a boundary and is kept.
  pos = std::min(pos, text_.size());
  while (pos > 0 && pos < text_.size() && is_continuation(text_[pos])) --pos;
  cursor_ = anchor_ = pos;
}

std::string TextInput::selected_text() const {
  // The anchor may lie on either side of the caret.
  auto [lo, hi] = std::minmax(anchor_, cursor_);
  return text_.substr(lo, hi - lo);
}

// From 3 in "aé" it steps back to 2, a continuation byte, and on to 1.
std::size_t TextInput::prev_char(std::size_t pos) const {
  if (pos == 0) return 0;
  --pos;
  while (pos > 0 && is_continuation(text_[pos])) --pos;
  return pos;
}

std::size_t TextInput::next_char(std::size_t pos) const {
  if (pos >= text_.size()) return text_.size();
  ++pos;
  while (pos < text_.size() && is_continuation(text_[pos])) ++pos;
  return pos;
}

bool TextInput::erase_selection() {
  if (!has_selection()) return false;
  auto [lo, hi] = std::minmax(anchor_, cursor_);
  text_.erase(lo, hi - lo);
  cursor_ = anchor_ = lo;
  return true;
}

bool TextInput::insert(std::string_view s) {
  // Control characters never enter a single-line field (a pasted newline included).
  std::string clean;
  // Only bytes below 0x20 and 0x7F are dropped; UTF-8 bytes of 0x80 and above pass, so non-ASCII
  // characters survive.
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) clean.push_back(c);
  }
  // The selection is erased even when nothing is left to insert, so pasting only a newline over a
  // selection deletes it and returns true.
  bool changed = erase_selection();
  if (clean.empty()) return changed;
  text_.insert(cursor_, clean);
  cursor_ += clean.size();
  anchor_ = cursor_;
  return true;
}

bool TextInput::handle_key(const Key& key) {
  if (!key.pressed) return false;
  bool extend = key.modifiers.shift;
  // Moving the caret never changes the text, so this returns false. With Shift held the anchor
  // stays put and the selection grows.
  auto move_to = [&](std::size_t pos) {
    cursor_ = pos;
    if (!extend) anchor_ = pos;
    return false;
  };
  // Letters are matched on key.text, which translate fills from the keycode when Control gives no
  // text event. Any other combination is swallowed here. With Alt held, the checks fall through to
  // the keys below.
  if (key.modifiers.shortcut() && !key.modifiers.alt) {
    if (key.text == "a" || key.text == "A") {
      anchor_ = 0;
      cursor_ = text_.size();
      return false;
    }
    if (key.text == "c" || key.text == "C") {
      // A masked field never copies or cuts, but pasting into it still works.
      if (has_selection() && !masked_) Clipboard::current().set(selected_text());
      return false;
    }
    if (key.text == "x" || key.text == "X") {
      if (!has_selection() || masked_) return false;
      Clipboard::current().set(selected_text());
      return erase_selection();
    }
    // Paste goes through insert, so control characters are stripped and a selection is replaced.
    if (key.text == "v" || key.text == "V") return insert(Clipboard::current().get());
    return false;
  }
  if (key.key == "ArrowLeft") {
    // Without Shift, an arrow first collapses a selection to its left edge instead of moving past
    // it.
    if (has_selection() && !extend) return move_to(std::min(anchor_, cursor_));
    return move_to(prev_char(cursor_));
  }
  if (key.key == "ArrowRight") {
    if (has_selection() && !extend) return move_to(std::max(anchor_, cursor_));
    return move_to(next_char(cursor_));
  }
  if (key.key == "Home") return move_to(0);
  if (key.key == "End") return move_to(text_.size());
  if (key.key == "Backspace") {
    if (erase_selection()) return true;
    if (cursor_ == 0) return false;
    std::size_t from = prev_char(cursor_);
    // This removes the whole character before the caret: from 3 in "aé" it erases bytes 1 and 2.
    text_.erase(from, cursor_ - from);
    cursor_ = anchor_ = from;
    return true;
  }
  if (key.key == "Delete") {
    if (erase_selection()) return true;
    if (cursor_ >= text_.size()) return false;
    // The anchor already equals the caret because there is no selection, and the caret stays put.
    text_.erase(cursor_, next_char(cursor_) - cursor_);
    return true;
  }
  // Releases returned earlier, and Alt combinations never type text.
  if (!key.text.empty() && !key.modifiers.alt) return insert(key.text);
  return false;
}

bool TextInput::handle_event(const Event& event) {
  if (auto* key = std::get_if<Key>(&event)) return handle_key(*key);
  if (auto* commit = std::get_if<TextCommit>(&event)) return insert(commit->text);
  return false;
}

// Caret, anchor and scroll are reset to 0 so none is left pointing past the emptied text.
void TextInput::wipe() {
  vexa::sys::wipe_string(text_);
  cursor_ = anchor_ = 0;
  scroll_ = 0;
}

std::string TextInput::shown(std::size_t end) const {
  end = std::min(end, text_.size());
  if (!masked_) return text_.substr(0, end);
  std::string bullets;
  // Emits one bullet per character, counted with next_char: the first 3 bytes of "aé" give two
  // bullets. The caret is measured on this same string, so it lines up with the bullets.
  for (std::size_t i = 0; i < end; i = next_char(i)) bullets += "\u2022";
  return bullets;
}

void TextInput::draw(Scene& scene, const TextRenderer& tr, bool focused, double size) {
  const double pad = 12;
  // "Ag" has both an ascender and a descender, so the line height, and with it the text's vertical
  // place, stays the same whatever the field holds.
  auto metrics = tr.layout_metrics("Ag", size, FontWeight::Regular, 0);
  double text_y = rect_.y + (rect_.height - metrics.height) / 2;
  // Text longer than the field scrolls so the caret stays in view; an unfocused field shows
  // its start.
  double inner = std::max(0.0, rect_.width - 2 * pad);
  double caret = focused ? tr.measure(shown(cursor_), size) : 0;
  if (!focused) {
    scroll_ = 0;
  } else {
    // With a 200 px inner width, a caret at 250 and scroll 0, 250 > 198 sets scroll to 52, so the
    // caret shows 2 px inside the right edge.
    if (caret - scroll_ > inner - 2) scroll_ = caret - inner + 2;
    if (caret < scroll_) scroll_ = caret;
    double full = tr.measure(shown(text_.size()), size);
    // Stops scrolling past the text's end plus 2 px; text narrower than the field always scrolls
    // to 0.
    scroll_ = std::clamp(scroll_, 0.0, std::max(0.0, full + 2 - inner));
  }
  double left = rect_.x + pad - scroll_;
  // The clip keeps text that is scrolled off either side from drawing over the field's edges.
  scene.push_clip(rect_.inset(4, 2));
  if (text_.empty()) {
    tr.draw_text(scene, placeholder_, Colors::placeholder, Transform::translate(left, text_y), 0, size);
  } else {
    if (focused && has_selection()) {
      auto [lo, hi] = std::minmax(anchor_, cursor_);
      double x0 = tr.measure(shown(lo), size);
      double x1 = tr.measure(shown(hi), size);
      // The selection is filled before the text so the glyphs stay on top of the translucent band.
      scene.fill_rect({left + x0, text_y, x1 - x0, metrics.height}, Colors::accent.with_alpha(0.35f));
    }
    tr.draw_text(scene, shown(text_.size()), Colors::text, Transform::translate(left, text_y), 0, size);
  }
  if (focused) scene.fill_rect({left + caret, text_y, 1.5, metrics.height}, Colors::accent);
  scene.pop_clip();
}

}  // namespace vexa_ui
