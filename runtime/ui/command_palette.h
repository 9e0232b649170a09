// The command palette's state: the list of entries the application pushes
// (one per action of its flattened resource tree), the user's filter text,
// the highlighted row, and the request the user chose, which the runtime
// takes once and performs.
//
// An entry keeps what the palette shows and what it hands back (resource
// id, action id and the text argument), never the action itself: the
// runtime asks the application's resources again when it performs the
// request. Choosing an entry that takes an argument first shows the
// argument prompt (prefilled with the entry's argument); Enter there makes
// the request. The palette draws itself into a rectangle its owner places
// (desired_size gives the size it wants) and remembers the rows it drew, so
// a press hits what was last drawn. Plain value owned by the application;
// main thread. Nothing fails: choosing outside the visible rows does nothing.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/actions/resource.h"
#include "runtime/draw/scene.h"
#include "runtime/draw/text_renderer.h"
#include "runtime/draw/theme.h"
#include "runtime/ui/ui_records.h"

namespace orvo {

struct CommandEntry {
  std::string resource_id;
  std::string resource_label;
  std::string action_id;
  std::string label;
  OperationKind kind = OperationKind::Document;
  std::optional<ActionParameter> parameter;
  bool destructive = false;
  // The text the user typed for the parameter (prefilled by the application).
  std::string argument;

  static CommandEntry from_flat_action(const FlatAction& flat);

  // The arguments the chosen entry is performed with: the argument under the
  // parameter's key; an optional parameter left empty is not passed.
  ActionArgs args() const;
};

class CommandPalette {
 public:
  // Empty and closed.
  static CommandPalette commands() { return CommandPalette(); }

  void clear();
  void push(CommandEntry entry);
  // Shows the palette with an empty filter and the first row highlighted.
  void open();
  void close();
  bool is_open() const { return open_; }

  const std::vector<CommandEntry>& entries() const { return entries_; }
  CommandEntry* entry(std::size_t index) { return index < entries_.size() ? &entries_[index] : nullptr; }

  // Filter: every white-space separated word of the query occurs in the
  // entry's label or its resource's label, ignoring ASCII case.
  void set_query(std::string query);
  const std::string& query() const { return query_; }
  // Indices into entries() of the rows shown, in push order.
  std::vector<std::size_t> visible() const;
  std::size_t highlighted() const { return highlighted_; }
  void move_highlight(int delta);

  // Chooses the visible row `row`: records its request and closes. False
  // when there is no such row.
  bool choose(std::size_t row);
  bool choose_highlighted() { return choose(highlighted_); }
  // The chosen request, once; empty afterwards.
  std::optional<PaletteRequest> take_request();

  // Opens the argument prompt of one entry, its text prefilled.
  void open_action_argument(CommandEntry entry);
  // The entry whose argument is being asked for, if any.
  const CommandEntry* argument_entry() const { return argument_ ? &*argument_ : nullptr; }

  // Keys and typed text while open: Escape closes (or leaves the prompt),
  // Enter chooses, the arrows move the highlight, Backspace and typing edit
  // the filter or the argument. Answers whether the event was taken.
  bool handle(const InputEvent& event);
  // A press at `at`: a drawn row chooses itself; outside `panel` closes.
  void press(Point at, const Rect& panel);

  // The panel's size for a content area of `available`: at most 10 rows.
  Size desired_size(const Theme& theme, Size available) const;
  void draw(Scene& scene, TextRenderer& text, const Theme& theme, const Rect& panel);

  // The control bindings of the open palette: its keys.
  std::vector<ControlBinding> control_action_bindings() const;

 private:
  std::vector<CommandEntry> entries_;
  std::string query_;
  std::size_t highlighted_ = 0;
  bool open_ = false;
  std::optional<PaletteRequest> request_;
  std::optional<CommandEntry> argument_;
  std::size_t first_row_ = 0;  // the first visible row drawn
  std::vector<std::pair<Rect, std::size_t>> row_rects_;  // drawn rows: rectangle, visible row
};

inline constexpr std::size_t kPaletteRows = 10;

}  // namespace orvo
