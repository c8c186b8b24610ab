/*
 * Runs the version check at start-up and the resource update that may follow. A check stores its
 * continuation in callBack, fetches a file and compares it with the local record or the registry;
 * UpdateCall later takes the continuation and runs it. A resource table is split into entries to
 * download now (updateList), in the background (waitLoadList) or at use, and StartUpdate hands the
 * first group to the load queue. InitVersion has to come before the version comparisons, which
 * read version and versionDic. Several failure branches leave the continuation stored and unrun,
 * so the start-up waits there.
 */
#include "resources/update/CheckVersionManager.h"

#include <filesystem>
#include <limits>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "core/DotNetFormat.h"
#include "core/GameUtils.h"
#include "core/Global.h"
#include "core/LanguageManager.h"
#include "core/Message.h"
#include "core/MsgCMD.h"
#include "core/Services.h"
#include "engine/assets/AssetLog.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/runtime/Screen.h"
#include "engine/runtime/Time.h"
#include "engine/web/WebDriver.h"
#include "resources/AssetRecords.h"
#include "resources/CPathManager.h"
#include "resources/FileUtils.h"
#include "resources/LoadManager.h"
#include "resources/ResourceConfig.h"
#include "resources/ResourceManager.h"

namespace fs = std::filesystem;

namespace {

using OptString = CheckVersionManager::OptString;

constexpr const char* kVersionFile = "Version.txt";
constexpr const char* kMumuModel = "MuMu MuMu";

// |size|; the most negative int32 has no magnitude in int32 and saturates.
int32_t Magnitude(int32_t size) {
  // Tested before the negation, because negating this value overflows int32, which is undefined.
  // So -5 gives 5 and -2147483648 gives 2147483647.
  if (size == std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::max();
  return size < 0 ? -size : size;
}

// Ignores the queue and starts the request directly with a limit of 30 seconds. An unsuccessful
// response reaches done as nullopt, so callers cannot tell a timeout from an error status.
void DefaultSend(CheckVersionManager::HttpQueue, const std::string& url, std::function<void(const OptString&)> done) {
  engine::HttpRequest req;
  req.url = url;
  req.limits.totalTimeout = 30.0;
  engine::HttpCallbacks cbs;
  cbs.onDone = [done = std::move(done)](engine::HttpResponse& r) {
    if (!done) return;
    if (r.ok()) done(r.body);
    else done(std::nullopt);
  };
  engine::WebDriver::Instance().Start(std::move(req), std::move(cbs));
}

// A function-local static is built on first use, so the slot is ready even if another static
// object needs it early. It is returned by reference so that SetHttpSender can replace it.
CheckVersionManager::HttpSender& SenderSlot() {
  static CheckVersionManager::HttpSender s = DefaultSend;
  return s;
}

// The lambdas look up LoadManager when they are called, not when the slot is built.
CheckVersionManager::LoadQueueCalls DefaultLoadQueue() {
  return {
      [](const CheckVersionManager::ResourceList& list, CheckVersionManager::LoadCallBack cb,
         const std::string& progressId) { LoadManager::Instance().Load(list, std::move(cb), progressId); },
      [](const std::shared_ptr<ResourceConfig>& rc) { LoadManager::Instance().AddToWaitLoad(rc); },
  };
}

CheckVersionManager::LoadQueueCalls& LoadSlot() {
  static CheckVersionManager::LoadQueueCalls calls = DefaultLoadQueue();
  return calls;
}

const std::string& PersistentRoot() { return Singleton<CPathManager>::Instance().persistentDataPath; }

// The persistent path of a name from downloaded content; nullopt (logged) when it is refused.
std::optional<std::string> Persistent(const std::string& name) { return FileUtils::ContainedPath(PersistentRoot(), name); }

// The persistent versioned file of a table entry; nullopt (logged) when its name is refused.
std::optional<std::string> VersionedFile(const ResourceConfig& rc) {
  return Persistent(FileUtils::ResourceFileName(rc.path, rc.id, rc.hash, rc.extension));
}

bool IsFile(const std::string& path) {
  // With an error code the test does not throw; a path that is absent or cannot be examined counts
  // as no file.
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// Writes text next to path and renames it over path, so a crash leaves the old file or the new
// one, never a part. False (logged) on failure.
bool WriteReplacing(const std::string& path, const std::string& text) {
  // The temporary file sits in the same folder, so the rename stays within one file system and
  // replaces the target in one step.
  const std::string temp = path + ".tmp";
  FileUtils::CheckDirectory(path);
  if (!FileUtils::WriteFile(temp, text)) return false;
  std::error_code ec;
  fs::rename(temp, path, ec);
  if (ec) {
    GameUtils::LogError("write " + path + " failed: " + ec.message());
    // This call overwrites ec, so the rename error has to be logged before it.
    fs::remove(temp, ec);
    return false;
  }
  return true;
}

nlohmann::ordered_json ParseObject(const std::string& text, const char* what) {
  // The last argument turns exceptions off: malformed text gives a discarded value, which is then
  // reported like any other non-object.
  nlohmann::ordered_json j = nlohmann::ordered_json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) throw VersionDataException(std::string(what) + " is not a JSON object");
  return j;
}

const nlohmann::ordered_json& Record(const std::optional<nlohmann::ordered_json>& dic, const char* what) {
  if (!dic) throw VersionDataException(std::string(what) + " is not set");
  return *dic;
}

// Accepts a string or an integer, so 5 reads as "5". A fractional number is refused; as a number,
// 1.10 would lose its last zero and read as another version.
std::string TextOf(const nlohmann::ordered_json& dic, const char* key, const char* what) {
  auto it = dic.find(key);
  if (it == dic.end()) throw VersionDataException(std::string(what) + " has no \"" + key + "\"");
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer()) return it->dump();
  throw VersionDataException(std::string(what) + " \"" + key + "\" is not a text");
}

// The first patch of a version: 3 and 7 give "3.7.1".
std::string PatchOne(int32_t major, int32_t minor) {
  return DotNetFormat::Format("{0}.{1}.{2}", Args{Value(major), Value(minor), Value(1)});
}

void CustomEvent(const char* key) { Services::Platform().SendCustomEvent("custom_loss", key, "1"); }

// A release build always checks; other builds do so only with the flag set. CheckForceUpdate does
// not ask this and sends its request in either case.
bool VersionCheckOn() { return Global::isRelease() || Global::isCheckVersionUpdate; }

}  // namespace

