// LoadManager's resource-group table ("ResGroup") and background downloads by level.
#include <algorithm>

#include "core/GameUtils.h"
#include "core/Global.h"
#include "resources/LoadManager.h"
#include "resources/ResourceManager.h"

namespace {

using Json = nlohmann::ordered_json;

// The "name" member of a load-group entry, or the entry itself when it is a string.
std::string EntryId(const Json& e) {
  // Yields an empty string when the entry has no usable name, which RemoveGroup takes as nothing
  // to remove.
  if (e.is_string()) return e.get<std::string>();
  if (e.is_object()) {
    auto it = e.find("name");
    if (it != e.end() && it->is_string()) return it->get<std::string>();
  }
  return "";
}

// An object entry is returned as its JSON text, not reduced to its name.
std::string EntryText(const Json& e) { return e.is_string() ? e.get<std::string>() : e.dump(); }

}  // namespace

void LoadManager::SetResGroup() {
  auto text = ResourceManager::GetResource<std::string>("ResGroup");
  // A missing resource becomes empty text, which fails to parse and so leaves an empty table.
  SetResGroupText(text ? *text : std::string());
}

void LoadManager::SetResGroupText(const std::string& text) {
  // Parsing runs with exceptions off, so malformed text gives a discarded value. The former table
  // is replaced even then, and group lookups find nothing.
  Json j = Json::parse(text, nullptr, false);
  resGroup = (!j.is_discarded() && j.is_object()) ? std::move(j) : Json();
}

// Keeps a missing group (nullopt) apart from an empty one (an empty vector). The entries are
// copies, so a caller can go on using them after the table is replaced.
std::optional<std::vector<Json>> LoadManager::GetResGroup(const std::string& name) const {
  if (!resGroup.is_object()) return std::nullopt;
  auto it = resGroup.find(name);
  if (it == resGroup.end() || !it->is_array()) return std::nullopt;
  return std::vector<Json>(it->begin(), it->end());
}

std::optional<std::vector<std::string>> LoadManager::GetGroup(const std::string& name) const {
  auto g = GetResGroup(name);
  if (!g) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& e : *g) out.push_back(EntryText(e));
  return out;
}

std::optional<std::vector<std::string>> LoadManager::GetGroupName(const std::string& name) const {
  auto g = GetResGroup(name);
  if (!g) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& e : *g) {
    // A plain string entry gives an empty name, which keeps positions aligned with the group:
    // ["a", {"name":"b"}] yields "" and "b".
    std::string id;
    if (e.is_object()) id = EntryId(e);
    out.push_back(id);
  }
  return out;
}

std::vector<std::string> LoadManager::GetResStrGroup(const std::string& name) const {
  auto g = GetGroup(name);
  return g ? *g : std::vector<std::string>{};
}

// On both early exits the callback runs at once and the result is false. Otherwise it is stored on
// a node shared by the group's resources, and CheckLoadRes decides the result.
bool LoadManager::LoadGroup(const std::string& name, LoadCallBack callBack, const std::string& pid,
                            bool addLoadingResToGroup) {
  if (Global::LoadMode() == LoadAssetMode::Editor && name == "Manifest") {
    if (callBack) callBack();
    return false;
  }
  auto g = GetResGroup(name);
  if (!g) {
    GameUtils::LogWarning("loadGroup unfound,name ==" + name);
    if (callBack) callBack();
    return false;
  }
  auto node = GetAndCreateOneCallBackNode(addLoadingResToGroup);
  // The callback is in place before the first resource is attached to the node.
  node->callback = std::move(callBack);
  for (const auto& e : *g) {
    // Plain string entries are not loaded, although RemoveGroup does release them.
    if (!e.is_object()) continue;
    const std::string id = EntryId(e);
    auto type = e.find("Type");
    auto rc = ResourceManager::Instance().Find(id);
    // An id missing from the registry gets a new entry, with the group's "Type" text or an empty
    // type.
    if (!rc) rc = ResourceManager::Instance().AddNew(id, type != e.end() && type->is_string() ? type->get<std::string>() : "");
    AddLoadRes(rc, true, node);
  }
  return CheckLoadRes(nullptr, pid);
}

