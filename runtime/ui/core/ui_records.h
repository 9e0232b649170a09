// The small records the runtime and an application exchange through the
// application interface: geometry, input events, accessibility nodes,
// operation answers and the like. Point, Rect and the Scene a frame is drawn
// into come from the drawing toolkit (runtime/draw).
//
// Plain values; geometry is in logical pixels as 64-bit floats, rectangles
// are (x0, y0, x1, y1) with a point inside when x0 <= x < x1 and y0 <= y < y1.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "runtime/actions/resource.h"
#include "runtime/draw/geometry.h"
#include "runtime/draw/scene.h"

namespace orvo {

struct WindowSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

// Input, as the event loop delivers it.
//
// Modifier bits of pointer and key events.
inline constexpr std::uint32_t kModShift = 1u << 0;
inline constexpr std::uint32_t kModCtrl = 1u << 1;
inline constexpr std::uint32_t kModAlt = 1u << 2;
inline constexpr std::uint32_t kModSuper = 1u << 3;

struct PointerEvent {
  enum class Phase : std::uint8_t { Move, Press, Release, Wheel };
  Phase phase = Phase::Move;
  Point position;           // logical pixels in the window
  std::uint8_t button = 0;  // 1 left, 2 middle, 3 right; 0 for moves and the wheel
  Point wheel;              // logical pixels to scroll, positive toward later columns and rows
  std::uint32_t modifiers = 0;
};
// A key press or release. A press carries the text it typed, when it typed
// any ("Space" types " "); a text typed without a key (an input method's
// composition) arrives as a TextEvent instead.
struct KeyEvent {
  std::string key;  // "Enter", "a", "ArrowLeft", "Space", "F2"
  bool pressed = true;
  std::uint32_t modifiers = 0;
  std::string text;
};
struct TextEvent {
  std::string text;
};
using InputEvent = std::variant<PointerEvent, KeyEvent, TextEvent>;

// What an accessibility node is to assistive tools.
enum class AccessRole : std::uint8_t {
  Application,
  Toolbar,
  TabList,
  Tab,
  Group,
  Annotation,
  Grid,
  Row,
  Cell,
  Button,
  TextField,
};

// The role's lower-case name, as script dumps print it ("tab-list").
constexpr std::string_view access_role_name(AccessRole role) {
  switch (role) {
    case AccessRole::Application: return "application";
    case AccessRole::Toolbar: return "toolbar";
    case AccessRole::TabList: return "tab-list";
    case AccessRole::Tab: return "tab";
    case AccessRole::Group: return "group";
    case AccessRole::Annotation: return "annotation";
    case AccessRole::Grid: return "grid";
    case AccessRole::Row: return "row";
    case AccessRole::Cell: return "cell";
    case AccessRole::Button: return "button";
    case AccessRole::TextField: return "text-field";
  }
  return "group";
}

// A node's numeric identity: FNV-1a 64 over the id's UTF-8 bytes followed by
// one byte 0xFF (the terminator keeps "a" + "b..." apart from "ab" + "...").
// Stable across runs and builds, so assistive tools can follow a control
// from one tree to the next.
constexpr std::uint64_t access_node_identity(std::string_view id) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  auto mix = [&hash](std::uint8_t byte) {
    hash ^= byte;
    hash *= 0x100000001b3ull;
  };
  for (char c : id) mix(static_cast<std::uint8_t>(c));
  mix(0xFF);
  return hash;
}

// One node of the accessibility tree, rebuilt by the application whenever
// the runtime asks for it.
struct AccessNode {
  AccessRole role = AccessRole::Group;
  std::string label;
  std::string description;
  std::optional<std::string> value;
  // The control id shared with control activation; empty for a node that
  // has none (and so no identity).
  std::string id;
  std::optional<Rect> bounds;
  bool focused = false;
  bool focusable = false;
  bool selected = false;
  bool busy = false;
  // One-based position among its siblings of the same kind, and their count.
  std::optional<std::uint32_t> position_in_set;
  std::optional<std::uint32_t> set_size;
  std::vector<AccessNode> children;

