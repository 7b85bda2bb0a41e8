#pragma once
// Text runs laid out once and drawn again in later frames. A run is kept as the glyphs Pango
// placed, in the Cairo fonts it chose, so drawing it again is one glyph call per font instead
// of a walk through Pango's layout and renderer; the pixels are the same.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ui/scene.hpp"

namespace vexa_ui::detail {

struct ScaledFontUnref {
  void operator()(cairo_scaled_font_t* f) const { cairo_scaled_font_destroy(f); }
};
struct GObjectUnref {
  void operator()(void* object) const { g_object_unref(object); }
};

// The glyphs of one Pango run: offsets from the run's origin, which is relative to the
// layout's, in logical pixels.
struct GlyphRun {
  std::unique_ptr<cairo_scaled_font_t, ScaledFontUnref> font;
  double x = 0, y = 0;
  std::vector<cairo_glyph_t> glyphs;
};

// Layouts share one Pango context made for the first frame; a new scale starts afresh.
class LayoutCache {
 public:
  LayoutCache() = default;
  LayoutCache(const LayoutCache&) = delete;
  LayoutCache& operator=(const LayoutCache&) = delete;

  struct Entry {
    std::vector<GlyphRun> runs;
    // Only text Pango draws some other way than plain glyphs (boxes for missing glyphs) keeps
    // its layout, to draw through Pango.
    std::unique_ptr<PangoLayout, GObjectUnref> layout;
    double bottom = 0;       // below the origin, no pixel of the text is drawn past this
    std::uint64_t used = 0;  // the frame that last drew it
  };

  void begin(cairo_t* cr, double frame_scale);
  const Entry& get(const TextRun& t);
  // Draws the text at `origin` in the current source colour.
  void draw(cairo_t* cr, const Entry& e, Point origin);
  void end();

 private:
  // Entries beyond this are dropped unless the current frame drew them.
  static constexpr std::size_t kKeep = 4096;

  std::unique_ptr<PangoContext, GObjectUnref> context_;
  std::unique_ptr<PangoRenderer, GObjectUnref> recorder_;
  double scale_ = 0;
  std::uint64_t frame_ = 0;
  std::unordered_map<std::string, Entry> entries_;
  std::string key_;                     // reused for lookups
  std::vector<cairo_glyph_t> placed_;  // reused for drawing
};

}  // namespace vexa_ui::detail
