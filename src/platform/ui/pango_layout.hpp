#pragma once
// One place that turns a text request into a Pango layout, for measuring and for drawing.
#include <pango/pangocairo.h>

#include <string_view>

#include "platform/ui/scene.hpp"

namespace vexa_ui::detail {

// Loads fontconfig's configuration on the calling thread, once per process; every Pango font map
// is made after it. Pango 1.50 otherwise loads it on a thread of its own ("[pango] FcInit")
// while the caller already matches fonts, and hands the result over through GLib's futex locks,
// which ThreadSanitizer cannot see. With the configuration loaded, that thread finds nothing to do.
void ensure_fonts_initialised();

// A layout on `cr` as the rasterizer draws text with it: metrics unhinted, so drawn widths
// match measured ones at every scale. The caller unrefs it.
PangoLayout* create_drawing_layout(cairo_t* cr);

// Configures `layout` for the text with the app's fonts. Sizes are absolute pixels.
void configure_layout(PangoLayout* layout, std::string_view text, double size, FontWeight weight,
                      FontFamily family, double wrap_width, bool italic = false);

}  // namespace vexa_ui::detail