  std::optional<std::uint64_t> identity() const {
    if (id.empty()) return std::nullopt;
    return access_node_identity(id);
  }

  AccessNode with_children(std::vector<AccessNode> nodes) && {
    children = std::move(nodes);
    return std::move(*this);
  }
  AccessNode with_optional_value(std::optional<std::string> text) && {
    value = std::move(text);
    return std::move(*this);
  }
};

// How an assistive tool or another caller invokes a control by its id. The
// plain kinds come first, the default action ("click") before the others;
// SetValue is the one kind that carries a value.
enum class InvocationKind : std::uint8_t {
  Activate,        // the control's default action: a click, a press of its button
  Press,           // a keyboard-style press (Enter or Space on the focused control)
  Focus,           // move the keyboard focus to it
  ShowMenu,        // open its context menu
  ScrollIntoView,  // bring it into view
  SetValue,        // replace its text with the value
};

constexpr std::string_view invocation_kind_name(InvocationKind kind) {
  switch (kind) {
    case InvocationKind::Activate: return "activate";
    case InvocationKind::Press: return "press";
    case InvocationKind::Focus: return "focus";
    case InvocationKind::ShowMenu: return "show-menu";
    case InvocationKind::ScrollIntoView: return "scroll-into-view";
    case InvocationKind::SetValue: return "set-value";
  }
  return "activate";
}

constexpr std::optional<InvocationKind> invocation_kind_from_name(std::string_view name) {
  for (auto kind : {InvocationKind::Activate, InvocationKind::Press, InvocationKind::Focus, InvocationKind::ShowMenu,
                    InvocationKind::ScrollIntoView, InvocationKind::SetValue}) {
    if (invocation_kind_name(kind) == name) return kind;
  }
  return std::nullopt;
}

constexpr bool invocation_carries_value(InvocationKind kind) { return kind == InvocationKind::SetValue; }

struct ControlInvocation {
  InvocationKind kind = InvocationKind::Activate;
  std::optional<std::string> value;  // present exactly for a kind that carries one
};

struct ControlBinding {
  enum class Kind : std::uint8_t { Key, Pointer };
  Kind kind = Kind::Key;
  std::string control_id;
  std::string trigger;
};

// What the command palette hands the runtime to perform.
struct PaletteRequest {
  std::string resource_id;
  std::string action_id;
  ActionArgs args;
};

struct LabeledText {
  std::string label;
  std::string text;
};

// A request for resources: an optional scope and how deep to describe.
struct ResourceRequest {
  std::optional<std::string> scope;
  std::uint32_t depth = 1;
};

// The runtime's 16-byte identifier of a begun operation.
struct OperationId {
  std::array<std::uint8_t, 16> bytes{};
  auto operator<=>(const OperationId&) const = default;
};

struct OperationSucceeded {
  friend bool operator==(const OperationSucceeded&, const OperationSucceeded&) = default;
};
struct OperationFailed {
  std::string code;
  std::string message;
  bool flag = false;
  friend bool operator==(const OperationFailed&, const OperationFailed&) = default;
};
struct OperationCancelled {
  std::string message;
  friend bool operator==(const OperationCancelled&, const OperationCancelled&) = default;
};
using OperationOutcome = std::variant<OperationSucceeded, OperationFailed, OperationCancelled>;

// The answer to running an operation at once.
struct RunHandled {};
struct RunNotHandled {};
struct RunError {
  std::string message;
};
using RunAnswer = std::variant<RunHandled, RunNotHandled, RunError>;

// The answer to beginning an operation.
struct BeginStarted {};
struct BeginCompleted {
  std::vector<std::string> results;
};
struct BeginNotHandled {};
struct BeginFailed {
  std::string message;
};
using BeginAnswer = std::variant<BeginStarted, BeginCompleted, BeginNotHandled, BeginFailed>;

}  // namespace orvo