// Resources that StartUpdate puts into needResList, in this order, unless the update downloads
// them itself. The array size must equal the number of names: a larger one would leave null
// pointers at the end, which StartUpdate would compare with string ids.
const std::array<const char*, 67> CheckVersionManager::preLoadList = {
    "Dialog", "Building_living_room", "effect_inside_room_fix_1", "ResourcesIcon", "UIGuide", "MainUI", "UIBuilding",
    "MapCommon", "HeroTag", "UIMap", "LordIcon", "Resident", "UILord", "LordLevel", "UIQueue", "UIThrone", "Throne",
    "KingBattle", "Equipment", "ItemIcon", "Chat", "EmailExpression", "MissionBig", "LordBgTemp", "AllianceNew",
    "TrainHead", "BagShopNew", "Battle", "Science", "LordEquip", "UIAlliance", "Activity", "ResidentIcon",
    "UIActivity", "UIMission", "UIChat", "UIHeroBag", "UIProp", "CastleSkin", "LordFrame", "HeadFrame", "ChatFrame",
    "Gorilla", "HeroSkill", "CommonNew", "ItemIconAdd", "UIEquipment", "Equipment", "BigKingSkillAtlas",
    "Building_placeHolder_1", "Building_placeHolder_2", "Building_placeHolder_3", "Building_placeHolder_4",
    "Building_lift", "Room_door_left", "Room_door_right", "Building_stronghold", "Building_farm",
    "special_item_gorilla_6", "special_item_gorilla_4", "special_item_gorilla_5", "special_item_gorilla_23",
    "special_item_gorilla_24", "special_item_gorilla_21", "EmailIcon", "AllianceFlag", "ui_background_base",
};

// An empty sender restores the default one.
void CheckVersionManager::SetHttpSender(HttpSender sender) {
  SenderSlot() = sender ? std::move(sender) : HttpSender(DefaultSend);
}

// The requests of this class pass through here. Each caller makes Send its last step, so a sender
// may also answer at once, before it returns; keep callBack and other state set before the call.
void CheckVersionManager::Send(HttpQueue queue, const std::string& url, std::function<void(const OptString&)> done) {
  SenderSlot()(queue, url, std::move(done));
}

