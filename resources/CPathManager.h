#pragma once
// CPathManager: the table of folders and file names of the asset-bundle pipeline. The root
// object fills it with InitPath at start-up; everyone else reads it. InitPath builds every
// value from the engine folders and the bare constant names, so calling it again (the repair
// restart does) gives the same table.
#include <string>

#include "core/Singleton.h"

class CPathManager {
 public:
  // In this order, as the system declares them.
  std::string innerResourcesPath;
  std::string outerResourcesPath;
  std::string persistentDataPath;
  std::string outerRootDir;
  std::string innerRootDir;
  std::string assetRootDir;
  std::string addFileList = "filelist_add.xml";
  std::string localFileList = "local_filelist.xml";
  std::string assetbundlesManifest = "assetbundles";
  std::string innerFileList = "filelist_inner.xml";
  std::string configFileList = "filelist_config.xml";
  std::string updateInnerFileList = "filelist_update_inner.xml";
  std::string updateConfigFileList = "filelist_update_config.xml";
  std::string remoteConfigRootDir = "exceldata";
  std::string configSaveDir = "exceldata";
  std::string AbExtension = ".ab";

  // The bare names the three list paths are built from.
  static constexpr const char* kLocalFileList = "local_filelist.xml";
  static constexpr const char* kUpdateInnerFileList = "filelist_update_inner.xml";
  static constexpr const char* kUpdateConfigFileList = "filelist_update_config.xml";

  // Fills the table (the argument is ignored) and logs "OuterPath {0}, innerPath {1}".
  void InitPath(const std::string& outterRootDir);
};
