// Fresh identities for new sheets, charts, comments and replies: a random
// version-4 UUID as 36 characters of hyphenated lower-case hexadecimal.
//
// Draws from the platform's random UUID generator on every call; safe on any
// thread. Does not fail.
#pragma once

#include <string>
#include <string_view>

namespace cadrel {

std::string new_identity();

// True for the hyphenated form of any UUID (8-4-4-4-12 hexadecimal digits,
// either case).
bool is_uuid_text(std::string_view text);

}  // namespace cadrel
