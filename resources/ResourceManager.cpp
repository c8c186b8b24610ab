/*
 * Registers, hands out and releases loaded resources by id. Entries come from the table that
 * InitResource parses, from Add and AddNew, or from AddResourceConfigCallBack, which also attaches
 * the object a finished load delivered. Look-ups go through Find, and the ones that reach loaded
 * data raise the entry's reference count; RemoveResource lowers it again, and release unloads the
 * objects, drops the atlas indexes and unregisters the id. resourceDic and atlasDic describe the
 * same loads, so a change to one usually needs the matching change in the other. Install connects
 * the registry to core, the scene helpers and UnityUtil.
 */
#include "resources/ResourceManager.h"

#include "resources/update/GlobalConstants.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "core/ConfigManager.h"
#include "core/GameUtilsScene.h"
#include "core/UnityUtil.h"
#include "engine/assets/AssetLog.h"
#include "engine/assets/Assets.h"
#include "engine/assets/Resources.h"
#include "engine/render/Texture.h"
#include "engine/widgets/UISprite.h"
#include "resources/AssetBundleLoadUtility.h"
#include "resources/AssetPathManager.h"
#include "resources/AssetsManager.h"
#include "resources/ResourcesManager.h"
#include "resources/SystemMemory.h"

namespace {
// Function-local static, so the slot exists whenever it is first asked for, even during another
// file's static initialisation.
std::shared_ptr<ResourceManager>& Slot() {
  static std::shared_ptr<ResourceManager> p;
  return p;
}

std::map<std::string, std::shared_ptr<engine::Texture2D>>& Textures() {
  static std::map<std::string, std::shared_ptr<engine::Texture2D>> m;
  return m;
}

// Touches only A to Z and ignores the locale, so bytes of multi-byte characters pass unchanged:
// "UI/Common" becomes "ui/common".
std::string ToLowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The text a loaded value carries: a text, or a text asset's text.
std::optional<std::string> TextOf(const Value& v) {
  if (v.is(Value::Kind::String)) return v.asString();
  if (v.is(Value::Kind::Object)) {
    auto t = std::dynamic_pointer_cast<engine::TextAsset>(v.asObject());
    // A destroyed asset can still be referenced from the registry; its text counts as absent.
    if (t && !t->destroyed()) return t->text();
  }
  return std::nullopt;
}

// The facade's loader may not exist yet (nothing was loaded through it then).
bool FacadeReady() { return ResourcesManager::instance().loader() != nullptr; }
}  // namespace

ResourceManager& ResourceManager::Instance() { return *InstancePtr(); }

std::shared_ptr<ResourceManager> ResourceManager::InstancePtr() {
  auto& p = Slot();
  if (!p) p = std::make_shared<ResourceManager>();
  return p;
}

std::string ResourceManager::ClientVersion() { return GlobalConstants::ClientVersion; }

// The lambdas call Instance() each time instead of capturing the registry, so they also work after
// ResetForTests has dropped it. Services receives the pointer itself, so it needs another Install
// to see a registry created later.
void ResourceManager::Install() {
  Services::SetResources(InstancePtr());
  RegisterSpriteAtlasDecoder();
  GameUtils::SceneServices scene;
  scene.getSprite = [](const std::string& package, const std::string& name) {
    return Instance().GetSprite(package, name);
  };
  scene.loadBuiltin = [](const std::string& path) -> std::shared_ptr<engine::Object> {
    return engine::Resources::Load(path);
  };
  GameUtils::SetSceneServices(std::move(scene));
  // The template root stands for the template: UnityUtil instantiates it.
  UnityUtil::SetTemplateLoader([](const std::string& path) -> std::shared_ptr<engine::GameObject> {
    auto tpl = ResourcesManager::instance().LoadGameObject(path, AssetLoadedEvents::none);
    // A failed load gives a null template, which is passed on as a null game object.
    return tpl ? tpl->gameObject() : nullptr;
  });
}

// Drops only the slot's own reference and the texture cache; whoever still holds the shared
// pointer keeps the old registry alive.
void ResourceManager::ResetForTests() {
  Slot().reset();
  ResTools::ResetForTests();
}

// ---------------------------------------------------------------------------------------
// Core seam

