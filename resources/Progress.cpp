/*
 * Averages the progress of the known ids, with Add and Remove changing the total only when the map
 * itself changes, so it equals the number of entries.
 */
#include "resources/Progress.h"

#include <algorithm>

void Progress::Add(const std::string& resId, float progress) {
  if (progressDic.emplace(resId, progress).second) totalProgress_ += 1;
}

void Progress::Remove(const std::string& resId) {
  if (progressDic.erase(resId)) totalProgress_ -= 1;
}

void Progress::SetProgress(const std::string& resId, float progress) {
  auto it = progressDic.find(resId);
  if (it != progressDic.end()) it->second = progress;
}

float Progress::GetProgress() const {
  float sum = 0;
  for (const auto& [k, v] : progressDic) sum += v;
  // Two ids at 0.5 and 1.0 give 1.5 / 2 * 100 = 75.
  if (totalProgress_ > 0) return std::min(sum / totalProgress_ * 100.0f, 100.0f);
  return sum;
}

float Progress::GetProgress(const std::string& resId) const {
  auto it = progressDic.find(resId);
  return it == progressDic.end() ? 0.0f : it->second;
}

void Progress::Clear() {
  id.clear();
  progressDic.clear();
  totalProgress_ = 0;
}
