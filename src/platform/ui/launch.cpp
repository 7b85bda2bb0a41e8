/*
 * Turns the command line into Options, builds the key events the headless script sends, and runs
 * the app to its exit code. run_or_exit parses options and answers help and version. It picks the
 * headless script when any script step was given, otherwise a window. It opens the document store
 * and builds the Host in an inner scope. Once the Host is gone, it waits briefly for detached
 * workers, flushes the standard streams and leaves through _Exit. key_events and typing_events
 * expand a key name or a text into press and release events, with modifiers and physical codes as
 * a US keyboard reports them.
 */
#include "platform/ui/launch.hpp"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <fmt/format.h>

#include "platform/persist/persist.hpp"
#include "platform/sys/env.hpp"
#include "platform/sys/thread.hpp"
#include "platform/ui/host.hpp"

namespace vexa_ui::launch {

namespace {

// Splits at the first 'x' and converts both sides with stod. Text with no number makes stod throw,
// and the throw falls through to the range message. A size outside 200x150 to 16384x16384 gets the
// same message: "1280x800" passes, "100x100" does not.
std::expected<Size, std::string> parse_size(std::string_view text) {
  auto x = text.find('x');
  if (x == std::string_view::npos) return std::unexpected(fmt::format("--size wants WxH, got \"{}\"", text));
  try {
    double w = std::stod(std::string(text.substr(0, x)));
    double h = std::stod(std::string(text.substr(x + 1)));
    if (w >= 200 && h >= 150 && w <= 16384 && h <= 16384) return Size{w, h};
  } catch (...) {
  }
  return std::unexpected(fmt::format("--size wants WxH between 200x150 and 16384x16384, got \"{}\"", text));
}

}  // namespace

std::expected<Options, std::string> parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Consumes the next argument by advancing i, so the loop never reads an option's value as an
    // option. At the end of argv it reports that the option needs a value.
    auto value = [&](std::string_view name) -> std::expected<std::string, std::string> {
      if (i + 1 >= argc) return std::unexpected(fmt::format("{} needs a value", name));
      return std::string(argv[++i]);
    };
    // Script steps keep their command-line order in options.steps.
    auto step = [&](Step::Kind kind, std::string_view name) -> std::expected<void, std::string> {
      auto v = value(name);
      if (!v) return std::unexpected(v.error());
      options.steps.push_back({kind, *v});
      return {};
    };
    // A default-constructed expected<void> holds success, so branches that never assign ok pass
    // the check after the chain.
    std::expected<void, std::string> ok;
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "--scene") {
      auto v = value(arg);
      if (!v) return std::unexpected(v.error());
      options.scene = *v;
    } else if (arg == "--size") {
      auto v = value(arg);
      if (!v) return std::unexpected(v.error());
      auto size = parse_size(*v);
      if (!size) return std::unexpected(size.error());
      options.size = *size;
    } else if (arg == "--scale") {
      auto v = value(arg);
      if (!v) return std::unexpected(v.error());
      char* end = nullptr;
      double s = std::strtod(v->c_str(), &end);
      // end must have moved and must stop at the string's end, so "1.5x" and "" fail. The negated
      // range test also rejects NaN.
      if (end == v->c_str() || *end || !(s >= 0.5 && s <= 4)) {
        return std::unexpected(fmt::format("--scale wants a factor from 0.5 to 4, got \"{}\"", *v));
      }
      options.scale = s;
    } else if (arg == "--document") {
      auto v = value(arg);
      if (!v) return std::unexpected(v.error());
      if (v->empty()) return std::unexpected("--document needs a file path");
      options.document = *v;
    } else if (arg == "--perform") {
      ok = step(Step::Kind::Perform, arg);
    } else if (arg == "--type") {
      ok = step(Step::Kind::Type, arg);
    } else if (arg == "--key") {
      ok = step(Step::Kind::Key, arg);
    } else if (arg == "--run-ms") {
      ok = step(Step::Kind::RunMs, arg);
      if (ok) {
        const auto& ms = options.steps.back().arg;
        // Only digits, and at most 9 of them. The largest value, 999999999, stays below 2^31 and
        // fits an int.
        if (ms.empty() || ms.find_first_not_of("0123456789") != std::string::npos || ms.size() > 9) {
          return std::unexpected(fmt::format("--run-ms wants milliseconds, got \"{}\"", ms));
        }
      }
    } else if (arg == "--a11y-dump") {
      options.steps.push_back({Step::Kind::A11yDump, {}});
    } else if (arg == "--screenshot") {
      ok = step(Step::Kind::Screenshot, arg);
    } else {
      return std::unexpected(fmt::format("unknown option \"{}\" (see --help)", arg));
    }
    if (!ok) return std::unexpected(ok.error());
  }
  return options;
}

