#include "runtime/ui/atk/atspi_bridge.h"

#include <atk-bridge.h>
#include <atk/atk.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string_view>
#include <utility>

namespace orvo {

namespace {

// While a reader talked to us within this span, the loop pumps on the fast tick.
constexpr std::chrono::seconds kBusySpan{2};
constexpr std::chrono::milliseconds kFastTick{10};
constexpr std::chrono::milliseconds kSlowTick{100};
// At most this many dispatches per pump, so a chatty bus cannot starve frames.
constexpr int kMaxDispatch = 256;

AccessMirror* g_mirror = nullptr;

AtkObject* util_get_root() { return g_mirror ? g_mirror->root() : nullptr; }
const gchar* util_toolkit_name() { return "orvo"; }
const gchar* util_toolkit_version() { return "1"; }

// The bridge listens to ATK signals through emission hooks named
// "Toolkit:Type:signal"; each listener id maps to its signal and hook.
std::map<guint, std::pair<guint, gulong>>& listeners() {
  static std::map<guint, std::pair<guint, gulong>> all;
  return all;
}
guint g_next_listener = 1;

guint util_add_global_event_listener(GSignalEmissionHook listener, const gchar* event_type) {
  if (!event_type) return 0;
  std::string_view spec(event_type);
  std::size_t a = spec.find(':');
  if (a == std::string_view::npos) return 0;
  std::size_t b = spec.find(':', a + 1);
  if (b == std::string_view::npos) return 0;  // "window:create" and the like: we have no toplevel windows of ATK's
  std::string type_name(spec.substr(a + 1, b - a - 1));
  std::string signal_name(spec.substr(b + 1));
  if (std::size_t c = signal_name.find(':'); c != std::string::npos) signal_name.resize(c);
  GType type = g_type_from_name(type_name.c_str());
  if (!type) return 0;
  // Signals exist once their class or interface has been made.
  if (G_TYPE_IS_INTERFACE(type))
    g_type_default_interface_ref(type);
  else if (G_TYPE_IS_CLASSED(type))
    g_type_class_ref(type);
  guint signal_id = g_signal_lookup(signal_name.c_str(), type);
  if (!signal_id) return 0;
  gulong hook = g_signal_add_emission_hook(signal_id, 0, listener, nullptr, nullptr);
  guint id = g_next_listener++;
  listeners()[id] = {signal_id, hook};
  return id;
}

void util_remove_global_event_listener(guint id) {
  auto it = listeners().find(id);
  if (it == listeners().end()) return;
  g_signal_remove_emission_hook(it->second.first, it->second.second);
  listeners().erase(it);
}

guint util_add_key_event_listener(AtkKeySnoopFunc, gpointer) { return 0; }
void util_remove_key_event_listener(guint) {}

void install_util() {
  auto* util = ATK_UTIL_CLASS(g_type_class_ref(ATK_TYPE_UTIL));
  util->get_root = util_get_root;
  util->get_toolkit_name = util_toolkit_name;
  util->get_toolkit_version = util_toolkit_version;
  util->add_global_event_listener = util_add_global_event_listener;
  util->remove_global_event_listener = util_remove_global_event_listener;
  util->add_key_event_listener = util_add_key_event_listener;
  util->remove_key_event_listener = util_remove_key_event_listener;
}

// The bridge's complaints about a missing bus are not ours to print: without
// one, the program runs silently as before.
void quiet_log(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

}  // namespace

AccessBridge::AccessBridge(AccessHost& host, std::string app_name) : mirror_(host, std::move(app_name)) {}

std::unique_ptr<AccessBridge> AccessBridge::start(AccessHost& host, std::string app_name) {
  if (g_mirror) return nullptr;  // one per process
  if (const char* off = std::getenv("NO_AT_BRIDGE"); off && std::strcmp(off, "1") == 0) return nullptr;
  std::unique_ptr<AccessBridge> bridge(new AccessBridge(host, std::move(app_name)));
  g_mirror = &bridge->mirror_;
  install_util();
  GLogFunc previous = g_log_set_default_handler(quiet_log, nullptr);
  int status = atk_bridge_adaptor_init(nullptr, nullptr);
  g_log_set_default_handler(previous, nullptr);
  if (status != 0) {
    g_mirror = nullptr;
    return nullptr;
  }
  bridge->last_busy_ = std::chrono::steady_clock::now();
  return bridge;
}

AccessBridge::~AccessBridge() {
  atk_bridge_adaptor_cleanup();
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  g_mirror = nullptr;
}

bool AccessBridge::pump() {
  int dispatched = 0;
  while (dispatched < kMaxDispatch && g_main_context_iteration(nullptr, FALSE)) ++dispatched;
  if (dispatched > 0) last_busy_ = std::chrono::steady_clock::now();
  return dispatched > 0;
}

std::chrono::milliseconds AccessBridge::wait_bound() const {
  return std::chrono::steady_clock::now() - last_busy_ < kBusySpan ? kFastTick : kSlowTick;
}

}  // namespace orvo
