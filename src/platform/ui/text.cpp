/*
 * Sets up Pango layouts for measuring and drawing text. font_for and configure_layout give a
 * layout its font, text and wrapping. create_drawing_layout builds a layout on a Cairo context,
 * while TextRenderer keeps its own font map, context and one reused layout for measuring. Both
 * turn hinted metrics off, so measured widths match drawn ones. layout_metrics caches results
 * keyed by every parameter. The draw calls only add a TextRun to the scene, with sizes scaled by
 * the transform.
 */
#include "platform/ui/text.hpp"

#include <fontconfig/fontconfig.h>
#include <fmt/format.h>

#include "platform/ui/pango_layout.hpp"

namespace vexa_ui {

namespace detail {

namespace {
// Returns a new description that the caller must free, as configure_layout does.
PangoFontDescription* font_for(double size, FontWeight weight, FontFamily family) {
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family_static(desc, family == FontFamily::Mono ? "DejaVu Sans Mono"
                                                                              : "Inter, DejaVu Sans");
  pango_font_description_set_weight(desc, weight == FontWeight::Bold       ? PANGO_WEIGHT_BOLD
                                          : weight == FontWeight::Semibold ? PANGO_WEIGHT_SEMIBOLD
                                                                           : PANGO_WEIGHT_NORMAL);
  // An absolute size is in device units, so `size` means pixels, not points.
  pango_font_description_set_absolute_size(desc, size * PANGO_SCALE);
  return desc;
}
}  // namespace

void ensure_fonts_initialised() {
  // A function-local static runs FcInit only on the first call; C++ makes that first
  // initialisation thread-safe.
  static const bool loaded = FcInit() == FcTrue;
  (void)loaded;  // without a configuration Pango falls back as it would have anyway
}

PangoLayout* create_drawing_layout(cairo_t* cr) {
  ensure_fonts_initialised();
  PangoLayout* layout = pango_cairo_create_layout(cr);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(pango_layout_get_context(layout), options);
  cairo_font_options_destroy(options);
  // This tells the layout its context's font options changed, so it lays out again with hinting
  // off.
  pango_layout_context_changed(layout);
  return layout;
}

void configure_layout(PangoLayout* layout, std::string_view text, double size, FontWeight weight,
                      FontFamily family, double wrap_width, bool italic) {
  PangoFontDescription* desc = font_for(size, weight, family);
  if (italic) pango_font_description_set_style(desc, PANGO_STYLE_ITALIC);
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);
  pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
  // A wrap width of zero or less means no wrapping, because width -1 keeps each paragraph on one
  // line. WORD_CHAR breaks between words, and inside a word only when that word alone is too wide.
  if (wrap_width > 0) {
    pango_layout_set_width(layout, static_cast<int>(wrap_width * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  } else {
    pango_layout_set_width(layout, -1);
  }
}

}  // namespace detail

struct TextRenderer::Impl {
  PangoFontMap* font_map = nullptr;
  PangoContext* context = nullptr;
  PangoLayout* layout = nullptr;
  // The cache is mutable so the const measuring methods can fill it.
  mutable std::unordered_map<std::string, TextMetrics> cache;

  Impl() {
    detail::ensure_fonts_initialised();
    font_map = pango_cairo_font_map_new();
    context = pango_font_map_create_context(font_map);
    // Whole-pixel metrics would make measured widths drift from drawn ones at other scales.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    layout = pango_layout_new(context);
  }
  // Releases the objects in the reverse order of their creation.
  ~Impl() {
    g_object_unref(layout);
    g_object_unref(context);
    g_object_unref(font_map);
  }
};

TextRenderer::TextRenderer() : impl_(std::make_unique<Impl>()) {}
TextRenderer::~TextRenderer() = default;

TextMetrics TextRenderer::layout_metrics(std::string_view text, double size, FontWeight weight,
                                         double wrap_width, FontFamily family) const {
  // Every parameter that changes the result is in the key, wrap width included, since it changes
  // the height. The fields are joined by the 0x1F control character, so text "a" at size 12 begins
  // "a\x1f12\x1f".
  std::string key = fmt::format("{}\x1f{}\x1f{}\x1f{}\x1f{}", text, size, static_cast<int>(weight),
                                wrap_width, static_cast<int>(family));
  if (auto it = impl_->cache.find(key); it != impl_->cache.end()) return it->second;
  detail::configure_layout(impl_->layout, text, size, weight, family, wrap_width);
  PangoRectangle logical{};
  // Logical extents are in Pango units of 1/PANGO_SCALE (1024) pixel, so a logical width of 51200
  // gives 50 px.
  pango_layout_get_extents(impl_->layout, nullptr, &logical);
  TextMetrics metrics{static_cast<double>(logical.width) / PANGO_SCALE,
                      static_cast<double>(logical.height) / PANGO_SCALE};
  // Past 20000 entries the whole cache is dropped rather than trimmed, and later calls measure
  // again.
  if (impl_->cache.size() > 20000) impl_->cache.clear();  // bound memory on endless new texts
  impl_->cache.emplace(std::move(key), metrics);
  return metrics;
}

double TextRenderer::measure(std::string_view text, double size) const {
  // A wrap width of 0 measures the text as one unwrapped line.
  return layout_metrics(text, size, FontWeight::Regular, 0).width;
}

double TextRenderer::measure_weighted(std::string_view text, double size, FontWeight weight) const {
  return layout_metrics(text, size, weight, 0).width;
}

void TextRenderer::draw_text(Scene& scene, std::string_view text, Color color, Transform at,
                             double wrap_width, double size) const {
  draw_text_weighted(scene, text, color, at, wrap_width, size, FontWeight::Regular);
}

void TextRenderer::draw_text_weighted(Scene& scene, std::string_view text, Color color,
                                      Transform at, double wrap_width, double size,
                                      FontWeight weight) const {
  if (text.empty()) return;
  // Position comes from the transform's offset, and both size and wrap width are multiplied by its
  // scale: at scale 2, size 13 draws at 26. draw_mono below takes a plain point, applies no scale
  // and never wraps.
  scene.add(TextRun{std::string(text), {at.dx, at.dy}, size * at.scale, weight, FontFamily::Ui,
                    wrap_width * at.scale, color});
}

void TextRenderer::draw_mono(Scene& scene, std::string_view text, Color color, Point at,
                             double size, FontWeight weight, bool italic) const {
  if (text.empty()) return;
  scene.add(TextRun{std::string(text), at, size, weight, FontFamily::Mono, 0, color, italic});
}

}  // namespace vexa_ui
