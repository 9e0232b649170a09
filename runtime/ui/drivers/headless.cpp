/*
 * Runs an application with no window, driven by a script of one JSON object per line, and writes
 * one JSON answer per processed line to out and diagnostics to err. run_headless hands everything
 * to a Driver. Its run creates the application and a FrameRunner and fills the default action kind
 * and operation namespace. It then waits once for loading to end and sends each non-blank line
 * through perform to a handler chosen by the first member's key. Between lines and while waiting,
 * frame paces frames at options_.tick. After the last line, finish drains work in flight.
 */
#include "runtime/ui/drivers/headless.h"
#include "runtime/ui/drivers/palette_performer.h"

#include <charconv>
#include <cstdio>
#include <thread>
#include <utility>

#include "runtime/ui/core/frame_runner.h"
#include "runtime/ui/drivers/script_line.h"

namespace orvo {

namespace {

using Clock = std::chrono::steady_clock;

// Statuses: 2 for a line the driver cannot read and 3 when a bounded wait runs out; run also gives
// 1 for a record without a factory and 0 when the script and the work in flight both end.
constexpr int kExitMalformed = 2;
constexpr int kExitTimeout = 3;

// Two heads give ["<hex>","<hex>"]; none gives [].
std::string heads_json(const crdt::Heads& heads) {
  std::string out = "[";
  for (std::size_t i = 0; i < heads.size(); ++i) {
    if (i) out.push_back(',');
    append_json_string(out, crdt::to_hex(heads[i]));
  }
  return out + "]";
}

std::string resource_json(const ResourceRef& r) {
  std::string out;
  append_resource_json(out, r);
  return out;
}

// Callers strip the braces to merge these members into an answer. A failed outcome gives
// {"outcome":"failed","code":...,"message":...,"flag":false}, and anything neither succeeded nor
// failed is read as cancelled.
std::string outcome_json(const OperationOutcome& outcome) {
  if (std::holds_alternative<OperationSucceeded>(outcome)) return "{\"outcome\":\"succeeded\"}";
  std::string out;
  if (const auto* failed = std::get_if<OperationFailed>(&outcome)) {
    out = "{\"outcome\":\"failed\",\"code\":";
    append_json_string(out, failed->code);
    out += ",\"message\":";
    append_json_string(out, failed->message);
    return out + (failed->flag ? ",\"flag\":true}" : ",\"flag\":false}");
  }
  out = "{\"outcome\":\"cancelled\",\"message\":";
  append_json_string(out, std::get<OperationCancelled>(outcome).message);
  return out + "}";
}

void append_number(std::string& out, double value) {
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  // When to_chars fails, nothing is appended.
  out.append(buffer, ec == std::errc() ? end : buffer);
}

// One accessibility node as JSON: role and label always; the other parts
// only when the node has them (flags only when set).
void append_access_json(std::string& out, const AccessNode& node) {
  out += "{\"role\":";
  append_json_string(out, access_role_name(node.role));
  out += ",\"label\":";
  append_json_string(out, node.label);
  if (!node.description.empty()) {
    out += ",\"description\":";
    append_json_string(out, node.description);
  }
  if (node.value) {
    out += ",\"value\":";
    append_json_string(out, *node.value);
  }
  if (auto identity = node.identity()) {
    out += ",\"id\":";
    append_json_string(out, node.id);
    char hex[24];
    // Zero-padded to sixteen lower-case hex digits, so 255 would print as "0x00000000000000ff"; 24
    // bytes hold those 18 characters and the terminator.
    std::snprintf(hex, sizeof hex, "0x%016llx", static_cast<unsigned long long>(*identity));
    out += ",\"identity\":";
    append_json_string(out, hex);
  }
  if (node.bounds) {
    out += ",\"bounds\":[";
    const double edges[] = {node.bounds->x0, node.bounds->y0, node.bounds->x1, node.bounds->y1};
    for (std::size_t i = 0; i < 4; ++i) {
      if (i) out.push_back(',');
      append_number(out, edges[i]);
    }
    out.push_back(']');
  }
  if (node.focused) out += ",\"focused\":true";
  if (node.focusable) out += ",\"focusable\":true";
  if (node.selected) out += ",\"selected\":true";
  if (node.busy) out += ",\"busy\":true";
  // The JSON key is "position", not the field's name.
  if (node.position_in_set) out += ",\"position\":" + std::to_string(*node.position_in_set);
  if (node.set_size) out += ",\"set_size\":" + std::to_string(*node.set_size);
  if (!node.children.empty()) {
    out += ",\"children\":[";
    for (std::size_t i = 0; i < node.children.size(); ++i) {
      if (i) out.push_back(',');
      append_access_json(out, node.children[i]);
    }
    out.push_back(']');
  }
  out.push_back('}');
}

class Driver {
 public:
  Driver(const LaunchRecord& record, App& runtime_app, const HeadlessOptions& options, std::ostream& out,
         std::ostream& err)
      : record_(record), runtime_app_(runtime_app), options_(options), out_(out), err_(err) {}

