// The desktop's file chooser: the xdg-desktop-portal FileChooser interface on
// the session bus, else zenity, else a failure that says why.
//
// The portal answers through a Request object's Response signal. Its path is
// known in advance from our unique bus name and a handle token of our own,
// so the subscription is made before the call and no answer can slip by.
// Each pick runs its own GMainContext on the calling thread; nothing is
// shared between picks.
#include <gio/gio.h>
#include <sys/wait.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "runtime/portal/file_chooser.h"

namespace orvo::portal {
namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kChooserInterface = "org.freedesktop.portal.FileChooser";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";

// Owns one GLib reference or allocation.
template <class T, void (*Free)(T*)>
struct GOwned {
  T* ptr = nullptr;
  GOwned() = default;
  explicit GOwned(T* p) : ptr(p) {}
  GOwned(const GOwned&) = delete;
  GOwned& operator=(const GOwned&) = delete;
  ~GOwned() {
    if (ptr) Free(ptr);
  }
};
void unref_object(GObject* object) { g_object_unref(object); }
using OwnedError = GOwned<GError, g_error_free>;
using OwnedVariant = GOwned<GVariant, g_variant_unref>;
using OwnedContext = GOwned<GMainContext, g_main_context_unref>;
using OwnedLoop = GOwned<GMainLoop, g_main_loop_unref>;

std::string error_text(const GError* error) { return error && error->message ? error->message : "unknown error"; }

// Not a portal to talk to: the bus is missing, or nobody implements the
// interface. Any other error is the portal's own answer.
bool portal_absent(const GError* error) {
  if (!error) return false;
  if (error->domain != G_DBUS_ERROR && error->domain != G_IO_ERROR) return false;
  if (error->domain == G_IO_ERROR) return true;
  switch (error->code) {
    case G_DBUS_ERROR_SERVICE_UNKNOWN:
    case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
    case G_DBUS_ERROR_UNKNOWN_METHOD:
    case G_DBUS_ERROR_UNKNOWN_INTERFACE:
    case G_DBUS_ERROR_UNKNOWN_OBJECT:
    case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
    case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
    case G_DBUS_ERROR_NO_SERVER:
    case G_DBUS_ERROR_FILE_NOT_FOUND:
      return true;
    default:
      return false;
  }
}

GVariant* filter_variant(const FileFilter& filter) {
  GVariantBuilder patterns;
  g_variant_builder_init(&patterns, G_VARIANT_TYPE("a(us)"));
  for (const std::string& glob : filter.globs) g_variant_builder_add(&patterns, "(us)", 0u, glob.c_str());
  return g_variant_new("(s@a(us))", filter.label.c_str(), g_variant_builder_end(&patterns));
}

GVariant* portal_options(const PickRequest& request, const std::string& token) {
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "accept_label", g_variant_new_string(request.accept_label.c_str()));
  g_variant_builder_add(&options, "{sv}", "modal", g_variant_new_boolean(TRUE));
  if (request.mode == PickMode::Save && !request.suggested_name.empty())
    g_variant_builder_add(&options, "{sv}", "current_name", g_variant_new_string(request.suggested_name.c_str()));
  std::vector<FileFilter> filters = request.filters;
  if (request.all_files_choice) filters.push_back(FileFilter::make("All files").glob("*"));
  if (!filters.empty()) {
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa(us))"));
    for (const FileFilter& filter : filters) g_variant_builder_add_value(&list, filter_variant(filter));
    g_variant_builder_add(&options, "{sv}", "filters", g_variant_builder_end(&list));
    g_variant_builder_add(&options, "{sv}", "current_filter", filter_variant(filters.front()));
  }
  return g_variant_builder_end(&options);
}

struct ResponseWait {
  GMainLoop* loop = nullptr;
  std::optional<PickAnswer> answer;
};

void on_response(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                 gpointer data) {
  auto* wait = static_cast<ResponseWait*>(data);
  guint32 response = 2;
  GVariant* results = nullptr;
  g_variant_get(parameters, "(u@a{sv})", &response, &results);
  OwnedVariant owned_results(results);
  if (response == 1) {
    wait->answer = PickCancelled{};
  } else if (response != 0) {
    wait->answer = PickFailed{"the file chooser portal ended the request"};
  } else {
    const gchar** uris = nullptr;
    if (g_variant_lookup(results, "uris", "^a&s", &uris) && uris && uris[0]) {
      GError* error = nullptr;
      gchar* path = g_filename_from_uri(uris[0], nullptr, &error);
      OwnedError owned_error(error);
      if (path) wait->answer = PickedPath{path};
      else wait->answer = PickFailed{"the chosen location is not a local file: " + error_text(error)};
      g_free(path);
    } else {
      wait->answer = PickFailed{"the file chooser portal returned no file"};
    }
    g_free(uris);
  }
  g_main_loop_quit(wait->loop);
}

