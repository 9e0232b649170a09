// Desktop settings: what the desktop says about motion and the size of its
// interface, turned into the window's reduced-motion switch and interface
// scale.
//
// The values come from the GNOME interface settings (GSettings schema
// "org.gnome.desktop.interface", keys "enable-animations" and
// "text-scaling-factor"), when that schema is installed, and from the
// GDK_SCALE environment convention (a whole window scale); a missing
// schema, key or variable, or a value that is no number, leaves its default
// silently (motion on, scale 1). desktop_settings_from turns the values
// found into settings and is pure.
//
// DesktopSettingsWatch reads the settings once when it starts and then
// follows the desktop's change notices on a thread of its own
// ("orvo-desktop", a GLib main loop on a context of its own): the main
// thread takes each change with take_change; the callback given at start is
// called on that thread after each change (the window wakes its loop with
// it) and must be safe to call from any thread. Dropping the watch stops
// and joins the thread. Nothing fails: without the schema there is nothing
// to follow and the thread ends once it has looked.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orvo {

// The window's share of the desktop's settings.
struct DesktopSettings {
  bool reduced_motion = false;
  double ui_scale = 1.0;
  friend bool operator==(const DesktopSettings&, const DesktopSettings&) = default;
};

// What was found; each value is absent when the desktop does not say.
struct DesktopValues {
  std::optional<bool> enable_animations;
  std::optional<double> text_scaling_factor;
  std::optional<std::string> gdk_scale;  // the environment variable's text
};

// The interface scale stays within what the grid's zoom can follow.
inline constexpr double kMinDesktopScale = 0.5;
inline constexpr double kMaxDesktopScale = 4.0;

// Reduced motion when animations are off; the scale is the text scaling
// factor (a positive finite number) times GDK_SCALE (a positive whole
// number), kept to kMinDesktopScale ..= kMaxDesktopScale.
DesktopSettings desktop_settings_from(const DesktopValues& values);

class DesktopSettingsWatch {
 public:
  // `schema_dir`: look the schema up in that directory of compiled schemas
  // instead of the system's (tests). `gdk_scale`: the GDK_SCALE text, when
  // the caller read it.
  static std::unique_ptr<DesktopSettingsWatch> start(std::function<void()> on_change,
                                                     std::optional<std::string> gdk_scale,
                                                     std::optional<std::string> schema_dir = std::nullopt);
  virtual ~DesktopSettingsWatch() = default;

  // The settings now.
  virtual DesktopSettings current() const = 0;
  // The settings when they changed since the last call, else nothing.
  virtual std::optional<DesktopSettings> take_change() = 0;
};

}  // namespace orvo
