// What the user is told after an action performed as a payload (a palette
// entry, an assistive tool, a script line) went through: the same words the
// menus, tabs and cards use for the same change, so a command says what it
// did wherever it was chosen. Pure; main thread only; nothing fails.
#pragma once

#include <string>

#include "actions/action_records.h"

namespace cadrel {

class CadrelApp;

// The message for `action`, just dispatched in `app` (whose selection names
// a formatted or filled range in the words the menus use).
std::string action_done_message(const CadrelApp& app, const CadrelAction& action);

}  // namespace cadrel