// The portal's answer, or nothing when there is no portal to ask.
std::optional<PickAnswer> pick_with_portal(const PickRequest& request) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  OwnedError bus_error(error);
  if (!bus) return std::nullopt;
  GOwned<GObject, unref_object> owned_bus(G_OBJECT(bus));

  // Unique per request without shared state: 64 random bits.
  const std::string token = "orvo_" + std::to_string(g_random_int()) + "_" + std::to_string(g_random_int());
  std::string sender = g_dbus_connection_get_unique_name(bus) ? g_dbus_connection_get_unique_name(bus) + 1 : "";
  for (char& c : sender)
    if (c == '.') c = '_';
  const std::string handle = std::string(kPortalPath) + "/request/" + sender + "/" + token;

  ResponseWait wait;
  OwnedLoop loop(g_main_loop_new(g_main_context_get_thread_default(), FALSE));
  wait.loop = loop.ptr;
  guint subscription = g_dbus_connection_signal_subscribe(bus, kPortalName, kRequestInterface, "Response",
                                                          handle.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                          on_response, &wait, nullptr);

  const char* method = request.mode == PickMode::Save ? "SaveFile" : "OpenFile";
  GVariant* reply = g_dbus_connection_call_sync(
      bus, kPortalName, kPortalPath, kChooserInterface, method,
      g_variant_new("(ss@a{sv})", "", request.title.c_str(), portal_options(request, token)),
      G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, G_MAXINT, nullptr, &error);
  OwnedError call_error(error);
  OwnedVariant owned_reply(reply);
  std::optional<PickAnswer> answer;
  if (!reply) {
    if (!portal_absent(error)) answer = PickFailed{error_text(error)};
  } else {
    g_main_loop_run(loop.ptr);
    answer = std::move(wait.answer);
  }
  g_dbus_connection_signal_unsubscribe(bus, subscription);
  return answer;
}

// zenity's standard error without GLib's informational lines: GTK prints
// "Gtk-Message: ... GtkDialog mapped without a transient parent" on every
// dialog a user merely closes, while "cannot open display" and other
// failures come as warnings or plain text.
std::string zenity_complaints(std::string_view diagnostics) {
  std::string kept;
  while (!diagnostics.empty()) {
    const std::size_t end = diagnostics.find('\n');
    std::string_view line = diagnostics.substr(0, end);
    diagnostics = end == std::string_view::npos ? std::string_view() : diagnostics.substr(end + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (line.empty() || line.find("-Message: ") != std::string_view::npos) continue;
    if (!kept.empty()) kept += '\n';
    kept += line;
  }
  return kept;
}

// zenity's answer, or nothing when zenity is not installed. Exit 1 is both
// the user's Cancel and zenity's own failure (no display, say): only an exit
// 1 with nothing to complain about is a cancel.
std::optional<PickAnswer> pick_with_zenity(const PickRequest& request) {
  std::vector<std::string> args = zenity_arguments(request);
  std::vector<gchar*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint status = 0;
  GError* error = nullptr;
  const gboolean spawned = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out,
                                        &err, &status, &error);
  OwnedError spawn_error(error);
  std::string output = out ? out : "";
  std::string diagnostics = err ? err : "";
  g_free(out);
  g_free(err);
  if (!spawned) {
    if (error && error->domain == G_SPAWN_ERROR && error->code == G_SPAWN_ERROR_NOENT) return std::nullopt;
    return PickFailed{"could not run zenity: " + error_text(error)};
  }
  const std::string complaints = zenity_complaints(diagnostics);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 1 && complaints.empty()) return PickCancelled{};
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::string why = complaints.empty() ? std::string("zenity failed") : "zenity failed: " + complaints;
    if (WIFEXITED(status)) why += " (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
    else if (WIFSIGNALED(status)) why += " (ended by signal " + std::to_string(WTERMSIG(status)) + ")";
    return PickFailed{std::move(why)};
  }
  // zenity ends the path with one newline; the path itself may hold others.
  if (!output.empty() && output.back() == '\n') output.pop_back();
  if (output.empty()) return PickCancelled{};
  return PickedPath{std::move(output)};
}

class SystemFileChooser final : public FileChooser {
 public:
  PickAnswer pick(const PickRequest& request) const override {
    OwnedContext context(g_main_context_new());
    g_main_context_push_thread_default(context.ptr);
    std::optional<PickAnswer> answer = pick_with_portal(request);
    g_main_context_pop_thread_default(context.ptr);
    if (answer) return std::move(*answer);
    if (std::optional<PickAnswer> fallback = pick_with_zenity(request)) return std::move(*fallback);
    return PickFailed{"no file chooser is available (neither the desktop portal nor zenity answered)"};
  }
};

}  // namespace

std::shared_ptr<const FileChooser> system_file_chooser() { return std::make_shared<SystemFileChooser>(); }

}  // namespace orvo::portal
