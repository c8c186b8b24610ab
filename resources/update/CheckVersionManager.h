#pragma once
// CheckVersionManager: the version check of the resource-table pipeline. It reads the content
// server's "Version.txt" (roll-back order, forced client update), decides whether the client
// is a review build, finds the full resource table named by "ResourceMd5.txt", compares every
// table entry with the registry and sorts each changed resource into download now (the OTA
// list), background load or download at first use. StartUpdate runs the OTA list through the
// load queue, asking first ("OTAView" and bus command 1009) when 30 MiB or more would be
// downloaded on a device that has logged in before. RemoveUpdateFile wipes the pipeline's
// persistent files. It also points registry entries at downloaded files (SetResource).
//
// The check chain (InitVersion, CheckForceUpdate, CheckReviewVersion, CheckResourceUpdate,
// SaveVersion) is offered for the shell and the scripts; nothing in this build starts it, so
// the OTA list stays empty and StartUpdate finishes at once.
//
// Version records that lack a key a step reads, and version texts with too few or non-integer
// parts, raise VersionDataException; a reply callback logs it and ends its step without
// finishing, so the continuation stays pending. Main thread only.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/Singleton.h"
#include "engine/value/ScriptError.h"
#include "resources/ResourceConfig.h"

struct AssetPack;

// A version record or reply the check cannot read (missing key, short or non-integer version
// text, unset record, malformed JSON).
class VersionDataException : public ScriptError {
 public:
  explicit VersionDataException(const std::string& message) : ScriptError("InvalidDataException", message) {}
};

class CheckVersionManager : public Singleton<CheckVersionManager> {
 public:
  using OptString = std::optional<std::string>;
  // LoadManager.LoadCallBack: the continuation of a check or of the OTA download.
  using LoadCallBack = std::function<void()>;
  using ResourceList = std::vector<std::shared_ptr<ResourceConfig>>;

  // The two serial HTTP queues: HttpManager.Send (one attempt) and HttpRequestManager.Send
  // (retries with the weak-network indicator and a retry dialog, which calls back again).
  enum class HttpQueue { HttpManager, HttpRequestManager };
  // Sends a GET through `queue` and calls `done` on the main thread with the reply text, or
  // nullopt when the request failed. The default sends every request once through the
  // engine's web driver with a 30 s limit (no retry dialog without the networking layer);
  // the networking layer registers its queues with SetHttpSender.
  using HttpSender =
      std::function<void(HttpQueue queue, const std::string& url, std::function<void(const OptString&)> done)>;
  static void SetHttpSender(HttpSender sender);  // null restores the default
  static void Send(HttpQueue queue, const std::string& url, std::function<void(const OptString&)> done);

  // The load queue's two calls: LoadManager.Load(list, continuation, progress id) and
  // LoadManager.AddToWaitLoad(resource); LoadManager::Instance() unless replaced (tests).
  struct LoadQueueCalls {
    std::function<void(const ResourceList& list, LoadCallBack callBack, const std::string& progressId)> Load;
    std::function<void(const std::shared_ptr<ResourceConfig>& resource)> AddToWaitLoad;
  };
  static void SetLoadQueue(LoadQueueCalls calls);  // unset members restore the defaults

  static constexpr int32_t TIPSIZE = 30;                       // MiB
  static constexpr int64_t kTipBytes = 31457280;               // TIPSIZE * 1048576
  static constexpr int32_t HOTSIZE = 10;                       // unused
  static constexpr const char* kUpdateProgressId = "update";  // the load queue's progress id
  static const std::array<const char*, 67> preLoadList;

  // Reads the preference "OTA_DES_TYPE" (a value >= 0 replaces the default UiView).
  CheckVersionManager();

  // ---- fields, in declared order ------------------------------------------------------
  std::optional<nlohmann::ordered_json> versionDic;     // the local record (InitVersion)
  std::optional<nlohmann::ordered_json> webVersionDic;  // the server's "Version.txt"
  std::string resVersion;
  LoadCallBack callBack;
  ResourceList waitUpdateList;  // nothing fills it
  ResourceList updateList;      // the OTA list
  bool isUpdate = false;
  // Sum of |size| over the OTA list, 64-bit: negative table sizes only mark a file that is not
  // local yet, and a large update must not wrap below the confirmation threshold.
  int64_t totalSize = 0;
  std::optional<std::string> version;  // the installed client version ("major.minor[.patch]")
  std::string resourceFullName;
  std::string backupLoginUrl1, backupLoginUrl2;
  float startTime = 0;
  int32_t otaCnt = 0;
  DesignType otaDesignType = DesignType::UiView;
  bool isDownloading = false;
  std::optional<std::vector<std::string>> needResList;
  ResourceList waitLoadList;
  std::map<DesignType, int32_t> sizeDic;  // unused