  int run(std::istream& script) {
    if (!record_.create_app) {
      err_ << record_.app_id << ": the launch record has no application factory\n";
      return 1;
    }
    // The application is made per run, and runner_ is built only now because it needs the
    // application.
    app_ = record_.create_app();
    // Nothing is shown headless, so nothing should animate: waits for idle
    // then end as soon as the work does, not when a fade would have ended.
    runner_.emplace(*app_, state_, theme_, text_, FrameRunner::Options{.reduced_motion = true, .screenshot = false});
    // Empty options are filled from the application: its first registered action kind and its
    // first operation namespace. With none registered they stay empty.
    if (options_.action_kind.empty()) options_.action_kind = default_action_kind();
    if (options_.operation_namespace.empty()) {
      std::vector<std::string> names = app_->operation_namespaces();
      if (!names.empty()) options_.operation_namespace = names.front();
    }
    next_tick_ = Clock::now();

    std::string line;
    bool loading_ended = false;
    while (std::getline(script, line)) {
      ++line_number_;
      // Blank lines still count in line_number_ but get no frame and no answer, so answers carry
      // the script's own line numbers.
      if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
      // Each line is preceded by one frame, so the application has laid out and painted what the
      // previous line left before this one acts.
      frame();
      // Loading is awaited once, before the first non-blank line; a script of blank lines goes
      // straight to finish.
      if (!loading_ended) {
        if (int status = await_loading(); status != 0) return status;
        loading_ended = true;
      }
      // A non-zero status ends the run at this line, and later lines are not read.
      if (int status = perform(line); status != 0) return status;
    }
    return finish();
  }

 private:
  std::string default_action_kind() const {
    // The kind the application registered (the first, should it register several).
    std::vector<std::string> kinds = runtime_app_.action_registry().kinds();
    return kinds.empty() ? std::string() : kinds.front();
  }

  void frame() {
    std::this_thread::sleep_until(next_tick_);
    // The next tick is a tick later or, when this frame started late, now, so a slow frame leaves
    // no backlog of past ticks. With a 16 ms tick and a 40 ms frame, the next frame starts at
    // once, and the one after it 16 ms from its start.
    next_tick_ = std::max(next_tick_ + options_.tick, Clock::now());
    // The root rectangle is the configured window size from the origin, in logical pixels.
    Rect root{0.0, 0.0, static_cast<double>(options_.window.width), static_cast<double>(options_.window.height)};
    runner_->run(FrameRequest{root, Clock::now(), false});
    ++frames_;
  }

  // The first line runs once the application has ended loading (loaded,
  // failed or set the old file aside), as a window holds input behind its
  // loading veil: a script sees the saved workbook from its first line.
  int await_loading() {
    Clock::time_point deadline = Clock::now() + options_.wait_bound;
    // Frames keep running while the application loads, so loading advances through the frame
    // runner until it ends or wait_bound passes.
    while (app_->is_loading()) {
      if (Clock::now() >= deadline) return timed_out("waiting for loading to end");
      frame();
    }
    return 0;
  }

  // wait needs all three: nothing to repaint, no frame requested and no work in flight.
  bool idle() const { return !app_->is_dirty() && !app_->needs_frame() && !app_->work_in_flight(); }

