// The command palette's state: the list of entries the application pushes
// (one per action of its flattened resource tree), the field the user types
// the filter into, the matches of the application's search providers for
// that text (listed below the commands), the highlighted row, and the
// request the user chose, which the runtime takes once and performs.
//
// An entry keeps what the palette shows and what it hands back (resource
// id, action id and the text argument), never the action itself: the
// runtime asks the application's resources again when it performs the
// request. A search match hands back its target address as the request,
// which the runtime resolves through the providers. Choosing an entry that
// takes an argument first shows the argument prompt, a text field holding
// the entry's argument all selected (so typing replaces it); Enter there
// makes the request. Both fields edit as the toolkit's TextInput does. The
// palette is laid out in a rectangle its owner places (desired_size gives
// the size it wants) before each frame is drawn and keeps the rows it laid
// out, so a press hits what was last drawn; drawing changes nothing. Plain value owned by the application; main thread
// (the providers are asked on it). Nothing fails: choosing outside the
// visible rows does nothing.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/actions/resource.h"
#include "runtime/draw/scene.h"
#include "runtime/draw/text_renderer.h"
#include "runtime/draw/theme.h"
#include "runtime/ui/search/search_provider.h"
#include "runtime/ui/core/text_input.h"
#include "runtime/ui/core/text_selection.h"
#include "runtime/ui/core/ui_records.h"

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

  // Drops the entries, the typed text and the search matches.
  void clear();
  void push(CommandEntry entry);
  // The providers searched for the typed text (none by default).
  void set_search(std::vector<std::shared_ptr<const SearchProvider>> providers);
  // Shows the palette with an empty filter and the first row highlighted.
  void open();
  void close();
  bool is_open() const { return open_; }

  const std::vector<CommandEntry>& entries() const { return entries_; }
  CommandEntry* entry(std::size_t index) { return index < entries_.size() ? &entries_[index] : nullptr; }

  // Filter: every white-space separated word of the query occurs in the
  // entry's label or its resource's label, ignoring ASCII case. Setting it
  // also searches the providers for it (nothing for a blank query).
  void set_query(std::string query);
  const std::string& query() const { return query_.text(); }
  // Indices into entries() of the command rows shown, in push order.
  std::vector<std::size_t> visible() const;
  // The providers' matches for the query, shown after the command rows.
  const std::vector<SearchResult>& results() const { return results_; }
  // Command rows and then match rows.
  std::size_t row_count() const { return visible().size() + results_.size(); }
  std::size_t highlighted() const { return highlighted_; }
  void move_highlight(int delta);

  // Chooses row `row` (a command, or a match after the commands): records
  // its request and closes. False when there is no such row.
  bool choose(std::size_t row);
  bool choose_highlighted() { return choose(highlighted_); }
  // The chosen request, once; empty afterwards.
  std::optional<PaletteRequest> take_request();

  // Opens the argument prompt of one entry, its text prefilled and selected.
  void open_action_argument(CommandEntry entry);
  // The entry whose argument is being asked for, if any.
  const CommandEntry* argument_entry() const { return argument_ ? &*argument_ : nullptr; }
  // The field being typed in: the argument's while prompting, else the filter's.
  const TextInput& field() const { return argument_ ? *argument_field_ : query_; }

  // Keys and typed text while open: Escape closes (or leaves the prompt),
  // Enter chooses, the arrows move the highlight, and the rest edits the
  // field (Ctrl+V pastes from `clipboard` when one is given). Answers
  // whether the event was taken.
  bool handle(const InputEvent& event, text_selection::Clipboard* clipboard = nullptr);
  // A primary press: in the field it places the caret (Shift extends), on a
  // drawn row it chooses that row, outside `panel` it closes.
  void press(const PointerEvent& press, const Rect& panel);

  // The panel's size for a content area of `available`: at most 10 rows.
  Size desired_size(const Theme& theme, Size available) const;
  // The field and the visible rows inside `panel`, for the frame about to be drawn.
  void layout(TextRenderer& text, const Theme& theme, const Rect& panel);
  // The panel as laid out.
  void draw(Scene& scene, TextRenderer& text, const Theme& theme) const;

  // The control bindings of the open palette: its keys.
  std::vector<ControlBinding> control_action_bindings() const;

 private:
  TextInput& active_field() { return argument_ ? *argument_field_ : query_; }
  void search();
  // After the filter text changed: the matches again, the first row highlighted.
  void refilter();
  // Enter on the list, or a press on row `row`: a command with a parameter
  // opens its prompt, anything else is chosen.
  void activate(std::size_t row);

  std::vector<CommandEntry> entries_;
  std::vector<std::shared_ptr<const SearchProvider>> providers_;
  TextInput query_{"command_palette_query", {}};
  std::vector<SearchResult> results_;
  std::size_t highlighted_ = 0;
  bool open_ = false;
  std::optional<PaletteRequest> request_;
  std::optional<CommandEntry> argument_;
  std::optional<TextInput> argument_field_;  // present exactly while argument_ is
  // Laid out by layout.
  Rect panel_;
  Rect field_rect_;
  std::size_t first_row_ = 0;  // the first visible row laid out
  std::vector<std::size_t> laid_entries_;  // the entries matching the filter
  std::vector<std::pair<Rect, std::size_t>> row_rects_;  // laid-out rows: rectangle, visible row
};

inline constexpr std::size_t kPaletteRows = 10;

}  // namespace orvo
