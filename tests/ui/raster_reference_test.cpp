// The rasterizer takes shortcuts: text drawn from glyphs kept since an earlier frame, the
// background and large flat fills painted a band of rows at a time as the drawing reaches
// them. Each frame must come out exactly as the plain way draws it: the background painted
// first, then every item in order with Cairo and Pango, nothing kept.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <variant>

#include "platform/ui/pango_layout.hpp"
#include "platform/ui/raster.hpp"

namespace {

using namespace vexa_ui;

struct PlainPainter {
  cairo_t* cr;
  std::vector<double> opacities;

  void color(Color c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }
  void operator()(const FillRect& f) {
    color(f.color);
    cairo_rectangle(cr, f.rect.x, f.rect.y, f.rect.width, f.rect.height);
    cairo_fill(cr);
  }
  void operator()(const FillCircle& c) {
    color(c.color);
    cairo_new_path(cr);
    cairo_arc(cr, c.center.x, c.center.y, c.radius, 0, 2 * M_PI);
    cairo_fill(cr);
  }
  void operator()(const StrokeCircle& c) {
    color(c.color);
    cairo_set_line_width(cr, c.width);
    cairo_new_path(cr);
    cairo_arc(cr, c.center.x, c.center.y, c.radius, 0, 2 * M_PI);
    cairo_stroke(cr);
  }
  void operator()(const TextRun& t) {
    PangoLayout* layout = detail::create_drawing_layout(cr);
    detail::configure_layout(layout, t.text, t.size, t.weight, t.family, t.wrap_width, t.italic);
    color(t.color);
    cairo_move_to(cr, t.origin.x, t.origin.y);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
  }
  void operator()(const PushClip& c) {
    cairo_save(cr);
    cairo_rectangle(cr, c.rect.x, c.rect.y, c.rect.width, c.rect.height);
    cairo_clip(cr);
  }
  void operator()(const PopClip&) { cairo_restore(cr); }
  void operator()(const PushOpacity& o) {
    opacities.push_back(o.opacity);
    cairo_push_group(cr);
  }
  void operator()(const PopOpacity&) {
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, opacities.back());
    opacities.pop_back();
  }
  void operator()(const auto&) { ADD_FAILURE() << "the plain painter does not draw this item"; }
};

std::vector<std::uint8_t> plain(const Scene& scene, int w, int h, double scale, Color background) {
  int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w);
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(stride) * h);
  cairo_surface_t* surface = cairo_image_surface_create_for_data(pixels.data(), CAIRO_FORMAT_ARGB32, w, h, stride);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgba(cr, background.r, background.g, background.b, background.a);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_scale(cr, scale, scale);
  PlainPainter painter{cr, {}};
  for (const auto& item : scene.items()) std::visit(painter, item);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
  return pixels;
}

// Where two frames first differ, for a failure message; empty when they are the same.
std::string difference(const std::vector<std::uint8_t>& got, const std::vector<std::uint8_t>& want, int w) {
  if (got.size() != want.size()) return "sizes differ";
  int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w);
  std::size_t count = 0, first = 0;
  for (std::size_t i = 0; i < got.size(); i += 4) {
    if (std::memcmp(&got[i], &want[i], 4) != 0 && count++ == 0) first = i;
  }
  if (count == 0) return {};
  return std::to_string(count) + " pixels differ, the first at x " + std::to_string(first % stride / 4) + " y " +
         std::to_string(first / stride);
}

// Renders every scene twice onto one reused target, at HiDPI and fractional scales, and
// compares each frame with the plain drawing.
void expect_plain(const std::vector<std::pair<std::string, Scene>>& scenes, double width, double height,
                  Color background) {
  Raster reused;
  for (double scale : {1.0, 2.0, 1.5}) {
    int w = static_cast<int>(width * scale), h = static_cast<int>(height * scale);
    for (const auto& [name, scene] : scenes) {
      auto want = plain(scene, w, h, scale, background);
      EXPECT_NE(want, plain(Scene{}, w, h, scale, background)) << name << ": the scene draws nothing to compare";
      for (int pass = 0; pass < 2; ++pass) {
        rasterize(scene, reused, w, h, scale, background);
        EXPECT_EQ(difference(reused.pixels, want, w), "") << name << " at scale " << scale << ", frame " << pass + 1;
      }
    }
  }
}

Scene text_scene(std::string text, FontFamily family, FontWeight weight = FontWeight::Regular, bool italic = false,
                 double wrap = 0) {
  Scene s;
  s.add(TextRun{text, {3.3, 5.7}, 14, weight, family, wrap, Color::rgb(0xE6E8EB), italic});
  // Just short of half a pixel: PangoCairo starts from the point as Cairo stores it (in 1/256
  // pixel), which rounds the first glyph onto the next pixel.
  s.add(TextRun{std::move(text), {10.499, 60.25}, 21, weight, family, wrap, Color::rgb(0x6CB6FF, 0.8f), italic});
  return s;
}

}  // namespace

