// What is drawn, what can be clicked and what assistive tools read, on every screen, at the
// smallest window, a common one and a HiDPI one, with ordinary and 80-character texts.
#include <gtest/gtest.h>

#include <map>

#include "app/views/views.hpp"
#include "app_fixture.hpp"

using namespace app;
using app_test::Harness;
using vexa_ui::AccessNode;
using vexa_ui::Point;
using vexa_ui::Rect;

namespace {

const char* const kScenes[] = {"list",          "narrow",          "narrow-open",    "notice",       "form",
                               "form-edit",     "form-vexa",       "session-ssh",    "session-vnc",  "session-rdp",
                               "session-vexa",  "session-connecting", "session-failed", "confirm-connect",
                               "confirm-delete", "confirm-ssh-trust", "prompt-password", "prompt-code"};

struct Display {
  vexa_ui::Size size;
  double scale;
};
const Display kDisplays[] = {{{360, 320}, 1}, {{1280, 800}, 1}, {{1280, 800}, 2}};

void count_ids(const AccessNode& node, std::map<std::string, int>& ids) {
  if (!node.id.empty()) ++ids[node.id];
  for (const auto& child : node.children) count_ids(child, ids);
}

Rect intersect(Rect a, Rect b) {
  double x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  double x1 = std::min(a.right(), b.right()), y1 = std::min(a.bottom(), b.bottom());
  return {x0, y0, std::max(0.0, x1 - x0), std::max(0.0, y1 - y0)};
}

struct Shown {
  std::string text;
  Rect rect;
};

// The single-line text runs a person can see: cut to their clip, and dropped when an opaque
// surface (a card, a panel, the dialog) is painted over them. Under a dialog only the dialog's
// own texts count.
std::vector<Shown> visible_texts(const Harness& h, vexa_ui::Size window) {
  std::vector<Shown> shown;
  std::vector<Rect> clips{{0, 0, window.width, window.height}};
  for (const auto& item : h.scene.items()) {
    if (auto* c = std::get_if<vexa_ui::PushClip>(&item)) {
      clips.push_back(intersect(c->rect, clips.back()));
    } else if (std::holds_alternative<vexa_ui::PopClip>(item) && clips.size() > 1) {
      clips.pop_back();
    } else if (auto* f = std::get_if<vexa_ui::FillRect>(&item)) {
      Rect cover = intersect(f->rect, clips.back());
      if (f->color.a >= 0.6f) std::erase_if(shown, [&](const Shown& s) { return intersect(s.rect, cover).width > 0 && intersect(s.rect, cover).height > 0; });
    } else if (auto* t = std::get_if<vexa_ui::TextRun>(&item)) {
      if (t->wrap_width > 0 || t->text.empty()) continue;
      auto m = h.text.layout_metrics(t->text, t->size, t->weight, 0, t->family);
      Rect r = intersect({t->origin.x, t->origin.y, m.width, m.height}, clips.back());
      if (r.width > 0 && r.height > 0) shown.push_back({t->text, r});
    }
  }
  return shown;
}

}  // namespace

// One widget, one node: every region that does something names exactly one node of the tree,
// and lies inside the window; no identifier appears twice.
TEST(OnePass, EveryWidgetHasOneNodeAndItsRegionLiesInTheWindow) {
  for (const char* base : kScenes) {
    for (std::string suffix : {"", "+long"}) {
      for (const auto& d : kDisplays) {
        std::string scene = base + suffix;
        auto h = Harness::sample(scene, d.size, d.scale);
        std::map<std::string, int> ids;
        count_ids(h.tree(), ids);
        for (const auto& [id, n] : ids) EXPECT_EQ(n, 1) << scene << " " << d.size.width << ": " << id;
        for (const auto& r : h.app->hit_regions) {
          EXPECT_GT(r.rect.width, 0) << scene;
          EXPECT_GT(r.rect.height, 0) << scene;
          EXPECT_GE(r.rect.x, 0) << scene << " " << r.node;
          EXPECT_GE(r.rect.y, 0) << scene << " " << r.node;
          EXPECT_LE(r.rect.right(), d.size.width + 1e-9) << scene << " " << r.node;
          EXPECT_LE(r.rect.bottom(), d.size.height + 1e-9) << scene << " " << r.node;
          if (std::holds_alternative<cmd::None>(r.command)) continue;
          EXPECT_EQ(ids[r.node], 1) << scene << ": a region without its node: " << r.node;
        }
      }
    }
  }
}

