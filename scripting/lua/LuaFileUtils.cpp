/*
 * Finds Lua source text by module name, either in registered bundles or on disk, as beZip selects.
 * In bundle mode ReadFile reduces the name to a stem and looks it up in an index built lazily over
 * the bundles in assetLuaMap; in disk mode FindFile tries the name in the patterns of searchPaths.
 * Bundles and search paths must therefore be registered on the shared instance before the reads
 * that need them. A separate static map, filled by loadLuaFileInfoAtEditerMode, serves GetLuaText
 * alone.
 */
#include "scripting/lua/LuaFileUtils.h"

#include <algorithm>
#include <filesystem>

#include "engine/runtime/Application.h"
#include "engine/value/ScriptError.h"
#include "resources/FileUtils.h"

namespace fs = std::filesystem;

std::map<std::string, std::string> LuaFileUtils::luaFilePathAtEditMode;

std::unique_ptr<LuaFileUtils>& LuaFileUtils::Slot() {
  static std::unique_ptr<LuaFileUtils> instance;
  return instance;
}

LuaFileUtils& LuaFileUtils::Instance() {
  auto& s = Slot();
  if (!s) s = std::make_unique<LuaFileUtils>();
  return *s;
}

bool LuaFileUtils::HasInstance() { return Slot() != nullptr; }

// References obtained from Instance() are dead after this. The next Instance() call builds a new
// object, so bundles and search paths have to be registered again.
void LuaFileUtils::Dispose() {
  auto& s = Slot();
  if (!s) return;
  s->searchPaths.clear();
  s->assetLuaMap.clear();
  s->stems_.clear();
  s->indexed_ = false;
  s.reset();
  // This map is static, so destroying the instance would not empty it.
  luaFilePathAtEditMode.clear();
}

void LuaFileUtils::AddSearchBundle(const std::string& name, std::shared_ptr<AssetLuaFiles> bundle) {
  // A null bundle is ignored here, which leaves an earlier one of that name in place; AddLuaAsset
  // would overwrite it with null.
  if (!bundle) return;
  AddLuaAsset(name, std::move(bundle));
}

void LuaFileUtils::AddLuaAsset(const std::string& name, std::shared_ptr<AssetLuaFiles> bundle) {
  assetLuaMap[name] = std::move(bundle);
  // The index recognises bundles by address and list size, and a new bundle could be allocated
  // where the old one was, so replacement has to invalidate it explicitly.
  indexed_ = false;
}

std::shared_ptr<AssetLuaFiles> LuaFileUtils::GetLuaAsset(const std::string& name) const {
  auto it = assetLuaMap.find(name);
  return it == assetLuaMap.end() ? nullptr : it->second;
}

// Keeps what follows the last '/' and removes every ".lua", not just a final one: "ui/foo.lua"
// gives "foo" and "foo.lua.bytes" gives "foo.bytes".
std::string LuaFileUtils::ModuleKey(const std::string& fileName) {
  std::string key = fileName;
  if (auto slash = key.rfind('/'); slash != std::string::npos) key = key.substr(slash + 1);
  for (size_t at; (at = key.find(".lua")) != std::string::npos;) key.erase(at, 4);
  return key;
}

namespace {
// Earlier bundles win. CurrentSources indexes this array by slot, so Sources must have exactly as
// many slots as there are names here.
constexpr std::string_view kSearchOrder[] = {LuaFileUtils::kToLuaBundle, LuaFileUtils::kGameLua, LuaFileUtils::kProtoLua};
constexpr std::string_view kLua = ".lua";
}  // namespace

std::optional<std::string> LuaFileUtils::ReadFile(const std::string& fileName) const {
  if (!beZip) {
    auto path = FindFile(fileName);
    // FindFile returns an empty path for an empty name and does not check that an absolute path
    // exists, so both cases are caught here.
    if (!path || path->empty() || !fs::is_regular_file(*path)) return std::nullopt;
    auto bytes = FileUtils::ReadFileBytes(*path);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
  }
  // The key without its ".lua": the last path element as it stands unless it holds ".lua".
  std::string_view stem = fileName;
  if (auto slash = stem.rfind('/'); slash != std::string_view::npos) stem.remove_prefix(slash + 1);
  // Declared outside the if because stem may view its characters until the end of the method.
  std::string edited;
  if (stem.find(kLua) != std::string_view::npos) {
    edited = ModuleKey(fileName);
    stem = edited;
  }
  const Sources now = CurrentSources();
  // Though ReadFile is const, it may rewrite the index here. Comparing snapshots also ensures that
  // the raw pointers in sources_ refer to bundles assetLuaMap still holds before they are
  // followed.
  if (!indexed_ || now != sources_) RebuildIndex(now);
  auto hit = stems_.find(stem);
  if (hit != stems_.end() && !Matches(*sources_[hit->second.source].files, hit->second.at, stem)) {
    RebuildIndex(now);  // a list changed in place
    hit = stems_.find(stem);
  }
  if (hit == stems_.end()) return std::nullopt;
  const auto& datas = *sources_[hit->second.source].files->datas;
  // Names and datas are parallel lists; a name without a data entry raises instead of counting as
  // a miss.
  if (hit->second.at >= datas.size()) errors::ArgumentOutOfRange("index");
  return datas[hit->second.at];
}

