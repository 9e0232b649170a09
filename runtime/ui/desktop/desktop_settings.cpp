/*
 * Reads the GNOME interface settings through GSettings and keeps the window's derived settings
 * current as the desktop changes them. start builds a GioWatch that holds the GDK_SCALE text, and
 * its run spawns a thread. That thread pushes a private GLib context, builds an InterfaceSettings
 * there, stores a first reading and wakes run through ready_ and started_; start returns only
 * after that. While the schema is present, the thread runs a main loop whose "changed" signals
 * call reread. values_, current_ and changed_ are shared with the caller's thread under mutex_,
 * and the destructor quits the loop and joins the thread.
 */
#include "runtime/ui/desktop/desktop_settings.h"

#include <gio/gio.h>
#include <pthread.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace orvo {

namespace {

constexpr const char* kInterfaceSchema = "org.gnome.desktop.interface";
constexpr const char* kAnimationsKey = "enable-animations";
constexpr const char* kTextScaleKey = "text-scaling-factor";

// Accepts only a whole, positive decimal with nothing after it. "2" gives 2.0, while "1.5" stops
// at the dot, "-2" fails for an unsigned target, and "" and "0" are refused; each refusal gives no
// value.
std::optional<double> whole_scale(const std::string& text) {
  unsigned value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value == 0) return std::nullopt;
  return static_cast<double>(value);
}

// The key's value when the schema has that key with that type.
bool has_key(GSettingsSchema* schema, const char* key, const GVariantType* type) {
  // True only when the key exists with exactly that type, so a key declared with another type
  // counts as missing and its value stays absent; the key reference is released either way.
  if (!g_settings_schema_has_key(schema, key)) return false;
  GSettingsSchemaKey* found = g_settings_schema_get_key(schema, key);
  const bool typed = g_variant_type_equal(g_settings_schema_key_get_value_type(found), type);
  g_settings_schema_key_unref(found);
  return typed;
}

// The GSettings side: lives on the watch's thread, where its change notices
// are delivered.
struct InterfaceSettings {
  GSettings* settings = nullptr;
  bool animations = false;
  bool text_scale = false;

  // Looks the schema up; a missing one leaves `settings` null.
  explicit InterfaceSettings(const std::optional<std::string>& schema_dir) {
    GSettingsSchemaSource* source = nullptr;
    if (schema_dir) {
      // The null parent and error pointer mean a directory that is missing or holds no compiled
      // schemas gives a null source, which leaves settings null.
      source = g_settings_schema_source_new_from_directory(schema_dir->c_str(), nullptr, FALSE, nullptr);
    } else if (GSettingsSchemaSource* system = g_settings_schema_source_get_default()) {
      // The default source is borrowed, so it is referenced here; one unref after the lookup then
      // suits both branches.
      source = g_settings_schema_source_ref(system);
    }
    if (!source) return;
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, kInterfaceSchema, TRUE);
    g_settings_schema_source_unref(source);
    if (!schema) return;
    animations = has_key(schema, kAnimationsKey, G_VARIANT_TYPE_BOOLEAN);
    text_scale = has_key(schema, kTextScaleKey, G_VARIANT_TYPE_DOUBLE);
    // The GSettings object is made only when at least one key is usable; otherwise settings stays
    // null and the watch thread ends after its first reading.
    if (animations || text_scale) settings = g_settings_new_full(schema, nullptr, nullptr);
    g_settings_schema_unref(schema);
  }
  ~InterfaceSettings() {
    if (settings) g_object_unref(settings);
  }
  InterfaceSettings(const InterfaceSettings&) = delete;
  InterfaceSettings& operator=(const InterfaceSettings&) = delete;

  // Overwrites only the keys the schema offers, so a key it lacks keeps whatever values already
  // held, which starts out absent.
  void read(DesktopValues& values) const {
    if (!settings) return;
    if (animations) values.enable_animations = g_settings_get_boolean(settings, kAnimationsKey) != FALSE;
    if (text_scale) values.text_scaling_factor = g_settings_get_double(settings, kTextScaleKey);
  }
};

class GioWatch final : public DesktopSettingsWatch {
 public:
  GioWatch(std::function<void()> on_change, std::optional<std::string> gdk_scale)
      : on_change_(std::move(on_change)) {
    values_.gdk_scale = std::move(gdk_scale);
    current_ = desktop_settings_from(values_);
  }