// The two calls are replaced separately: an empty one falls back to its default even if the other
// is given.
void CheckVersionManager::SetLoadQueue(LoadQueueCalls calls) {
  const LoadQueueCalls defaults = DefaultLoadQueue();
  LoadSlot().Load = calls.Load ? std::move(calls.Load) : defaults.Load;
  LoadSlot().AddToWaitLoad = calls.AddToWaitLoad ? std::move(calls.AddToWaitLoad) : defaults.AddToWaitLoad;
}

CheckVersionManager::CheckVersionManager() {
  // With nothing stored the result is -1 and otaDesignType keeps its initial value. A stored 300
  // becomes 255.
  const int type = engine::PlayerPrefs::GetInt("OTA_DES_TYPE", -1);
  // A type above every design type downloads nothing now by type; 255 keeps that order.
  if (type >= 0) otaDesignType = static_cast<DesignType>(type > 255 ? 255 : type);
}

// ---- OTA download -----------------------------------------------------------------------

void CheckVersionManager::StartUpdate(bool force) {
  // Nothing to download still goes through UpdateFinish, so the continuation runs.
  if (updateList.empty()) {
    UpdateFinish();
    return;
  }
  isDownloading = true;
  // Built once per update: after the player confirms and StartUpdate is called again, the existing
  // list is kept. UpdateFinish clears it.
  if (!needResList && !Global::isFirstRun) {
    std::vector<std::string> names;
    for (const char* name : preLoadList) {
      bool covered = false;
      for (const auto& rc : updateList) covered = covered || rc->id == name;
      if (covered) {
        GameUtils::Log(std::string("SkipLoad for OTA:") + name);
        continue;
      }
      names.emplace_back(name);
    }
    if (!names.empty()) names.erase(names.begin());
    needResList = std::move(names);
  }
  // Starts without asking while First_Login is still 0, when forced, when this update was already
  // started, or when the total is below kTipBytes. Otherwise OTAView is shown and the method
  // returns with updateList and callBack intact, so that a later StartUpdate(true) can go on from
  // here.
  const bool goAhead =
      engine::PlayerPrefs::GetInt("First_Login", 0) == 0 || force || isUpdate || totalSize < kTipBytes;
  if (!goAhead) {
    CustomEvent("update_confirm_show");
    Services::View().Show("OTAView", Args());
    Message::Instance().Send(MsgCMD::UpdateLoadTips, Args());
    return;
  }
  engine::PlayerPrefs::SetInt("First_Login", 1);
  // Lets another StartUpdate in the same update go ahead without asking; UpdateCall clears it.
  isUpdate = true;
  startTime = engine::Time::realtimeSinceStartup();
  if (engine::SystemInfo::deviceModel() == kMumuModel || engine::Application::isEditor()) {
    std::string dump = "**** OTA ****\n";
    for (const auto& rc : updateList) dump += DotNetFormat::Format("{0} {1}", Args{Value(rc->id), Value(rc->size)}) + "\n";
    dump += "**** NO OTA ****";
    for (const auto& rc : waitLoadList)
      dump += DotNetFormat::Format("{0}  {1}  {2}\n", Args{Value(rc->id), Value(rc->size), Value(rc->hash)});
    GameUtils::Log(dump);
  }
  // Counted before the list is moved away; UpdateFinish reports it.
  otaCnt = static_cast<int32_t>(updateList.size());
  // The queue gets a local list because its callback, UpdateFinish, clears updateList. The clear
  // after the move is needed since a moved-from vector has no guaranteed content.
  ResourceList list = std::move(updateList);
  updateList.clear();
  Global::loadStep = 1;
  LoadSlot().Load(list, [this] { UpdateFinish(); }, kUpdateProgressId);
}

// Reached both after a download and when there was nothing to download. It must end with
// UpdateCall, as that hands control back to the start-up.
void CheckVersionManager::UpdateFinish() {
  isDownloading = false;
  needResList.reset();
  // Time and size are reported only if something was counted for download. The size is given in
  // units of 1048576 bytes, so 2621440 bytes are reported as 2.50.
  if (totalSize > 0) {
    const float seconds = engine::Time::realtimeSinceStartup() - startTime;
    Services::Root().ReportKeyed(
        "otaTime", DotNetFormat::FormatFloat(seconds, "f2"),
        {"otaCnt", std::to_string(otaCnt), "otaSize",
         DotNetFormat::FormatDouble(static_cast<double>(totalSize) / 1048576.0, "F2")});
  }
  updateList.clear();
  CustomEvent("end_loadingdownload");
  UpdateCall();
}