// Long names, hosts and notices never run into their neighbours or past the window's edge.
TEST(OnePass, NoTextOverlapsAnotherOrLeavesTheWindow) {
  for (const char* base : kScenes) {
    for (const auto& d : kDisplays) {
      std::string scene = std::string(base) + "+long";
      auto h = Harness::sample(scene, d.size, d.scale);
      auto texts = visible_texts(h, d.size);
      for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_LE(texts[i].rect.right(), d.size.width + 0.5) << scene << ": " << texts[i].text;
        for (std::size_t j = i + 1; j < texts.size(); ++j) {
          Rect both = intersect(texts[i].rect, texts[j].rect);
          EXPECT_FALSE(both.width > 1 && both.height > 1)
              << scene << " at " << d.size.width << "x" << d.size.height << ": \"" << texts[i].text << "\" overlaps \"" << texts[j].text
              << "\"";
        }
      }
    }
  }
}

// Cut texts end in an ellipsis, and the whole text stays in the tree and in a tooltip.
TEST(OnePass, LongNamesAreCutButKeptWhole) {
  auto h = Harness::sample("list+long", {360, 320});
  const auto& p = h.app->list.profiles.front();
  ASSERT_EQ(p.name.size(), 80u);
  bool cut = false;
  for (const auto* t : h.scene.texts()) cut = cut || (t->text.ends_with("\u2026") && p.name.starts_with(t->text.substr(0, t->text.size() - 3)));
  EXPECT_TRUE(cut);
  bool tooltip = false;
  for (const auto& r : h.app->hit_regions) tooltip = tooltip || r.tooltip == p.name;
  EXPECT_TRUE(tooltip);
  auto tree = h.tree();
  auto row = tree.find(views::connection_id(p.id, "select"));
  ASSERT_TRUE(row);
  EXPECT_TRUE(row->label.starts_with(p.name));
}

// At the smallest window every screen's actions can be reached whole, scrolling where needed.
TEST(OnePass, EveryScreenIsUsableAtTheMinimumSize) {
  struct Case {
    const char* scene;
    std::vector<std::string> actions;
  };
  const Case cases[] = {
      {"list+long", {"remote.list.new", "remote.field:search"}},
      {"form+long", {"remote.form.save", "remote.form.cancel", "remote.field:name"}},
      {"form-edit+long", {"remote.form.save", "remote.form.cancel"}},
      {"form-vexa+long", {"remote.form.save", "remote.device:0"}},
      {"session-failed+long", {"remote.session.back"}},
      {"session-rdp+long", {"remote.session.back"}},
      {"confirm-delete+long", {"remote.confirmation.confirm", "remote.confirmation.cancel"}},
      {"confirm-ssh-trust+long", {"remote.confirmation.confirm", "remote.confirmation.cancel"}},
      {"notice+long", {"remote.notice.close"}},
  };
  for (const auto& c : cases) {
    auto h = Harness::sample(c.scene, {360, 320});
    for (const auto& id : c.actions) {
      const HitRegion* whole = nullptr;
      h.wheel(40);  // from the top
      // Scroll until the control is whole on screen (controls are at least 22 pixels tall).
      for (int step = 0; step < 40 && !whole; ++step) {
        if (auto* r = h.region_of(id); r && r->rect.height >= 22 && r->rect.width >= 22) whole = r;
        else h.wheel(-1);
      }
      EXPECT_TRUE(whole) << c.scene << ": " << id << " cannot be reached";
    }
  }
  // The delete button of the edit form, too.
  auto edit = Harness::sample("form-edit", {360, 320});
  auto del = views::connection_id(edit.app->form.editing_id, "delete");
  for (int step = 0; step < 40 && !(edit.region_of(del) && edit.region_of(del)->rect.height >= 40); ++step) edit.wheel(-1);
  ASSERT_TRUE(edit.region_of(del));
  EXPECT_EQ(edit.region_of(del)->rect.height, 40);
}