std::optional<std::string> ResourceManager::GetBuiltinText(const std::string& name) {
  // Reads from the engine's built-in resources and never consults resourceDic, so it works before
  // InitResource and leaves no reference to release.
  auto t = engine::Resources::Load<engine::TextAsset>(name);
  if (!t || t->destroyed()) return std::nullopt;
  return t->text();
}

std::optional<std::string> ResourceManager::GetText(const std::string& id) {
  auto rc = Find(id);
  if (!rc) return std::nullopt;
  // The id serves twice: as the registered entry and as the name of the object inside its data.
  return TextOf(rc->GetObject(id));
}

Value ResourceManager::GetResource(const std::string& package, const std::string& id) {
  auto rc = Find(package);
  if (!rc) return Value();
  return rc->GetObject(id);
}

std::pair<Value, bool> ResourceManager::GetResourceCounted(const std::string& package, const std::string& id) {
  auto rc = Find(package);
  // Tested before GetObject runs, so false means that no reference was taken and the caller owes
  // no release.
  if (!rc || !rc->dataMap()) return {Value(), false};
  return {rc->GetObject(id), true};
}

// ---------------------------------------------------------------------------------------
// Registration

void ResourceManager::ParserResource(std::string_view text, ResourceMap& map) {
  // Read once per table and handed to each row, so all rows are parsed with the same values.
  const auto times = ResourceConfig::ErrorTimes::Read();
  size_t lines = 0;
  // Counts line feeds to size the map in one step and avoid rehashing while rows are added. The
  // extra one in the reserve covers a last row without a line feed.
  for (const char* p = text.data(), *end = p + text.size();
       (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr; ++p)
    ++lines;
  map.reserve(map.size() + lines + 1);
  size_t i = 0;
  while (i < text.size()) {
    size_t j = i;
    while (j < text.size() && text[j] != '\r' && text[j] != '\n') ++j;
    // An empty stretch is skipped, which also covers the gap between the CR and LF of one line
    // end.
    if (j > i) {
      auto rc = ResourceConfig::CreateRC(text.substr(i, j - i), times);
      // Rows for which CreateRC gives no entry are left out, and parsing goes on with the next
      // line.
      if (rc) {
        auto [it, added] = map.emplace(rc->id, rc);
        if (!added) engine::AssetLogError("资源配置重复" + rc->id);
      }
    }
    // Steps over the one line-end character at j; at the end of the text it passes size() and
    // stops the loop.
    i = j + 1;
  }
}

void ResourceManager::InitResource() {
  auto text = GetText(resourceConfigFileName);
  // Comes after GetText, which returned its own copy of the text, because removal can unload the
  // asset behind it. It comes before parsing so that it cannot erase a row of the table that has
  // the same id.
  Remove(resourceConfigFileName);
  if (text) ParserResource(*text, resourceDic);
}

std::shared_ptr<ResourceConfig> ResourceManager::Find(const std::string& id) const {
  auto it = resourceDic.find(id);
  return it == resourceDic.end() ? nullptr : it->second;
}

// Replaces an entry already registered under the id, unlike ParserResource, which keeps the first.
// The replaced entry is not released here, so its loaded objects are not unloaded by this call.
void ResourceManager::Add(const std::shared_ptr<ResourceConfig>& config) {
  if (!config) errors::ArgumentNull("config");
  resourceDic[config->id] = config;
}

std::shared_ptr<ResourceConfig> ResourceManager::Add(const std::string& id, const std::string& path,
                                                     const std::string& extension) {
  auto rc = std::make_shared<ResourceConfig>();
  rc->id = id;
  rc->path = path;
  rc->extension = extension;
  Add(rc);
  return rc;
}

std::shared_ptr<ResourceConfig> ResourceManager::AddNew(const std::string& id, const std::string& kindName) {
  const AssetType kind = AssetTypeFromName(kindName);  // checked before anything is registered
  auto rc = std::make_shared<ResourceConfig>();
  rc->id = id;
  rc->assetType = kind;
  Add(rc);
  return rc;
}

void ResourceManager::AddResourceConfigCallBack(const std::shared_ptr<LoadAssetItem>& item) {
  if (!item) return;
  // A failed load is logged and changes nothing: an entry already present keeps its data, and no
  // new one is registered.
  if (!item->Obj) {
    engine::AssetLogError("资源加载失败: " + item->FileName);
    return;
  }
  auto rc = Find(item->FileName);
  // An id that the table does not know is registered on the fly with the kind of the load; a known
  // entry keeps its path, size and other settings and only gets new data.
  if (!rc) rc = AddNew(item->FileName, AssetTypeName(item->assetType));
  auto map = std::make_shared<ResourceConfig::DataMap>();
  (*map)[item->FileName] = Value(std::static_pointer_cast<engine::Object>(item->Obj));
  rc->setData(map);
  // Must follow setData above: for a sprite atlas the data map is replaced by the atlas itself,
  // the form in which GetSprite and RemoveSprite look for it. If the object is not a SpriteAtlas,
  // the cast gives null, AddSprite returns and the map stays.
  if (item->assetType == AssetType::SpriteAtlas) AddSprite(rc, std::dynamic_pointer_cast<SpriteAtlas>(item->Obj));
}

// Rebuilds the name indexes from the atlas's lists, so a second call for the same atlas leaves no
// stale names. Null elements are skipped, and for a repeated name emplace keeps the first.
void ResourceManager::AddSprite(const std::shared_ptr<ResourceConfig>& config,
                                const std::shared_ptr<SpriteAtlas>& atlas) {
  if (!config || !atlas) return;
  atlas->dataDic.clear();
  for (const auto& d : atlas->datas)
    if (d) atlas->dataDic.emplace(d->name, d);
  atlas->animationDic.clear();
  for (const auto& a : atlas->animations)
    if (a) atlas->animationDic.emplace(a->name, a);
  config->setData(atlas);
}

// True for any kind of data, be it a map or a sprite atlas; an entry that is registered but not
// loaded holds monostate and gives false.
bool ResourceManager::HasResource(const std::string& id) const {
  auto rc = Find(id);
  return rc && !std::holds_alternative<std::monostate>(rc->data());
}

bool ResourceManager::HasResourceLoad(const std::string& id) const {
  auto rc = Find(id);
  return rc && rc->HasResource(id);
}

// Tells from the entry's path type alone, without checking that a file exists. An unknown id gives
// false.
bool ResourceManager::HasResourecLocation(const std::string& id) const {
  auto rc = Find(id);
  return rc && rc->pathType != LoadPathType::Web && rc->pathType != LoadPathType::WebDownload;
}

// ---------------------------------------------------------------------------------------
// Release

uint64_t ResourceManager::GetSysMemorySize() {
  const int64_t mb = SystemMemory::MB();
  // Shifting by 20 turns megabytes into bytes: 2048 becomes 2147483648, which is why the result is
  // 64-bit. Zero or a negative reading gives 0.
  return mb > 0 ? static_cast<uint64_t>(mb) << 20 : 0;
}

bool ResourceManager::IsHighMemery() { return SystemMemory::IsHighMemery(); }

void ResourceManager::unloadObject(const Value& v) {
  // Texts and other plain values have no engine asset behind them, and objects that are not an
  // AssetObject are likewise left to their shared pointers.
  if (!v.is(Value::Kind::Object)) return;
  auto asset = std::dynamic_pointer_cast<engine::AssetObject>(v.asObject());
  if (asset) AssetsManager::Instance().UnLoadResource(asset);
}

void ResourceManager::RemoveResource(const std::string& id, bool /*unload*/) {
  // With high memory, resources stay loaded and the count is not lowered either; ids containing
  // "timeline" are the exception and are released in the usual way. The test is case-sensitive.
  if (IsHighMemery() && id.find("timeline") == std::string::npos) return;
  release(id, false);
}

void ResourceManager::RemoveResourceGod(const std::string& id) {
  // Here the high-memory rule has no exception for "timeline" ids.
  if (IsHighMemery()) return;
  release(id, true);
}

// Works in a fixed order: settle the count, unload the objects, drop the indexes, then unregister.
// The local rc keeps the entry alive throughout, even once the map has let go of it.
void ResourceManager::release(const std::string& id, bool god) {
  auto rc = Find(id);
  if (!rc) {
    // Not registered: a UI atlas bundle loaded by name.
    if (!FacadeReady()) return;
    auto rel = AssetPathManager::Instance().GetRelativeFileWithoutExt(static_cast<int32_t>(AssetType::UGUIAtlas), id);
    if (!rel) return;
    ResourcesManager::instance().UnloadResourceByName(
        AssetBundleSystem::AssetBundleLoadUtility::ResourcesRelativeFileToAssetBundleName(ToLowerAscii(*rel)));
    return;
  }
  if (god)
    rc->ClearReferenceCount();
  else if (rc->DecreaseReferenceCount() > 0)
    return;

  if (auto* map = rc->dataMap()) {
    // For these two kinds the keys of the data map are bundle names, so the bundles are unloaded
    // by name and the values are not looked at.
    if (rc->assetType == AssetType::ExcelDataBytesFile || rc->assetType == AssetType::ExcelDataLanguageFile) {
      if (FacadeReady())
        for (const auto& [bundle, v] : *map) ResourcesManager::instance().UnloadResourceByName(bundle);
    } else {
      for (const auto& [name, v] : *map) unloadObject(v);
    }
    map->clear();
  }
  // Must run before the data is reset below, since RemoveSprite finds the atlas through the
  // entry's data. It also erases the entry itself, which the look-up further down allows for.
  if (rc->assetType == AssetType::SpriteAtlas) RemoveSprite(id);
  if (rc->assetType == AssetType::UGUIAtlas) atlasDic.erase(id);
  rc->setData(std::monostate{});
  auto it = resourceDic.find(id);
  // Erases only the entry released here; if id now leads to another entry, that one stays.
  if (it != resourceDic.end() && it->second == rc) resourceDic.erase(it);
}

void ResourceManager::Remove(const std::string& id) {
  RemoveResource(id, false);
  // Needed even after RemoveResource, which keeps the entry when memory is high or references
  // remain.
  resourceDic.erase(id);
}

// ---------------------------------------------------------------------------------------
// Atlases and sprites

std::shared_ptr<engine::UIAtlas> ResourceManager::GetAtlas(const std::string& /*package*/, const std::string& id) {
  // The entry is named after the folder and the atlas in it, so id "common" leads to
  // "common/common".
  const std::string key = id + "/" + id;
  if (auto a = atlasDic.find(key); a != atlasDic.end()) {
    // A cached atlas still counts as a use of its entry, so each successful call has to be matched
    // by a release of the key.
    if (auto rc = Find(key)) rc->increaseReferenceCount();
    return a->second;
  }
  if (!Find(key) && loadSync) loadSync(key, AssetType::UGUIAtlas);
  // Looked up again because loadSync registers the entry, if it succeeds, through the registry and
  // not through a return value.
  auto rc = Find(key);
  if (!rc || !rc->dataMap() || rc->dataMap()->empty()) return nullptr;
  std::shared_ptr<engine::UIAtlas> result;
  for (const auto& [name, v] : *rc->dataMap()) {
    if (!v.is(Value::Kind::Object)) continue;
    auto atlas = std::dynamic_pointer_cast<engine::UIAtlas>(v.asObject());
    if (!atlas) continue;
    // One load can bring several atlases; each is indexed under the folder and its own name, such
    // as "common/icons", while only the one named id is returned.
    atlasDic.emplace(id + "/" + atlas->name(), atlas);
    if (atlas->name() == id && !result) result = atlas;
  }
  rc->increaseReferenceCount();
  return result;
}

// Drops the index only; the entry, its count and its loaded objects stay as they are.
void ResourceManager::RemoveAtlas(const std::string& /*package*/, const std::string& id) { atlasDic.erase(id + "/" + id); }

namespace {
// A sprite cut from the texture, or null for a rectangle of no area or outside the texture
// (checked here so that no NaN, infinite or negative size reaches the engine).
std::shared_ptr<engine::Sprite> CutSprite(const std::shared_ptr<engine::Texture2D>& tex, float x, float y, float w,
                                          float h, engine::Vector2 pivot, const std::string& name) {
  // Written as negated comparisons because a comparison with NaN is false: !(w > 0) rejects NaN,
  // where w <= 0 would let it through.
  if (!tex || !(w > 0) || !(h > 0) || !(x >= 0) || !(y >= 0)) return nullptr;
  if (!std::isfinite(pivot.x) || !std::isfinite(pivot.y)) return nullptr;
  // The far edges may touch the border but not pass it: in a texture 256 wide, x 200 with w 56
  // fits, and w 57 gives null.
  if (x + w > static_cast<float>(tex->width()) || y + h > static_cast<float>(tex->height())) return nullptr;
  try {
    auto s = engine::Sprite::Create(tex, engine::Rect(x, y, w, h), pivot, 100.0f);
    if (s) s->setName(name);
    return s;
  } catch (const std::exception&) {
    // A failure in the engine becomes null, so callers have one outcome to test for.
    return nullptr;
  }
}

// Finds the sprite's record and, only on success, sets *tex. The returned pointer belongs to the
// atlas and is valid just as long as the atlas keeps that record, so it should be used at once and
// not stored.
SpriteData* SpriteDataOf(const ResourceManager& mgr, const std::string& package, const std::string& name,
                         std::shared_ptr<engine::Texture2D>* tex) {
  auto rc = mgr.Find(package);
  if (!rc) return nullptr;
  const auto* atlasp = std::get_if<std::shared_ptr<SpriteAtlas>>(&rc->data());
  if (!atlasp || !*atlasp || (*atlasp)->destroyed() || (*atlasp)->dataDic.empty()) return nullptr;
  auto d = (*atlasp)->dataDic.find(name);
  if (d == (*atlasp)->dataDic.end() || !d->second) return nullptr;
  *tex = (*atlasp)->texture;
  return d->second.get();
}
}  // namespace

// Cuts the sprite on first use and keeps it in the record; later calls return it without reading
// the texture. A failed cut leaves the field null, so the next call tries again.
std::shared_ptr<engine::Sprite> CenteredSprite(SpriteData& sd, const std::shared_ptr<engine::Texture2D>& texture) {
  if (!sd.sprite && sd.w > 0 && sd.h > 0) {
    // The pivot is a fraction of the cut rectangle and places the origin at half of sw and sh,
    // measured before the ox and oy offset. With sw 100, ox 10 and w 60 it is (50 - 10) / 60,
    // about 0.67; values outside 0 to 1 are possible.
    const engine::Vector2 pivot((static_cast<float>(sd.sw) * 0.5f - static_cast<float>(sd.ox)) / static_cast<float>(sd.w),
                                (static_cast<float>(sd.sh) * 0.5f - static_cast<float>(sd.oy)) / static_cast<float>(sd.h));
    sd.sprite = CutSprite(texture, static_cast<float>(sd.x), static_cast<float>(sd.y), static_cast<float>(sd.w),
                          static_cast<float>(sd.h), pivot, sd.name);
  }
  return sd.sprite;
}

std::shared_ptr<engine::Sprite> ResourceManager::GetSprite(const std::string& package, const std::string& name) {
  std::shared_ptr<engine::Texture2D> tex;
  SpriteData* sd = SpriteDataOf(*this, package, name, &tex);
  if (!sd) return nullptr;
  // Logs on each failed attempt, whereas an unknown package or name returns null above without a
  // message.
  if (!sd->sprite && !CenteredSprite(*sd, tex))
    engine::AssetLogError("sprite==null package = " + package + ",name = " + name);
  return sd->sprite;
}

std::shared_ptr<engine::Sprite> ResourceManager::GetSprite(const std::string& package, const std::string& name,
                                                           engine::Vector2 pivot) {
  return GetSprite(package, name, pivot, 0, 0, 0, 0);
}

std::shared_ptr<engine::Sprite> ResourceManager::GetSprite(const std::string& package, const std::string& name,
                                                           engine::Vector2 pivot, int32_t leftRemove,
                                                           int32_t rightRemove, int32_t topRemove,
                                                           int32_t bottomRemove) {
  std::shared_ptr<engine::Texture2D> tex;
  SpriteData* sd = SpriteDataOf(*this, package, name, &tex);
  if (!sd) return nullptr;
  // The record holds one sprite for all overloads: once it is cut, later calls get that same
  // sprite whatever pivot or trims they pass.
  if (!sd->sprite) {
    // 64-bit sums: trims from outside may be any int32.
    const int64_t x = int64_t{sd->x} + leftRemove;
    const int64_t y = int64_t{sd->y} + topRemove;
    // The left trim counts twice, moving x and shrinking w: x 10 and w 60 with trims 5 and 10 give
    // x 15 and w 45. Trims that use up the whole width or height produce no sprite.
    const int64_t w = int64_t{sd->w} - leftRemove - rightRemove;
    const int64_t h = int64_t{sd->h} - topRemove - bottomRemove;
    if (w > 0 && h > 0)
      sd->sprite = CutSprite(tex, static_cast<float>(x), static_cast<float>(y), static_cast<float>(w),
                             static_cast<float>(h), pivot, name);
  }
  return sd->sprite;
}

// Empties the atlas itself, not just the registry's link to it, so other holders of the atlas also
// lose its records and texture. Does nothing unless the entry's data is a sprite atlas.
void ResourceManager::RemoveSprite(const std::string& package) {
  auto rc = Find(package);
  if (!rc) return;
  const auto* atlasp = std::get_if<std::shared_ptr<SpriteAtlas>>(&rc->data());
  if (!atlasp || !*atlasp) return;
  (*atlasp)->datas.clear();
  (*atlasp)->texture.reset();
  (*atlasp)->dataDic.clear();
  rc->setData(std::monostate{});
  resourceDic.erase(package);
}

// ---------------------------------------------------------------------------------------
// Configuration texts

std::vector<std::string> ResourceManager::SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t i = 0;
  while (i < text.size()) {
    size_t j = i;
    while (j < text.size() && text[j] != '\r' && text[j] != '\n') ++j;
    // "a\r\n\nb" gives "a" and "b": the positions between two line-end characters yield empty
    // stretches, which are dropped. Line numbers of the source text are therefore lost.
    if (j > i) lines.emplace_back(text.substr(i, j - i));
    i = j + 1;
  }
  return lines;
}