// Runs the stored continuation once. Without one it changes nothing, so a second call is harmless.
void CheckVersionManager::UpdateCall() {
  if (!callBack) return;
  isUpdate = false;
  // SaveVersion reads this record, so it has to run before this point or after another check has
  // filled the record again.
  webVersionDic.reset();
  // Taken before the call, so a continuation that starts another check keeps its own.
  LoadCallBack cb = std::move(callBack);
  // A moved-from std::function may still hold a target, so it is emptied explicitly.
  callBack = nullptr;
  cb();
}

// Deletes the version file, the tables and the downloaded folders from persistent storage. Errors
// are ignored, so absent files do no harm. The records in memory stay as they are, which is why
// ApplyRollReply sets resVersion itself.
void CheckVersionManager::RemoveUpdateFile() {
  const fs::path root = PersistentRoot();
  std::error_code ec;
  for (const char* file : {"Version.txt", "Resource.txt", "ResGroup.txt"}) fs::remove(root / file, ec);
  for (const char* dir : {"GameRes", "Image"}) fs::remove_all(root / dir, ec);
  GameUtils::Log("remove all persistentData.");
}

// ---- roll-back and forced update ----------------------------------------------------------

void CheckVersionManager::CheckVersionRoll(LoadCallBack cb) {
  // An empty callback keeps the stored one, so the check can be repeated after a failed connection
  // without losing the continuation.
  if (cb) callBack = std::move(cb);
  if (!VersionCheckOn()) {
    UpdateCall();
    return;
  }
  // The reply handler captures this, so the manager has to outlive its pending requests.
  Send(HttpQueue::HttpManager, FileUtils::GetWebPath(kVersionFile), [this](const OptString& reply) { ApplyRollReply(reply); });
}

void CheckVersionManager::ApplyRollReply(const OptString& reply) {
  // With no reply the player is told and the continuation stays in callBack for another attempt.
  if (!reply) {
    Services::View().Show("SystemTipsView", Args());
    Message::Instance().Send(MsgCMD::CannotConnectCDNServer, Args());
    return;
  }
  try {
    webVersionDic = ParseObject(*reply, "Version.txt reply");
    nlohmann::ordered_json& local = versionDic ? *versionDic : throw VersionDataException("version record is not set");
    // A missing marker counts as 0. Local 1 against server 2 triggers the roll-back; equal or
    // lower server markers change nothing.
    if (MarkerValue(local, "versionRollbackMarker") < MarkerValue(*webVersionDic, "versionRollbackMarker")) {
      if (!version) throw VersionDataException("client version is not set");
      // Parsed before anything is deleted, so an unreadable client version stops the roll-back
      // with the files still in place.
      const auto parts = VersionParts(*version, 2, "client version");
      RemoveUpdateFile();
      // Client version "3.7.4" sets the local record back to "3.7.1". Only the record in memory
      // changes here.
      local["resVersion"] = PatchOne(parts[0], parts[1]);
    }
  } catch (const VersionDataException& e) {
    GameUtils::LogError("CheckVersionRoll: " + e.describe());
    return;
  }
  UpdateCall();
}

void CheckVersionManager::CheckForceUpdate(LoadCallBack cb) {
  callBack = std::move(cb);
  Send(HttpQueue::HttpManager, FileUtils::GetWebPath(kVersionFile),
       [this](const OptString& reply) { ApplyForceUpdateReply(reply); });
}

// A missing reply lets the start-up continue, while a reply that cannot be used stops it. If a new
// client is required, the announcement is shown and the continuation is not run.
void CheckVersionManager::ApplyForceUpdateReply(const OptString& reply) {
  if (reply) {
    try {
      webVersionDic = ParseObject(*reply, "Version.txt reply");
      if (ForceUpdateVersion(TextOf(*webVersionDic, "version", "Version.txt reply"))) return;
    } catch (const VersionDataException& e) {
      GameUtils::LogError("CheckForceUpdate: " + e.describe());
      return;
    }
  }
  UpdateCall();
}

