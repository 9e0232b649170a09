/*
 * Drives the headless script runner and the launcher end to end through launch::run, using a fake
 * application whose frame counters decide how long it loads, how long work stays in flight and
 * when a slow operation finishes. record_for builds a LaunchRecord that creates that fake and
 * registers the one action kind "test.action". run_script feeds a script in on "--script -", runs
 * frames with no pacing and splits the output into lines. Each test checks exact JSON answer
 * lines, standard error or the exit status. The Launch tests set and unset DISPLAY and
 * WAYLAND_DISPLAY, so they depend on process-wide environment state.
 */
#include "runtime/ui/drivers/headless.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "runtime/actions/dispatch.h"
#include "runtime/actions/test_actions.h"
#include "runtime/actions/transport.h"
#include "runtime/base/build_pace.h"
#include "runtime/ui/drivers/launch.h"

namespace orvo {
namespace {

// An application that counts its frames, keeps a search provider-less view,
// answers operations "quick" at once and "slow" three frames later (all of
// them Effect operations), performs the action payload "mine" itself,
// reports work in flight for `busy_frames` frames and loads for
// `loading_frames` frames.
class FakeApp final : public AppInterface {
 public:
  // busy_frames and loading_frames count down once per poll, so they stand for a number of frames;
  // always_animating keeps needs_frame true, so a wait for idle never ends.
  FakeApp(int busy_frames, bool always_animating, int loading_frames = 0)
      : busy_frames_(busy_frames), animating_(always_animating), loading_frames_(loading_frames) {}

