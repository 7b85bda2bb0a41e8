/*
 * Lays out each text run once through Pango, keeps the glyphs Pango would draw, and lets later
 * frames replay them with one Cairo glyph call per run. A frame calls begin first: it advances the
 * frame counter, drops every entry and the context when the scale changes, and creates the shared
 * context and the recording renderer. get then finds or builds the entry for a run's text and font
 * settings, and draw replays it. end prunes entries the frame did not touch, but only once the
 * cache is over its limit.
 */
#include "platform/ui/layout_cache.hpp"

#include <algorithm>

#include "platform/ui/pango_layout.hpp"

namespace vexa_ui::detail {

namespace {

// A Pango renderer that draws nothing: it keeps the glyphs Pango hands it, at the positions
// PangoCairo would draw them (its renderer's arithmetic, so the doubles come out the same).
// Anything other than plain glyphs marks the layout as one for Pango to draw.
struct VexaGlyphRecorder {
  // The Pango parent instance must come first, so the renderer pointer GObject hands out can be
  // cast straight to this struct by recorder_of.
  PangoRenderer parent;
  // Points at the Entry being filled; get sets it before each draw_layout.
  std::vector<GlyphRun>* runs;
  bool plain;
};
struct VexaGlyphRecorderClass {
  PangoRendererClass parent_class;
};

G_DEFINE_TYPE(VexaGlyphRecorder, vexa_glyph_recorder, PANGO_TYPE_RENDERER)

VexaGlyphRecorder* recorder_of(PangoRenderer* r) { return reinterpret_cast<VexaGlyphRecorder*>(r); }

void record_glyphs(PangoRenderer* r, PangoFont* font, PangoGlyphString* glyphs, int x, int y) {
  VexaGlyphRecorder* rec = recorder_of(r);
  // Without a usable Cairo scaled font the glyphs cannot be replayed, so the whole layout goes
  // back to Pango.
  cairo_scaled_font_t* scaled = PANGO_IS_CAIRO_FONT(font) ? pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(font)) : nullptr;
  if (!scaled || cairo_scaled_font_status(scaled) != CAIRO_STATUS_SUCCESS) {
    rec->plain = false;
    return;
  }
  GlyphRun run;
  // Takes its own reference so the font outlives the layout; ScaledFontUnref releases it.
  run.font.reset(cairo_scaled_font_reference(scaled));
  run.x = static_cast<double>(x) / PANGO_SCALE;
  run.y = static_cast<double>(y) / PANGO_SCALE;
  // Sums the advance widths within the run, including empty glyphs. With widths 1024 and 2048, the
  // third glyph starts at 3072 units, which is 3 pixels.
  int x_position = 0;
  for (int i = 0; i < glyphs->num_glyphs; ++i) {
    const PangoGlyphInfo& gi = glyphs->glyphs[i];
    if (gi.glyph != PANGO_GLYPH_EMPTY) {
      // An unknown-flag glyph is not a plain font glyph, so the layout is kept for Pango to draw.
      if (gi.glyph & PANGO_GLYPH_UNKNOWN_FLAG) rec->plain = false;
      run.glyphs.push_back({gi.glyph, static_cast<double>(x_position + gi.geometry.x_offset) / PANGO_SCALE,
                            static_cast<double>(gi.geometry.y_offset) / PANGO_SCALE});
    }
    x_position += gi.geometry.width;
  }
  // The run is kept even when plain was cleared; get clears all runs afterwards in that case.
  rec->runs->push_back(std::move(run));
}

// Each of these parts means the layout is more than plain glyphs.
void refuse_rectangle(PangoRenderer* r, PangoRenderPart, int, int, int, int) { recorder_of(r)->plain = false; }
void refuse_underline(PangoRenderer* r, int, int, int, int) { recorder_of(r)->plain = false; }
void refuse_trapezoid(PangoRenderer* r, PangoRenderPart, double, double, double, double, double, double) {
  recorder_of(r)->plain = false;
}
void refuse_shape(PangoRenderer* r, PangoAttrShape*, int, int) { recorder_of(r)->plain = false; }

// Overrides only the drawing hooks; everything else comes from PangoRenderer.
void vexa_glyph_recorder_class_init(VexaGlyphRecorderClass* klass) {
  auto* renderer = PANGO_RENDERER_CLASS(klass);
  renderer->draw_glyphs = record_glyphs;
  renderer->draw_rectangle = refuse_rectangle;
  renderer->draw_error_underline = refuse_underline;
  renderer->draw_trapezoid = refuse_trapezoid;
  renderer->draw_shape = refuse_shape;
}

void vexa_glyph_recorder_init(VexaGlyphRecorder*) {}

}  // namespace

