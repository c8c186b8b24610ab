#pragma once
// Fuzz entry point of the resource table parser: arbitrary bytes as a table. Every entry that
// comes out must have an id; one with a hash (the 8-field form) must dump to a line that
// parses back to the same dump.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "resources/ResourceManager.h"

namespace resfuzz {

inline int ResourceTable(const uint8_t* data, size_t size) {
  ResourceManager::ResourceMap map;
  ResourceManager::ParserResource(std::string_view(reinterpret_cast<const char*>(data), size), map);
  for (const auto& [id, rc] : map) {
    if (id.empty() || id != rc->id) std::abort();
    if (rc->hash.empty()) continue;  // an empty hash field cannot be written as a field
    auto back = ResourceConfig::CreateRC(rc->FullDataToString());
    if (!back || back->FullDataToString() != rc->FullDataToString()) std::abort();
  }
  return 0;
}

}  // namespace resfuzz