  void print_ok(std::string_view fields) {
    // Every answer carries its line number, and an empty fields gives {"line":4,"ok":true}; the
    // flush makes each answer visible as it is written.
    out_ << "{\"line\":" << line_number_ << ",\"ok\":true" << (fields.empty() ? "" : ",") << fields << "}\n";
    out_.flush();
  }
  void print_error(std::string_view message) {
    std::string text;
    append_json_string(text, message);
    out_ << "{\"line\":" << line_number_ << ",\"ok\":false,\"error\":" << text << "}\n";
    out_.flush();
  }
  // Only lines the driver cannot read, and timeouts, end the run; refusals from the application
  // print "ok":false, and the script goes on.
  int malformed(std::string_view reason) {
    print_error(reason);
    err_ << "script line " << line_number_ << ": " << reason << "\n";
    return kExitMalformed;
  }
  int timed_out(std::string_view what) {
    // With a 5000 ms bound the reason reads "timed out after 5000 ms waiting for idle".
    std::string reason = "timed out after " + std::to_string(options_.wait_bound.count()) + " ms " + std::string(what);
    print_error(reason);
    err_ << "script line " << line_number_ << ": " << reason << "\n";
    return kExitTimeout;
  }

  int perform(const std::string& line) {
    auto parsed = parse_script_line(line);
    if (!parsed) return malformed(parsed.error());
    std::vector<ScriptMember>& members = *parsed;
    // Gives the first member with that key, or null.
    auto member = [&](std::string_view key) -> const ScriptMember* {
      for (const ScriptMember& m : members)
        if (m.key == key) return &m;
      return nullptr;
    };
    const ScriptMember* first = members.empty() ? nullptr : &members.front();
    if (!first)
      return malformed(
          "a script line needs one of \"action\", \"operation\", \"command\", \"key\", \"text\", \"pointer\", "
          "\"wait\", \"dump\" or \"activate\"");
    // Input lines may hold several members, all passed to script_input_events, and operation lines
    // may add only "kind". Every other line must hold exactly one member, and the first member's
    // key picks the handler.
    if (first->key == "key" || first->key == "text" || first->key == "pointer") return input(members);
    if (first->key == "operation") {
      for (const ScriptMember& m : members)
        if (m.key != "operation" && m.key != "kind") return malformed("unknown member \"" + m.key + "\"");
      return operation(*first, member("kind"));
    }
    if (members.size() != 1) return malformed("a script line holds exactly one member");
    if (first->key == "action") return action(*first);
    if (first->key == "command") return command(*first);
    if (first->key == "wait") return wait(*first);
    if (first->key == "dump") return dump(*first);
    if (first->key == "activate") return activate(*first);
    return malformed("unknown member \"" + first->key + "\"");
  }

  int action(const ScriptMember& member) {
    // The line's JSON text becomes the payload under the configured action kind. The history size
    // before the call tells whether the action recorded an entry.
    EncodedAction encoded = EncodedAction::from_text(options_.action_kind, member.json);
    std::size_t before = state_.history.size();
    auto done = perform_action_payload(*app_, state_, runtime_app_.action_registry(), encoded, record_.app_id);
    if (!done) {
      print_error(done.error().text());
      return 0;
    }
    std::string fields;
    // Label and heads come only when history grew; an action that recorded nothing answers with
    // just "ok":true.
    if (state_.history.size() > before) {
      fields = "\"label\":";
      append_json_string(fields, state_.history.back().context.label);
      fields += ",\"heads\":" + heads_json(state_.history.back().heads_after);
    }
    print_ok(fields);
    return 0;
  }

  // A command performed as the palette's chosen entry is: the resource,
  // the action, and an optional argument for its parameter ("value" unless
  // the action names another key).
  int command(const ScriptMember& member) {
    auto parts = parse_string_array(member.json);
    if (!parts || parts->size() < 2 || parts->size() > 3)
      return malformed("\"command\" must be [resource_id, action_id] or [resource_id, action_id, argument]");
    PaletteRequest request{(*parts)[0], (*parts)[1], {}};
    if (parts->size() == 3) {
      // ["sheet","rename","Q3"] gives args {"value":"Q3"} unless an action with the same resource
      // and action ids declares a parameter; then that parameter's key is used, and when several
      // match, the last one wins.
      std::string key = "value";
      for (const Resource& root : app_->action_resources(state_.document))
        for (const FlatAction& flat : flatten(root))
          if (flat.resource_id == request.resource_id && flat.action.action_id == request.action_id &&
              flat.action.parameter)
            key = flat.action.parameter->key;
      request.args.values.emplace(key, (*parts)[2]);
    }
    const std::size_t before = state_.history.size();
    PalettePerformer performer(runtime_app_.action_registry(), record_.app_id);
    CommandAnswer answer = performer.perform(*app_, state_, request);
    if (const auto* refused = std::get_if<CommandRefused>(&answer)) {
      print_error(refused->message);
      return 0;
    }
    if (std::holds_alternative<BeginCompleted>(answer)) {
      print_ok("\"outcome\":\"completed\"");
      return 0;
    }
    if (std::holds_alternative<CommandBegun>(answer)) {
      // A begun command is polled with a frame between polls until it gives an outcome or
      // wait_bound passes. On timeout, follow is called once more with true before the run ends
      // with status 3.
      Clock::time_point deadline = Clock::now() + options_.wait_bound;
      while (true) {
        if (auto outcome = performer.follow(*app_)) {
          std::string json = outcome_json(*outcome);
          // Strips the braces so the outcome's members join the answer: {"outcome":"succeeded"}
          // becomes "outcome":"succeeded" after "ok":true.
          print_ok(std::string_view(json).substr(1, json.size() - 2));
          return 0;
        }
        if (Clock::now() >= deadline) {
          (void)performer.follow(*app_, true);
          return timed_out("waiting for the command's outcome");
        }
        frame();
      }
    }
    // Any other answer is a command performed at once, reported with its label when history grew.
    std::string fields;
    if (state_.history.size() > before) {
      fields = "\"label\":";
      append_json_string(fields, state_.history.back().context.label);
    }
    print_ok(fields);
    return 0;
  }