// Clicks reach what is drawn on top: the search field over rows scrolled under it, the notice
// card over the list, a dialog over everything.
TEST(OnePass, ClicksReachOnlyWhatIsOnTop) {
  auto h = Harness::sample("list", {1280, 500});
  auto before = h.app->list.selected;
  h.wheel(-2);
  ASSERT_GT(h.app->list.scroll, 0);
  auto* search = h.region_of("remote.field:search");
  ASSERT_TRUE(search);
  for (Point p : {Point{search->rect.x + 8, search->rect.y + 4}, search->rect.center(), Point{search->rect.right() - 8, search->rect.bottom() - 2}}) {
    auto* top = h.region_at(p);
    ASSERT_TRUE(top);
    EXPECT_TRUE(std::holds_alternative<cmd::FocusField>(top->command)) << top->node;
  }
  h.click(search->rect.center());
  EXPECT_EQ(h.app->window.screen, Screen::List);
  EXPECT_EQ(h.app->list.selected, before);
  EXPECT_EQ(h.app->focused_input, std::optional<std::size_t>(kSearch));

  auto n = Harness::sample("notice");
  auto* close = n.region_of("remote.notice.close");
  ASSERT_TRUE(close);
  for (double dx : {-60.0, -200.0, -400.0}) {
    Point on_card{close->rect.x + dx, close->rect.bottom() + 10};
    auto* top = n.region_at(on_card);
    ASSERT_TRUE(top);
    EXPECT_TRUE(std::holds_alternative<cmd::None>(top->command)) << "the card passed a click to " << top->node;
  }

  auto d = Harness::sample("confirm-delete");
  for (const auto& r : d.app->hit_regions) {
    bool dialog = std::holds_alternative<cmd::Confirm>(r.command) || std::holds_alternative<cmd::CancelConfirmation>(r.command) ||
                  std::holds_alternative<cmd::None>(r.command);
    EXPECT_TRUE(dialog) << r.node << " is clickable under the dialog";
    EXPECT_FALSE(r.tooltip) << "a tooltip under the dialog: " << *r.tooltip;
  }
  auto tree = d.tree();
  EXPECT_FALSE(tree.find("remote.list"));
  EXPECT_FALSE(tree.find("remote.nav.toggle"));
  EXPECT_TRUE(tree.find("remote.confirmation.confirm"));
}

TEST(OnePass, NoticeClosesByButtonOrEscapeAndWraps) {
  auto h = Harness::sample("notice", {1280, 800});
  ASSERT_TRUE(h.tree().find("remote.action.notice"));
  // The whole sentence wraps onto lines inside the card.
  bool wrapped = false;
  for (const auto* t : h.scene.texts()) wrapped = wrapped || (t->text == *h.app->dialogs.notice && t->wrap_width > 0);
  EXPECT_TRUE(wrapped);
  h.click(h.region_of("remote.notice.close")->rect.center());
  EXPECT_FALSE(h.app->dialogs.notice);
  auto k = Harness::sample("notice");
  k.key("Escape");
  EXPECT_FALSE(k.app->dialogs.notice);
  EXPECT_EQ(k.app->window.screen, Screen::List);
  auto s = Harness::sample("notice");
  EXPECT_TRUE(s.perform("remote.notice.close"));
  EXPECT_FALSE(s.app->dialogs.notice);
}

