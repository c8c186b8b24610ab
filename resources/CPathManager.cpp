/*
 * Derives the pipeline's folder and file-list paths from the engine's two base folders and the
 * platform name; later assignments reuse earlier ones, so their order matters.
 */
#include "resources/CPathManager.h"

#include "core/GameConfig.h"
#include "engine/runtime/Application.h"
#include "core/GameUtils.h"

void CPathManager::InitPath(const std::string&) {
  const std::string platform = RunPlatformHelper::Platfrom();
  innerRootDir = engine::Application::streamingAssetsPath();
  persistentDataPath = engine::Application::persistentDataPath();
  innerResourcesPath = innerRootDir + "/resource/" + platform + "/assetbundles";
  // Needed by the five lines below: "/d" and platform "p" give "/d/p" here, then
  // "/d/p/assetbundles".
  outerRootDir = persistentDataPath + "/" + platform;
  outerResourcesPath = outerRootDir + "/assetbundles";
  assetRootDir = platform + "/assetbundles";
  localFileList = outerRootDir + "/" + kLocalFileList;
  updateInnerFileList = outerRootDir + "/" + kUpdateInnerFileList;
  updateConfigFileList = outerRootDir + "/" + kUpdateConfigFileList;
  GameUtils::Log("OuterPath " + outerResourcesPath + ", innerPath " + innerResourcesPath);
}
