/*
 * Switches star objects on or off by index; with five stars, 3 activates indices 0 to 2 and -1
 * deactivates them all.
 */
#include "ui/widgets2/Star.h"

#include <algorithm>

#include "core/GameUtils.h"

namespace Basic::UI {

void Star::SetStar(int32_t number) {
  if (!starList) {
    GameUtils::LogError("未初始化星星");
    return;
  }
  const int64_t shown = std::min<int64_t>(number, static_cast<int64_t>(starList->size()));
  for (size_t i = 0; i < starList->size(); ++i) {
    if (auto go = (*starList)[i].lock()) go->SetActive(static_cast<int64_t>(i) < shown);
  }
}

}  // namespace Basic::UI
