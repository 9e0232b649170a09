// AppInterface: the fixed, ordered set of operations through which the
// runtime drives an application object.
//
// The runtime creates the application through the launch record's factory
// and then only calls these operations, on the main thread. Within one frame
// it calls poll_workers, then build_layout, then apply_content_layout, then
// layout_widgets, then draw, with the frame's FrameContext; input events and
// control activations come between frames. Drawing is const: whatever a
// press or the drawing needs is laid out by the steps before it. The
// State (and so the live document) is lent by reference to the operations
// that may change it; the resource and operation operations get read access.
// Every operation has a neutral default (false, zero, empty, nothing, or no
// effect), so an application overrides only what it has; the non-virtual
// members are the runtime's own defaults over the application's answers.
// Nothing here throws; an application reports failures in its answers.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "crdt/document.h"
#include "runtime/actions/action_registry.h"
#include "runtime/actions/resource.h"
#include "runtime/actions/state.h"
#include "runtime/ui/core/frame_context.h"
#include "runtime/ui/search/search_provider.h"
#include "runtime/ui/core/ui_records.h"

namespace orvo {

// A named value the application adds to what the runtime reports of it (a
// field of the headless script's "status" dump), as compact JSON text.
struct NamedJson {
  std::string name;
  std::string json;
};

// Collaborators' presence marks drawn over the application (none while the
// document is not shared).
struct PresenceCtx {
  std::vector<std::string> peers;
  static PresenceCtx empty() { return {}; }
  bool peers_on() const { return !peers.empty(); }
};

class AppInterface {
 public:
  virtual ~AppInterface() = default;

