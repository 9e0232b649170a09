// The history label and resource of every CadrelAction, as the runtime's
// history shows them ("Edit range" on "3 cells").
//
// Pure function over the action's own fields; any thread.
#pragma once

#include <string_view>

#include "actions/action_records.h"
#include "runtime/actions/action_context.h"

namespace cadrel {

inline constexpr std::string_view kAppId = "org.cadrel.Cadrel";
inline constexpr std::string_view kDisplayName = "Cadrel";

orvo::ActionContext action_history_label(const CadrelAction& action);

}  // namespace cadrel