  // Input lines feed the application's handle_event exactly as the window
  // does, one event after the other.
  int input(const std::vector<ScriptMember>& members) {
    auto events = script_input_events(members);
    if (!events) return malformed(events.error());
    bool handled = false;
    // The call comes before || so every event reaches handle_event even after one was handled;
    // "handled" is true when any was.
    for (const InputEvent& event : *events) handled = app_->handle_event(state_, event) || handled;
    std::string fields = std::string("\"handled\":") + (handled ? "true" : "false");
    // A command the palette chose is performed as the window performs it.
    if (std::optional<PaletteRequest> request = app_->take_palette_request()) {
      PalettePerformer performer(runtime_app_.action_registry(), record_.app_id);
      CommandAnswer answer = performer.perform(*app_, state_, *request);
      fields += ",\"command\":";
      if (const auto* refused = std::get_if<CommandRefused>(&answer)) {
        append_json_string(fields, "refused: " + refused->message);
      } else if (std::holds_alternative<CommandBegun>(answer)) {
        Clock::time_point deadline = Clock::now() + options_.wait_bound;
        std::optional<OperationOutcome> outcome;
        while (!(outcome = performer.follow(*app_))) {
          if (Clock::now() >= deadline) {
            (void)performer.follow(*app_, true);
            return timed_out("waiting for the command's outcome");
          }
          frame();
        }
        fields += outcome_json(*outcome);
      } else {
        fields += "\"performed\"";
      }
    }
    print_ok(fields);
    return 0;
  }

  int operation(const ScriptMember& member, const ScriptMember* kind_member) {
    std::span<const std::uint8_t> payload(reinterpret_cast<const std::uint8_t*>(member.json.data()),
                                          member.json.size());
    // A line that names no kind takes the operation's own; one that names a
    // kind has it checked by the application like any caller's.
    std::optional<OperationKind> kind;
    if (kind_member) {
      // Only a string kind is read; any other value, or an unknown name, ends the run as
      // malformed.
      kind = kind_member->text ? operation_kind_from_name(*kind_member->text) : std::nullopt;
      if (!kind) return malformed("\"kind\" must be \"Document\", \"Effect\" or \"View\"");
    } else {
      // With no kind named, the application's answer for this namespace and payload is used, or
      // View when it gives none.
      kind = app_->operation_kind(options_.operation_namespace, payload).value_or(OperationKind::View);
    }
    OperationId id;
    std::uint64_t n = ++operation_counter_;
    // The counter is written big-endian into the last eight bytes, and the first eight stay zero.
    // The first operation gets bytes[15] = 1; the 258th gets bytes[14] = 1 and bytes[15] = 2, so
    // ids do not repeat within a run.
    for (std::size_t i = 0; i < 8; ++i) id.bytes[15 - i] = static_cast<std::uint8_t>(n >> (8 * i));
    BeginAnswer answer = app_->begin_operation_request(id, *kind, options_.operation_namespace, payload,
                                                       state_.document);
    // Not handled and failed print "ok":false, and the script goes on; completed answers at once.
    if (std::holds_alternative<BeginNotHandled>(answer)) {
      print_error("operation not handled");
      return 0;
    }
    if (const auto* failed = std::get_if<BeginFailed>(&answer)) {
      print_error(failed->message);
      return 0;
    }
    if (std::holds_alternative<BeginCompleted>(answer)) {
      print_ok("\"outcome\":\"completed\"");
      return 0;
    }
    Clock::time_point deadline = Clock::now() + options_.wait_bound;
    while (true) {
      // Polls with false between frames; on timeout the outcome is asked once more with true
      // before the run ends with status 3.
      if (auto outcome = app_->operation_outcome(id, false)) {
        std::string json = outcome_json(*outcome);
        print_ok(std::string_view(json).substr(1, json.size() - 2));
        return 0;
      }
      if (Clock::now() >= deadline) {
        (void)app_->operation_outcome(id, true);
        return timed_out("waiting for the operation's outcome");
      }
      frame();
    }
  }

