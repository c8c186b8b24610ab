#pragma once
// Fuzz entry point of the bundle list reader: arbitrary bytes as a server list and as a local
// update list. Neither reader may throw; every server size is at least 1; and a local list
// that is read, written and read again gives the same entries (later duplicates winning).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_map>

#include "resources/update/BundleFileList.h"

namespace resfuzz {

inline int BundleFileLists(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto server = BundleFileList::ParseServerFileList(text)) {
    for (const auto& e : *server)
      if (e.size < 1) std::abort();
  }
  auto local = BundleFileList::ParseUpdateInnerFileList(text);
  if (!local) return 0;
  OrderedNameMap<std::string> map;
  for (const auto& [name, md5] : *local) map.Set(name, md5);
  const std::string written = BundleFileList::WriteUpdateInnerFileList(map, {});
  auto back = BundleFileList::ParseUpdateInnerFileList(written);
  if (!back || back->size() != map.size()) std::abort();
  size_t i = 0;
  for (const auto& [name, md5] : map) {
    if ((*back)[i].first != name || (*back)[i].second != md5) std::abort();
    ++i;
  }
  return 0;
}

}  // namespace resfuzz