void LoadManager::RemoveGroup(const std::string& groupName) {
  auto g = GetResGroup(groupName);
  if (!g) return;
  for (const auto& e : *g) {
    const std::string id = EntryId(e);
    if (!id.empty()) ResourceManager::Instance().RemoveResource(id, true);
  }
}

// InitRes is tested first, so a file in both groups only raises the flag. A NeedRes file is also
// listed by name, once however often it is reported.
void LoadManager::AddReloadHotFile(const std::string& fileName) {
  auto has = [&](const std::string& group) {
    auto g = GetResGroup(group);
    if (!g) return false;
    return std::any_of(g->begin(), g->end(), [&](const Json& e) { return EntryId(e) == fileName; });
  };
  if (has("InitRes")) {
    NeedReloadHotRes = true;
  } else if (has("NeedRes")) {
    NeedReloadHotRes = true;
    if (std::find(reloadHotRes.begin(), reloadHotRes.end(), fileName) == reloadHotRes.end())
      reloadHotRes.push_back(fileName);
  }
}

// ---------------------------------------------------------------------------------------
// Background downloads.

void LoadManager::EnableAutoLoad(bool enable) {
  // Outside a release or version-check run the switch is ignored in both directions, so disabling
  // has no effect there either.
  if (!(Global::isRelease() || Global::isCheckVersionUpdate)) {
    GameUtils::LogWarning("Skip DOWNLOADING ......");
    return;
  }
  autoDownLoad = enable;
  if (enable) {
    InnerAdd();
  } else {
    // Forgetting the levels lets StartAutoByExtraP1 accept them again; levels still in autoQueue
    // stay there.
    autoDic.clear();
  }
}

void LoadManager::StartAutoByExtraP1(int32_t p1) {
  // Each level is accepted once until autoDic is cleared. While downloads are off it just waits in
  // the queue, and the next InnerAdd with downloads on picks it up.
  if (autoDic.count(p1)) return;
  autoDic[p1] = true;
  autoQueue.push(p1);
  InnerAdd();
}

void LoadManager::ClearAuto() {
  autoDownLoad = false;
  autoDic.clear();
  autoQueue = {};
  StopDownload();
}

void LoadManager::InnerAdd() {
  if (!autoDownLoad) return;
  while (!autoQueue.empty()) {
    const int32_t p1 = autoQueue.front();
    autoQueue.pop();
    InnerAddByExtraP1(p1);
  }
  // Priorities are refreshed once, after the whole queue is drained.
  SetPriority();
}

void LoadManager::InnerAddByExtraP1(int32_t p1) {
  GameUtils::Log("Start Auto Load By EXP1:" + std::to_string(p1));
  // The registry is a hash map; walking it by id keeps the queue's order of equal background
  // priorities the same from run to run.
  std::vector<std::shared_ptr<ResourceConfig>> entries;
  for (const auto& [id, rc] : ResourceManager::Instance().ResourceDic())
    if (rc) entries.push_back(rc);
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a->id < b->id; });
  for (const auto& rc : entries) {
    // Level p1 includes the lower ones: 3 takes web entries with extra_p1 of 1, 2 or 3 but not 4.
    // Entries already waiting are passed over so they are not queued twice.
    if (rc->pathType != LoadPathType::Web || rc->extra_p1 > p1 || Waiting(rc.get())) continue;
    AddLoadRes(rc, false, nullptr);
    rc->SetAutoLoadMode(true);
  }
  while (!waitLoadQueue.empty()) {
    auto rc = waitLoadQueue.front();
    waitLoadQueue.pop();
    if (!rc) continue;
    // The path type is saved before it is overwritten, so backPathType still tells where the entry
    // belonged.
    rc->backPathType = rc->pathType;
    rc->pathType = LoadPathType::WebDownload;
    AddLoadRes(rc, false, nullptr);
    rc->SetAutoLoadMode(true);
  }
}