std::string usage(const AppDescriptor& d) {
  std::string scenes;
  // Scene names joined with ", " for the help text.
  for (const auto& s : d.review_scenes) scenes += (scenes.empty() ? "" : ", ") + s;
  // A default Location supplies the folder and file name quoted as the default document path.
  persist::Location usual;
  return fmt::format(
      "Usage: vexa-remote [OPTION]...\n"
      "{} ({}) {}\n\n"
      "  --scene NAME        open a review scene: {} (NAME+long: with 80-character texts)\n"
      "  --size WxH          window size in logical pixels (default {}x{})\n"
      "  --scale F           pixels per logical pixel (default: the display's)\n"
      "  --document PATH     the profile document to open (default: $VEXA_REMOTE_DOCUMENT, else\n"
      "                      $XDG_DATA_HOME/{}/{})\n"
      "  --help, --version   this text, the version\n\n"
      "Sharing profiles between machines: put the document in a folder a file-sync tool keeps\n"
      "in step (Syncthing, Nextcloud, Dropbox, a network share) and start every machine with\n"
      "--document PATH-IN-THAT-FOLDER. Edits made on several machines at once merge: the\n"
      "conflict copies such tools leave beside the document are merged in and removed.\n\n"
      "Headless script (no display needed; steps run in the order given):\n"
      "  --perform ID[=VALUE]  activate an accessibility identifier, or set its value\n"
      "  --type TEXT           type TEXT, one key event per character\n"
      "  --key NAME            press and release a key (its ctrl+, alt+, shift+, super+ modifiers\n"
      "                        first), e.g. ctrl+w, Enter, shift+Tab, F5, PageUp, Numpad7, alt+F4\n"
      "  --run-ms N            keep the loop running (frames, workers, events) for N ms\n"
      "  --a11y-dump           print the accessibility tree as JSON to standard output\n"
      "  --screenshot PATH     render the current frame to a PNG file\n",
      d.display_name, d.app_id, d.version, scenes, d.default_size.width, d.default_size.height,
      usual.app_folder, usual.file_name);
}

