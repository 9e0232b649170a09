// The desktop chooser against a portal of our own on a private session bus:
// the request carries the title, accept label, suggested name and filters,
// and the Response signal's answer comes back as a path or a cancellation.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "runtime/portal/file_chooser.h"

namespace orvo::portal {
namespace {

// Introspection for the two methods the fake serves. Each takes the parent window, the title and
// an options vardict, and answers a request object path: the same "(ss@a{sv})" shape the chooser
// sends and the "(o)" reply it expects.
constexpr const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.portal.FileChooser">
    <method name="OpenFile"><arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
    <method name="SaveFile"><arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
  </interface>
</node>)";

// What the fake portal saw of the last request.
struct Seen {
  // on_call fills these from one call. A field stays empty when its option was absent; for
  // example, current_name is empty for an OpenFile request.
  std::string method;
  std::string title;
  std::string accept_label;
  std::string current_name;
  std::string filters;  // the filters variant printed
};

// A FileChooser portal on its own thread: OpenFile answers a file URI,
// SaveFile answers "cancelled".
class FakePortal {
 public:
  // Starts the portal thread and blocks until run() reports whether connecting, registering the
  // object and claiming the name all worked. The future's get() also makes context_ and loop_,
  // written on that thread, visible here.
  explicit FakePortal(std::string address) : address_(std::move(address)) {
    std::promise<bool> ready;
    auto started = ready.get_future();
    thread_ = std::thread([this, ready = std::move(ready)]() mutable { run(ready); });
    ok_ = started.get();
  }
  // The quit has to run on the portal thread's own context, so it is posted there through
  // g_main_context_invoke. When setup failed, loop_ stays null and run() has already returned, so
  // join() alone is enough.
  ~FakePortal() {
    if (loop_) g_main_context_invoke(context_, [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      }, loop_);
    thread_.join();
  }
  bool ok() const { return ok_; }
  // Returns a copy under the lock, because on_call writes seen_ on the portal thread.
  Seen seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  // The private context is pushed as thread default before registering, so incoming method calls
  // dispatch to this thread's loop. The connection joins the bus at the given address as a bus
  // client, serves the chooser interface at the portal path, and claims the well-known portal name
  // the chooser calls.
  void run(std::promise<bool>& ready) {
    context_ = g_main_context_new();
    g_main_context_push_thread_default(context_);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable = {&FakePortal::on_call, nullptr, nullptr, {}};
    bool ok = bus && info &&
              g_dbus_connection_register_object(bus, "/org/freedesktop/portal/desktop", info->interfaces[0], &vtable,
                                                this, nullptr, nullptr) > 0;
    if (ok) {
      GVariant* owned = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                    "org.freedesktop.DBus", "RequestName",
                                                    g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u),
                                                    G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
      ok = owned != nullptr;
      if (owned) g_variant_unref(owned);
    }
    if (ok) loop_ = g_main_loop_new(context_, FALSE);
    // The promise is set on every path before the loop starts, so the constructor never waits
    // forever. On failure, run() goes straight on to cleanup.
    ready.set_value(ok);
    if (ok) g_main_loop_run(loop_);
    if (loop_) g_main_loop_unref(loop_);
    if (info) g_dbus_node_info_unref(info);
    if (bus) {
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

  // Records the request, replies with the request handle, and then emits Response on that handle
  // at once. The chooser subscribes before it calls, so a signal that arrives this early is still
  // delivered.
  static void on_call(GDBusConnection* bus, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakePortal*>(data);
    const gchar* title = nullptr;
    GVariant* options = nullptr;
    // The parent window is skipped with nullptr. The title is borrowed from parameters, and
    // options is a new reference that is dropped after use.
    g_variant_get(parameters, "(&s&s@a{sv})", nullptr, &title, &options);
    Seen seen;
    seen.method = method;
    seen.title = title;
    const gchar* text = nullptr;
    if (g_variant_lookup(options, "accept_label", "&s", &text)) seen.accept_label = text;
    if (g_variant_lookup(options, "current_name", "&s", &text)) seen.current_name = text;
    if (GVariant* filters = g_variant_lookup_value(options, "filters", nullptr)) {
      gchar* printed = g_variant_print(filters, FALSE);
      seen.filters = printed;
      g_free(printed);
      g_variant_unref(filters);
    }
    const gchar* token = "none";
    g_variant_lookup(options, "handle_token", "&s", &token);
    // Builds the handle the same way the portal names requests: the caller's unique name without
    // its leading ':' and with each '.' turned into '_', then the handle token. For example,
    // ":1.42" with token "t" gives ".../request/1_42/t", which must match the path the chooser
    // subscribed to.
    std::string name = sender + 1;
    for (char& c : name)
      if (c == '.') c = '_';
    const std::string handle = "/org/freedesktop/portal/desktop/request/" + name + "/" + token;
    g_variant_unref(options);
    {
      std::lock_guard lock(self->mutex_);
      self->seen_ = seen;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", handle.c_str()));

    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    // SaveFile keeps response 1, which the chooser reads as a cancellation. OpenFile answers 0
    // with one URI whose %20 and %22 escapes the chooser must decode into the path the test
    // checks.
    guint32 response = 1;
    if (seen.method == "OpenFile") {
      const gchar* uris[] = {"file:///tmp/picked%20%22name%22.csv", nullptr};
      g_variant_builder_add(&results, "{sv}", "uris", g_variant_new_strv(uris, -1));
      response = 0;
    }
    // The signal is addressed to the caller alone, on the handle path just returned.
    g_dbus_connection_emit_signal(bus, sender, handle.c_str(), "org.freedesktop.portal.Request", "Response",
                                  g_variant_new("(u@a{sv})", response, g_variant_builder_end(&results)), nullptr);
  }

  std::string address_;
  std::thread thread_;
  bool ok_ = false;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::mutex mutex_;
  Seen seen_;
};

TEST(PortalChooser, AsksThePortalAndReadsItsResponse) {
  gchar* daemon = g_find_program_in_path("dbus-daemon");
  // The private bus needs a dbus-daemon binary. Without one, the test is skipped rather than
  // failed.
  if (!daemon) GTEST_SKIP() << "dbus-daemon is not installed: no private session bus to test against";
  g_free(daemon);
  // g_test_dbus_up starts a private daemon and points DBUS_SESSION_BUS_ADDRESS at it, so the
  // chooser's session bus lookup reaches the fake and not a desktop portal.
  GTestDBus* bus = g_test_dbus_new(G_TEST_DBUS_NONE);
  g_test_dbus_up(bus);
  {
    // The portal lives in an inner block so its thread quits and its connection closes before the
    // bus goes down.
    FakePortal portal(g_test_dbus_get_bus_address(bus));
    ASSERT_TRUE(portal.ok());
    auto chooser = system_file_chooser();

    PickAnswer opened = chooser->pick(PickRequest::open("Import spreadsheet", "Import")
                                          .filter(FileFilter::make("CSV").glob("*.csv"))
                                          .all_files());
    ASSERT_TRUE(std::holds_alternative<PickedPath>(opened));
    EXPECT_EQ(std::get<PickedPath>(opened).path, "/tmp/picked \"name\".csv");
    Seen seen = portal.seen();
    EXPECT_EQ(seen.method, "OpenFile");
    EXPECT_EQ(seen.title, "Import spreadsheet");
    EXPECT_EQ(seen.accept_label, "Import");
    // all_files() appends an "All files" filter with the glob "*" after the request's own filters.
    // Each glob travels with kind 0.
    EXPECT_EQ(seen.filters, "[('CSV', [(0, '*.csv')]), ('All files', [(0, '*')])]");

    PickAnswer saved = chooser->pick(PickRequest::save("Export spreadsheet", "Export", "Budget.xlsx")
                                         .filter(FileFilter::make("Excel workbook").glob("*.xlsx")));
    // The fake answers SaveFile with response 1, which must come back as PickCancelled and not as
    // a failure.
    EXPECT_TRUE(std::holds_alternative<PickCancelled>(saved));
    seen = portal.seen();
    EXPECT_EQ(seen.method, "SaveFile");
    // current_name is sent only in save mode, carrying the suggested name.
    EXPECT_EQ(seen.current_name, "Budget.xlsx");
  }
  g_test_dbus_down(bus);
  g_object_unref(bus);
}

}  // namespace
}  // namespace orvo::portal
