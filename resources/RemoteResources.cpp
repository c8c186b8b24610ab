/*
 * Both methods ask the manager for an asset's remote file and cut that name at its last dot,
 * passing on nullopt for regular content.
 */
#include "resources/RemoteResources.h"

std::optional<std::string> IRemoteResourcesManager::AssetFileToRemoteFileAB(const std::string& assetFile) const {
  std::optional<std::string> remote = AssetNameToRemoteFile(assetFile);
  if (!remote) return std::nullopt;
  // Only the last dot counts: "ui/a.b.zip" becomes "ui/a.b.ab".
  size_t dot = remote->rfind('.');
  if (dot == std::string::npos) return *remote;  // no extension to replace
  return remote->substr(0, dot) + ".ab";
}

std::optional<std::string> IRemoteResourcesManager::AssetFileToRemoteRelativeFile(const std::string& assetFile) const {
  std::optional<std::string> remote = AssetNameToRemoteFile(assetFile);
  if (!remote) return std::nullopt;
  size_t dot = remote->rfind('.');
  return dot == std::string::npos ? *remote : remote->substr(0, dot);
}