namespace {

// name is what --key accepts; key, code and text become the fields of the Key event it produces.
struct NamedKey {
  std::string_view name;
  std::string_view key;
  std::string_view code;
  std::string_view text;
};

// Keys by name, as the window reports them; function keys are worked out below.
constexpr NamedKey kNamed[] = {
    {"Enter", "Enter", "Enter", ""},          {"Return", "Enter", "Enter", ""},
    {"Escape", "Escape", "Escape", ""},       {"Esc", "Escape", "Escape", ""},
    {"Tab", "Tab", "Tab", ""},                {"Backspace", "Backspace", "Backspace", ""},
    {"Delete", "Delete", "Delete", ""},       {"Insert", "Insert", "Insert", ""},
    {"Home", "Home", "Home", ""},             {"End", "End", "End", ""},
    {"PageUp", "PageUp", "PageUp", ""},       {"PageDown", "PageDown", "PageDown", ""},
    {"ArrowUp", "ArrowUp", "ArrowUp", ""},    {"ArrowDown", "ArrowDown", "ArrowDown", ""},
    {"ArrowLeft", "ArrowLeft", "ArrowLeft", ""}, {"ArrowRight", "ArrowRight", "ArrowRight", ""},
    {"Up", "ArrowUp", "ArrowUp", ""},         {"Down", "ArrowDown", "ArrowDown", ""},
    {"Left", "ArrowLeft", "ArrowLeft", ""},   {"Right", "ArrowRight", "ArrowRight", ""},
    {"Space", "Space", "Space", " "},         {"CapsLock", "CapsLock", "CapsLock", ""},
    {"NumLock", "NumLock", "NumLock", ""},    {"ScrollLock", "ScrollLock", "ScrollLock", ""},
    {"PrintScreen", "PrintScreen", "PrintScreen", ""}, {"Pause", "Pause", "Pause", ""},
    {"ContextMenu", "ContextMenu", "ContextMenu", ""},
    {"Numpad0", "0", "Numpad0", "0"},         {"Numpad1", "1", "Numpad1", "1"},
    {"Numpad2", "2", "Numpad2", "2"},         {"Numpad3", "3", "Numpad3", "3"},
    {"Numpad4", "4", "Numpad4", "4"},         {"Numpad5", "5", "Numpad5", "5"},
    {"Numpad6", "6", "Numpad6", "6"},         {"Numpad7", "7", "Numpad7", "7"},
    {"Numpad8", "8", "Numpad8", "8"},         {"Numpad9", "9", "Numpad9", "9"},
    {"NumpadAdd", "+", "NumpadAdd", "+"},     {"NumpadSubtract", "-", "NumpadSubtract", "-"},
    {"NumpadMultiply", "*", "NumpadMultiply", "*"}, {"NumpadDivide", "/", "NumpadDivide", "/"},
    {"NumpadDecimal", ".", "NumpadDecimal", "."}, {"NumpadEnter", "Enter", "NumpadEnter", ""},
};

// Modifier keys in the order a hand presses them; released the other way round.
struct ModifierKey {
  std::string_view key;
  std::string_view code;
  // A member pointer into Modifiers, so one table drives both setting and clearing each flag.
  bool Modifiers::*flag;
};
// key_events presses these in table order and releases them in reverse.
constexpr ModifierKey kModifiers[] = {
    {"Control", "ControlLeft", &Modifiers::ctrl},
    {"Alt", "AltLeft", &Modifiers::alt},
    {"Shift", "ShiftLeft", &Modifiers::shift},
    {"Meta", "MetaLeft", &Modifiers::meta},
};

// The physical key of a character on a US keyboard; empty for characters it has none for.
std::string code_for_char(char32_t c) {
  // 'q' minus 32 is 'Q', giving "KeyQ"; capitals map to the same code.
  if (c >= 'a' && c <= 'z') return fmt::format("Key{}", static_cast<char>(c - 32));
  if (c >= 'A' && c <= 'Z') return fmt::format("Key{}", static_cast<char>(c));
  if (c >= '0' && c <= '9') return fmt::format("Digit{}", static_cast<char>(c));
  // Each entry lists the characters that share one physical key, plain and shifted. '{' is found
  // in "[{" and yields "BracketLeft".
  static constexpr std::pair<std::string_view, std::string_view> kPunctuation[] = {
      {" ", "Space"},        {"-_", "Minus"},      {"=+", "Equal"},    {"[{", "BracketLeft"},
      {"]}", "BracketRight"}, {"\\|", "Backslash"}, {";:", "Semicolon"}, {"'\"", "Quote"},
      {"`~", "Backquote"},   {",<", "Comma"},      {".>", "Period"},   {"/?", "Slash"},
      {")", "Digit0"},       {"!", "Digit1"},      {"@", "Digit2"},    {"#", "Digit3"},
      {"$", "Digit4"},       {"%", "Digit5"},      {"^", "Digit6"},    {"&", "Digit7"},
      {"*", "Digit8"},       {"(", "Digit9"},
  };
  // Only ASCII is searched: a wider code point cast to char would be cut down onto an unrelated
  // byte.
  if (c < 0x80) {
    for (const auto& [chars, code] : kPunctuation) {
      if (chars.find(static_cast<char>(c)) != std::string_view::npos) return std::string(code);
    }
  }
  return {};
}

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (auto& c : out) {
    // Only ASCII letters change; other bytes, including UTF-8 sequences, stay as they are.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

// Appends the key twice, pressed then released, with its other fields unchanged.
void press_release(std::vector<Key>& out, Key key) {
  key.pressed = true;
  out.push_back(key);
  key.pressed = false;
  out.push_back(key);
}

// The length of the UTF-8 sequence `lead` starts; 1 for a stray byte.
std::size_t utf8_length(unsigned char lead) {
  // Reads the lead byte's prefix. 0xC3>>5 is 6 (two bytes), 0xE2>>4 is 14 (three), 0xF0>>3 is 30
  // (four). Continuation bytes and other leads count as one.
  return lead < 0x80 ? 1 : lead >> 5 == 6 ? 2 : lead >> 4 == 14 ? 3 : lead >> 3 == 30 ? 4 : 1;
}

// The key a name stands for, without its modifiers; nothing for an unknown name.
std::optional<Key> named_key(std::string_view name, const Modifiers& m) {
  Key key;
  std::string lower = lower_ascii(name);
  for (const auto& named : kNamed) {
    // Names compare without ASCII case, so "pageup" and "PAGEUP" both match PageUp.
    if (lower != lower_ascii(named.name)) continue;
    key.key = named.key;
    key.code = named.code;
    // With Ctrl or Meta held, a named key carries no text, so ctrl+Space types nothing. Without
    // them, Space types " " and a numpad key its sign.
    if (!m.shortcut()) key.text = named.text;
    return key;
  }
  // Function keys are 'f' and one or two digits, not starting with 0. "f5" and "F24" pass; "f0"
  // and "f05" fall through, and so does "f25" after the range test. All three then fail the
  // single-character test.
  if (lower.size() >= 2 && lower.size() <= 3 && lower[0] == 'f' &&
      lower.find_first_not_of("0123456789", 1) == std::string::npos && lower[1] != '0') {
    int n = std::stoi(lower.substr(1));
    if (n >= 1 && n <= 24) {
      key.key = key.code = fmt::format("F{}", n);
      return key;
    }
  }
  unsigned char lead = name.empty() ? 0 : static_cast<unsigned char>(name[0]);
  // Otherwise the name must be exactly one UTF-8 character, and neither a control character nor
  // DEL. An empty name has lead 0 and fails too.
  if (lead < 0x20 || lead == 0x7F || utf8_length(lead) != name.size()) return std::nullopt;
  std::string c(name);
  // Shift turns a lowercase ASCII letter into its capital: shift+a yields key and text "A".
  if (m.shift && c.size() == 1 && c[0] >= 'a' && c[0] <= 'z') c[0] = static_cast<char>(c[0] - 32);
  key.key = c;
  key.text = c;
  // Only single-byte characters get a physical code, taken from the original byte: shift+a still
  // gets "KeyA".
  if (name.size() == 1) key.code = code_for_char(static_cast<char32_t>(lead));
  return key;
}

}  // namespace

std::expected<std::vector<Key>, std::string> key_events(std::string_view name) {
  Modifiers held;
  std::string_view rest = name;
  for (;;) {
    auto plus = rest.find('+');
    // Stops at the last part, or when '+' is the final character. "ctrl++" reads the modifier ctrl
    // and then the key "+".
    if (plus == std::string_view::npos || plus + 1 == rest.size()) break;
    // Modifier names compare lowercased, so "Ctrl", "CTRL" and "control" all set ctrl.
    std::string mod = lower_ascii(rest.substr(0, plus));
    if (mod == "ctrl" || mod == "control") held.ctrl = true;
    else if (mod == "shift") held.shift = true;
    else if (mod == "alt") held.alt = true;
    else if (mod == "meta" || mod == "super" || mod == "cmd") held.meta = true;
    else return std::unexpected(fmt::format("unknown modifier \"{}\" in --key {}", mod, name));
    rest = rest.substr(plus + 1);
  }
  auto key = named_key(rest, held);
  if (!key) {
    return std::unexpected(fmt::format(
        "unknown key \"{}\" (try Enter, Escape, Tab, F1 to F24, PageUp, Insert, Numpad5, ArrowUp, a, ctrl+w)", name));
  }
  // As a keyboard sends it: the modifiers go down first, the key is pressed and released, then
  // the modifiers come up in the reverse order.
  std::vector<Key> out;
  // now accumulates. For ctrl+shift+a, Control goes down with ctrl set and Shift with both. The
  // key is pressed and released with both. Then Shift comes up with only ctrl, and Control with
  // none.
  Modifiers now;
  for (const auto& m : kModifiers) {
    if (!(held.*m.flag)) continue;
    now.*m.flag = true;
    out.push_back(Key{std::string(m.key), {}, std::string(m.code), now, true});
  }
  // The main key carries every held modifier, on both its press and its release.
  key->modifiers = held;
  press_release(out, *key);
  for (auto it = std::rbegin(kModifiers); it != std::rend(kModifiers); ++it) {
    if (!(held.*it->flag)) continue;
    now.*it->flag = false;
    out.push_back(Key{std::string(it->key), {}, std::string(it->code), now, false});
  }
  return out;
}

std::vector<Key> typing_events(std::string_view text) {
  // One press and release per UTF-8 character, its bytes grouped by the lead byte's length.
  std::vector<Key> out;
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    std::size_t len = utf8_length(lead);
    // Clamps a sequence cut short at the end of the text, so a trailing lone lead byte becomes a
    // one-byte character and nothing is read past the view.
    len = std::min(len, text.size() - i);
    std::string ch(text.substr(i, len));
    i += len;
    Key key;
    if (ch == " ") {
      // A space gets key "Space" here, and text " " and code "Space" below.
      key.key = "Space";
    } else if (ch == "\n" || ch == "\r") {
      // Newline and carriage return each become an Enter with no text, so "\r\n" presses Enter
      // twice; a tab likewise becomes a textless Tab.
      key.key = "Enter";
      key.code = "Enter";
      press_release(out, key);
      continue;
    } else if (ch == "\t") {
      key.key = "Tab";
      key.code = "Tab";
      press_release(out, key);
      continue;
    } else {
      key.key = ch;
    }
    key.text = ch;
    // Multi-byte characters get no physical code and, below, never a Shift.
    if (len == 1) key.code = code_for_char(static_cast<char32_t>(lead));
    // Capitals and the upper signs of a US keyboard are typed with Shift held, and a device
    // that only sees physical keys needs that Shift.
    bool shifted = len == 1 && ((lead >= 'A' && lead <= 'Z') || std::string_view("~!@#$%^&*()_+{}|:\"<>?").find(static_cast<char>(lead)) != std::string_view::npos);
    // Shift goes down with its flag set and comes up with no modifiers. "A" sends Shift press, A
    // press, A release, Shift release.
    if (shifted) out.push_back(Key{"Shift", {}, "ShiftLeft", {.shift = true}, true});
    key.modifiers.shift = shifted;
    press_release(out, key);
    if (shifted) out.push_back(Key{"Shift", {}, "ShiftLeft", {}, false});
  }
  return out;
}