  // Frames advance the fake's clock only through this call: polls_ counts them, and it is what the
  // "slow" operation's readiness is measured against.
  void poll_workers(State&) override {
    ++polls_;
    // Both counters stop at zero, so is_loading and work_in_flight stay false once they reach it.
    if (busy_frames_ > 0) --busy_frames_;
    if (loading_frames_ > 0) --loading_frames_;
  }
  bool is_loading() const override { return loading_frames_ > 0; }
  // Every payload in "test.operation" is an Effect, so an {"operation": ..} line that names no
  // kind is begun as an Effect.
  std::optional<OperationKind> operation_kind(std::string_view ns, std::span<const std::uint8_t>) const override {
    if (ns != "test.operation") return std::nullopt;
    return OperationKind::Effect;
  }
  std::optional<Expected<void, ActionError>> perform_action(State& state, const EncodedAction& action) override {
    // The payload is raw JSON text, so the quotes are part of the match: only the JSON string
    // "mine" is performed here, and nullopt hands every other payload back to the runtime, which
    // decodes it as test.action.
    if (action.payload_text() != "\"mine\"") return std::nullopt;
    testing::PutText put("mine", "v");
    LocalTransport transport;
    // This context is why the answer line and the history record show "Own label" and the
    // test.thing resource instead of the runtime's "Put text".
    ActionContext context{"Own label", ResourceRef{"test.thing:mine", "Mine", "test.thing"}, "org.example.Test", "Test"};
    return dispatch_by_with_context(state, put, action, transport, state.document.actor().bytes, context);
  }
  std::vector<std::string> operation_namespaces() const override { return {"test.operation"}; }
  BeginAnswer begin_operation(const OperationId& id, OperationKind kind, std::string_view ns,
                              std::span<const std::uint8_t> payload, const crdt::Document&) override {
    std::string text(payload.begin(), payload.end());
    if (ns != "test.operation") return BeginNotHandled{};
    // A line naming "View" arrives here with that kind and fails with "wrong kind", which the
    // script reports as a result and not as a malformed line.
    if (kind != OperationKind::Effect) return BeginFailed{"wrong kind"};
    if (text == "\"quick\"") return BeginCompleted{};
    // Only one awaited operation is remembered; "never" gets ready_at_ -1, so its outcome never
    // arrives and the wait times out with status 3.
    if (text == "\"never\"" || text == "\"slow\"") {
      awaited_ = id;
      // Begun when polls_ is p, "slow" becomes ready at poll p+3.
      ready_at_ = text == "\"slow\"" ? polls_ + 3 : -1;
      return BeginStarted{};
    }
    return BeginFailed{"unknown operation"};
  }
  std::optional<OperationOutcome> operation_outcome(const OperationId& id, bool) override {
    // Once ready, the outcome is always a failure, printed as outcome "failed" with code
    // "test.io", message "disk full" and flag false.
    if (id != awaited_ || ready_at_ < 0 || polls_ < ready_at_) return std::nullopt;
    return OperationFailed{"test.io", "disk full", false};
  }
  // These fields are added to the "status" dump after the runtime's own, which is where
  // "active_sheet":"Main" comes from.
  std::vector<NamedJson> script_status_fields() const override { return {{"active_sheet", "\"Main\""}}; }
  // One dump of its own, "keys": the document's root keys and a label.
  std::vector<std::string> script_dump_names() const override { return {"keys"}; }
  std::optional<std::string> script_dump(std::string_view name, const crdt::Document& document) const override {
    if (name != "keys") return std::nullopt;
    std::string json = "{\"keys\":[";
    // The ternary omits the comma before the first key, since json then still ends with '['. Root
    // keys a and b give ["a","b"]; no keys give [].
    for (const std::string& key : document.keys(crdt::kRoot)) json += (json.back() == '[' ? "\"" : ",\"") + key + "\"";
    return json + "],\"of\":\"Main\"}";
  }
  bool needs_frame() const override { return animating_; }
  bool work_in_flight() const override { return busy_frames_ > 0; }
  // Work still running when the process is to end says where it went.
  void prepare_exit() override {
    if (busy_frames_ > 0) exit_note_ = "the unfinished work was kept as kept-work";
  }
  std::optional<std::string> exit_note() const override { return exit_note_; }
  // A root with one button, "test.button", which takes plain activations
  // and a set value of "on".
  std::optional<AccessNode> access_tree() const override {
    AccessNode root;
    root.role = AccessRole::Application;
    root.label = "Test \"app\"";
    root.focusable = true;
    AccessNode button;
    button.role = AccessRole::Button;
    button.label = "Press me";
    button.id = "test.button";
    button.value = pressed_ ? "pressed" : "idle";
    button.bounds = Rect{1.5, 2.0, 30.0, 20.25};
    button.position_in_set = 1;
    button.set_size = 2;
    root.children.push_back(std::move(button));
    return root;
  }
  // The button's press is the one thing the application tells its user.
  std::optional<std::string> status_text() const override {
    // Until the button is pressed there is no text, and the status dump shows "message":null.
    if (!pressed_) return std::nullopt;
    return "Pressed \"me\"";
  }
  bool activate_control(State&, std::string_view id, const ControlInvocation& invocation) override {
    // An unknown id answers false, which the script prints as "handled":false.
    if (id != "test.button") return false;
    // A set value is accepted only when it is "on", and it never presses the button.
    if (invocation.kind == InvocationKind::SetValue) return invocation.value == "on";
    // Every invocation kind other than SetValue presses the button.
    pressed_ = true;
    return true;
  }