std::optional<std::vector<std::string>> ResourceManager::GetConfigText(const std::string& name) {
  std::optional<std::string> text = TextOf(GetResource(name));
  // An empty text is treated like a missing one and sends the look-up on to the configuration
  // manager, which may not exist yet.
  if (!text || text->empty()) {
    Value obj;
    if (ConfigManager* cm = ConfigManager::Instance()) obj = cm->GetResourceConfig(name);
    if (obj.isNull()) engine::AssetLogError("soon:没有找到相应配置是否没有加入Config/ConfigList里name=" + name);
    text = TextOf(obj);
  }
  if (!text || text->empty()) return std::nullopt;
  return SplitLines(*text);
}

ConfigManager::LineProvider ResourceManager::ConfigLineProvider() {
  // Fetches the registry at call time, so the provider can be created before the registry and
  // outlive a reset.
  return [](const std::string& name) -> std::optional<ConfigText> {
    auto lines = Instance().GetConfigText(name);
    if (!lines) return std::nullopt;
    return ConfigText(*lines);
  };
}

ConfigManager::LineProvider ResourceManager::PreConfigLineProvider() {
  return [](const std::string& name) -> std::optional<ConfigText> {
    auto lines = Instance().GetPreConfigText(name);
    if (!lines) return std::nullopt;
    return ConfigText(*lines);
  };
}

