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

// One node of the accessibility tree.
struct AccessNode {
  std::string id;
  std::string role;
  std::string label;
  std::optional<std::string> value;
  Rect bounds;
  std::vector<AccessNode> children;

  AccessNode with_children(std::vector<AccessNode> nodes) && {
    children = std::move(nodes);
    return std::move(*this);
  }
  AccessNode with_optional_value(std::optional<std::string> text) && {
    value = std::move(text);
    return std::move(*this);
  }
};

// How assistive technology or a test invokes a control.
enum class ControlInvocation : std::uint8_t { Activate, SetValue, Focus };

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