 private:
  bool pressed_ = false;
  int busy_frames_;
  bool animating_;
  int loading_frames_;
  int polls_ = 0;
  OperationId awaited_;
  int ready_at_ = -1;
  std::optional<std::string> exit_note_;
};

LaunchRecord record_for(int busy_frames, bool animating, int loading_frames = 0) {
  LaunchRecord record;
  record.app_id = "org.example.Test";
  // Capturing by value lets every application this record creates start with the same counts.
  record.create_app = [=] {
    return std::unique_ptr<AppInterface>(new FakeApp(busy_frames, animating, loading_frames));
  };
  record.register_actions = [](App& app) {
    app.action_registry_mut().register_kind(
        "test.action", [](std::span<const std::uint8_t> payload) -> Expected<TypedActionPtr, ActionError> {
          std::string key(payload.begin(), payload.end());
          if (key.size() < 2 || key.front() != '"') return unexpected(ActionError::decode("test.action", "not a string"));
          return TypedActionPtr(std::make_unique<testing::PutText>(key.substr(1, key.size() - 2), "v"));
        });
  };
  return record;
}

struct ScriptRun {
  int status;
  std::vector<std::string> lines;
  std::string err;
};

// A zero tick runs frames without pacing. Both bounds take the same value, so a short bound turns
// any hang into exit status 3 quickly. The "-" argument makes launch::run read the script from the
// stream.
ScriptRun run_script(const LaunchRecord& record, const std::string& script,
               std::chrono::milliseconds bound = orvo::kTestPatience) {
  HeadlessOptions options;
  options.tick = std::chrono::milliseconds(0);
  options.wait_bound = bound;
  options.in_flight_bound = bound;
  std::istringstream in(script);
  std::ostringstream out, err;
  int status = launch::run(record, {"--script", "-"}, in, out, err, options);
  ScriptRun run{status, {}, err.str()};
  std::istringstream lines(out.str());
  for (std::string line; std::getline(lines, line);) run.lines.push_back(line);
  return run;
}

// The blank second line prints nothing, so five answers come back for six lines, numbered 1, 3, 4,
// 5 and 6. Only the first action succeeds, which is why the status shows "history":1.
TEST(Headless, PerformsActionsAndDumpsHistory) {
  ScriptRun run = run_script(record_for(0, false), R"({"action": "a"}

{"action": ""}
{"action": 5}
{"dump": "history"}
{"dump": "status"}
)");
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.lines.size(), 5u);
  // rfind with position 0 can only match at the start, so comparing the result with 0 checks a
  // prefix.
  EXPECT_EQ(run.lines[0].rfind(R"({"line":1,"ok":true,"label":"Put text","heads":[")", 0), 0u) << run.lines[0];
  EXPECT_EQ(run.lines[1], R"({"line":3,"ok":false,"error":"key is empty"})");
  EXPECT_EQ(run.lines[2],
            R"({"line":4,"ok":false,"error":"could not decode a test.action payload: not a string"})");
  EXPECT_NE(run.lines[3].find(R"("history":[{"label":"Put text","resource":{"id":"test.action","label":"","kind":"test.action"})"), std::string::npos)
      << run.lines[3];
  EXPECT_NE(run.lines[3].find(R"("payload":"\"a\"","heads_before":[])"), std::string::npos) << run.lines[3];
  EXPECT_NE(run.lines[4].find(R"("history":1,"active_sheet":"Main","dirty":false,"message":null})"), std::string::npos)
      << run.lines[4];
}

// A payload of a kind the application performs itself is recorded with the
// application's own label and resource; the others with the runtime's.
TEST(Headless, TheApplicationPerformsItsOwnPayloads) {
  // "mine" is performed by the application with its own label; "theirs" falls back to the
  // runtime's decoding under test.action.
  ScriptRun run = run_script(record_for(0, false), R"({"action": "mine"}
{"action": "theirs"}
{"dump": "history"}
)");
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.lines.size(), 3u);
  EXPECT_EQ(run.lines[0].rfind(R"({"line":1,"ok":true,"label":"Own label","heads":[")", 0), 0u) << run.lines[0];
  EXPECT_NE(run.lines[2].find(R"({"label":"Own label","resource":{"id":"test.thing:mine","label":"Mine","kind":"test.thing"})"),
            std::string::npos)
      << run.lines[2];
  EXPECT_NE(run.lines[2].find(R"({"label":"Put text","resource":{"id":"test.action")"), std::string::npos)
      << run.lines[2];
}

// The first line waits for loading to end; a loading that never ends is a
// timeout like any other wait.
TEST(Headless, TheFirstLineRunsOnceLoadingHasEnded) {
  // With five frames of loading, the first line sees five frames in the status and the second sees
  // six, one frame per line.
  ScriptRun run = run_script(record_for(0, false, 5), "{\"dump\": \"status\"}\n{\"dump\": \"status\"}\n");
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.lines.size(), 2u);
  EXPECT_NE(run.lines[0].find(R"("status":{"frames":5,)"), std::string::npos) << run.lines[0];
  EXPECT_NE(run.lines[1].find(R"("status":{"frames":6,)"), std::string::npos) << run.lines[1];

  // Loading lasts a million frames against a 30 ms bound, so the wait for loading has to time out.
  ScriptRun stuck = run_script(record_for(0, false, 1000000), "{\"dump\": \"status\"}\n", std::chrono::milliseconds(30));
  EXPECT_EQ(stuck.status, 3);
  EXPECT_NE(stuck.err.find("waiting for loading to end"), std::string::npos);
}

TEST(Headless, MalformedLineStopsTheScript) {
  // The script stops at the malformed second line: the third line never runs, and only two answer
  // lines are printed.
  ScriptRun run = run_script(record_for(0, false), "{\"action\": \"a\"}\n{\"wait\": \"forever\"}\n{\"action\": \"b\"}\n");
  EXPECT_EQ(run.status, 2);
  ASSERT_EQ(run.lines.size(), 2u);
  EXPECT_EQ(run.lines[1], R"({"line":2,"ok":false,"error":"\"wait\" must be \"idle\""})");
  EXPECT_NE(run.err.find("script line 2"), std::string::npos);