bool CheckVersionManager::ForceUpdateVersion(const std::string& serverVersion) {
  if (!version) throw VersionDataException("client version is not set");
  // An empty or identical version needs no update and is not parsed, so it cannot raise a format
  // error.
  if (serverVersion.empty() || serverVersion == *version) return false;
  const auto server = VersionParts(serverVersion, 2, "server version");
  const auto local = VersionParts(*version, 2, "client version");
  // Compares the first two parts as numbers: server 1.10 is above local 1.9, although it sorts
  // lower as text. A difference in later parts alone forces nothing.
  if (server[0] > local[0] || (server[0] == local[0] && server[1] > local[1])) {
    RemoveUpdateFile();
    Services::View().Show("UpdateAnnouncementView", Args{Value(PatchOne(server[0], server[1]))});
    return true;
  }
  return false;
}

// ---- review build and table name ----------------------------------------------------------

void CheckVersionManager::CheckReviewVersion(LoadCallBack cb) {
  callBack = std::move(cb);
  if (!VersionCheckOn()) {
    UpdateCall();
    return;
  }
  Send(HttpQueue::HttpRequestManager, FileUtils::GetWebPathWithTime(Global::REVIEW_G_VERSION_FN),
       [this](const OptString& reply) { ApplyReviewReply(reply); });
}

// Without a reply only the failure event is sent and the continuation waits. With one, the table
// name is requested in both cases, review build or not, even if the number could not be read.
void CheckVersionManager::ApplyReviewReply(const OptString& reply) {
  if (!reply) {
    Services::Platform().SendLoginAnalyticsEvent("LoadReviewVersionFail");
    return;
  }
  Services::Platform().SendLoginAnalyticsEvent("LoadReviewVersionSucess");
  try {
    const int32_t reviewVersion = Global::ParseInt32(*reply);
    // A package numbered 120 is a review build when the server names 120 or less, and a normal one
    // when it names 121.
    if (Global::packageVersion() >= reviewVersion && (Global::isRelease() || Global::isUseHalcyk)) {
      // LoadResourceCallBack reads this flag and then sorts no entries for download. The CDN root
      // is switched here, before the next request is built.
      Global::isReviewVersion = true;
      Services::Root().SetCdnFullPath(Global::cdnRootForReview);
    }
  } catch (const ScriptError& e) {
    // Not a decimal integer (or no readable package version): a normal build.
    GameUtils::LogError("CheckReviewVersion: " + e.describe());
  }
  Send(HttpQueue::HttpRequestManager, FileUtils::GetWebPathWithTime(Global::RESOURCE_MD5_FILE),
       [this](const OptString& r) { LoadResourceMd5CallBack(r); });
}

void CheckVersionManager::CheckResourceUpdate(LoadCallBack cb) {
  callBack = std::move(cb);
  Services::Platform().SendLoginAnalyticsEvent("LoadReviewVersionFail");
  if (!VersionCheckOn()) {
    UpdateCall();
    return;
  }
  // Goes straight to the table name, without the review step, and shares the reply handler with
  // it.
  Send(HttpQueue::HttpManager, FileUtils::GetWebPathWithTime(Global::RESOURCE_MD5_FILE),
       [this](const OptString& r) { LoadResourceMd5CallBack(r); });
}

void CheckVersionManager::LoadResourceMd5CallBack(const OptString& reply) {
  std::optional<std::string> name;
  if (reply) {
    // Only the first line counts: "abc\n123" gives "ResourceFull_abc.txt". Without a line break
    // the whole reply is taken.
    name = "ResourceFull_" + reply->substr(0, reply->find('\n')) + ".txt";
    if (!Persistent(*name)) name.reset();  // a refused name counts as no reply
  }
  if (!name) {
    Services::Platform().SendLoginAnalyticsEvent("DownLoadResourceMD5Fail");
    return;
  }
  Services::Platform().SendLoginAnalyticsEvent("DownLoadResourceMD5Sucess");
  LoadResourceFull(*name);
}

// Here the caller supplies the reply and its continuation. The reply is used whole, so it must
// hold just the name part: "ab12" gives "ResourceFull_Low_ab12.txt" on a low device.
void CheckVersionManager::LoadResourceMd5CallBack(const OptString& reply, LoadCallBack cb) {
  callBack = std::move(cb);
  if (!reply) {
    GameUtils::LogError("LoadResourceMd5CallBack: no table name");
    return;
  }
  LoadResourceFull((Global::isLowDevice ? "ResourceFull_Low_" : "ResourceFull_") + *reply + ".txt");
}