std::optional<std::vector<std::string>> ResourceManager::GetPreConfigText(const std::string& name) {
  auto text = GetBuiltinText(name);
  if (!text || text->empty()) return std::nullopt;
  return SplitLines(*text);
}

std::optional<std::vector<std::string>> ResourceManager::GetTreeCfgText(const std::string& name) {
  std::optional<std::string> text = TextOf(GetResource(name));
  // Falls back to an object of this name inside the "Terrain" package when the name has no text of
  // its own.
  if (!text || text->empty()) text = TextOf(GetResource("Terrain", name));
  if (!text || text->empty()) return std::nullopt;
  return SplitLines(*text);
}

// ---------------------------------------------------------------------------------------
// Manifests and unload tables

std::optional<std::vector<std::string>> ResourceManager::GetManifest(const std::string& id) const {
  auto it = manifestDic.find(id);
  if (it == manifestDic.end()) return std::nullopt;
  return it->second;
}

void ResourceManager::InitManifestEditor(std::map<std::string, std::vector<std::string>> manifests,
                                         std::map<std::string, std::string> packages) {
  // Both tables are replaced as a whole; nothing of the earlier ones is merged in.
  manifestDic = std::move(manifests);
  uiPrefabPackageDic = std::move(packages);
}

std::string ResourceManager::GetUIPrefabPackage(const std::string& viewName) const {
  auto it = uiPrefabPackageDic.find(viewName);
  // An unknown view gives an empty string, which callers cannot tell from a view mapped to one.
  return it == uiPrefabPackageDic.end() ? std::string() : it->second;
}

