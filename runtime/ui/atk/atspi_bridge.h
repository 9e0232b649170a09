// AccessBridge: the application's accessibility tree on the desktop's
// accessibility bus (AT-SPI), for screen readers and other assistive tools.
//
// start() hands ATK our own root object (an AccessMirror) and initialises the
// atk-bridge, which registers the application with the bus's registry. The
// bridge talks over D-Bus from the default GLib main context, which the
// window pumps from its own loop (pump()), so no second UI thread is needed;
// while a reader has been busy lately the loop wakes on a short tick
// (wait_bound()) to answer it promptly, else on a slower one.
//
// Without an accessibility bus (none running, NO_AT_BRIDGE=1, the bridge
// refusing), start() answers nothing and says nothing: the program runs as
// before. One bridge per process; main thread only.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "runtime/ui/atk/atspi_tree.h"

namespace orvo {

class AccessBridge {
 public:
  static std::unique_ptr<AccessBridge> start(AccessHost& host, std::string app_name);
  ~AccessBridge();
  AccessBridge(const AccessBridge&) = delete;
  AccessBridge& operator=(const AccessBridge&) = delete;

  // Dispatches what the bus has for us; answers whether anything was dispatched.
  bool pump();
  // The longest the loop may sleep before pumping again.
  std::chrono::milliseconds wait_bound() const;
  // After a frame that painted: the exposed objects follow the application's tree.
  void refresh(const AccessNode& tree) { mirror_.update(tree); }
  // The window gained or lost the keyboard focus.
  void set_active(bool active) { mirror_.set_active(active); }
  AccessMirror& mirror() { return mirror_; }

 private:
  AccessBridge(AccessHost& host, std::string app_name);
  AccessMirror mirror_;
  std::chrono::steady_clock::time_point last_busy_{};
};

}  // namespace orvo