void CheckVersionManager::LoadResourceFull(const std::string& name) {
  const auto path = Persistent(name);
  if (!path) return;  // refused: no reply, the continuation waits
  // Set before the table arrives, because LoadResourceCallBack stores the text under this name.
  resourceFullName = name;
  // A table already stored under this name is used without a request.
  if (IsFile(*path)) {
    LoadResourceCallBack(FileUtils::ReadFile(*path));
    return;
  }
  Send(HttpQueue::HttpRequestManager, FileUtils::GetWebPath(name),
       [this](const OptString& text) { LoadResourceCallBack(text); });
}

// ---- table comparison -----------------------------------------------------------------------

void CheckVersionManager::LoadResourceCallBack(const OptString& text) {
  // No table or an empty one means no update: the continuation runs with the resources as they
  // are.
  if (!text || text->empty()) {
    CustomEvent("fail_resourcefull");
    UpdateCall();
    return;
  }
  CustomEvent("success_resourcefull");
  // The step check compares a per-version table, which has no full-table name to cache under.
  if (!resourceFullName.empty()) {
    // The result is ignored on purpose of the flow: the comparison below works on the text in
    // memory, so a failed write costs only the stored copy.
    if (const auto path = Persistent(resourceFullName)) WriteReplacing(*path, *text);
  }
  // A fresh map of the table, kept in line order: the OTA list and the background queue keep
  // the order of the lines. A duplicate id keeps its first line, as the registry's parser does.
  ResourceList entries;
  {
    std::unordered_set<std::string> seen;
    // Read once and passed to each line's entry, instead of once per line.
    const auto times = ResourceConfig::ErrorTimes::Read();
    const std::string_view all(*text);
    // A carriage return and a line feed each end a line, so "\r\n" yields an empty line between
    // them, which the j > i test drops.
    for (size_t i = 0; i < all.size();) {
      size_t j = i;
      while (j < all.size() && all[j] != '\r' && all[j] != '\n') ++j;
      if (j > i) {
        if (auto rc = ResourceConfig::CreateRC(all.substr(i, j - i), times)) {
          if (seen.insert(rc->id).second) entries.push_back(std::move(rc));
          else engine::AssetLogError("资源配置重复" + rc->id);
        }
      }
      i = j + 1;
    }
  }
  totalSize = 0;
  auto& registry = ResourceManager::Instance();
  for (const auto& r : entries) {
    const std::shared_ptr<ResourceConfig> e = registry.Find(r->id);
    // The packaged copy is the same as the listed one, so a persistent file for this entry is no
    // longer needed and is deleted.
    if (e && e->resourceSaveLevel == ResourceSaveLevel::InPackage && e->size == r->size && e->hash == r->hash) {
      if (const auto old = VersionedFile(*e); old && IsFile(*old)) FileUtils::DeleteFile(*old);
      continue;
    }
    const auto file = VersionedFile(*r);
    if (!file) continue;  // refused name: a failed download of this entry
    // A file with content counts as already downloaded and the registry is pointed to it. An empty
    // file is deleted and the entry is handled as if it were absent.
    if (IsFile(*file)) {
      if (FileUtils::GetFileSize(*file) > 0) {
        SetResource(r);
        continue;
      }
      FileUtils::DeleteFile(*file);
    }
    // Loaded from the web when first needed, so it is registered but joins neither the update list
    // nor the background queue.
    if (r->resourceSaveLevel == ResourceSaveLevel::DownloadAtUse) {
      r->pathType = LoadPathType::Web;
      registry.Add(r);
      continue;
    }
    if (r->size == 0) continue;
    // In a review build nothing is queued, though files already present and entries loaded at use
    // have been registered above.
    if (!Global::isReviewVersion) SortEntry(r, e, *file);
  }
  // Called even when no entry was queued, since this is what leads on to the continuation.
  StartUpdate(false);
}

// Sorts a single entry by the same rules as a table; an entry whose name is refused is left out.
void CheckVersionManager::AddToList(const std::shared_ptr<ResourceConfig>& item,
                                    const std::shared_ptr<ResourceConfig>& res) {
  if (const auto file = VersionedFile(*item)) SortEntry(item, res, *file);
}

