// AccessMirror: the application's accessibility tree as ATK objects, which
// the atk-bridge (atspi_bridge.h) offers to assistive tools over AT-SPI.
//
// The root object is the application (named with its display name); its one
// child is the application's own tree, whose root node is the window's
// frame (an AtkWindow, active while the window has the keyboard focus). update() brings the objects in line with a new tree from
// access_tree(): children are matched to the objects already exposed by their
// numeric identity (nodes without an id by role and label), so an object
// lives as long as its node and a reader sees only what changed: names,
// descriptions, states and text of changed nodes, children added and
// removed. A tree that did not change allocates nothing.
//
// The objects answer the reader's requests through the AccessHost: a
// "click" looks its id up in the application's current tree first, so that a
// node that has vanished since (a closed menu, a deleted chart) answers
// failure and never acts on whatever holds its place now; its object stays
// alive while the reader holds it and reports itself defunct.
//
// Main thread only; the ATK objects are GObjects, used from the GLib main
// context that the window pumps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/ui/core/ui_records.h"

typedef struct _AtkObject AtkObject;

namespace orvo {

struct ObjectAccess;

// What the exposed objects need of the window that shows the application.
class AccessHost {
 public:
  virtual ~AccessHost() = default;
  // The application's tree as it stands now, not as it was last exposed.
  virtual std::optional<AccessNode> current_tree() const = 0;
  // activate_control on the application; answers whether it acted.
  virtual bool activate(std::string_view id, const ControlInvocation& invocation) = 0;
  // Input delivered as if the user had typed it; answers whether it was consumed.
  virtual bool feed(const InputEvent& event) = 0;
  // The window's top-left on the screen and its size, in device pixels, and
  // the display scale (device pixels per logical pixel).
  virtual Rect screen_frame() const = 0;
  virtual double display_scale() const = 0;
};

// What one update changed.
struct AccessUpdate {
  std::size_t created = 0;  // objects made for new nodes
  std::size_t removed = 0;  // objects of vanished nodes let go
  std::size_t changed = 0;  // kept objects whose node's content changed
  bool any() const { return created + removed + changed > 0; }
};

class AccessMirror {
 public:
  AccessMirror(AccessHost& host, std::string app_name);
  ~AccessMirror();
  AccessMirror(const AccessMirror&) = delete;
  AccessMirror& operator=(const AccessMirror&) = delete;

  // The application object (owned by the mirror; ref it to keep it).
  AtkObject* root() const;
  AccessUpdate update(const AccessNode& tree);
  // The window gained or lost the keyboard focus: the frame tells readers
  // (AtkWindow's activate and deactivate, the active state).
  void set_active(bool active);
  // The exposed object of the node with this id, if any (no reference added).
  AtkObject* find(std::string_view id) const;
  std::size_t object_count() const;

  struct Node;

 private:
  friend struct ObjectAccess;
  AccessHost& host_;
  std::unique_ptr<Node> root_;
  bool active_ = false;
};

}  // namespace orvo
