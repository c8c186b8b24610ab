/*
 * Keeps the persistent version record in step with the versions in GlobalConstants and starts the
 * bundle update when the announced asset version differs from the local one. ReadGameVersionConfig
 * has to run first, because the check compares against the versions it loads and
 * SaveGameVersionConfig writes whatever GlobalConstants holds. AssetVersionUpdateCheck leaves the
 * target version and the continuation in statics, where OnUpdateComplete picks them up after the
 * update, so there is room for one check at a time.
 */
#include "resources/update/GameUpdateManager.h"

#include <filesystem>
#include <limits>
#include <system_error>

#include <nlohmann/json.hpp>

#include "core/ConfigManager.h"
#include "core/GameUtils.h"
#include "core/GameUtilsScene.h"
#include "core/Services.h"
#include "engine/value/ScriptError.h"
#include "resources/update/BundleFileList.h"
#include "resources/CFileSytem.h"
#include "resources/CPathManager.h"
#include "resources/FileUtils.h"
#include "resources/update/GlobalConstants.h"
#include "resources/ResourcesManager.h"
#include "resources/update/ResourcesUpdateManager.h"

namespace fs = std::filesystem;

namespace {

// The function-local static is built on first use, so a starter can be set during another file's
// static initialisation without depending on its order.
GameUpdateManager::UpdateStarter& Starter() {
  static GameUpdateManager::UpdateStarter starter;
  return starter;
}

GameUpdateManager::Callback& ClearBattleConfig() {
  static GameUpdateManager::Callback clear;
  return clear;
}

// Takes JSON integers only, so 3.0 or a quoted 3 gives nullopt. The range is tested at 64 bits
// before narrowing; otherwise 4294967297 would wrap to 1 and pass as a valid version.
std::optional<int32_t> Int32Member(const nlohmann::json& j, const char* name) {
  auto it = j.find(name);
  if (it == j.end() || !it->is_number_integer()) return std::nullopt;
  if (it->is_number_unsigned()) {
    uint64_t v = it->get<uint64_t>();
    if (v > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return std::nullopt;
    return static_cast<int32_t>(v);
  }
  int64_t v = it->get<int64_t>();
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<int32_t>(v);
}

// Leaves GameVersion out: ClientVersion is set from the in-package record alone, and the
// persistent record is measured against it.
void TakeVersions(const VersionData& d) {
  GlobalConstants::AssetVersion = d.AssetVersion;
  GlobalConstants::ExcelDataVersion = d.ExcelDataVersion;
  GlobalConstants::FileListVersion = d.FileListVersion;
}

void SendAnalytics(const std::string& name) { Services::Platform().SendCustomEventNew(name, ""); }

}  // namespace

std::string VersionData::ToJson() const {
  // ordered_json keeps the order of insertion; the plain json type would sort the keys by name.
  nlohmann::ordered_json j;
  j["GameVersion"] = GameVersion;
  j["AssetVersion"] = AssetVersion;
  j["ExcelDataVersion"] = ExcelDataVersion;
  j["FileListVersion"] = FileListVersion;
  // The replace handler writes U+FFFD for invalid UTF-8 in GameVersion, where the default one
  // would throw.
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<VersionData> VersionData::FromJson(const std::string& text) {
  // With exceptions turned off, empty or damaged text gives a discarded value, which ends as
  // nullopt like a wrong member type.
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  auto gv = j.find("GameVersion");
  if (gv == j.end() || !gv->is_string()) return std::nullopt;
  auto a = Int32Member(j, "AssetVersion");
  auto e = Int32Member(j, "ExcelDataVersion");
  auto f = Int32Member(j, "FileListVersion");
  if (!a || !e || !f) return std::nullopt;
  return VersionData{gv->get<std::string>(), *a, *e, *f};
}

void GameUpdateManager::ReadGameVersionConfig() {
  std::string text;
  try {
    text = FileUtils::ReadAllTextFromSA(FileUtils::StreamingAssetsPath(GameVersionTxt, false));
  } catch (const std::exception& e) {
    GameUtils::LogError("read in-package " + GameVersionTxt + " failed: " + e.what());
    throw ScriptError("IOException", "cannot read the in-package " + GameVersionTxt + ": " + e.what());
  }
  if (text.empty()) return;
  std::optional<VersionData> package = VersionData::FromJson(text);
  if (!package) {
    GameUtils::LogError("in-package " + GameVersionTxt + " is not a version record");
    throw ScriptError("FormatException", "the in-package " + GameVersionTxt + " is not a version record");
  }
  // The package versions are taken before the persistent record is examined, so they stay in force
  // when that record is absent or rejected. With package 100 at asset version 5, a persistent
  // record of 100 at 9 gives 9, while one of 99 at 9 gives 5 and a wipe.
  GlobalConstants::ClientVersion = package->GameVersion;
  TakeVersions(*package);

  desFile = FileUtils::GetPersistentDataPath(GameVersionTxt);
  if (FileUtils::Exists(desFile)) {
    // A record that cannot be read or parsed (for example left empty by a crash) cannot say
    // which client version the downloaded content belongs to, so it is handled like one of
    // another client version.
    std::optional<VersionData> persistent = VersionData::FromJson(FileUtils::ReadFile(desFile));
    if (persistent && persistent->GameVersion == GlobalConstants::ClientVersion) {
      TakeVersions(*persistent);
    } else {
      if (!persistent) GameUtils::LogError("persistent " + GameVersionTxt + " is unreadable; removing the downloaded content");
      RemovePersistentAssets();
    }
  }
  // This also holds after the wipe above, which deletes the old record, so a new one is written
  // with the package versions.
  if (!FileUtils::Exists(desFile)) SaveGameVersionConfig();
}

bool GameUpdateManager::SaveGameVersionConfig() {
  desFile = FileUtils::GetPersistentDataPath(GameVersionTxt);
  VersionData d{GlobalConstants::ClientVersion, GlobalConstants::AssetVersion, GlobalConstants::ExcelDataVersion,
                GlobalConstants::FileListVersion};
  const std::string text = d.ToJson();
  if (text.empty() || desFile.empty()) return false;
  std::error_code ec;
  fs::path target(desFile);
  // The error_code overload reports a missing folder as false instead of throwing.
  if (!fs::is_directory(target.parent_path(), ec)) return false;
  // Written beside the record and renamed over it: a reader sees the old or the new record,
  // never a partial one.
  std::string why;
  const bool ok = BundleFileList::WriteFileReplacing(desFile, text, &why);
  if (!ok) GameUtils::LogError("write " + GameVersionTxt + " failed: " + why);
  return ok;
}

void GameUpdateManager::RemovePersistentAssets() {
  auto& paths = Singleton<CPathManager>::Instance();
  const std::string root = paths.outerRootDir;
  FileUtils::DeleteFile(FileUtils::GetPersistentDataPath(GameVersionTxt));
  CFileSytem::DeleteFile(root + "/" + paths.addFileList);
  CFileSytem::DeleteFile(root + "/" + CPathManager::kUpdateConfigFileList);
  CFileSytem::DeleteDirectory(root + "/exceldata");
  CFileSytem::DeleteFile(root + "/" + CPathManager::kUpdateInnerFileList);
  CFileSytem::DeleteFile(root + "/assetbundles/assetbundles");
  const fs::path assets = fs::path(root) / "assetbundles" / "assets";
  std::error_code ec;
  if (fs::is_directory(assets, ec)) {
    // Folders are collected first and deleted after the loop, because it is unspecified whether a
    // running directory_iterator notices entries removed under it. A listing error ends the loop,
    // but the folders found up to then are still deleted.
    std::vector<std::string> doomed;
    for (fs::directory_iterator it(assets, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code typeEc;
      if (!it->is_directory(typeEc)) continue;
      const std::string full = it->path().generic_string();
      if (full.find("gameassets_add") == std::string::npos) doomed.push_back(full);
    }
    if (ec) GameUtils::LogError("list " + assets.generic_string() + " failed: " + ec.message());
    for (const auto& d : doomed) CFileSytem::DeleteDirectory(d);
  }
  // Before the facade has a loader there is no manifest to read again.
  if (ResourcesManager::instance().loader()) ResourcesManager::instance().ReloadManifest();
}

// The continuation and the target must be stored before the check starts, since with equal
// versions CheckResUpdate_New calls the continuation before it returns.
void GameUpdateManager::AssetVersionUpdateCheck(int32_t assetVersion, const std::string& cdnUrl, Callback callBack) {
  UpdataEndCallback = std::move(callBack);
  GlobalConstants::AssetOnlineUrl = cdnUrl;
  Assetversion = assetVersion;
  CheckResUpdate_New();
}

void GameUpdateManager::CheckResUpdate_New() {
  ++checkResUpdateCount;
  // Any difference counts, not just a higher number: local 7 against an announced 5 starts an
  // update too.
  if (GlobalConstants::AssetVersion != Assetversion) {
    SendAnalytics(GlobalConstants::AdjustLogEventName[0]);
    Services::Root().SendGMLog(101023);
    Services::Root().SendGameLogToServer(2, "");
    if (Starter())
      Starter()(OnUpdateComplete);
    else
      ResourcesUpdateManager::Instance().StartUpdate(OnUpdateComplete);
    // The continuation is now left to OnUpdateComplete; falling through would call it before the
    // bundles are in place.
    return;
  }
  if (UpdataEndCallback) UpdataEndCallback();
}

// Cached data is dropped before the continuation runs, so that it does not meet tables parsed from
// the old content. The new version is recorded only here: if an update from 5 to 7 is cut short,
// the record still says 5 and the next check starts the update again.
void GameUpdateManager::OnUpdateComplete() {
  RepairRes();
  GlobalConstants::AssetVersion = Assetversion;
  SaveGameVersionConfig();
  Services::Root().SendGMLog(101026);
  Services::Root().SendGameLogToServer(3, "");
  SendAnalytics(GlobalConstants::AdjustLogEventName[1]);
  if (UpdataEndCallback) UpdataEndCallback();
}

// Each step is skipped when its hook is not set or there is no ConfigManager, so this can run
// before those parts exist.
void GameUpdateManager::RepairRes() {
  if (const auto& clearPools = GameUtils::GetSceneServices().clearPools) clearPools();
  if (ConfigManager* config = ConfigManager::Instance()) config->ClearDataDic();
  if (ClearBattleConfig()) ClearBattleConfig()();
}

void GameUpdateManager::SetUpdateStarter(UpdateStarter starter) { Starter() = std::move(starter); }
void GameUpdateManager::SetClearBattleConfig(Callback clear) { ClearBattleConfig() = std::move(clear); }

// The versions and AssetOnlineUrl are not touched here; GlobalConstants has its own reset for
// them.
void GameUpdateManager::ResetForTests() {
  desFile.clear();
  checkResUpdateCount = 0;
  Assetversion = 0;
  UpdataEndCallback = nullptr;
  OnClientConfigComplete.clear();
  Starter() = nullptr;
  ClearBattleConfig() = nullptr;
}
