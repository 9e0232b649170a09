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

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "runtime/base/ascii.h"
#include "runtime/base/utf8.h"
#include "runtime/portal/file_chooser.h"

namespace orvo::portal {
namespace {

// kPortalName is both the destination of the call and the sender the Response subscription
// matches. kPortalPath also prefixes every request handle.
constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kChooserInterface = "org.freedesktop.portal.FileChooser";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";

// Owns one GLib reference or allocation.
template <class T, void (*Free)(T*)>
struct GOwned {
  // Frees ptr through Free when ptr is non-null. Copying is deleted so two owners never free one
  // pointer, and nothing moves ptr out, so the allocation lives until the owner's scope ends.
  T* ptr = nullptr;
  GOwned() = default;
  explicit GOwned(T* p) : ptr(p) {}
  GOwned(const GOwned&) = delete;
  GOwned& operator=(const GOwned&) = delete;
  ~GOwned() {
    if (ptr) Free(ptr);
  }
};
// A named wrapper, because g_object_unref takes a gpointer while GOwned needs a function taking
// GObject*.
void unref_object(GObject* object) { g_object_unref(object); }
using OwnedError = GOwned<GError, g_error_free>;
using OwnedVariant = GOwned<GVariant, g_variant_unref>;
using OwnedContext = GOwned<GMainContext, g_main_context_unref>;
using OwnedLoop = GOwned<GMainLoop, g_main_loop_unref>;

// Gives a readable text even when there is no error or the error has no message.
std::string error_text(const GError* error) { return error && error->message ? error->message : "unknown error"; }

// Not a portal to talk to: the bus is missing, or nobody implements the
// interface. Any other error is the portal's own answer.
bool portal_absent(const GError* error) {
  // A null error is not absence. Any G_IO_ERROR counts as absent. Of the D-Bus codes, only those
  // listed below mean nobody serves the interface; any other code makes the caller report a
  // PickFailed instead of falling back.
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

// Each glob becomes the pair (0, glob), with 0 as the pattern kind. The result is a floating
// variant that the list or option builder takes over.
GVariant* filter_variant(const FileFilter& filter) {
  GVariantBuilder patterns;
  g_variant_builder_init(&patterns, G_VARIANT_TYPE("a(us)"));
  for (const std::string& glob : filter.globs) g_variant_builder_add(&patterns, "(us)", 0u, glob.c_str());
  return g_variant_new("(s@a(us))", filter.label.c_str(), g_variant_builder_end(&patterns));
}

// handle_token lets the caller know the request path before the call. current_name goes only with
// Save and a non-empty suggestion. Filters are copied so "All files" can be appended without
// touching the request, and current_filter repeats the first filter. For example, CSV plus all
// files preselects CSV.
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

// Lives on pick_with_portal's stack; on_response fills answer and quits loop through the pointer
// given at subscription.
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
  // Quits on every branch, so the g_main_loop_run in pick_with_portal always returns once a
  // response arrives.
  g_main_loop_quit(wait->loop);
}

// The portal's answer, or nothing when there is no portal to ask.
std::optional<PickAnswer> pick_with_portal(const PickRequest& request) {
  GError* error = nullptr;
  // No session bus means no portal, so the caller goes on to zenity.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  OwnedError bus_error(error);
  if (!bus) return std::nullopt;
  GOwned<GObject, unref_object> owned_bus(G_OBJECT(bus));

  // Unique per request without shared state: 64 random bits.
  const std::string token = "orvo_" + std::to_string(g_random_int()) + "_" + std::to_string(g_random_int());
  // The unique name ":1.42" becomes "1_42". A connection with no unique name gives an empty
  // segment.
  std::string sender = g_dbus_connection_get_unique_name(bus) ? g_dbus_connection_get_unique_name(bus) + 1 : "";
  for (char& c : sender)
    if (c == '.') c = '_';
  // For example: "/org/freedesktop/portal/desktop/request/1_42/orvo_123_456".
  const std::string handle = std::string(kPortalPath) + "/request/" + sender + "/" + token;

  ResponseWait wait;
  // The loop runs on the thread-default context that pick() pushed. The subscription below
  // dispatches into the same context, so running this loop delivers on_response.
  OwnedLoop loop(g_main_loop_new(g_main_context_get_thread_default(), FALSE));
  wait.loop = loop.ptr;
  // Subscribing comes before the call, because the portal may emit Response before its reply to
  // the call is processed.
  guint subscription = g_dbus_connection_signal_subscribe(bus, kPortalName, kRequestInterface, "Response",
                                                          handle.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                          on_response, &wait, nullptr);

  const char* method = request.mode == PickMode::Save ? "SaveFile" : "OpenFile";
  // The parent window is "", meaning none. G_MAXINT is GDBus's value for no timeout on the call.
  // The floating options variant is taken over by g_variant_new.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, kPortalName, kPortalPath, kChooserInterface, method,
      g_variant_new("(ss@a{sv})", "", request.title.c_str(), portal_options(request, token)),
      G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, G_MAXINT, nullptr, &error);
  OwnedError call_error(error);
  OwnedVariant owned_reply(reply);
  std::optional<PickAnswer> answer;
  // A missing portal leaves answer empty so zenity is tried. Any other call error becomes a
  // PickFailed.
  if (!reply) {
    if (!portal_absent(error)) answer = PickFailed{error_text(error)};
  } else {
    // Blocks until on_response has set wait.answer and quit the loop.
    g_main_loop_run(loop.ptr);
    answer = std::move(wait.answer);
  }
  // The subscription is dropped before wait leaves scope, since it points at wait.
  g_dbus_connection_signal_unsubscribe(bus, subscription);
  return answer;
}

// One line of zenity's error output without GLib's log prefix:
// "(zenity:42): Gtk-WARNING **: 12:00:00.000: cannot open display: :9" reads
// "cannot open display: :9".
std::string_view log_text(std::string_view line) {
  // A leading "(prog:pid): " is cut first, then everything through the first level marker found in
  // the list's order.
  if (line.starts_with('(')) {
    if (const std::size_t end = line.find("): "); end != std::string_view::npos) line.remove_prefix(end + 3);
  }
  for (std::string_view level : {" **: ", "-Message: ", "-INFO: ", "-DEBUG: "}) {
    if (const std::size_t at = line.find(level); at != std::string_view::npos) {
      line.remove_prefix(at + level.size());
      break;
    }
  }
  // The time GLib puts first: "12:00:00.000: ".
  const std::size_t stamp = line.find(": ");
  // The cut happens only when the text before ": " is at least 8 characters of digits, ':' and
  // '.'. So "12:00:00.000: x" loses its stamp, while "Error: x" or "cannot open display: :9" stays
  // whole.
  if (stamp != std::string_view::npos && stamp >= 8 &&
      line.substr(0, stamp).find_first_not_of("0123456789:.") == std::string_view::npos)
    line.remove_prefix(stamp + 2);
  return line;
}

// A line a dialog that worked prints as well: GLib's warnings, criticals
// and notes (dconf, GTK, accessibility), Fontconfig's complaints.
bool noise(std::string_view line) {
  // A marker anywhere in the line counts. Lines from Fontconfig are matched by their start.
  for (std::string_view level : {"-WARNING **", "-CRITICAL **", "-Message: ", "-INFO: ", "-DEBUG: "})
    if (line.find(level) != std::string_view::npos) return true;
  return line.starts_with("Fontconfig ");
}

// Compared in lower case, so "Cannot open display" and "cannot open display" both count.
bool says_no_display(std::string_view line) {
  std::string lower(line);
  for (char& c : lower) c = ascii_lower(c);
  return lower.find("open display") != std::string::npos;
}

// `text` as at most `limit` characters, cut with "…"; control characters
// become spaces and bytes that are not UTF-8 become U+FFFD.
std::string one_line(std::string_view text, std::size_t limit) {
  // Counts code points first to learn whether a cut is needed. When the count exceeds limit, limit
  // - 1 are kept so the "…" still fits. For example, 10 characters with limit 5 give 4 characters
  // plus "…".
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++count) (void)next_code_point(text, i);
  const std::size_t kept = count <= limit ? count : limit - 1;
  std::string out;
  std::size_t i = 0;
  for (std::size_t n = 0; n < kept; ++n) {
    const char32_t c = next_code_point(text, i);
    // Newlines, tabs and other controls become spaces, so the text stays on one line.
    append_utf8(out, c < 0x20 || c == 0x7F ? U' ' : c);
  }
  if (kept < count) out += "…";
  return out;
}

}  // namespace

