#pragma once
// Fuzz entry points of two readers of the hot update. The version record: the bytes as
// "MULVersionData.txt"; a record that is read writes and reads back the same. The added file
// list: the bytes as "filelist_add.xml", read into a fresh manager; malformed entries are
// skipped with an error line, nothing may crash.
// Used by the libFuzzer programs beside this file and by the bounded random-input tests.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "resources/update/GameUpdateManager.h"
#include "resources/update/RemoteResourcesManager.h"

namespace resfuzz {

inline int VersionRecord(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto record = VersionData::FromJson(text);
  if (!record) return 0;
  auto back = VersionData::FromJson(record->ToJson());
  if (!back || back->GameVersion != record->GameVersion || back->AssetVersion != record->AssetVersion ||
      back->ExcelDataVersion != record->ExcelDataVersion || back->FileListVersion != record->FileListVersion)
    std::abort();
  return 0;
}

inline int FileListAdd(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  RemoteResourcesManager::ResetForTests();
  RemoteResourcesManager::Instance().ReadFileListAdd(text);
  RemoteResourcesManager::ResetForTests();
  return 0;
}

}  // namespace resfuzz
