// The terminal surface in the window: what a screen of cells draws, and the grid following the
// surface's size.
#include <gtest/gtest.h>

#include "app/views/terminal_view.hpp"
#include "app/views/views.hpp"
#include "platform/ui/theme.hpp"
#include "app_fixture.hpp"
#include "fake_ssh.hpp"

using namespace app;
using app_test::FakeSsh;
using app_test::Harness;
using vexa_ui::Color;
using vexa_ui::Rect;

namespace {

std::vector<vexa_ui::FillRect> fills(const vexa_ui::Scene& scene) {
  std::vector<vexa_ui::FillRect> out;
  for (const auto& item : scene.items()) {
    if (auto* f = std::get_if<vexa_ui::FillRect>(&item)) out.push_back(*f);
  }
  return out;
}

const vexa_ui::TextRun* text_run(const vexa_ui::Scene& scene, std::string_view text) {
  for (auto* t : scene.texts()) {
    if (t->family == vexa_ui::FontFamily::Mono && t->text == text) return t;
  }
  return nullptr;
}

bool has_fill(const vexa_ui::Scene& scene, Rect r, Color c) {
  for (const auto& f : fills(scene)) {
    if (std::abs(f.rect.x - r.x) < 1e-6 && std::abs(f.rect.y - r.y) < 1e-6 && std::abs(f.rect.width - r.width) < 1e-6 &&
        std::abs(f.rect.height - r.height) < 1e-6 && f.color == c) {
      return true;
    }
  }
  return false;
}

// The rectangle of cells [column, column + n) on `row` of the surface shown.
struct Cells {
  Harness& h;
  Rect at(std::size_t row, std::size_t column, std::size_t n = 1) const {
    auto surface = views::session_surface(h.app->window, h.app->list.find(h.app->live.target.id));
    auto o = views::terminal_origin(surface);
    double cw = h.app->live.cell_width, ch = h.app->live.cell_height;
    return {o.x + cw * static_cast<double>(column), o.y + ch * static_cast<double>(row), cw * static_cast<double>(n), ch};
  }
};

}  // namespace

TEST(TerminalView, PaletteHas256ColoursAndDirectOnes) {
  const auto& base = vexa_ui::TerminalPalette::dark();
  EXPECT_EQ(views::indexed_color(9), base.indexed[9]);
  EXPECT_EQ(views::indexed_color(16), Color::rgb(0x000000));
  EXPECT_EQ(views::indexed_color(196), Color::rgb(0xff0000));
  EXPECT_EQ(views::indexed_color(110), Color::rgb(0x87afd7));
  EXPECT_EQ(views::indexed_color(232), Color::rgb(0x080808));
  EXPECT_EQ(views::indexed_color(255), Color::rgb(0xeeeeee));
  EXPECT_EQ(views::terminal_color(vt::Color::rgb(1, 2, 3), true), Color::rgb(0x010203));
  EXPECT_EQ(views::terminal_color({}, true), base.foreground);
  EXPECT_EQ(views::terminal_color({}, false), base.background);
}

TEST(TerminalView, DrawsBackgroundRunsReverseColoursAndWideCharacters) {
  const auto& palette = vexa_ui::TerminalPalette::dark();
  auto h = Harness::sample();
  FakeSsh ssh(h, h.named("Build Box").id);
  ssh.write("\x1b[41mAB C\x1b[0m \x1b[7mR\x1b[0m \x1b[38;5;196mX\x1b[38;2;1;2;3;48;5;22mY\x1b[0m \xe4\xb8\x96Z\r\n"
            "\x1b[4mu\x1b[0m\x1b[9ms\x1b[0m\x1b[8mhidden\x1b[0m\x1b[2mf\x1b[0m\x1b[3;1mib\x1b[0m");
  const auto& scene = h.frame();
  Cells cells{h};
  // One rectangle for the red run "AB C", spaces included.
  EXPECT_TRUE(has_fill(scene, cells.at(0, 0, 4), palette.indexed[1]));
  // Reverse: the default foreground behind, the text in the background colour.
  EXPECT_TRUE(has_fill(scene, cells.at(0, 5), palette.foreground));
  ASSERT_TRUE(text_run(scene, "R"));
  EXPECT_EQ(text_run(scene, "R")->color, palette.background);
  ASSERT_TRUE(text_run(scene, "X"));
  EXPECT_EQ(text_run(scene, "X")->color, Color::rgb(0xff0000));
  ASSERT_TRUE(text_run(scene, "Y"));
  EXPECT_EQ(text_run(scene, "Y")->color, Color::rgb(0x010203));
  EXPECT_TRUE(has_fill(scene, cells.at(0, 8), views::indexed_color(22)));
  // The wide character sits alone at its cell and the next character two cells on.
  auto* wide = text_run(scene, "\u4e16");
  ASSERT_TRUE(wide);
  EXPECT_NEAR(wide->origin.x, cells.at(0, 10).x, 1e-6);
  ASSERT_TRUE(text_run(scene, "Z"));
  EXPECT_NEAR(text_run(scene, "Z")->origin.x, cells.at(0, 12).x, 1e-6);
  // Underline and strikethrough are lines in the text colour; invisible text draws nothing;
  // faint text is dimmer than the foreground.
  auto u = cells.at(1, 0);
  EXPECT_TRUE(has_fill(scene, {u.x, u.bottom() - 2, u.width, 1}, palette.foreground));
  auto s = cells.at(1, 1);
  EXPECT_TRUE(has_fill(scene, {s.x, s.y + std::round(s.height / 2), s.width, 1}, palette.foreground));
  EXPECT_FALSE(text_run(scene, "hidden"));
  ASSERT_TRUE(text_run(scene, "f"));
  EXPECT_LT(text_run(scene, "f")->color.r, palette.foreground.r);
  ASSERT_TRUE(text_run(scene, "ib"));
  EXPECT_TRUE(text_run(scene, "ib")->italic);
  EXPECT_EQ(text_run(scene, "ib")->weight, vexa_ui::FontWeight::Bold);
  EXPECT_FALSE(text_run(scene, "f")->italic);
  // Screen readers get the text row by row, the wide character once.
  auto value = h.tree().find("remote.session.surface")->value;
  EXPECT_EQ(value.substr(0, value.find('\n')), "AB C R XY \u4e16Z");
}

