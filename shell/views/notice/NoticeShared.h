#pragma once
// The store and browser hand-off of the notice views: ExtendManager.OpenUrl on the root
// object's bridge component (NullReferenceException while there is none).
#include <string>

namespace notice {
void OpenUrl(const std::string& url);
}  // namespace notice