LuaFileUtils::Sources LuaFileUtils::CurrentSources() const {
  // Slots start with null files, and a skipped bundle leaves its slot that way, so slot numbers
  // keep matching kSearchOrder.
  Sources now{};
  for (size_t i = 0; i < now.size(); ++i) {
    auto it = assetLuaMap.find(kSearchOrder[i]);
    // An unregistered bundle and one whose lists were dropped count as a miss.
    if (it == assetLuaMap.end() || !it->second || !it->second->names || !it->second->datas) continue;
    now[i] = Source{it->second.get(), it->second->names->data(), it->second->names->size()};
  }
  return now;
}

void LuaFileUtils::RebuildIndex(const Sources& now) const {
  stems_.clear();
  for (size_t i = 0; i < now.size(); ++i) {
    if (!now[i].files) continue;
    const auto& names = *now[i].files->names;
    // The first of equal names wins, and an earlier bundle shadows a later one.
    for (size_t at = 0; at < names.size(); ++at) {
      std::string_view n = names[at];
      if (n.size() < kLua.size() || n.substr(n.size() - kLua.size()) != kLua) continue;  // never asked for
      // try_emplace leaves an existing stem alone. The position counts skipped names too, because
      // it also indexes datas: for "b.txt", "a.lua", "a.lua" the stem "a" maps to position 1.
      stems_.try_emplace(std::string(n.substr(0, n.size() - kLua.size())), Hit{i, at});
    }
  }
  sources_ = now;
  indexed_ = true;
}

// Checks that the indexed position still holds stem plus ".lua", without building a string: "foo"
// needs a name of 3 + 4 characters.
bool LuaFileUtils::Matches(const AssetLuaFiles& files, size_t at, std::string_view stem) {
  const auto& names = *files.names;
  if (at >= names.size()) return false;
  std::string_view n = names[at];
  return n.size() == stem.size() + kLua.size() && n.substr(0, stem.size()) == stem && n.substr(stem.size()) == kLua;
}

std::optional<std::string> LuaFileUtils::FindFile(const std::string& fileName) const {
  if (fileName.empty()) return std::string();
  auto endsLua = [](const std::string& s) { return s.size() >= 4 && s.compare(s.size() - 4, 4, ".lua") == 0; };
  // An absolute path bypasses the search patterns and only gains ".lua" if it lacks it.
  if (fs::path(fileName).is_absolute()) return endsLua(fileName) ? fileName : fileName + ".lua";
  // The extension is removed because the patterns supply their own: "a/b.lua" in "lua/?.lua"
  // becomes "lua/a/b.lua". The first pattern that names a regular file wins.
  std::string name = endsLua(fileName) ? fileName.substr(0, fileName.size() - 4) : fileName;
  for (const auto& pattern : searchPaths) {
    std::string candidate = pattern;
    for (size_t at; (at = candidate.find('?')) != std::string::npos;) candidate.replace(at, 1, name);
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

// Lists the places tried, one per line, in the style of Lua's own require message. The bundle
// order and the '?' substitution have to stay in step with ReadFile and FindFile.
std::string LuaFileUtils::FindFileError(const std::string& fileName) const {
  std::string out;
  if (beZip) {
    const std::string key = ModuleKey(fileName) + ".lua";
    for (const char* bundle : {kToLuaBundle, kGameLua, kProtoLua}) out += "\n\tno file '" + key + "' in " + bundle;
    return out;
  }
  std::string name = fileName;
  if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".lua") == 0) name.resize(name.size() - 4);
  for (const auto& pattern : searchPaths) {
    std::string candidate = pattern;
    for (size_t at; (at = candidate.find('?')) != std::string::npos;) candidate.replace(at, 1, name);
    out += "\n\tno file '" + candidate + "'";
  }
  return out;
}

bool LuaFileUtils::AddSearchPath(const std::string& path, bool front) {
  // A path already listed keeps its place, even when front is set. This also lets RemoveSearchPath
  // stop at the first match.
  if (std::find(searchPaths.begin(), searchPaths.end(), path) != searchPaths.end()) return false;
  if (front) searchPaths.insert(searchPaths.begin(), path);
  else searchPaths.push_back(path);
  return true;
}

bool LuaFileUtils::RemoveSearchPath(const std::string& path) {
  auto it = std::find(searchPaths.begin(), searchPaths.end(), path);
  if (it == searchPaths.end()) return false;
  searchPaths.erase(it);
  return true;
}

void LuaFileUtils::loadLuaFileInfoAtEditerMode() {
  const std::string data = engine::Application::dataPath();
  for (const char* sub : {"/Scripts/Lua/", "/Scripts/LuaPB/"}) {
    const fs::path dir = data + sub;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) continue;
    for (const auto& file : FileUtils::GetFiles(dir, ".lua", ".meta")) {
      std::string ext = file.extension().string();
      std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      if (ext != ".lua") continue;
      // The key is the bare file name with its case kept, so a file under LuaPB, scanned second,
      // replaces one of the same name under Lua.
      luaFilePathAtEditMode[file.filename().string()] = file.string();
    }
  }
}

std::string LuaFileUtils::GetLuaText(const std::string& fileName) const {
  auto it = luaFilePathAtEditMode.find(fileName);
  // The name must match a key exactly, extension included and directory left out; an unknown one
  // raises instead of returning empty text.
  if (it == luaFilePathAtEditMode.end()) errors::KeyNotFound(fileName);
  return FileUtils::ReadFile(it->second);
}
