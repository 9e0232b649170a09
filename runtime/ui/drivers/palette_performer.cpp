/*
 * Performs one chosen command against the current document. find_action looks the requested action
 * up in the application's resource tree, then through its search providers, then through the
 * application's own address resolver; payload_of turns the action's stored payload into an encoded
 * one; perform_found applies a Document action at once or begins an operation whose id stays in
 * pending_ until follow collects its outcome. perform adds the report of each refusal to the
 * application, and tick is the per-frame driver that either follows the pending operation or takes
 * a new request.
 */
#include "runtime/ui/drivers/palette_performer.h"

#include <utility>
#include <vector>

#include "runtime/actions/resource.h"

namespace orvo {

namespace {

// A linear scan of the flattened tree; the first entry matching both the resource id and the
// action id wins.
std::optional<ActionSpec> find_in(const Resource& root, const PaletteRequest& request) {
  for (const FlatAction& flat : flatten(root))
    if (flat.resource_id == request.resource_id && flat.action.action_id == request.action_id) return flat.action;
  return std::nullopt;
}

// The action in the application's resource tree; else, for a resource the
// tree does not list (a search match's cell), in what the application's
// search providers, and then the application itself, resolve its address to.
std::optional<ActionSpec> find_action(const AppInterface& app, const crdt::Document& document,
                                      const PaletteRequest& request) {
  // The first root holding the action wins; the providers and resolver are asked only when no root
  // has it.
  for (const Resource& root : app.action_resources(document))
    if (std::optional<ActionSpec> found = find_in(root, request)) return found;
  const ActionAddress address{request.resource_id, request.action_id};
  for (const SearchProviderPtr& provider : app.search_provider())
    if (std::optional<Resource> resolved = provider->resolve(address)) {
      if (std::optional<ActionSpec> found = find_in(*resolved, request)) return found;
    }
  // The last resort; its answer is returned even when empty.
  if (std::optional<Resource> resolved = app.resolve_action_address(document, request.resource_id))
    return find_in(*resolved, request);
  return std::nullopt;
}

// An encoded payload is passed through and the arguments are ignored; a builder is called with
// them; a stored ActionError comes back as the failure.
Expected<EncodedAction, ActionError> payload_of(const ActionSpec& spec, const ActionArgs& args) {
  if (const auto* encoded = std::get_if<EncodedAction>(&spec.payload)) return *encoded;
  if (const auto* builder = std::get_if<ActionBuilder>(&spec.payload)) return (*builder)(args);
  return unexpected(std::get<ActionError>(spec.payload));
}

}  // namespace

CommandAnswer PalettePerformer::perform(AppInterface& app, State& state, const PaletteRequest& request) {
  CommandAnswer answer = perform_found(app, state, request);
  if (const auto* refused = std::get_if<CommandRefused>(&answer)) app.command_refused(refused->what, refused->message);
  return answer;
}

CommandAnswer PalettePerformer::perform_found(AppInterface& app, State& state, const PaletteRequest& request) {
  std::optional<ActionSpec> spec = find_action(app, state.document, request);
  // With no action found there is no label, so the action id takes its place in what.
  if (!spec)
    return CommandRefused{"no action \"" + request.action_id + "\" on \"" + request.resource_id + "\"",
                          request.action_id};
  auto refused = [&](std::string message) { return CommandRefused{std::move(message), spec->label}; };
  auto payload = payload_of(*spec, request.args);
  if (!payload) return refused(payload.error().text());
  if (spec->kind == OperationKind::Document) {
    auto done = perform_action_payload(app, state, registry_, *payload, app_id_);
    if (!done) return refused(done.error().text());
    return CommandPerformed{};
  }
  // Checked only on this path: a Document action is still performed while an operation is pending.
  if (pending_) return refused("another command is still running");
  OperationId id;
  // Incremented before use, so the first id carries 1 and every begin attempt, refused or not,
  // uses up a number.
  const std::uint64_t n = ++counter_;
  id.bytes[0] = 0xC0;  // apart from the identities the headless driver numbers
  // The counter goes big-endian into bytes 8 to 15: n = 258 puts 1 in byte 14 and 2 in byte 15.
  for (std::size_t i = 0; i < 8; ++i) id.bytes[15 - i] = static_cast<std::uint8_t>(n >> (8 * i));
  BeginAnswer answer = app.begin_operation_request(id, spec->kind, payload->kind, payload->payload, state.document);
  if (std::holds_alternative<BeginNotHandled>(answer)) return refused("operation not handled");
  if (const auto* failed = std::get_if<BeginFailed>(&answer)) return refused(failed->message);
  // A completed answer needs no following, so nothing becomes pending.
  if (auto* completed = std::get_if<BeginCompleted>(&answer)) return std::move(*completed);
  pending_ = id;
  return CommandBegun{};
}

std::optional<OperationOutcome> PalettePerformer::follow(AppInterface& app, bool cancel) {
  if (!pending_) return std::nullopt;
  std::optional<OperationOutcome> outcome = app.operation_outcome(*pending_, cancel);
  // Cleared only once an outcome arrives, so each outcome is handed out once and a later call
  // answers nothing.
  if (outcome) pending_.reset();
  return outcome;
}

void PalettePerformer::tick(AppInterface& app, State& state) {
  if (pending_) {
    (void)follow(app);
    return;
  }
  // The answer is dropped; a refusal has already reached the application through perform.
  if (std::optional<PaletteRequest> request = app.take_palette_request()) (void)perform(app, state, *request);
}

}  // namespace orvo