void CheckVersionManager::SortEntry(const std::shared_ptr<ResourceConfig>& item,
                                    const std::shared_ptr<ResourceConfig>& res, const std::string& file) {
  ResourceConfig& r = *item;
  // With otaDesignType 2, type 3 downloads now unless both extras are -99. Type 1 downloads now if
  // extra_p1 is negative, again except for the -99 pair, or if extra_p2 is negative; with both at
  // 0 it is deferred.
  bool now = (static_cast<int>(r.desType) >= static_cast<int>(otaDesignType) || r.extra_p1 < 0)
                 ? !(r.extra_p1 == -99 && r.extra_p2 == -99)
                 : r.extra_p2 < 0;
  const auto& language = LanguageManager::Instance().language;
  // A Config entry without "Config" in its id is treated as a language. With language "en", the
  // entry "fr" is deferred even if the rule above chose it; with no language set, none is held
  // back.
  if (r.desType == DesignType::Config && r.id.find("Config") == std::string::npos && language &&
      !language->empty() && *language != r.id) {
    GameUtils::Log("Skip Language:" + r.id);
    now = false;
  }
  if (now) {
    // Matters for AddToList, which does not look for an existing file first.
    if (IsFile(file)) FileUtils::DeleteFile(file);
    r.pathType = LoadPathType::WebDownload;
    updateList.push_back(item);
    // The magnitude keeps a negative size from lowering the total that StartUpdate compares with
    // kTipBytes.
    totalSize += Magnitude(r.size);
    return;
  }
  // Neither value is negative now, so if this entry is sorted again only its design type can make
  // it download at once.
  r.extra_p1 = 1;
  r.extra_p2 = 1;
  // A known resource is fetched in the background. An unknown one has no registry entry yet, so it
  // is registered to load from the web at use.
  if (res) {
    LoadSlot().AddToWaitLoad(item);
    waitLoadList.push_back(item);
  } else {
    r.resourceSaveLevel = ResourceSaveLevel::DownloadAtUse;
    r.pathType = LoadPathType::Web;
    ResourceManager::Instance().Add(item);
  }
}

// ---- step check and save --------------------------------------------------------------------

void CheckVersionManager::CheckVersionCallBack(const OptString& text) {
  if (!text) {
    UpdateCall();
    return;
  }
  try {
    webVersionDic = ParseObject(*text, "Version.txt reply");
    const auto local = VersionParts(TextOf(Record(versionDic, "version record"), "resVersion", "version record"), 3,
                                    "local resVersion");
    const auto server =
        VersionParts(TextOf(*webVersionDic, "resVersion", "Version.txt reply"), 3, "server resVersion");
    const int32_t a = local[0], b = local[1], c = local[2], d = server[0], e = server[1], f = server[2];
    // The downloaded files are removed and the announcement is shown; the continuation is not run.
    if (a < d || (a == d && b < e)) {
      RemoveUpdateFile();
      Services::View().Show("UpdateAnnouncementView", Args{Value(PatchOne(d, e))});
      return;
    }
    // Moves up one patch at a time: local 1.4.2 against server 1.4.5 loads the table of 1.4.3.
    // SaveVersion later writes this resVersion to the local record.
    if (a == d && b == e && c < f) {
      resVersion = DotNetFormat::Format("{0}.{1}.{2}", Args{Value(d), Value(e), Value(c + 1)});
      Send(HttpQueue::HttpManager, FileUtils::GetWebPath(resVersion + "/Resource.txt"),
           [this](const OptString& table) { LoadResourceCallBack(table); });
      return;
    }
    if (a == d && b == e && c == f) {
      const std::string path = FileUtils::GetPersistentDataPath(kVersionFile);
      // Written only if absent, so an existing local version file is not replaced when the
      // versions are equal.
      if (!IsFile(path)) WriteReplacing(path, webVersionDic->dump());
    }
  } catch (const VersionDataException& e) {
    GameUtils::LogError("CheckVersionCallBack: " + e.describe());
    return;
  }
  // Only non-empty strings replace the stored addresses. This has to precede UpdateCall, which
  // clears webVersionDic.
  for (auto [key, field] : {std::pair{"backupLoginUrl1", &backupLoginUrl1}, std::pair{"backupLoginUrl2", &backupLoginUrl2}}) {
    auto it = webVersionDic->find(key);
    if (it != webVersionDic->end() && it->is_string() && !it->get<std::string>().empty()) *field = it->get<std::string>();
  }
  UpdateCall();
}

