#pragma once
// The module source loader of the Lua host. Every `require` of a script asks ReadFile for the
// source of the required name (dots already turned into slashes by the binding layer): the
// name's last path element plus ".lua" is looked up in the binding layer's own bundle, then in
// "GameLua", then in "ProtoLua"; the first hit wins, so the same name may be required dotted,
// slashed or bare, and an earlier bundle shadows a later one. In local-source mode the entry
// text and the start-up modules come from files under the data folder instead (see
// loadLuaFileInfoAtEditerMode); `require` still reads the bundles.
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <string>
#include <string_view>
#include <vector>

#include "resources/AssetRecords.h"

class LuaFileUtils {
 public:
  // The resource name of the binding layer's own source bundle.
  static constexpr const char* kToLuaBundle = "ToLua";
  static constexpr const char* kGameLua = "GameLua";
  static constexpr const char* kProtoLua = "ProtoLua";

  // The instance, created on first use.
  static LuaFileUtils& Instance();
  static bool HasInstance();
  // Forgets the instance: search paths, bundle map and local file map are cleared.
  static void Dispose();

  bool useEditor = true;
  bool beZip = true;
  std::vector<std::string> searchPaths;
  // Bundle names are few and short: ordering by length first settles most comparisons
  // without comparing characters, which every require pays three times.
  struct BundleNameLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return a.size() != b.size() ? a.size() < b.size() : a < b; }
  };
  std::map<std::string, std::shared_ptr<AssetLuaFiles>, BundleNameLess> assetLuaMap;
  // Local-source mode: file name with extension -> full path.
  static std::map<std::string, std::string> luaFilePathAtEditMode;

  // Registers a source bundle under name (replacing an earlier one); a null bundle is ignored.
  void AddSearchBundle(const std::string& name, std::shared_ptr<AssetLuaFiles> bundle);
  // Registers without any check.
  void AddLuaAsset(const std::string& name, std::shared_ptr<AssetLuaFiles> bundle);
  std::shared_ptr<AssetLuaFiles> GetLuaAsset(const std::string& name) const;

  // The source of a required module, or nullopt.
  std::optional<std::string> ReadFile(const std::string& fileName) const;
  // Path search over searchPaths ("?" stands for the name); nullopt when nothing exists.
  std::optional<std::string> FindFile(const std::string& fileName) const;
  // What require reports on a miss: one line per place tried.
  std::string FindFileError(const std::string& fileName) const;

  bool AddSearchPath(const std::string& path, bool front = false);
  bool RemoveSearchPath(const std::string& path);

  // Fills luaFilePathAtEditMode from <data>/Scripts/Lua/ and <data>/Scripts/LuaPB/.
  void loadLuaFileInfoAtEditerMode();
  // Texts of the local file map; a name missing from the map raises KeyNotFoundException.
  std::string GetLuaMainText() const { return GetLuaText("LuaMain.lua"); }
  std::string GetLuaText(const std::string& fileName) const;

  // The last path element with every ".lua" removed: the key the bundles are asked for.
  static std::string ModuleKey(const std::string& fileName);

 private:
  static std::unique_ptr<LuaFileUtils>& Slot();
  // Every require resolves through one hash index over the three bundles: the name without
  // ".lua" of each "<name>.lua" entry -> the first bundle (in search order) and position that
  // hold it. The index is rebuilt when a bundle was registered, replaced or dropped, or had its
  // name list replaced or resized; every hit is checked against the list itself, and a
  // mismatch (a list changed in place) rebuilds it.
  struct Source {
    const AssetLuaFiles* files = nullptr;
    const std::string* names = nullptr;
    size_t size = 0;
    bool operator==(const Source&) const = default;
  };
  struct Hit {
    size_t source;
    size_t at;
  };
  struct StemHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using Sources = std::array<Source, 3>;
  Sources CurrentSources() const;
  void RebuildIndex(const Sources& now) const;
  // The position of stem + ".lua" in the bundle of the index hit, verified against the list.
  static bool Matches(const AssetLuaFiles& files, size_t at, std::string_view stem);
  mutable Sources sources_{};
  mutable bool indexed_ = false;
  mutable std::unordered_map<std::string, Hit, StemHash, std::equal_to<>> stems_;
};
