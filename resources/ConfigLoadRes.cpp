/*
 * The callback runs before LoadRes returns, with nullopt when neither copy could be read; a null
 * callback is skipped.
 */
#include "resources/ConfigLoadRes.h"

#include "resources/CFileSytem.h"
#include "resources/CPathManager.h"

void ConfigLoadRes::LoadRes(const std::string& name, const OnLoadFile& onLoadFile) {
  const CPathManager& m = Singleton<CPathManager>::Instance();
  auto bytes = CFileSytem::ReadBinaryFileWithBackup(m.configSaveDir + "/" + name, m.innerRootDir);
  if (onLoadFile) onLoadFile(name, bytes);
}
