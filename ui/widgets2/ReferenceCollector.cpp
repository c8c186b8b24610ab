/*
 * Fills and reads the lookup table: SetData and Rebuild refill it from the list, while GetObject
 * searches it and locks the stored handle.
 */
#include "ui/widgets2/ReferenceCollector.h"

using namespace engine;

void ReferenceCollector::Rebuild() {
  dict_.clear();
  for (const auto& d : data) dict_.emplace(d.key, d.gameObject);  // the first entry of a key wins
}

void ReferenceCollector::SetData(std::vector<ReferenceCollectorData> d) {
  data = std::move(d);
  Rebuild();
}

std::shared_ptr<Object> ReferenceCollector::GetObject(const std::string& key) const {
  auto it = dict_.find(key);
  if (it == dict_.end()) return nullptr;
  return it->second.lock();
}