void LayoutCache::begin(cairo_t* cr, double frame_scale) {
  ++frame_;
  // A different scale invalidates every cached layout, and the context is rebuilt from this
  // frame's cr.
  if (context_ && frame_scale != scale_) {
    entries_.clear();
    context_.reset();
  }
  scale_ = frame_scale;
  if (!context_) {
    // The probe exists only to obtain a context set up like the drawing layouts. It is referenced
    // before the probe is unreffed so the context survives.
    PangoLayout* probe = create_drawing_layout(cr);
    context_.reset(PANGO_CONTEXT(g_object_ref(pango_layout_get_context(probe))));
    g_object_unref(probe);
  }
  // The recorder does not depend on scale, so it is made once and kept.
  if (!recorder_) recorder_.reset(PANGO_RENDERER(g_object_new(vexa_glyph_recorder_get_type(), nullptr)));
}

const LayoutCache::Entry& LayoutCache::get(const TextRun& t) {
  // The key covers the text, a NUL, the raw bytes of size and wrap width, and one byte each for
  // weight, family and italic. Colour and origin are left out, so the same text in another colour
  // or place reuses the entry.
  key_.assign(t.text);
  key_.push_back('\0');
  key_.append(reinterpret_cast<const char*>(&t.size), sizeof t.size);
  key_.append(reinterpret_cast<const char*>(&t.wrap_width), sizeof t.wrap_width);
  key_.push_back(static_cast<char>(t.weight));
  key_.push_back(static_cast<char>(t.family));
  key_.push_back(static_cast<char>(t.italic));
  // A miss inserts an empty Entry. References into an unordered_map survive later insertions, so
  // the returned reference stays good until end erases it.
  auto [it, added] = entries_.try_emplace(key_);
  Entry& e = it->second;
  // A hit also counts as a use, which keeps the entry through end's pruning.
  e.used = frame_;
  if (!added) return e;
  std::unique_ptr<PangoLayout, GObjectUnref> layout(pango_layout_new(context_.get()));
  configure_layout(layout.get(), t.text, t.size, t.weight, t.family, t.wrap_width, t.italic);
  VexaGlyphRecorder* rec = recorder_of(recorder_.get());
  rec->runs = &e.runs;
  rec->plain = true;
  // Drawing at 0,0 makes the recorded positions offsets from the layout's own origin.
  pango_renderer_draw_layout(recorder_.get(), layout.get(), 0, 0);
  // Hinting and antialiasing may reach a little past the extents Pango reports.
  PangoRectangle ink{}, logical{};
  pango_layout_get_extents(layout.get(), &ink, &logical);
  // Takes the lower of the ink and logical bottoms, plus a quarter of the size. A logical bottom
  // of 16384 units at size 13 gives 16 + 3.25 = 19.25.
  e.bottom = static_cast<double>(std::max(ink.y + ink.height, logical.y + logical.height)) / PANGO_SCALE + t.size / 4;
  if (!rec->plain) {
    e.runs.clear();
    e.layout = std::move(layout);
  }
  return e;
}

void LayoutCache::draw(cairo_t* cr, const Entry& e, Point origin) {
  cairo_move_to(cr, origin.x, origin.y);
  if (e.layout) {
    pango_cairo_show_layout(cr, e.layout.get());
    return;
  }
  // PangoCairo's own origin: the current point as Cairo stored it, not the requested one.
  double x0 = 0, y0 = 0;
  cairo_get_current_point(cr, &x0, &y0);
  for (const auto& run : e.runs) {
    const double x = x0 + run.x, y = y0 + run.y;
    // placed_ is reused across runs and frames to avoid an allocation per draw.
    placed_.resize(run.glyphs.size());
    for (std::size_t i = 0; i < run.glyphs.size(); ++i) {
      placed_[i] = {run.glyphs[i].index, x + run.glyphs[i].x, y + run.glyphs[i].y};
    }
    cairo_set_scaled_font(cr, run.font.get());
    cairo_show_glyphs(cr, placed_.data(), static_cast<int>(placed_.size()));
  }
}

// Below kKeep nothing is pruned. Above it, only this frame's entries stay, so 5000 entries with
// 300 drawn this frame leave 300.
void LayoutCache::end() {
  if (entries_.size() <= kKeep) return;
  std::erase_if(entries_, [&](const auto& kv) { return kv.second.used != frame_; });
}

}  // namespace vexa_ui::detail