  // ---- OTA download and wipe ------------------------------------------------------------
  // Runs the OTA list through the load queue, or asks first (see the file comment).
  void StartUpdate(bool force);
  // The load queue's continuation: reports "otaTime" when something was downloaded, sends
  // "end_loadingdownload" and finishes.
  void UpdateFinish();
  // Finish: when a continuation is pending, clears isUpdate and webVersionDic and runs it once.
  void UpdateCall();
  // Deletes the persistent "Version.txt", "Resource.txt", "ResGroup.txt", "GameRes/" and
  // "Image/"; logs "remove all persistentData.".
  void RemoveUpdateFile();
  // The roll-back check against the server's "Version.txt" (release builds or with the
  // version check switched on; otherwise it finishes at once).
  void CheckVersionRoll(LoadCallBack cb);

  // ---- the check chain ------------------------------------------------------------------
  // versionDic = the parsed record, version = its "version", FileUtils.WebPath = its
  // "resWebPath" (release build) or "resTestWebPath" + "and/". VersionDataException for text
  // that is not a JSON object or lacks the web root.
  void InitVersion(const std::string& sVersion);
  void CheckForceUpdate(LoadCallBack cb);
  // Whether serverVersion (major, minor ahead of version) orders a client update: then wipes
  // and shows "UpdateAnnouncementView" with "{major}.{minor}.1".
  bool ForceUpdateVersion(const std::string& serverVersion);
  void CheckReviewVersion(LoadCallBack cb);
  void CheckResourceUpdate(LoadCallBack cb);
  // The table name from a "ResourceMd5.txt" reply: the first line (first form) or the whole
  // reply, "ResourceFull_Low_" on low-end devices (second form, which stores cb).
  void LoadResourceMd5CallBack(const OptString& reply);
  void LoadResourceMd5CallBack(const OptString& reply, LoadCallBack cb);
  // The table comparison.
  void LoadResourceCallBack(const OptString& text);
  // The sorting rule for one changed entry (old entry E or null); an entry whose persistent
  // name is refused is logged and left out.
  void AddToList(const std::shared_ptr<ResourceConfig>& item, const std::shared_ptr<ResourceConfig>& res);
  // The step check: one resource patch at a time through "{resVersion}/Resource.txt".
  void CheckVersionCallBack(const OptString& text);
  // Writes versionDic with the server's marker and version and resVersion to the persistent
  // "Version.txt" (temporary file, then rename).
  void SaveVersion();
  void SaveResource() {}
  void Update() {}  // the per-frame tick

  // Points the registry entry of resource's id at the downloaded persistent file: an existing
  // entry takes path, extension, resType, priority, |size|, hash and the loaded data and
  // resets errorNum; otherwise resource itself (errorNum reset, size made non-negative) is
  // registered. Either way the registered entry's pathType becomes PersistentDataPath.
  void SetResource(const std::shared_ptr<ResourceConfig>& resource);
  // One registry entry per pack item (created and registered when missing) with the item's
  // path, extension, size and hash.
  void SetResource(const AssetPack& pack);

  // "Version.txt" integers: a number or decimal text; anything else counts as 0.
  static int32_t MarkerValue(const nlohmann::ordered_json& dic, const char* key);
  // Splits a version text at "." into at least `parts` strict decimal integers
  // (VersionDataException otherwise).
  static std::vector<int32_t> VersionParts(const std::string& text, size_t parts, const char* what);

 private:
  void LoadResourceFull(const std::string& name);
  // The sorting rule with the entry's contained persistent file already joined.
  void SortEntry(const std::shared_ptr<ResourceConfig>& item, const std::shared_ptr<ResourceConfig>& res,
                 const std::string& file);
  void ApplyForceUpdateReply(const OptString& reply);
  void ApplyRollReply(const OptString& reply);
  void ApplyReviewReply(const OptString& reply);
};