TEST(TerminalView, CursorIsABlockHollowWithoutFocusAndHiddenWhenAsked) {
  const auto& palette = vexa_ui::TerminalPalette::dark();
  auto h = Harness::sample();
  FakeSsh ssh(h, h.named("Build Box").id);
  ssh.write("ab");
  Cells cells{h};
  EXPECT_TRUE(has_fill(h.frame(), cells.at(0, 2), palette.foreground));

  h.app->handle_event(vexa_ui::FocusLost{});
  const auto& unfocused = h.frame();
  EXPECT_FALSE(has_fill(unfocused, cells.at(0, 2), palette.foreground));
  bool hollow = false;
  for (const auto& item : unfocused.items()) {
    if (auto* r = std::get_if<vexa_ui::StrokeRect>(&item)) hollow = hollow || r->rect.contains({cells.at(0, 2).x + 2, cells.at(0, 2).y + 2});
  }
  EXPECT_TRUE(hollow);

  h.type("x");  // a key means the window has the focus again
  EXPECT_TRUE(has_fill(h.frame(), cells.at(0, 2), palette.foreground));
  ssh.write("\x1b[?25l");
  EXPECT_FALSE(has_fill(h.frame(), cells.at(0, 2), palette.foreground));

  // The shapes a program may choose instead: a line under the cell, or a bar at its left.
  auto c = cells.at(0, 2);
  const double under = std::max(2.0, std::round(c.height * 0.12)), bar = std::max(2.0, std::round(c.width * 0.15));
  ssh.write("\x1b[?25h\x1b[4 q");
  EXPECT_TRUE(has_fill(h.frame(), {c.x, c.bottom() - under, c.width, under}, palette.foreground));
  ssh.write("\x1b[6 q");
  EXPECT_TRUE(has_fill(h.frame(), {c.x, c.y, bar, c.height}, palette.foreground));
}

TEST(TerminalView, BoldBasicColoursAreDrawnBright) {
  const auto& palette = vexa_ui::TerminalPalette::dark();
  auto h = Harness::sample();
  FakeSsh ssh(h, h.named("Build Box").id);
  ssh.write("\x1b[1;31mB\x1b[0;31mN\x1b[1;38;5;9mX\x1b[1;38;5;100mH\x1b[0m");
  const auto& scene = h.frame();
  ASSERT_TRUE(text_run(scene, "B") && text_run(scene, "N") && text_run(scene, "X") && text_run(scene, "H"));
  EXPECT_EQ(text_run(scene, "B")->color, palette.indexed[9]);
  EXPECT_EQ(text_run(scene, "N")->color, palette.indexed[1]);
  EXPECT_EQ(text_run(scene, "X")->color, palette.indexed[9]);
  EXPECT_EQ(text_run(scene, "H")->color, views::indexed_color(100));
}

TEST(TerminalView, GridFollowsTheSurfaceAndTheServerHearsOfIt) {
  auto h = Harness::sample();
  FakeSsh ssh(h, h.named("Build Box").id);
  auto expected = [&] {
    auto surface = views::session_surface(h.app->window, &h.named("Build Box"));
    return views::terminal_grid(surface, {h.app->live.cell_width, h.app->live.cell_height});
  };
  auto grid = expected();
  EXPECT_GT(grid.columns, 100u);
  EXPECT_EQ(ssh.screen(h).width(), grid.columns);
  EXPECT_EQ(ssh.screen(h).height(), grid.rows);
  ssh.sent();
  ASSERT_EQ(ssh.resizes.size(), 1u);
  EXPECT_EQ(ssh.resizes[0], std::pair(std::uint16_t(grid.columns), std::uint16_t(grid.rows)));

  h.resize({360, 320});
  grid = expected();
  EXPECT_LT(grid.columns, 45u);
  EXPECT_EQ(ssh.screen(h).width(), grid.columns);
  ssh.sent();
  ASSERT_EQ(ssh.resizes.size(), 2u);
  EXPECT_EQ(ssh.resizes[1], std::pair(std::uint16_t(grid.columns), std::uint16_t(grid.rows)));
  h.frame();  // an unchanged size sends nothing
  ssh.sent();
  EXPECT_EQ(ssh.resizes.size(), 2u);

  // A surface too small for any cell still holds 2x1.
  EXPECT_EQ(views::terminal_grid({0, 0, 3, 3}, {8, 17}), (views::TerminalGrid{2, 1}));
  // The next connection's pseudo-terminal asks for the surface's size.
  EXPECT_EQ(h.app->live.sessions.terminal_size, session::terminal_size(grid.columns, grid.rows));
}

TEST(TerminalView, AnswersToTheHostAreSent) {
  auto h = Harness::sample();
  FakeSsh ssh(h, h.named("Build Box").id);
  ssh.sent();
  ssh.write("hi\x1b[6n\x1b[c");
  h.frame();
  EXPECT_EQ(ssh.sent().substr(0, 8), "\x1b[1;3R\x1b[");
}
