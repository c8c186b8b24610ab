#pragma once
// Masks the values of secret keys (signatures, session tokens) in a JSON text before it is
// logged. The text is parsed and every value under one of the keys is replaced, at any depth,
// also inside strings that themselves hold JSON (the SDK's answers carry their payload as a
// JSON text in "data"), and the result is written back. A text that does not parse is
// masked by pattern instead, in both the plain ("key":"v") and the escaped (\"key\":\"v\")
// form of each key.
#include <string>
#include <vector>

namespace JsonMask {

inline constexpr const char* kMask = "***";

std::string Mask(const std::string& text, const std::vector<std::string>& keys);

}  // namespace JsonMask