  // Each of these is malformed: not an object, an unknown key, two keys on one line, no key, and a
  // dump name that is not a string.
  for (const char* line : {"[]", "{\"nope\": 1}", "{\"action\": \"a\", \"dump\": \"history\"}", "{}", "{\"dump\": 3}"})
    EXPECT_EQ(run_script(record_for(0, false), std::string(line) + "\n").status, 2) << line;
}

// The application's own dumps answer under their names; an unknown name is
// malformed, and the error names the application's dumps with the runtime's.
TEST(Headless, DumpsWhatTheApplicationNames) {
  ScriptRun run = run_script(record_for(0, false), R"({"action": "a"}
{"dump": "keys"}
)");
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.lines.size(), 2u);
  EXPECT_EQ(run.lines[1], R"({"line":2,"ok":true,"keys":{"keys":["a"],"of":"Main"}})");

  // The list in the error puts the application's "keys" between the runtime's own dump names.
  ScriptRun unknown = run_script(record_for(0, false), "{\"dump\": \"sheets\"}\n");
  EXPECT_EQ(unknown.status, 2);
  ASSERT_EQ(unknown.lines.size(), 1u);
  EXPECT_EQ(unknown.lines[0], R"({"line":1,"ok":false,"error":"\"dump\" must be \"history\", \"status\", \"keys\", )"
                              R"(\"access\" or \"search:QUERY\""})");
}

TEST(Headless, DumpsTheAccessTreeAndActivatesControls) {
  ScriptRun run = run_script(record_for(0, false), R"({"dump": "access"}
{"activate": {"id": "test.button"}}
{"activate": {"id": "test.nothing", "kind": "press"}}
{"activate": {"id": "test.button", "kind": "set-value", "value": "on"}}
{"dump": "access"}
{"dump": "status"}
)");
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.lines.size(), 6u);
  EXPECT_EQ(run.lines[0],
            R"({"line":1,"ok":true,"access":{"role":"application","label":"Test \"app\"","focusable":true,)"
            R"("children":[{"role":"button","label":"Press me","value":"idle","id":"test.button",)"
            R"("identity":"0x)" + [] {
              char hex[17];
              std::snprintf(hex, sizeof hex, "%016llx",
                            static_cast<unsigned long long>(access_node_identity("test.button")));
              return std::string(hex);
            }() + R"(","bounds":[1.5,2,30,20.25],"position":1,"set_size":2}]}})");
  EXPECT_EQ(run.lines[1], R"({"line":2,"ok":true,"handled":true})");
  EXPECT_EQ(run.lines[2], R"({"line":3,"ok":true,"handled":false})");
  EXPECT_EQ(run.lines[3], R"({"line":4,"ok":true,"handled":true})");
  EXPECT_NE(run.lines[4].find(R"("value":"pressed")"), std::string::npos) << run.lines[4];
  // The status carries what the application now tells its user.
  EXPECT_NE(run.lines[5].find(R"("dirty":false,"message":"Pressed \"me\""})"), std::string::npos) << run.lines[5];

  // Malformed activations stop the script like any malformed line.
  for (const char* line : {R"({"activate": "test.button"})", R"({"activate": {}})",
                           R"({"activate": {"id": "test.button", "kind": "poke"}})",
                           R"({"activate": {"id": "test.button", "value": "on"}})",
                           R"({"activate": {"id": "test.button", "kind": "set-value"}})",
                           R"({"activate": {"id": 3}})", R"({"activate": {"id": "x", "extra": "y"}})"})
    EXPECT_EQ(run_script(record_for(0, false), std::string(line) + "\n").status, 2) << line;
}