  virtual std::string app_type_name() const { return {}; }
  virtual void poll_workers(State& /*state*/) {}
  virtual void build_layout(const FrameContext& /*frame*/) {}
  virtual void apply_content_layout(Rect /*root*/, Point /*offset*/) {}
  // After the content layout: the layout that measures text (caret
  // positions, popups, hit areas) for the frame about to be drawn.
  virtual void layout_widgets(const FrameContext& /*frame*/) {}
  virtual void draw(Scene& /*scene*/, const FrameContext& /*frame*/) const {}
  // True when the event was consumed.
  virtual bool handle_event(State& /*state*/, const InputEvent& /*event*/) { return false; }
  virtual std::vector<std::string> operation_namespaces() const { return {}; }
  // The runtime's default over operation_namespaces: the set of them.
  std::set<std::string> operation_namespace_set() const;
  virtual std::string app_short_name() const { return {}; }
  virtual Rect current_content_rect() const { return {}; }
  virtual std::optional<AccessNode> access_tree() const { return std::nullopt; }
  // Performs the control named by its id (an accessibility node's id); true
  // when it acted.
  virtual bool activate_control(State& /*state*/, std::string_view /*control_id*/,
                                const ControlInvocation& /*invocation*/) {
    return false;
  }
  // The application's request for the host's attention: while it answers
  // true, the runtime asks the desktop to raise or flag the window (say, when
  // work that the user left running in the background has ended); once it
  // has done so it calls clear_host_flag, which must make host_flag false.
  virtual bool host_flag() const { return false; }
  virtual std::optional<PaletteRequest> take_palette_request() { return std::nullopt; }
  // A command the runtime performed for the application (the palette's
  // chosen entry, a script's command) was refused: `what` is the action's
  // label (its id when the action is gone), `refusal` the reason.
  virtual void command_refused(std::string_view /*what*/, std::string_view /*refusal*/) {}
  virtual std::vector<ControlBinding> palette_bindings() const { return {}; }
  // The runtime's default over palette_bindings: any key binding among them.
  bool palette_has_key_bindings() const;
  // The runtime has acted on host_flag (see there).
  virtual void clear_host_flag() {}
  virtual void set_host_option(bool /*reduced_motion*/) {}
  // The message the application shows the user about what was last done
  // ("Went to B2:D4", a refusal); nothing while it shows none.
  virtual std::optional<std::string> status_text() const { return std::nullopt; }
  // The roots of the application's resource tree over the document: the
  // resources whose actions the palette offers and a script's command lines
  // name (drivers/palette_performer.h).
  virtual std::vector<Resource> action_resources(const crdt::Document& /*document*/) const { return {}; }
  // What the application adds to the headless script's dumps
  // (drivers/headless.h): the names of its own dumps, each answered by
  // script_dump over the document as compact JSON text (nothing for a name
  // it does not have), and the fields it adds to the "status" dump, in order.
  virtual std::vector<std::string> script_dump_names() const { return {}; }
  virtual std::optional<std::string> script_dump(std::string_view /*name*/,
                                                 const crdt::Document& /*document*/) const {
    return std::nullopt;
  }
  virtual std::vector<NamedJson> script_status_fields() const { return {}; }
  virtual std::optional<Resource> resolve_action_address(const crdt::Document& /*document*/,
                                                         std::string_view /*address*/) const {
    return std::nullopt;
  }
  virtual std::vector<SearchProviderPtr> search_provider() const { return {}; }
  virtual std::optional<crdt::Heads> take_dispatch_report() { return std::nullopt; }
  virtual RunAnswer run_operation(OperationKind /*kind*/, std::string_view /*ns*/,
                                  std::span<const std::uint8_t> /*payload*/, const crdt::Document& /*document*/) {
    return RunNotHandled{};
  }
  // The runtime's adapter over run_operation: handled is completed without
  // results, an error is a failure with its text.
  BeginAnswer run_operation_now(OperationKind kind, std::string_view ns, std::span<const std::uint8_t> payload,
                                const crdt::Document& document);
  virtual BeginAnswer begin_operation(const OperationId& /*id*/, OperationKind /*kind*/, std::string_view /*ns*/,
                                      std::span<const std::uint8_t> /*payload*/,
                                      const crdt::Document& /*document*/) {
    return BeginNotHandled{};
  }
  // The interface's second entry for beginning an operation.
  virtual BeginAnswer begin_operation_request(const OperationId& id, OperationKind kind, std::string_view ns,
                                              std::span<const std::uint8_t> payload, const crdt::Document& document) {
    return begin_operation(id, kind, ns, payload, document);
  }
  virtual std::optional<OperationOutcome> operation_outcome(const OperationId& /*id*/, bool /*cancel*/) {
    return std::nullopt;
  }
  virtual bool needs_frame() const { return false; }
  virtual bool is_dirty() const { return false; }
  virtual void collect_damage(std::vector<Rect>& /*damage*/) const {}
  virtual void clear_dirty() {}
  virtual void draw_presence(Scene& scene, const PresenceCtx& /*presence*/, const FrameContext& frame) const {
    draw(scene, frame);
  }
  // True while the application has work on other threads that must finish
  // before the process may end (a save running or due); the runtime waits
  // for it, within a bound, before the process exits (after a script, on
  // closing the window, on SIGTERM or SIGINT).
  virtual bool work_in_flight() const { return false; }
  // The process is about to end: called once, before that last wait. Work
  // that would otherwise wait for a later chance must end within it (a save
  // that cannot be written where it belongs goes somewhere it can).
  virtual void prepare_exit() {}
  // What the user must learn as the process ends (where unsaved work was
  // kept), asked after the last wait; the runtime writes it on standard
  // error, as it does the reason for a timeout.
  virtual std::optional<std::string> exit_note() const { return std::nullopt; }
  // True while the application is still loading what it shows (a saved
  // document); the runtime holds input and script lines until loading has
  // ended, whether it loaded, failed or set the old file aside.
  virtual bool is_loading() const { return false; }
  // The kind of an operation payload in one of the application's
  // namespaces, as begin_operation will check it; nothing when the
  // application cannot tell (another namespace, a payload that does not
  // decode), and the caller then names the kind itself.
  virtual std::optional<OperationKind> operation_kind(std::string_view /*ns*/,
                                                      std::span<const std::uint8_t> /*payload*/) const {
    return std::nullopt;
  }
  // Performs an action payload of a kind the application dispatches itself,
  // exactly as it performs its own edits: the same history label and
  // resource, the same update of what it shows. Nothing when it leaves the
  // kind to the runtime's executor (perform_action_payload).
  virtual std::optional<Expected<void, ActionError>> perform_action(State& /*state*/,
                                                                    const EncodedAction& /*action*/) {
    return std::nullopt;
  }
  // True while a poll has an answer from another thread to collect (a save,
  // an import or export, an open file chooser): the loop keeps waking on its
  // steady tick instead of waiting for input.
  virtual bool work_pending() const { return work_in_flight(); }
  // The next instant at which the picture changes without input or work
  // (the status pill hiding at once under reduced motion); nothing when no
  // such change is planned.
  virtual std::optional<std::chrono::steady_clock::time_point> repaint_at() const { return std::nullopt; }
};

// How the runtime performs an action payload it holds (a palette entry, a
// script line): through the application when it takes the payload's kind,
// else decoded through the registry and run by the executor under the
// runtime's own context. Main thread.
[[nodiscard]] Expected<void, ActionError> perform_action_payload(AppInterface& app, State& state,
                                                                 const ActionRegistry& registry,
                                                                 const EncodedAction& action,
                                                                 std::string_view app_id);

}  // namespace orvo