  int wait(const ScriptMember& member) {
    // A non-string value has no text and so never equals "idle".
    if (member.text != "idle") return malformed("\"wait\" must be \"idle\"");
    Clock::time_point deadline = Clock::now() + options_.wait_bound;
    std::uint64_t start = frames_;
    // At least one frame runs even when already idle, so the answer reports "frames":1 or more,
    // counting only this wait's frames.
    frame();
    while (!idle()) {
      if (Clock::now() >= deadline) return timed_out("waiting for idle");
      frame();
    }
    print_ok("\"frames\":" + std::to_string(frames_ - start));
    return 0;
  }

  int dump(const ScriptMember& member) {
    if (!member.text) return malformed("\"dump\" must be a string");
    const std::string& what = *member.text;
    // Runtime names are checked first, so an application dump with one of these names is not
    // reached here; "search:cells" queries "cells".
    if (what == "history") return dump_history();
    if (what == "status") return dump_status();
    if (what == "access") return dump_access();
    if (what.rfind("search:", 0) == 0) return dump_search(std::string_view(what).substr(7));
    if (std::optional<std::string> json = app_->script_dump(what, state_.document)) {
      std::string fields;
      // The application's dump is answered under its own name as the key.
      append_json_string(fields, what);
      print_ok(fields + ":" + *json);
      return 0;
    }
    // The application's dumps are named among the runtime's.
    std::string names = "\"history\", \"status\"";
    for (const std::string& name : app_->script_dump_names()) {
      names += ", ";
      append_json_string(names, name);
    }
    return malformed("\"dump\" must be " + names + ", \"access\" or \"search:QUERY\"");
  }

  int dump_access() {
    std::string fields = "\"access\":";
    // Answers "access":null when the application offers no tree.
    if (std::optional<AccessNode> root = app_->access_tree()) append_access_json(fields, *root);
    else fields += "null";
    print_ok(fields);
    return 0;
  }

  // {"activate": {"id": "...", "kind": "activate", "value": "..."}}: the
  // kind defaults to "activate"; a value goes with "set-value" only, and
  // that kind needs one.
  int activate(const ScriptMember& member) {
    auto inner = parse_script_line(member.json);
    if (!inner) return malformed("\"activate\" must be an object with \"id\"");
    std::optional<std::string> id;
    ControlInvocation invocation;
    for (const ScriptMember& m : *inner) {
      // Only string members are accepted, and a repeated key keeps its last value.
      if (m.key == "id" && m.text) {
        id = *m.text;
      } else if (m.key == "kind" && m.text) {
        std::optional<InvocationKind> kind = invocation_kind_from_name(*m.text);
        if (!kind) return malformed("unknown activation kind \"" + *m.text + "\"");
        invocation.kind = *kind;
      } else if (m.key == "value" && m.text) {
        invocation.value = *m.text;
      } else {
        return malformed("\"activate\" takes the strings \"id\", \"kind\" and \"value\", not \"" + m.key + "\"");
      }
    }
    if (!id) return malformed("\"activate\" needs an \"id\"");
    // A value must come exactly with "set-value": {"id":"x","kind":"set-value"} lacks one, and
    // "press" with a value has one too many; both end the run as malformed.
    if (invocation_carries_value(invocation.kind) != invocation.value.has_value())
      return malformed(invocation.value ? "only \"set-value\" carries a \"value\"" : "\"set-value\" needs a \"value\"");
    const bool handled = app_->activate_control(state_, *id, invocation);
    // A control that was not handled still gets an "ok":true answer with "handled":false.
    print_ok(std::string("\"handled\":") + (handled ? "true" : "false"));
    return 0;
  }

