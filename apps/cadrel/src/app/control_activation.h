// Control activation: performing a control named by its id, as an assistive
// tool pressing a node of the accessibility tree or any caller of the
// runtime does. The ids are the accessibility tree's ("cadrel.toolbar.file",
// "cadrel.tab:{sheet identity}", "cadrel.annotation:comment:{id}:toggle"
// ...), compared exactly, the first match acting.
//
// Only the first two plain invocation kinds (Activate, Press) act, and an
// annotation id only on Activate; every other kind, and every id that names
// nothing present, answers false without changing anything. Main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "runtime/actions/state.h"
#include "runtime/ui/core/ui_records.h"

namespace cadrel {

class CadrelApp;

// The parts of "cadrel.annotation:{kind}:{id}:{verb}"; none unless the id
// splits into exactly those three non-prefix parts.
struct AnnotationControl {
  std::string_view kind;
  std::string_view id;
  std::string_view verb;
};
std::optional<AnnotationControl> parse_annotation_control(std::string_view control_id);

// Opens or closes menu m (1 File, 2 Format, 3 More), closing the settings
// panel.
void toggle_menu(CadrelApp& app, std::uint8_t menu);

bool activate_control(CadrelApp& app, orvo::State& state, std::string_view control_id,
                      const orvo::ControlInvocation& invocation);

}  // namespace cadrel