TEST(Headless, WaitsForIdleAndTimesOut) {
  ScriptRun idle = run_script(record_for(0, false), "{\"wait\": \"idle\"}\n");
  ASSERT_EQ(idle.status, 0);
  // An application that is not animating and has no work is idle after a single frame.
  EXPECT_EQ(idle.lines[0], R"({"line":1,"ok":true,"frames":1})");

  // The animating application never becomes idle, so the 30 ms bound ends the run with status 3.
  ScriptRun busy = run_script(record_for(0, true), "{\"wait\": \"idle\"}\n", std::chrono::milliseconds(30));
  EXPECT_EQ(busy.status, 3);
  EXPECT_NE(busy.err.find("waiting for idle"), std::string::npos);
}

TEST(Headless, AwaitsOperationOutcomes) {
  ScriptRun run = run_script(record_for(0, false), R"({"operation": "quick", "kind": "Effect"}
{"operation": "slow"}
{"operation": "quick", "kind": "View"}
{"operation": "other", "kind": "Effect"}
)");
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.lines.size(), 4u);
  EXPECT_EQ(run.lines[0], R"({"line":1,"ok":true,"outcome":"completed"})");
  EXPECT_EQ(run.lines[1],
            R"({"line":2,"ok":true,"outcome":"failed","code":"test.io","message":"disk full","flag":false})");
  EXPECT_EQ(run.lines[2], R"({"line":3,"ok":false,"error":"wrong kind"})");
  EXPECT_EQ(run.lines[3], R"({"line":4,"ok":false,"error":"unknown operation"})");

  ScriptRun never = run_script(record_for(0, false), "{\"operation\": \"never\", \"kind\": \"Effect\"}\n",
                         std::chrono::milliseconds(30));
  EXPECT_EQ(never.status, 3);
  // "Loud" is not a kind, which makes the line malformed, so the status is 2 and not a refused
  // operation.
  EXPECT_EQ(run_script(record_for(0, false), "{\"operation\": \"quick\", \"kind\": \"Loud\"}\n").status, 2);
}

// The application learns that the process ends before the wait, and what it
// says then is written on standard error, before the reason for a timeout.
TEST(Headless, WaitsForWorkInFlightBeforeExiting) {
  // With an empty script, the three busy frames run out inside the final wait, so the status is 0
  // while the exit note is still printed.
  ScriptRun done = run_script(record_for(3, false), "");
  EXPECT_EQ(done.status, 0);
  EXPECT_EQ(done.err, "the unfinished work was kept as kept-work\n");
  EXPECT_EQ(run_script(record_for(0, false), "").err, "");
  // A million busy frames outlast the 30 ms bound; the note comes first on standard error, then
  // the timeout reason.
  ScriptRun stuck = run_script(record_for(1000000, false), "", std::chrono::milliseconds(30));
  EXPECT_EQ(stuck.status, 3);
  EXPECT_EQ(stuck.err.rfind("the unfinished work was kept as kept-work\ntimed out after ", 0), 0u) << stuck.err;
  EXPECT_NE(stuck.err.find("work in flight"), std::string::npos);
}

TEST(Launch, RefusesBadArgumentsAndExplainsAMissingWindow) {
  LaunchRecord record = record_for(0, false);
  std::istringstream in;
  std::ostringstream out, err;
  EXPECT_EQ(launch::run(record, {"--frobnicate"}, in, out, err), 1);
  EXPECT_NE(err.str().find("unknown argument \"--frobnicate\""), std::string::npos);
  EXPECT_EQ(launch::run(record, {"--script"}, in, out, err), 1);
  EXPECT_EQ(launch::run(record, {"--script", "/nonexistent/script"}, in, out, err), 1);
  // A directory passed as the script path is refused with status 1.
  EXPECT_EQ(launch::run(record, {"--script", "/"}, in, out, err), 1);  // a directory

  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  std::ostringstream no_display;
  // With neither display variable set and no arguments, the launcher refuses to start instead of
  // opening a window.
  EXPECT_EQ(launch::run(record, {}, in, out, no_display), 1);
  EXPECT_NE(no_display.str().find("no display is available"), std::string::npos);
}