// Takes the marker and version from the server file and the patch from resVersion, then stores the
// record. Both records must be set. Missing data raises VersionDataException to the caller, unlike
// in the reply handlers, which log it.
void CheckVersionManager::SaveVersion() {
  nlohmann::ordered_json& local = versionDic ? *versionDic : throw VersionDataException("version record is not set");
  const nlohmann::ordered_json& web = Record(webVersionDic, "server version file");
  for (const char* key : {"versionRollbackMarker", "version"}) {
    auto it = web.find(key);
    if (it == web.end()) throw VersionDataException(std::string("server version file has no \"") + key + "\"");
    // Copies the JSON value as it stands, so a number stays a number and a text a text.
    local[key] = *it;
  }
  local["resVersion"] = resVersion;
  WriteReplacing(FileUtils::GetPersistentDataPath(kVersionFile), local.dump());
}

void CheckVersionManager::InitVersion(const std::string& sVersion) {
  nlohmann::ordered_json dic = ParseObject(sVersion, "version record");
  const char* rootKey = Global::isRelease() ? "resWebPath" : "resTestWebPath";
  // Raises an exception if the root is missing, before any member has been changed.
  const std::string root = TextOf(dic, rootKey, "version record");
  auto v = dic.find("version");
  // A missing or non-text version is accepted here; the checks that need it raise an error later.
  // It is read before dic is moved, because v points into dic.
  version = (v != dic.end() && v->is_string()) ? std::optional<std::string>(v->get<std::string>()) : std::nullopt;
  versionDic = std::move(dic);
  FileUtils::WebPath = root + "and" + "/";
}

// ---- helpers --------------------------------------------------------------------------------

int32_t CheckVersionManager::MarkerValue(const nlohmann::ordered_json& dic, const char* key) {
  auto it = dic.find(key);
  if (it == dic.end()) return 0;
  if (it->is_number_integer()) {
    const int64_t v = it->get<int64_t>();
    return (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) ? 0
                                                                                                 : static_cast<int32_t>(v);
  }
  if (it->is_string()) {
    try {
      return Global::ParseInt32(it->get<std::string>());
    } catch (const ScriptError&) {
      return 0;
    }
  }
  return 0;
}

// "1.4.2" gives 1, 4 and 2. Parts beyond the required number are parsed and returned too, so a bad
// one among them also raises the error.
std::vector<int32_t> CheckVersionManager::VersionParts(const std::string& text, size_t parts, const char* what) {
  std::vector<int32_t> out;
  size_t start = 0;
  while (true) {
    const size_t dot = text.find('.', start);
    const std::string part = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    try {
      out.push_back(Global::ParseInt32(part));
    } catch (const ScriptError&) {
      throw VersionDataException(std::string(what) + " \"" + text + "\" has a part that is not an integer");
    }
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  // This check lets callers index the first parts elements without testing the size.
  if (out.size() < parts)
    throw VersionDataException(std::string(what) + " \"" + text + "\" has fewer than " + std::to_string(parts) +
                               " parts");
  return out;
}

// ---- registry updates -----------------------------------------------------------------------

void CheckVersionManager::SetResource(const std::shared_ptr<ResourceConfig>& resource) {
  if (!resource) return;
  auto& registry = ResourceManager::Instance();
  std::shared_ptr<ResourceConfig> entry = registry.Find(resource->id);
  if (entry) {
    entry->path = resource->path;
    entry->extension = resource->extension;
    entry->resType = resource->resType;
    entry->priority = resource->priority;
    entry->size = Magnitude(resource->size);
    entry->hash = resource->hash;
    // Skipped when the caller passes the registry's own entry, which already holds this data.
    if (entry != resource) entry->setData(resource->data());
    entry->errorNum = 0;
  } else {
    resource->errorNum = 0;
    resource->size = Magnitude(resource->size);
    registry.Add(resource);
    entry = resource;
  }
  // Set last for both branches, so later loads take the persistent file.
  entry->pathType = LoadPathType::PersistentDataPath;
}

void CheckVersionManager::SetResource(const AssetPack& pack) {
  auto& registry = ResourceManager::Instance();
  for (const AssetPackData& item : pack.datas) {
    std::shared_ptr<ResourceConfig> entry = registry.Find(item.id);
    if (!entry) {
      entry = std::make_shared<ResourceConfig>();
      // The id is set before Add because the registry looks entries up by id.
      entry->id = item.id;
      registry.Add(entry);
    }
    // New and known entries are filled alike from the pack. The size is taken as given, and
    // pathType is left alone.
    entry->path = item.path;
    entry->extension = item.extension;
    entry->size = item.size;
    entry->hash = item.hash;
  }
}
