// Every text colour the widgets draw keeps 4.5:1 on what it is drawn over, in every state.
#include <gtest/gtest.h>

#include "platform/ui/theme.hpp"
#include "platform/ui/widgets/button.hpp"

using namespace vexa_ui;

namespace {

// A translucent tint over a base, as the renderer composes it.
Color over(Color tint, Color base) {
  // Source-over per channel, with the result made opaque and the base's alpha ignored. For
  // example, a tint at alpha 0.12 contributes 12% and the base 88%. Contrast is then measured
  // against this opaque colour.
  return {tint.r * tint.a + base.r * (1 - tint.a), tint.g * tint.a + base.g * (1 - tint.a), tint.b * tint.a + base.b * (1 - tint.a), 1};
}

}  // namespace

// Covers 4 styles × 3 states, 12 combinations in all. Each must give its label at least 4.5:1
// against the fill it is drawn on.
TEST(Theme, ButtonLabelsKeepContrastInEveryState) {
  for (auto style : {ButtonStyle::Primary, ButtonStyle::Secondary, ButtonStyle::Destructive, ButtonStyle::Ghost}) {
    for (auto state : {ButtonState::Rest, ButtonState::Hovered, ButtonState::Pressed}) {
      // fill is optional. When it is absent, the label is measured against the card colour
      // instead.
      auto c = button_colors(style, state);
      // A ghost button at rest shows the surface it sits on: the darkest card it is used on.
      Color fill = c.fill.value_or(Colors::lift);
      // The enums are cast to int so the failure message shows which style and state failed.
      EXPECT_GE(contrast_ratio(c.label, fill), 4.5) << static_cast<int>(style) << "/" << static_cast<int>(state);
    }
  }
}

TEST(Theme, TextPairsKeepContrast) {
  struct Pair {
    const char* what;
    Color text, ground;
  };
  // Each entry names a text colour and the ground it appears on. Translucent grounds such as
  // chips, pills and highlighted rows are first composed with over at the alpha listed, so the
  // ratio is taken against what is actually shown.
  const Pair pairs[] = {
      {"text on background", Colors::text, Colors::background},
      {"text on panel", Colors::text, Colors::panel},
      {"text on card", Colors::text, Colors::lift},
      {"text on hovered card", Colors::text, Colors::lift_hover},
      {"text on field", Colors::text, Colors::field},
      {"muted text on background", Colors::text_muted, Colors::background},
      {"muted text on card", Colors::text_muted, Colors::lift},
      {"muted text on hovered card", Colors::text_muted, Colors::lift_hover},
      {"muted text on backdrop", Colors::text_muted, Colors::backdrop},
      {"placeholder on field", Colors::placeholder, Colors::field},
      {"tooltip text", Colors::text, Colors::tooltip},
      {"white on the selected segment", Colors::on_accent, Colors::accent_strong},
      {"text on a hovered segment", Colors::text, Colors::lift_hover},
      {"accent glyphs on the selected panel entry", Colors::accent, over(Colors::accent.with_alpha(0.16f), Colors::panel)},
      {"warning title on the notice card", Colors::warning, Colors::lift},
      {"form problems", Colors::error, Colors::background},
      {"warning chip", Colors::warning, over(Colors::warning.with_alpha(0.12f), Colors::lift)},
      {"error chip", Colors::error, over(Colors::error.with_alpha(0.12f), Colors::lift)},
      {"neutral chip", Colors::neutral, over(Colors::neutral.with_alpha(0.12f), Colors::lift)},
      {"warning chip on hovered row", Colors::warning, over(Colors::warning.with_alpha(0.12f), Colors::lift_hover)},
      {"error chip on hovered row", Colors::error, over(Colors::error.with_alpha(0.12f), Colors::lift_hover)},
      {"neutral chip on hovered row", Colors::neutral, over(Colors::neutral.with_alpha(0.12f), Colors::lift_hover)},
      {"SSH pill", Colors::kind_ssh, over(Colors::kind_ssh.with_alpha(0.18f), Colors::lift_hover)},
      {"VNC pill", Colors::kind_vnc, over(Colors::kind_vnc.with_alpha(0.18f), Colors::lift_hover)},
      {"RDP pill", Colors::kind_rdp, over(Colors::kind_rdp.with_alpha(0.18f), Colors::lift_hover)},
      {"device pill", Colors::kind_vexa, over(Colors::kind_vexa.with_alpha(0.18f), Colors::lift_hover)},
      {"status pill", Colors::text, over(Colors::error.with_alpha(0.16f), Colors::lift)},
      {"legacy note", Colors::text, over(Colors::warning.with_alpha(0.12f), Colors::background)},
      {"device note", Colors::text, over(Colors::accent.with_alpha(0.1f), Colors::background)},
      {"chosen device row", Colors::text, over(Colors::accent.with_alpha(0.14f), Colors::background)},
  };
  // EXPECT rather than ASSERT, so every failing pair is reported in one run, each labelled by its
  // description.
  for (const auto& p : pairs) EXPECT_GE(contrast_ratio(p.text, p.ground), 4.5) << p.what;
}