void ResourceManager::AddUnLoadAssetTable(const std::string& luaName, const std::string& resourceKey) {
  // Missing tables and counts are created at zero first, so the first call records 1.
  ++unloadAssetsTables[luaName][resourceKey];
}

void ResourceManager::ClearUnLoadAssetTable(const std::string& luaName) {
  auto it = unloadAssetsTables.find(luaName);
  if (it == unloadAssetsTables.end()) return;
  // Taken out first: a release may record into tables again.
  auto recorded = std::move(it->second);
  // A moved-from map has no guaranteed content, so it is emptied explicitly. The view's name stays
  // as a key with an empty table.
  it->second.clear();
  for (const auto& [key, count] : recorded)
    for (int32_t i = 0; i < count; ++i) RemoveResource(key, false);
}

// ---------------------------------------------------------------------------------------
// Groups and sizes

bool ResourceManager::IsDownload(const std::string& group) const {
  auto ids = getResGroup ? getResGroup(group) : std::nullopt;
  if (!ids) return false;
  for (const auto& id : *ids) {
    auto rc = Find(id);
    // A size below 1 marks an entry as not yet downloaded, and one such or unregistered id makes
    // the whole group false. An existing group without ids gives true.
    if (!rc || rc->size < 1) return false;
  }
  return true;
}

