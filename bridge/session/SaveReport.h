#pragma once
// The one diagnostic line of a failed save that a host script asked for.
#include <string>
#include <string_view>

// True when `cause` is empty. Otherwise prints "<failText> <target>: <cause>" on standard
// error (`target` being the path the host named) and returns false.
[[nodiscard]] bool reportedSave(std::string_view failText, const std::u16string& target,
                                const std::string& cause);