TEST(RasterReference, TextFromKeptGlyphsIsPangosText) {
  const std::vector<std::pair<std::string, Scene>> scenes = {
      {"mono", text_scene("ls -la /usr/lib | grep 'x86' && echo {done}", FontFamily::Mono)},
      {"bold italic", text_scene("word042 bold", FontFamily::Mono, FontWeight::Bold, true)},
      {"interface", text_scene("Connection not available", FontFamily::Ui, FontWeight::Semibold)},
      {"wrapped", text_scene("SSH is installed, but this build has not been granted live network access.",
                             FontFamily::Ui, FontWeight::Regular, false, 150)},
      {"marks", text_scene("e\u0301 a\u0308o\u0308 n\u0303\u0323", FontFamily::Mono)},
      {"right to left", text_scene("arabic: \u0633\u0644\u0627\u0645 hebrew: \u05e9\u05dc\u05d5\u05dd", FontFamily::Mono)},
      {"other fonts", text_scene("\u250c\u2500\u2510 \u2603 \U0001F600 \u4e2d\u6587 \ue000", FontFamily::Mono)},
  };
  expect_plain(scenes, 400, 110, Color::rgb(0x101216));
}

TEST(RasterReference, FillsAheadOfTheDrawingKeepTheOrderOfTheScene) {
  const Color bg = Color::rgb(0x0D1117), panel = Color::rgb(0x161B22), red = Color::rgb(0xD04040);
  std::vector<std::pair<std::string, Scene>> scenes(4);
  // A terminal: a surface covering the frame, runs of colour at fractional cell edges, text.
  auto& [terminal_name, terminal] = scenes[0];
  terminal_name = "terminal";
  terminal.fill_rect({0, 0, 300.4, 400}, panel);
  terminal.push_clip({0, 0, 300.4, 400});
  for (int row = 0; row < 23; ++row) {
    double y = 8 + 17.0 * row;
    terminal.fill_rect({8 + 8.43 * (row % 5), y, 8.43 * 9, 17}, Color::rgb(0x303030 + 0x0A0A0A * (row % 3)));
    terminal.add(TextRun{"word" + std::to_string(row) + " ls", {8 + 8.43 * (row % 5), y}, 14, FontWeight::Regular,
                         FontFamily::Mono, 0, Color::rgb(0x5FAFD7 + row)});
  }
  terminal.pop_clip();
  // Drawn bottom up: flat fills painted late must still cover what was drawn before them, and
  // only that.
  auto& [bottom_up_name, bottom_up] = scenes[1];
  bottom_up_name = "bottom up";
  bottom_up.add(TextRun{"under the panel", {20, 330}, 14, FontWeight::Regular, FontFamily::Ui, 0, red});
  bottom_up.add(TextRun{"beside the panel", {20, 250}, 14, FontWeight::Regular, FontFamily::Ui, 0, red});
  bottom_up.fill_rect({0, 300, 300, 60}, panel);
  bottom_up.stroke_circle({250, 330}, 20, red, 2);  // a fill leaves no current point to draw a line from
  bottom_up.fill_circle({150, 390}, 30, red);
  bottom_up.fill_rect({0, 370, 150, 20}, panel);
  bottom_up.fill_rect({40.3, 100.6, 100, 50}, panel);  // fractional edges blend with what is beneath
  bottom_up.fill_rect({60, 120, 100, 50}, Color::rgb(0x2060C0, 0.5f));
  bottom_up.fill_rect({10, 10, 280, 40}, panel);
  bottom_up.add(TextRun{"on top", {20, 20}, 14, FontWeight::Bold, FontFamily::Ui, 0, Color::rgb(0xFFFFFF)});
  // Fills inside a clip or an opacity group are not plain fills of the frame.
  auto& [layers_name, layers] = scenes[2];
  layers_name = "clips and groups";
  layers.add(TextRun{"first", {20, 20}, 14, FontWeight::Regular, FontFamily::Ui, 0, red});
  layers.push_clip({20, 40, 100.5, 100});
  layers.fill_rect({0, 0, 300, 200}, panel);
  layers.pop_clip();
  layers.push_opacity(0.5);
  layers.fill_rect({0, 180, 300, 100}, red);
  layers.pop_opacity();
  layers.fill_rect({0, 260, 300, 60}, panel);
  layers.add(TextRun{"last", {20, 380}, 14, FontWeight::Regular, FontFamily::Ui, 0, red});
  // No fill covers the frame: the translucent background shows through.
  auto& [open_name, open] = scenes[3];
  open_name = "translucent background";
  open.fill_rect({0, 0, 100, 400}, panel);
  open.add(TextRun{"beside", {120, 200}, 14, FontWeight::Regular, FontFamily::Ui, 0, red});
  expect_plain(scenes, 300.4, 400, bg);
  expect_plain({scenes[3]}, 300.4, 400, bg.with_alpha(0.5f));
}