  int dump_history() {
    std::string fields = "\"history\":[";
    for (std::size_t i = 0; i < state_.history.size(); ++i) {
      const HistoryEntry& entry = state_.history[i];
      if (i) fields.push_back(',');
      fields += "{\"label\":";
      append_json_string(fields, entry.context.label);
      // Each entry gives label, resource, kind, payload text, and heads before and after.
      fields += ",\"resource\":" + resource_json(entry.context.resource) + ",\"kind\":";
      append_json_string(fields, entry.action.kind);
      fields += ",\"payload\":";
      append_json_string(fields, entry.action.payload_text());
      fields += ",\"heads_before\":" + heads_json(entry.heads_before) +
                ",\"heads_after\":" + heads_json(entry.heads_after) + "}";
    }
    print_ok(fields + "]");
    return 0;
  }

  int dump_status() {
    std::string fields = "\"status\":{\"frames\":" + std::to_string(frames_) +
                         ",\"changes\":" + std::to_string(state_.document.change_count()) +
                         ",\"heads\":" + heads_json(state_.document.heads()) +
                         ",\"history\":" + std::to_string(state_.history.size());
    // The application's status fields sit between the runtime's counts and "dirty", under their
    // own names.
    for (const NamedJson& field : app_->script_status_fields()) {
      fields.push_back(',');
      append_json_string(fields, field.name);
      fields += ":" + field.json;
    }
    fields += std::string(",\"dirty\":") + (app_->is_dirty() ? "true" : "false") + ",\"message\":";
    // "message" is null when the application has no status text.
    if (auto message = app_->status_text()) append_json_string(fields, *message);
    else fields += "null";
    fields += "}";
    print_ok(fields);
    return 0;
  }

  int dump_search(std::string_view query) {
    std::vector<SearchProviderPtr> providers = app_->search_provider();
    std::string fields = "\"search\":[";
    bool any = false;
    // Results of all providers, taken in order, go into one array, each with its provider's name;
    // a missing subtitle is null.
    for (const SearchProviderPtr& provider : providers)
      for (const SearchResult& result : provider->search(query)) {
        if (any) fields.push_back(',');
        any = true;
        fields += "{\"provider\":";
        append_json_string(fields, provider->name());
        fields += ",\"id\":";
        append_json_string(fields, result.id);
        fields += ",\"category\":";
        append_json_string(fields, result.category);
        fields += ",\"title\":";
        append_json_string(fields, result.title);
        fields += ",\"subtitle\":";
        if (result.subtitle) append_json_string(fields, *result.subtitle);
        else fields += "null";
        fields += "}";
      }
    print_ok(fields + "]");
    return 0;
  }

  // After the script the application's work is polled to its end, but
  // nothing is laid out or painted any more.
  int finish() {
    // Waits out the pending tick, then drains in-flight work bounded by in_flight_bound and polled
    // each tick. The exit note is printed before the timeout check, so it appears even when the
    // run fails.
    std::this_thread::sleep_until(next_tick_);
    const bool drained = runner_->drain(options_.in_flight_bound, options_.tick);
    if (std::optional<std::string> note = app_->exit_note()) err_ << *note << "\n";
    if (!drained) {
      err_ << "timed out after " << options_.in_flight_bound.count()
           << " ms waiting for work in flight (a save) to finish\n";
      return kExitTimeout;
    }
    return 0;
  }

  const LaunchRecord& record_;
  App& runtime_app_;
  // Held by value because run fills its empty defaults.
  HeadlessOptions options_;
  std::ostream& out_;
  std::ostream& err_;
  State state_;
  std::unique_ptr<AppInterface> app_;
  Theme theme_;
  TextRenderer text_;
  // Optional because it is built in run once the application exists; declared after the objects it
  // is built with, so it is destroyed before them.
  std::optional<FrameRunner> runner_;
  Clock::time_point next_tick_;
  std::uint64_t frames_ = 0;
  // Counts every line read, blank ones included.
  std::uint64_t line_number_ = 0;
  std::uint64_t operation_counter_ = 0;
};

}  // namespace

int run_headless(const LaunchRecord& record, App& runtime_app, const HeadlessOptions& options, std::istream& script,
                 std::ostream& out, std::ostream& err) {
  // The driver keeps references to record and runtime_app, which stay valid for the whole call.
  Driver driver(record, runtime_app, options, out, err);
  return driver.run(script);
}

}  // namespace orvo