// Exit 0 gives the path, or a cancellation when the output is empty. Otherwise, stderr is scanned
// for the first no-display line and, until one is found, the first line that is not noise. Exit 1
// normally means the user cancelled, but not when the display was missing or a complaint came
// within kZenityNoDialogWithin.
PickAnswer zenity_answer(const ZenityEnd& end) {
  if (end.exited && end.code == 0) {
    // zenity ends the path with one newline; the path itself may hold others.
    std::string path = end.output;
    if (!path.empty() && path.back() == '\n') path.pop_back();
    if (path.empty()) return PickCancelled{};
    return PickedPath{std::move(path)};
  }
  std::optional<std::string_view> no_display, complaint;
  std::string_view rest = end.diagnostics;
  while (!rest.empty() && !no_display) {
    const std::size_t cut = rest.find('\n');
    std::string_view line = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (line.empty()) continue;
    if (says_no_display(line)) no_display = line;
    else if (!complaint && !noise(line)) complaint = line;
  }
  const bool no_dialog = no_display || (complaint && end.ran < kZenityNoDialogWithin);
  if (end.exited && end.code == 1 && !no_dialog) return PickCancelled{};
  const std::string how = end.exited ? " (exit status " + std::to_string(end.code) + ")"
                                     : " (ended by signal " + std::to_string(end.code) + ")";
  const std::optional<std::string_view> reason = no_display ? no_display : complaint;
  if (!reason) return PickFailed{"zenity failed" + how};
  const std::string lead = "zenity failed: ";
  // The text gets whatever is left of kChooserFailureChars after the lead and the status. "zenity
  // failed: " is 15 characters and " (exit status 1)" is 16, so the text gets the limit minus 31.
  return PickFailed{lead + one_line(log_text(*reason), kChooserFailureChars - lead.size() - how.size()) + how};
}