  ~GioWatch() override {
    if (!thread_.joinable()) return;
    // A source of the watch's own context, run once its loop runs: a quit
    // sent straight away could come before the loop starts and be lost.
    GSource* quit = g_idle_source_new();
    g_source_set_callback(
        quit,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_, nullptr);
    g_source_attach(quit, context_);
    g_source_unref(quit);
    // When the thread has already ended for want of the schema, the idle source never runs and the
    // join returns at once.
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  // Reads the settings on the watch's thread and waits for the first reading.
  void run(std::optional<std::string> schema_dir) {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    std::unique_lock lock(mutex_);
    thread_ = std::thread([this, dir = std::move(schema_dir)] { follow(dir); });
    // Returns only once the thread has stored its first reading, so current() right after start
    // already reflects the desktop.
    started_.wait(lock, [this] { return ready_; });
  }

  DesktopSettings current() const override {
    std::lock_guard lock(mutex_);
    return current_;
  }

  std::optional<DesktopSettings> take_change() override {
    std::lock_guard lock(mutex_);
    // The flag is cleared under the same lock, so each change is handed out once.
    if (!changed_) return std::nullopt;
    changed_ = false;
    return current_;
  }

 private:
  void follow(const std::optional<std::string>& schema_dir) {
    pthread_setname_np(pthread_self(), "orvo-desktop");
    // Pushing the context before the GSettings object is created makes its "changed" signals
    // dispatch on this context, the one loop_ runs.
    g_main_context_push_thread_default(context_);
    {
      // Scoped so the GSettings object is released on this thread before the context is popped.
      InterfaceSettings settings(schema_dir);
      {
        std::lock_guard lock(mutex_);
        settings.read(values_);
        current_ = desktop_settings_from(values_);
        ready_ = true;
      }
      started_.notify_all();
      // Without the schema there is nothing to follow: the thread ends.
      if (settings.settings) {
        // settings_ points into this frame only while the loop runs, and reread is reached only
        // from that loop's dispatch.
        settings_ = &settings;
        g_signal_connect(settings.settings, "changed", G_CALLBACK(&GioWatch::changed), this);
        g_main_loop_run(loop_);
        settings_ = nullptr;
      }
    }
    g_main_context_pop_thread_default(context_);
  }

  static void changed(GSettings*, const char*, gpointer self) { static_cast<GioWatch*>(self)->reread(); }

  // The callback runs after the lock is released, so it may call current or take_change itself. It
  // fires only when the derived settings differ: with factor 3 and GDK_SCALE "2" clamped to 4,
  // moving the factor to 2.5 gives 5, which is also clamped to 4, so no notice is raised.
  void reread() {
    bool differs = false;
    {
      std::lock_guard lock(mutex_);
      settings_->read(values_);
      const DesktopSettings now = desktop_settings_from(values_);
      differs = now != current_;
      if (differs) {
        current_ = now;
        changed_ = true;
      }
    }
    if (differs && on_change_) on_change_();
  }

  std::function<void()> on_change_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
  const InterfaceSettings* settings_ = nullptr;  // the watch thread's, while it runs
  mutable std::mutex mutex_;
  std::condition_variable started_;
  bool ready_ = false;
  DesktopValues values_;
  DesktopSettings current_;
  bool changed_ = false;
};

}  // namespace

DesktopSettings desktop_settings_from(const DesktopValues& values) {
  DesktopSettings settings;
  settings.reduced_motion = values.enable_animations == false;
  double scale = 1.0;
  if (values.text_scaling_factor && std::isfinite(*values.text_scaling_factor) && *values.text_scaling_factor > 0.0)
    scale = *values.text_scaling_factor;
  if (values.gdk_scale)
    if (std::optional<double> whole = whole_scale(*values.gdk_scale)) scale *= *whole;
  settings.ui_scale = std::clamp(scale, kMinDesktopScale, kMaxDesktopScale);
  return settings;
}

std::unique_ptr<DesktopSettingsWatch> DesktopSettingsWatch::start(std::function<void()> on_change,
                                                                  std::optional<std::string> gdk_scale,
                                                                  std::optional<std::string> schema_dir) {
  auto watch = std::make_unique<GioWatch>(std::move(on_change), std::move(gdk_scale));
  // Returns after the first reading whether or not the schema was found.
  watch->run(std::move(schema_dir));
  return watch;
}

}  // namespace orvo