// The launcher knows no window system: with a display and no arguments it
// opens the window the program handed in and answers with its status.
TEST(Launch, OpensTheWindowTheProgramHandsIn) {
  LaunchRecord record = record_for(0, false);
  std::istringstream in;
  std::ostringstream out;
  ::setenv("DISPLAY", ":99", 1);
  // The lambda captures nothing, so it records which record it was handed in a static local.
  static const LaunchRecord* opened_for = nullptr;
  auto window = [](const LaunchRecord& opened, const App&, std::ostream&) {
    opened_for = &opened;
    return 7;
  };
  std::ostringstream err;
  // The window function's return value, 7, comes back unchanged as the exit status.
  EXPECT_EQ(launch::run(record, {}, in, out, err, {}, window), 7);
  EXPECT_EQ(opened_for, &record);
  EXPECT_EQ(err.str(), "");

  std::ostringstream no_window;
  // With a display but no window function handed in, the launcher exits 1 and says the program has
  // no window.
  EXPECT_EQ(launch::run(record, {}, in, out, no_window), 1);
  EXPECT_NE(no_window.str().find("has no window"), std::string::npos);
  ::unsetenv("DISPLAY");
}

TEST(Launch, ScreenshotSizesOutsideOneTo16384AreRefusedBeforeRendering) {
  struct Row {
    const char* size;
    int status;
    bool rendered;
  };
  // Each side must lie between 1 and 16384: a zero side is refused, and so is one past 16384.
  const Row rows[] = {
      {"1x1", 0, true},
      {"16384x16384", 0, true},
      {"0x800", 1, false},       // an empty image
      {"1280x0", 1, false},
      {"16385x800", 1, false},   // one past the largest side
      {"99999x99999", 1, false}, // tens of gigabytes of pixels
      {"999999999x1", 1, false},
  };
  // Every row gets a fresh record and stream, so "asked" shows whether this size alone reached the
  // renderer.
  for (const Row& row : rows) {
    LaunchRecord record = record_for(0, false);
    std::optional<ShotRequest> asked;
    record.render_shot = [&](const ShotRequest& request) -> Expected<void, std::string> {
      asked = request;
      return {};
    };
    std::istringstream in;
    std::ostringstream out, err;
    EXPECT_EQ(launch::run(record, {"--shot", "/tmp/x.png", "--size", row.size}, in, out, err), row.status) << row.size;
    EXPECT_EQ(asked.has_value(), row.rendered) << row.size;
    if (!row.rendered) {
      EXPECT_EQ(err.str().rfind("Test screenshot failed: the size ", 0), 0u) << err.str();
    }
  }
}

TEST(Launch, ScreenshotTakesTheDefaultSizeAndAFailureExitsNonZero) {
  LaunchRecord record = record_for(0, false);
  record.default_window_size = [] { return WindowSize{1280, 800}; };
  std::optional<ShotRequest> asked;
  record.render_shot = [&](const ShotRequest& request) -> Expected<void, std::string> {
    asked = request;
    // The renderer's failure text is written to standard error as it is, and the exit status
    // becomes 1.
    return unexpected(std::string("Test screenshot failed: disk full"));
  };
  std::istringstream in;
  std::ostringstream out, err;
  EXPECT_EQ(launch::run(record, {"--shot", "out/x.png", "--scenario", "Loading"}, in, out, err), 1);
  ASSERT_TRUE(asked);
  // With no --size given, the shot takes the record's default window size.
  EXPECT_EQ(asked->size, (WindowSize{1280, 800}));
  EXPECT_EQ(asked->scenario, "Loading");  // passed on as typed; the renderer decides
  EXPECT_EQ(err.str(), "Test screenshot failed: disk full\n");
}

}  // namespace
}  // namespace orvo
