/*
 * Parses the runtime's own command line and sends the process down one of three paths: a headless
 * script run, a single screenshot, or the window the program links in. process_arguments reads the
 * raw arguments, parse_arguments turns them into an Arguments record, and run picks the path in a
 * fixed order: script first, then shot, then window, which also needs a display server. The
 * application's actions are registered on a fresh App before the path is chosen. Every failure
 * prints a reason to err and answers 1; run_or_exit wraps run with the process's own streams and
 * ends the process.
 */
#include "runtime/ui/drivers/launch.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>

#include "runtime/store_settings/user_paths.h"
#include "runtime/ui/drivers/shot_frame.h"

namespace orvo {

namespace persist {

// The data directory joined with orvo and the id, so app id "a.b" gives <data>/orvo/a.b; no data
// directory gives nothing.
std::optional<std::filesystem::path> open(std::string_view app_id) {
  auto base = store_settings::data_dir();
  if (!base) return std::nullopt;
  return *base / "orvo" / std::string(app_id);
}

}  // namespace persist

namespace launch {

namespace {

// Unset script and shot mean the mode was not asked for; an empty scenario is passed on as is; an
// unset size lets run fall back to the record's default.
struct Arguments {
  std::optional<std::string> script;
  std::optional<std::string> shot;
  std::string scenario;
  std::optional<WindowSize> size;
};

// Splits at the first 'x' and wants one to nine plain digits on each side, no sign or spaces:
// "1280x800" gives {1280, 800}, while "1280x" and "1x2x3" fail. "0x0" passes here.
std::optional<WindowSize> parse_size(std::string_view text) {
  std::size_t x = text.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  // The range is checked later, with its own message; nine digits cannot overflow.
  auto number = [](std::string_view digits) -> std::optional<std::uint32_t> {
    if (digits.empty() || digits.size() > 9) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return value;
  };
  auto w = number(text.substr(0, x));
  auto h = number(text.substr(x + 1));
  if (!w || !h) return std::nullopt;
  return WindowSize{*w, *h};
}

// Options may come in any order and a repeated one overwrites the earlier value. --size and
// --scenario are accepted without --shot, but run reads them only for a screenshot.
Expected<Arguments, std::string> parse_arguments(const std::vector<std::string>& args) {
  Arguments parsed;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Advances i past the value it returns, so the value is never read as an option; an option in
    // last place has no value and is an error.
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) return std::nullopt;
      return args[++i];
    };
    std::optional<std::string> v;
    if (arg == "--script") {
      if (!(v = value())) return unexpected(std::string("--script needs a file name, or - for standard input"));
      parsed.script = *v;
    } else if (arg == "--shot") {
      if (!(v = value())) return unexpected(std::string("--shot needs an output path"));
      parsed.shot = *v;
    } else if (arg == "--scenario") {
      if (!(v = value())) return unexpected(std::string("--scenario needs a name"));
      parsed.scenario = *v;
    } else if (arg == "--size") {
      if (!(v = value()) || !(parsed.size = parse_size(*v)))
        return unexpected(std::string("--size needs WIDTHxHEIGHT, for example 1280x800"));
    } else {
      return unexpected("unknown argument \"" + arg + "\"");
    }
  }
  // Checked after the loop so the conflict is found whichever option came first.
  if (parsed.script && parsed.shot) return unexpected(std::string("--script and --shot cannot be combined"));
  return parsed;
}

bool display_available() {
  // SDL would fall back to other video drivers (offscreen, a framebuffer)
  // that show nothing; without a display server there is no window.
  for (const char* name : {"WAYLAND_DISPLAY", "DISPLAY"}) {
    const char* value = std::getenv(name);
    // An empty value counts as unset.
    if (value && *value) return true;
  }
  return false;
}

}  // namespace

// Each argument in the file ends with a NUL, so splitting at each NUL gives the arguments, an
// empty argument included. An unreadable file gives no arguments, which run takes as the window
// path.
std::vector<std::string> process_arguments() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    // A last argument without its NUL is still taken.
    if (end == std::string::npos) end = all.size();
    args.emplace_back(all, start, end - start);
    start = end + 1;
  }
  if (!args.empty()) args.erase(args.begin());  // the program name
  return args;
}

int run(const LaunchRecord& record, const std::vector<std::string>& args, std::istream& in, std::ostream& out,
        std::ostream& err, HeadlessOptions headless, WindowRunner window) {
  const std::string& name = record.app_id;
  auto parsed = parse_arguments(args);
  if (!parsed) {
    err << name << ": " << parsed.error() << "\n";
    return 1;
  }
  App runtime_app;
  // Done before the mode is known, so headless and window runs both see the registered actions.
  if (record.register_actions) record.register_actions(runtime_app);

  if (parsed->script) {
    if (*parsed->script == "-") return run_headless(record, runtime_app, headless, in, out, err);
    std::error_code ec;
    std::ifstream file;
    // The error_code overload keeps a missing path from throwing; a directory is never opened, so
    // it gets the same cannot-read message as a missing file.
    if (!std::filesystem::is_directory(*parsed->script, ec)) file.open(*parsed->script);
    if (!file.is_open()) {
      err << name << ": cannot read the script " << *parsed->script << "\n";
      return 1;
    }
    return run_headless(record, runtime_app, headless, file, out, err);
  }
  if (parsed->shot) {
    if (!record.render_shot) {
      err << name << ": this application has no screenshot mode\n";
      return 1;
    }
    // --size wins, then the record's default, then 1280x800.
    WindowSize size = parsed->size.value_or(record.default_window_size ? record.default_window_size()
                                                                        : WindowSize{1280, 800});
    if (auto checked = check_shot_size(size); !checked) {
      err << display_name(record) << " screenshot failed: " << checked.error() << "\n";
      return 1;
    }
    auto rendered = record.render_shot(ShotRequest{std::filesystem::path(*parsed->shot), parsed->scenario, size});
    if (!rendered) {
      // The renderer's message is printed as it comes, without the name prefix.
      err << rendered.error() << "\n";
      return 1;
    }
    return 0;
  }
  // Checked before the window runner, so a headless machine gets the display message even when no
  // window was handed in.
  if (!display_available()) {
    err << name << ": no display is available (neither WAYLAND_DISPLAY nor DISPLAY is set); "
        << "run with --script FILE to drive the application without a window\n";
    return 1;
  }
  if (!window) {
    err << name << ": this application has no window\n";
    return 1;
  }
  return window(record, runtime_app, err);
}

// Everything after the last dot: "a.b" gives "b", an id with no dot is returned whole, and one
// ending in a dot gives an empty name.
std::string display_name(const LaunchRecord& record) {
  std::size_t dot = record.app_id.rfind('.');
  return dot == std::string::npos ? record.app_id : record.app_id.substr(dot + 1);
}

void run_or_exit(const LaunchRecord& record, WindowRunner window) {
  int status = run(record, process_arguments(), std::cin, std::cout, std::cerr, {}, window);
  // Written output is pushed out before std::exit ends the process.
  std::cout.flush();
  std::exit(status);
}

}  // namespace launch
}  // namespace orvo
