#pragma once
// ConfigUtil.LoadRes, kept in this layer because it reads through CFileSytem (core cannot
// call up into resources): the file `name` of the configuration save folder, inflated, with
// the in-package root as the backup folder.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct ConfigLoadRes {
  using OnLoadFile = std::function<void(const std::string& name, const std::optional<std::vector<uint8_t>>& bytes)>;
  // Reads CPathManager.configSaveDir + "/" + name through CFileSytem::ReadBinaryFileWithBackup
  // (backup CPathManager.innerRootDir) and calls onLoadFile(name, bytes); an inflate error of
  // the backup copy reaches the caller.
  static void LoadRes(const std::string& name, const OnLoadFile& onLoadFile);
};