namespace {

// zenity's answer, or nothing when zenity is not installed.
std::optional<PickAnswer> pick_with_zenity(const PickRequest& request) {
  std::vector<std::string> args = zenity_arguments(request);
  std::vector<gchar*> argv;
  // argv points into the strings in args, which must stay alive and unmoved until g_spawn_sync
  // returns.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint status = 0;
  GError* error = nullptr;
  const auto started = std::chrono::steady_clock::now();
  // Searches PATH, captures stdout and stderr, and blocks until zenity exits. The measured time
  // feeds the no-dialog check.
  const gboolean spawned = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out,
                                        &err, &status, &error);
  ZenityEnd end;
  end.ran = std::chrono::steady_clock::now() - started;
  OwnedError spawn_error(error);
  end.output = out ? out : "";
  end.diagnostics = err ? err : "";
  g_free(out);
  g_free(err);
  if (!spawned) {
    // Only "no such file" is read as zenity not being installed, which lets the final "no file
    // chooser" message apply. Other spawn errors are reported.
    if (error && error->domain == G_SPAWN_ERROR && error->code == G_SPAWN_ERROR_NOENT) return std::nullopt;
    return PickFailed{"could not run zenity: " + error_text(error)};
  }
  end.exited = WIFEXITED(status);
  // Holds the exit status, or the signal number when zenity was killed.
  end.code = end.exited ? WEXITSTATUS(status) : WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return zenity_answer(end);
}

class SystemFileChooser final : public FileChooser {
 public:
  PickAnswer pick(const PickRequest& request) const override {
    // Each pick gets a fresh context pushed as thread default for the portal's subscription and
    // loop. It is popped before zenity runs and freed by OwnedContext on return.
    OwnedContext context(g_main_context_new());
    g_main_context_push_thread_default(context.ptr);
    std::optional<PickAnswer> answer = pick_with_portal(request);
    g_main_context_pop_thread_default(context.ptr);
    if (answer) return std::move(*answer);
    // Order: portal, then zenity, then a failure naming both.
    if (std::optional<PickAnswer> fallback = pick_with_zenity(request)) return std::move(*fallback);
    return PickFailed{"no file chooser is available (neither the desktop portal nor zenity answered)"};
  }
};

}  // namespace

// Each call makes a new instance; the chooser keeps no state between picks.
std::shared_ptr<const FileChooser> system_file_chooser() { return std::make_shared<SystemFileChooser>(); }

}  // namespace orvo::portal
