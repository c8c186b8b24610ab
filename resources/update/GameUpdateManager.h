#pragma once
// GameUpdateManager: the local version record "MULVersionData.txt" and the asset version
// check after login. The record ships in the package (the versions the package was built
// with) and is kept in the persistent folder (the versions of the downloaded content); the
// current values live in GlobalConstants. Downloaded content of another client version is
// wiped at start-up. After login the announced asset version is compared with the local one,
// and on any difference the bundle update runs before the continuation. Main thread only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The local version record; members in this order, as written.
struct VersionData {
  std::string GameVersion;
  int32_t AssetVersion = 0;
  int32_t ExcelDataVersion = 0;
  int32_t FileListVersion = 0;

  // Compact JSON, members in declared order: {"GameVersion":"100","AssetVersion":1,...}.
  std::string ToJson() const;
  // The record of a JSON object holding the four members with their types (a string and
  // three 32-bit integers; other members are ignored); nullopt for anything else.
  static std::optional<VersionData> FromJson(const std::string& text);
};

// Declared by the system, written and read nowhere.
struct AssetVersionData {
  std::string FilePath;
  int64_t FileSize = 0;
  std::string FileMD5;
};
struct VersionManifest {
  std::vector<AssetVersionData> FilesData;
};
struct GameVersionConfig {
  std::string ClientVersion = "1.0.9.1";
  std::string AssetVersion = "1.0";
};

class GameUpdateManager {
 public:
  using Callback = std::function<void()>;
  // Starts the bundle update and calls the completion once, when every changed bundle is in
  // place (the bundle hot update's StartUpdate).
  using UpdateStarter = std::function<void(Callback onComplete)>;

  static inline const std::string GameVersionTxt = "MULVersionData.txt";
  static inline std::string desFile;  // full path of the persistent record once read or written
  static inline int32_t checkResUpdateCount = 0;
  static inline int32_t Assetversion = 0;  // announced by the login service for the running check
  static inline Callback UpdataEndCallback;
  // Raised by the client-settings path with the file-list version; that path is not built,
  // so nothing raises it here.
  static inline std::vector<std::function<void(const std::string&)>> OnClientConfigComplete;

  // Reads the in-package record, then the persistent one: the same client version takes the
  // persistent versions; another client version, or a persistent record that cannot be read
  // or parsed, wipes the persistent assets; a missing persistent record is then written.
  // An empty in-package record changes nothing. An in-package record that cannot be read or
  // parsed is logged and raises ScriptError ("IOException" or "FormatException").
  static void ReadGameVersionConfig();
  // Writes the persistent record from GlobalConstants through a temporary file and a rename,
  // so an interrupted write keeps the previous record. Nothing when the folder is missing.
  // False when nothing was written.
  static bool SaveGameVersionConfig();
  // Deletes the persistent record and the content of the running client version (file
  // lists, configuration data, manifest, bundle folders except "gameassets_add" ones), then
  // reloads the bundle manifest.
  static void RemovePersistentAssets();
  // The check after login.
  static void AssetVersionUpdateCheck(int32_t assetVersion, const std::string& cdnUrl, Callback callBack);
  static void CheckResUpdate_New();
  // Drops the scene-object pools, the parsed configuration tables and the hot-fix battle
  // configuration after an update.
  static void RepairRes();
  static bool CheckVersionUpdate_New() { return false; }

  // Replaces the bundle update start (ResourcesUpdateManager::StartUpdate); null restores it.
  static void SetUpdateStarter(UpdateStarter starter);
  // HotFixManager.ClearBattleConfig, registered by the hot-fix host; nothing until then.
  static void SetClearBattleConfig(Callback clear);

  static void ResetForTests();

 private:
  static void OnUpdateComplete();
};
