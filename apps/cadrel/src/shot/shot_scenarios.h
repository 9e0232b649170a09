// The screenshot scenarios: each a name and the state it stages on a fresh
// application that has just set up the sample workbook (its first sheet
// active, E2 selected).
//
// The table lists every name the launch record offers, in its order; a
// scenario whose pieces the program does not have yet stages nothing but
// keeps its place. Lookup is by exact, case-sensitive name. Main thread.
#pragma once

#include <string_view>

#include "app/cadrel_app.h"
#include "runtime/actions/state.h"

namespace cadrel {

struct ShotScenario {
  std::string_view name;
  void (*stage)(CadrelApp& app, orvo::State& state) = nullptr;  // null: stages nothing yet
};

// Every scenario in the launch record's order.
std::span<const ShotScenario> shot_scenarios();
// The scenario named exactly `name`; none for any other text.
const ShotScenario* find_shot_scenario(std::string_view name);
// Stages the scenario named `name` (nothing for no match), then notes the
// format of the cell active now, as a poll would, so that the frame's status
// bubble speaks of the staged state.
void stage_shot_scenario(CadrelApp& app, orvo::State& state, std::string_view name);

}  // namespace cadrel
