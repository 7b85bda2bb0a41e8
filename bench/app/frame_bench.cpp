// One frame of the list screen with 1,000 saved connections, in its two halves: recording the
// scene (RemoteApp::draw) and rasterizing it at 1280x800 with Cairo; one full 200x60 terminal
// of coloured text, recorded and rasterized; and filtering 10,000 profiles by a search query.
// Steady state: the text measurement cache is warm, as it is from the second frame of a
// running window on.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <fmt/format.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "app/descriptor.hpp"
#include "app/remote_app.hpp"
#include "app/views/terminal_view.hpp"
#include "bench/app/png_candidate.hpp"
#include "bench/app/profile_set.hpp"
#include "platform/ui/raster.hpp"
#include "platform/ui/theme.hpp"

namespace {

constexpr vexa_ui::Size kWindow{1280, 800};

struct ListFrame {
  std::unique_ptr<app::RemoteApp> app = app::create_app(std::nullopt);
  vexa_ui::TextRenderer text;
  vexa_ui::Scene scene;

  explicit ListFrame(std::size_t rows, std::string query = {}, double scroll_fraction = 0) {
    app->list.profiles = app_bench::make_profiles(rows);
    app->layout({0, 0, kWindow.width, kWindow.height});
    if (!query.empty()) app->set_search(std::move(query));
    // Let the navigation panel finish its reveal animation: a settled list, not a first frame.
    for (int i = 0; i < 120; ++i) record();
    app->list.scroll = app->list.scroll_max * scroll_fraction;
    record();
  }
  void record() {
    scene.clear();
    vexa_ui::DrawContext ctx{scene, text, kWindow, 1.0};
    app->frame_start();
    app->draw(ctx);
  }
};

void record_list(benchmark::State& state, std::string query, double scroll) {
  ListFrame frame(1000, std::move(query), scroll);
  for (auto _ : state) {
    frame.record();
    benchmark::DoNotOptimize(frame.scene.items().data());
  }
  state.counters["items"] = static_cast<double>(frame.scene.items().size());
}

void rasterize_list(benchmark::State& state, double scale) {
  ListFrame frame(1000);
  vexa_ui::Raster raster;
  int w = static_cast<int>(kWindow.width * scale), h = static_cast<int>(kWindow.height * scale);
  for (auto _ : state) {
    vexa_ui::rasterize(frame.scene, raster, w, h, scale, vexa_ui::Colors::background);
    benchmark::DoNotOptimize(raster.pixels.data());
  }
}

// The floor of any raster: Cairo filling every pixel of a frame of the same size once.
void cairo_clear(benchmark::State& state, double scale) {
  vexa_ui::Raster raster;
  vexa_ui::Scene empty;
  int w = static_cast<int>(kWindow.width * scale), h = static_cast<int>(kWindow.height * scale);
  for (auto _ : state) {
    vexa_ui::rasterize(empty, raster, w, h, scale, vexa_ui::Colors::background);
    benchmark::DoNotOptimize(raster.pixels.data());
  }
}

// The headless start's last step: the list frame written as a PNG (tmpfs, so it is encoding
// that is measured).
void png_write(benchmark::State& state, bool candidate) {
  ListFrame frame(1000);
  vexa_ui::Raster raster;
  vexa_ui::rasterize(frame.scene, raster, 1280, 800, 1.0, vexa_ui::Colors::background);
  auto path = fmt::format("/tmp/vexa-bench-frame-{}-{}.png", getpid(), candidate ? "fast" : "cairo");
  for (auto _ : state) {
    bool ok = candidate ? vexa_ui::write_png(raster, path).has_value() : app_bench::write_png_cairo(raster, path);
    if (!ok) {
      state.SkipWithError("cannot write the PNG");
      break;
    }
  }
  state.counters["KiB"] = static_cast<double>(std::filesystem::file_size(path)) / 1024;
  std::filesystem::remove(path);
}

const std::vector<profiles::ConnectionProfile>& ten_thousand() {
  static const auto list = app_bench::make_profiles(10000);
  return list;
}

void filter(benchmark::State& state, std::string query) {
  const auto& list = ten_thousand();
  std::size_t kept = 0;
  for (auto _ : state) {
    auto visible = profiles::visible_profiles(list, query);
    kept = visible.size();
    benchmark::DoNotOptimize(visible.data());
  }
  state.counters["kept"] = static_cast<double>(kept);
}


// The least a filter can do: an ASCII case-insensitive substring test of the same fields, no
// trimming, no Unicode, no sort.
bool contains_ascii(const std::string& hay, const std::string& needle) {
  return std::search(hay.begin(), hay.end(), needle.begin(), needle.end(), [](char a, char b) {
           return (a >= 'A' && a <= 'Z' ? static_cast<char>(a + 32) : a) == b;
         }) != hay.end();
}

void filter_floor(benchmark::State& state, std::string query) {
  const auto& list = ten_thousand();
  for (auto _ : state) {
    std::vector<const profiles::ConnectionProfile*> out;
    for (const auto& p : list) {
      if (contains_ascii(p.name, query) || contains_ascii(p.host, query) || contains_ascii(p.user, query) ||
          contains_ascii(p.group, query)) {
        out.push_back(&p);
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
}

// A full 200x60 terminal of coloured text: short words in changing 256-colour foregrounds, every
// third word on a background, as a coloured listing or an editor with syntax colours looks.
struct TerminalFrame {
  vexa_ui::TextRenderer text;
  vexa_ui::Scene scene;
  vt::ScreenCopy copy;
  app::views::TerminalMetrics metrics = app::views::terminal_metrics(text);
  vexa_ui::Rect surface{0, 0, 200 * metrics.cell_width + 2 * app::views::kTerminalPadding,
                        60 * metrics.cell_height + 2 * app::views::kTerminalPadding};

  TerminalFrame() {
    vt::TerminalScreen screen(200, 60);
    std::string out;
    for (int row = 0, word = 0; row < 60; ++row) {
      std::string line;
      for (int column = 0; column + 8 <= 200; column += 8) {
        line += fmt::format("\x1b[38;5;{}m", 16 + (word * 37) % 216);
        if (word % 3 == 0) line += fmt::format("\x1b[48;5;{}m", 232 + word % 24);
        line += fmt::format("word{:03}\x1b[0m ", word % 1000);
        ++word;
      }
      out += line + "\r\n";
    }
    screen.feed({reinterpret_cast<const std::uint8_t*>(out.data()), out.size()});
    screen.copy_to(copy);
  }
  void record() {
    scene.clear();
    app::views::draw_terminal_cells(scene, text, copy, surface, metrics, app::views::CursorLook::Block);
  }
  int width(double scale) const { return static_cast<int>(surface.width * scale); }
  int height(double scale) const { return static_cast<int>(surface.height * scale); }
};

void record_terminal(benchmark::State& state) {
  TerminalFrame frame;
  for (auto _ : state) {
    frame.record();
    benchmark::DoNotOptimize(frame.scene.items().data());
  }
  state.counters["items"] = static_cast<double>(frame.scene.items().size());
}

void rasterize_terminal(benchmark::State& state, double scale) {
  TerminalFrame frame;
  frame.record();
  vexa_ui::Raster raster;
  for (auto _ : state) {
    vexa_ui::rasterize(frame.scene, raster, frame.width(scale), frame.height(scale), scale, vexa_ui::Colors::background);
    benchmark::DoNotOptimize(raster.pixels.data());
  }
}

void clear_terminal(benchmark::State& state, double scale) {
  TerminalFrame frame;
  vexa_ui::Raster raster;
  vexa_ui::Scene empty;
  for (auto _ : state) {
    vexa_ui::rasterize(empty, raster, frame.width(scale), frame.height(scale), scale, vexa_ui::Colors::background);
    benchmark::DoNotOptimize(raster.pixels.data());
  }
}

// Collects each run's CPU time per iteration in milliseconds, by name. CPU time, not wall
// time: on a shared machine the wall clock also counts other processes' turns, and these
// loops are single-threaded, so on an idle machine the two agree.
class Collector : public benchmark::ConsoleReporter {
 public:
  Collector() : ConsoleReporter(OO_Tabular) {}
  std::map<std::string, double> ms;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      double to_ms = 1e3 / benchmark::GetTimeUnitMultiplier(run.time_unit);
      ms[run.run_name.function_name] = run.GetAdjustedCPUTime() * to_ms;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

void line(const Collector& c, const std::string& name, const std::string& key, const std::string& base_key = {},
          const std::string& base_name = {}) {
  auto it = c.ms.find(key);
  if (it == c.ms.end()) return;
  auto base = base_key.empty() ? c.ms.end() : c.ms.find(base_key);
  if (base == c.ms.end()) {
    fmt::print("BENCH {} {:.3f} ms\n", name, it->second);
  } else {
    fmt::print("BENCH {} {:.3f} ms ratio {:.2f} vs {}\n", name, it->second, it->second / base->second, base_name);
  }
}

}  // namespace

int main(int argc, char** argv) {
  auto ms = [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond)->MinTime(0.5); };
  ms(benchmark::RegisterBenchmark("record/list_1000_top", record_list, std::string{}, 0.0));
  ms(benchmark::RegisterBenchmark("record/list_1000_middle", record_list, std::string{}, 0.5));
  ms(benchmark::RegisterBenchmark("record/list_1000_query", record_list, std::string{"web"}, 0.0));
  ms(benchmark::RegisterBenchmark("raster/cairo_clear_1280x800", cairo_clear, 1.0));
  ms(benchmark::RegisterBenchmark("raster/cairo_clear_2560x1600", cairo_clear, 2.0));
  ms(benchmark::RegisterBenchmark("raster/list_1280x800", rasterize_list, 1.0));
  ms(benchmark::RegisterBenchmark("raster/list_1280x800_scale2", rasterize_list, 2.0));
  ms(benchmark::RegisterBenchmark("png/cairo_1280x800", png_write, false));
  ms(benchmark::RegisterBenchmark("png/ours_1280x800", png_write, true));
  ms(benchmark::RegisterBenchmark("terminal/record_200x60", record_terminal));
  ms(benchmark::RegisterBenchmark("terminal/raster_200x60", rasterize_terminal, 1.0));
  ms(benchmark::RegisterBenchmark("terminal/raster_200x60_scale2", rasterize_terminal, 2.0));
  ms(benchmark::RegisterBenchmark("terminal/clear_200x60", clear_terminal, 1.0));
  ms(benchmark::RegisterBenchmark("terminal/clear_200x60_scale2", clear_terminal, 2.0));
  for (std::string q : {"web", "prod", "zzz", ""}) {
    std::string tag = q.empty() ? "all" : q;
    ms(benchmark::RegisterBenchmark(("filter/10000_" + tag).c_str(), filter, q));
    ms(benchmark::RegisterBenchmark(("filter/floor_10000_" + tag).c_str(), filter_floor, q));
  }
  benchmark::Initialize(&argc, argv);
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();

  line(collector, "app_list_record_1000", "record/list_1000_top");
  line(collector, "app_list_record_1000_scrolled", "record/list_1000_middle");
  line(collector, "app_list_record_1000_query", "record/list_1000_query");
  line(collector, "app_list_raster_1280x800", "raster/list_1280x800", "raster/cairo_clear_1280x800", "cairo_clear");
  line(collector, "app_list_raster_2560x1600", "raster/list_1280x800_scale2", "raster/cairo_clear_2560x1600",
       "cairo_clear");
  line(collector, "app_terminal_record_200x60", "terminal/record_200x60");
  line(collector, "app_terminal_raster_200x60", "terminal/raster_200x60", "terminal/clear_200x60", "cairo_clear");
  line(collector, "app_terminal_raster_200x60_scale2", "terminal/raster_200x60_scale2", "terminal/clear_200x60_scale2",
       "cairo_clear");
  line(collector, "app_list_png_1280x800", "png/cairo_1280x800");
  line(collector, "app_list_png_1280x800_candidate", "png/ours_1280x800", "png/cairo_1280x800", "cairo_png");
  for (auto [name, tag] : {std::pair{"web", "web"}, {"prod", "prod"}, {"nomatch", "zzz"}, {"empty", "all"}}) {
    // The empty query keeps and sorts everything; the scan floor does not sort, so no ratio.
    bool sorted_all = std::string_view(tag) == "all";
    line(collector, fmt::format("app_filter_10000_{}", name), fmt::format("filter/10000_{}", tag),
         sorted_all ? "" : fmt::format("filter/floor_10000_{}", tag), "ascii_scan");
    line(collector, fmt::format("app_filter_10000_{}_candidate", name), fmt::format("filter/candidate_10000_{}", tag),
         fmt::format("filter/10000_{}", tag), "visible_profiles");
  }
}
