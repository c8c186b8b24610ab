#pragma once
// Reads a text object from the resource registry: the object `id` of the registered entry
// `package`, as text. A text asset gives its text; a registry that hands out plain strings
// is accepted too. Absent: nullopt. Another kind of object raises InvalidCastException.
#include <optional>
#include <string>

namespace CoreResources {
std::optional<std::string> GetTextObject(const std::string& package, const std::string& id);
}
