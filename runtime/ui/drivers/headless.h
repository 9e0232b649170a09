// The headless mode: drives an application without a window, from a script,
// for continuous integration and benchmarks.
//
// The script is read line by line; each non-blank line is one JSON object:
//   {"action": <payload>}            performed under the launch's action kind
//                                    as the runtime performs any payload it
//                                    holds (perform_action_payload)
//   {"operation": <payload>}         begun through the operation lifecycle
//                                    and awaited until its outcome; the kind
//                                    is the operation's own, as the
//                                    application tells it, unless the line
//                                    names one ("kind": "Document", "Effect"
//                                    or "View"), which is then checked
//   {"key": "Shift+Tab"}, {"text": "=1+2"}, {"pointer": "click", "x": .., "y": ..}
//                                    input events given to the application's
//                                    handle_event as the window gives them
//                                    (script_input_events); answers "handled"
//   {"wait": "idle"}                 frames run until the application is idle
//   {"dump": "history" | "status" | "access" | "search:QUERY" | NAME}
//                                    "access" prints the accessibility tree;
//                                    NAME is one of the application's own
//                                    dumps (script_dump_names), "status"
//                                    holds the application's own fields
//   {"activate": {"id": ID, "kind": KIND, "value": TEXT}}
//                                    activates the control ID; KIND is an
//                                    invocation kind's name ("activate" when
//                                    absent); only "set-value" takes a value;
//                                    answers "handled"
// Before every line one frame runs through the runtime's frame runner (the
// poll, then layout, content rectangle and paint when the picture changes),
// paced on a steady tick; before the first, frames run until the application
// has ended loading. Each line prints exactly one JSON line to `out`:
// {"line":N,"ok":true,...} or {"line":N,"ok":false,"error":"..."}. A refused
// action or a failed operation is a result, not a script failure.
//
// Exit status: 0 after the last line once no work is in flight; 2 for a
// malformed line (the reason on `err` as well as in its output line); 3 when
// the wait for loading, a wait, an operation or the final wait for work in
// flight timed out.
//
// Runs on the calling thread, which owns the State; nothing is shared.
#pragma once

#include <chrono>
#include <istream>
#include <ostream>
#include <string>

#include "runtime/actions/state.h"
#include "runtime/base/build_pace.h"
#include "runtime/ui/drivers/launch_record.h"

namespace orvo {

struct HeadlessOptions {
  std::string action_kind;                           // the kind {"action": ..} payloads are decoded as
  std::string operation_namespace;                   // the namespace of {"operation": ..} payloads
  std::chrono::milliseconds tick{16};                // one frame per tick
  // Bounds that turn a hang into a failure: long enough for a machine busy
  // with other work, so the scripts hold wherever the tests run.
  std::chrono::milliseconds wait_bound{kTestPatience};       // longest wait, operation or idle
  std::chrono::milliseconds in_flight_bound{kTestPatience};  // longest wait for work in flight at the end
  WindowSize window{1280, 800};
};

int run_headless(const LaunchRecord& record, App& runtime_app, const HeadlessOptions& options, std::istream& script,
                 std::ostream& out, std::ostream& err);

}  // namespace orvo