// Only a field the user can see takes keys.
TEST(OnePass, HiddenFieldsCannotHoldTheFocus) {
  auto h = Harness::sample("form");
  EXPECT_TRUE(h.perform("remote.field:user", vexa_ui::SemanticKind::Focus));
  EXPECT_EQ(h.app->focused_input, std::optional<std::size_t>(kUser));
  h.perform("remote.kind:VNC", vexa_ui::SemanticKind::Activate);
  EXPECT_FALSE(h.app->focused_input == std::optional<std::size_t>(kUser));
  std::string user = h.app->inputs[kUser].text();
  h.type("typed");
  EXPECT_EQ(h.app->inputs[kUser].text(), user);

  auto list = Harness::sample("list");
  EXPECT_FALSE(list.perform("remote.field:name", vexa_ui::SemanticKind::Focus));
  EXPECT_FALSE(list.perform("remote.field:host", vexa_ui::SemanticKind::SetValue, "elsewhere"));
  EXPECT_EQ(list.app->inputs[kHost].text(), "");
  EXPECT_FALSE(list.app->focused_input);
  list.type("x");
  EXPECT_EQ(list.app->inputs[kName].text(), "");
  // Under a dialog nothing below takes keys either.
  auto d = Harness::sample("confirm-connect");
  d.type("abc");
  EXPECT_EQ(d.app->inputs[kSearch].text(), "");
}

TEST(OnePass, FieldsScrollToKeepTheCaretVisible) {
  auto h = Harness::sample("form", {360, 320});
  h.perform("remote.field:host", vexa_ui::SemanticKind::Focus);
  std::string host(80, 'h');
  h.type(host);
  const auto& input = h.app->inputs[kHost];
  ASSERT_EQ(input.text(), host);
  EXPECT_GT(input.scroll(), 0);
  double caret = input.local().x + 12 + h.text.measure(host, 14) - input.scroll();
  EXPECT_LE(caret, input.local().right());
  EXPECT_GE(caret, input.local().x);
  // A field below the fold of the short window is scrolled into view when Tab reaches it.
  h.key("Tab");
  h.key("Tab");
  ASSERT_EQ(h.app->focused_input, std::optional<std::size_t>(kUser));
  h.frame();
  auto* region = h.region_of("remote.field:user");
  ASSERT_TRUE(region);
  EXPECT_EQ(region->rect.height, 40);
  h.type("someone");
  EXPECT_EQ(h.app->inputs[kUser].text(), "someone");
}

TEST(OnePass, LayoutFollowsLogicalPixels) {
  // A scale-2 display at 1280x800 logical pixels is a wide window, not a narrow one.
  auto hidpi = Harness::sample("list", {1280, 800}, 2);
  EXPECT_FALSE(views::list_geometry(hidpi.app->window, hidpi.text).stacked);
  auto* row = hidpi.region_of(views::connection_id(hidpi.app->list.profiles.front().id, "select"));
  ASSERT_TRUE(row);
  EXPECT_EQ(row->rect.height, 72);
  // With the panel closed in the wide layout the title starts right of the toggle.
  auto closed = Harness::sample("list", {1280, 800});
  closed.app->set_reduced_motion(true);
  closed.app->execute(cmd::ToggleNavigation{});
  closed.frame();
  ASSERT_FALSE(closed.app->window.nav_open());
  auto* toggle = closed.region_of("remote.nav.toggle");
  ASSERT_TRUE(toggle);
  for (const auto* t : closed.scene.texts()) {
    if (t->text == "Remote machines") {
      EXPECT_GE(t->origin.x, toggle->rect.right());
    }
  }
}

TEST(OnePass, AccessibilityTreeNamesWhatIsShown) {
  auto rdp = Harness::sample("session-rdp");
  auto rdp_tree = rdp.tree();
  auto* surface = rdp_tree.find("remote.session.surface");
  ASSERT_TRUE(surface);
  EXPECT_NE(surface->label, "Interactive SSH terminal");
  EXPECT_NE(surface->role, vexa_ui::Role::Terminal);
  auto list = Harness::sample("list");
  auto tree = list.tree();
  ASSERT_TRUE(tree.find("remote.list"));
  EXPECT_FALSE(tree.find("remote.list")->find("remote.list.heading"));
  EXPECT_TRUE(tree.find("remote.list.heading"));
  list.app->set_search("nothing matches this");
  list.frame();
  tree = list.tree();
  ASSERT_TRUE(tree.find("remote.list.empty"));
  EXPECT_FALSE(tree.find("remote.list") && tree.find("remote.list")->find("remote.list.empty"));
}