int32_t ResourceManager::GetResSize(const std::string& group) const {
  auto ids = getResGroup ? getResGroup(group) : std::nullopt;
  if (!ids) return 0;
  int64_t sum = 0;
  for (const auto& id : *ids)
    if (auto rc = Find(id)) sum += std::llabs(int64_t{rc->size});
  // Sums beyond the int32 range are capped at INT32_MAX instead of wrapping to a negative size.
  return static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
}

float ResourceManager::GetDownloadSize(const std::string& group) const {
  auto ids = getResGroup ? getResGroup(group) : std::nullopt;
  if (!ids) return 0;
  double sum = 0;
  for (const auto& id : *ids) {
    auto rc = Find(id);
    if (!rc) continue;
    // Finished entries count in full, others by their progress: 300 and -200 at progress 0.25 give
    // 300 + 50 = 350. Without a progress provider, unfinished entries add nothing.
    if (rc->size >= 1)
      sum += rc->size;
    else
      sum += static_cast<double>(getProgress ? getProgress(id) : 0.0f) * std::fabs(static_cast<double>(rc->size));
  }
  return static_cast<float>(sum);
}

void ResourceManager::ClearForRepair() {
  // Ignores reference counts and the high-memory rule, unlike release. The objects must be
  // unloaded before the maps are replaced, as the maps are the way to reach them.
  for (auto& [id, rc] : resourceDic) {
    if (auto* map = rc ? rc->dataMap() : nullptr) {
      for (const auto& [name, v] : *map) unloadObject(v);
      map->clear();
    }
  }
  resourceDic = ResourceMap();
  manifestDic = {};
  atlasDic = {};
  uiPrefabPackageDic = {};
  unloadAssetsTables = {};
}

// ---------------------------------------------------------------------------------------

void ResTools::SetTexture(const std::string& id, std::shared_ptr<engine::Texture2D> texture) {
  // The cache holds a strong reference, so a texture stays alive until its id is overwritten or
  // ResetForTests runs.
  Textures()[id] = std::move(texture);
}
std::shared_ptr<engine::Texture2D> ResTools::GetTexture(const std::string& id) {
  auto it = Textures().find(id);
  return it == Textures().end() ? nullptr : it->second;
}
void ResTools::ResetForTests() { Textures().clear(); }