namespace {

// Written by the signal handler and read by stop_requested. sig_atomic_t and volatile make that
// write and read well defined.
volatile std::sig_atomic_t g_stop = 0;
void on_stop_signal(int) { g_stop = 1; }

bool display_available() {
  auto x = vexa::sys::env("DISPLAY");
  auto w = vexa::sys::env("WAYLAND_DISPLAY");
  // A variable counts only when it is set and not empty.
  return (x && !x->empty()) || (w && !w->empty());
}

}  // namespace

bool stop_requested() { return g_stop != 0; }

[[noreturn]] void run_or_exit(const AppDescriptor& descriptor, int argc, char** argv) {
  auto options = parse_options(argc, argv);
  if (!options) {
    std::fprintf(stderr, "vexa-remote: %s\n", options.error().c_str());
    // Exit code 2 is a bad command line, 0 follows help or version, and 1 means no display or a
    // document that cannot be opened.
    std::exit(2);
  }
  if (options->help) {
    std::fputs(usage(descriptor).c_str(), stdout);
    std::exit(0);
  }
  if (options->version) {
    std::printf("vexa-remote %s\n", descriptor.version.c_str());
    std::exit(0);
  }
  // Any script step makes the run headless; --scene, --size or --scale alone still need a display.
  bool headless = !options->steps.empty();
  if (!headless && !display_available()) {
    std::fprintf(stderr,
                 "vexa-remote: no display to open a window on (DISPLAY is not set); "
                 "use --screenshot PATH to render headless\n");
    std::exit(1);
  }
  // Installed before the Host runs, so either loop can see stop_requested once SIGTERM or SIGINT
  // arrives.
  std::signal(SIGTERM, on_stop_signal);
  std::signal(SIGINT, on_stop_signal);

  std::unique_ptr<DocumentStore> store;
  // Without open_document in the descriptor, store stays empty and the Host does no document work.
  if (options->scene && descriptor.open_document) {
    store = memory_store();  // a review scene is its own workspace, not the user's
  } else if (descriptor.open_document) {
    auto opened = descriptor.open_document(options->document);
    if (!opened) {
      std::fprintf(stderr, "vexa-remote: cannot open the profile document: %s\n", opened.error().c_str());
      std::exit(1);
    }
    store = std::move(*opened);
  }
  auto app = descriptor.create_app(options->scene);
  // Actions are registered before the Host exists, because its constructor already syncs the
  // document into the app.
  if (descriptor.register_actions) descriptor.register_actions(*app);
  // Falls back to the descriptor's size when the options carry no positive width.
  Size size = options->size.width > 0 ? options->size : descriptor.default_size;
  int code = 0;
  {
    // The scale is 1 unless --scale was given; whether it was given goes to the window loop as
    // scale_forced.
    Host host(std::move(app), std::move(store), size, options->scale > 0 ? options->scale : 1);
    code = headless ? run_script(host, options->steps) : run_window(host, descriptor, options->scale > 0);
    // A last save of whatever the run committed; the closing brace then destroys the Host together
    // with its app.
    host.save_document();
  }
  // Session workers are never joined; dropped with the app, they are saying goodbye to their
  // servers now. A moment for that, then end without static destructors, which could crash
  // under a worker still inside its libraries. Everything the app owns is saved by now.
  vexa::sys::settle_detached(std::chrono::seconds(1));
  // _Exit skips static destructors and stdio's own flushing, so every output stream is flushed by
  // hand first.
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace vexa_ui::launch
