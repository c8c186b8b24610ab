/*
 * Builds the asset records from parsed JSON and converts them between list form and look-up form.
 * The FromJson methods read every field through a few small helpers, which treat an absent or null
 * field as empty and report a wrong type through errors. For prefabs, UpdateDic turns the lists
 * into dictionaries and drops the lists, and UpdateList fills the lists again from the
 * dictionaries. Lists held in an optional can therefore be absent, which differs from being empty.
 */
#include "resources/AssetRecords.h"

#include <algorithm>
#include <limits>

#include "engine/value/ScriptError.h"

namespace {

using Json = nlohmann::ordered_json;

// Gives the same shared null for an absent key as for an explicit null, so callers test only
// is_null(). The result refers into j or to that static, so j must outlive it.
const Json& Member(const Json& j, const char* key) {
  static const Json kNull;
  if (!j.is_object()) errors::Format("record is not a JSON object");
  auto it = j.find(key);
  return it == j.end() ? kNull : *it;
}

std::string Text(const Json& j, const char* key) {
  const Json& v = Member(j, key);
  if (v.is_null()) return "";
  if (!v.is_string()) errors::Format(std::string("field ") + key + " is not a text");
  return v.get<std::string>();
}

int32_t Int(const Json& j, const char* key) {
  const Json& v = Member(j, key);
  if (v.is_null()) return 0;
  // A number written with a fraction, such as 3.0, is parsed as floating point and rejected here.
  if (!v.is_number_integer()) errors::Format(std::string("field ") + key + " is not an integer");
  int64_t n = v.get<int64_t>();
  // Checked before the narrowing cast: 2147483647 passes, while 2147483648 is reported as an
  // overflow.
  if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max()) errors::Overflow();
  return static_cast<int32_t>(n);
}

const Json& List(const Json& j, const char* key) {
  // Static because a reference to it is returned; callers can loop over an absent list without a
  // check.
  static const Json kEmpty = Json::array();
  const Json& v = Member(j, key);
  if (v.is_null()) return kEmpty;
  if (!v.is_array()) errors::Format(std::string("field ") + key + " is not a list");
  return v;
}

std::vector<std::string> Texts(const Json& j, const char* key) {
  std::vector<std::string> out;
  for (const auto& v : List(j, key)) {
    // A null element is rejected here, although a null or absent list counts as empty.
    if (!v.is_string()) errors::Format(std::string("field ") + key + " holds a non-text");
    out.push_back(v.get<std::string>());
  }
  return out;
}

// Turns use of an absent list into a null-reference error; the dereference after it relies on that
// call not returning.
template <class T>
T& Need(std::optional<T>& v) {
  if (!v) errors::NullReference();
  return *v;
}
template <class T>
const T& Need(const std::optional<T>& v) {
  if (!v) errors::NullReference();
  return *v;
}

PrefabData PrefabFromJson(const Json& j) {
  PrefabData p;
  p.PrefabName = Text(j, "PrefabName");
  for (const auto& a : List(j, "AtlasDicLists")) p.AtlasDicLists->push_back({Text(a, "AtlasName"), Texts(a, "SpriteList")});
  return p;
}

std::vector<ManifestABData> ManifestAbs(const Json& j, const char* key) {
  std::vector<ManifestABData> out;
  for (const auto& e : List(j, key)) out.push_back({Text(e, "name"), Texts(e, "prefabs")});
  return out;
}

}  // namespace

AssetAB AssetAB::FromJson(const Json& j) {
  AssetAB r;
  for (const auto& e : List(j, "datas")) r.datas.push_back({Text(e, "name")});
  return r;
}

AssetPack AssetPack::FromJson(const Json& j) {
  AssetPack r;
  // An absent size becomes 0, and one beyond the int32 range is reported instead of being cut
  // down.
  for (const auto& e : List(j, "datas"))
    r.datas.push_back({Text(e, "id"), Text(e, "path"), Text(e, "extension"), Int(e, "size"), Text(e, "hash")});
  return r;
}

AssetLuaFiles AssetLuaFiles::FromJson(const Json& j) {
  AssetLuaFiles r;
  r.names = Texts(j, "names");
  r.datas = Texts(j, "datas");
  return r;
}

// names and datas are parallel lists: the text for names[i] is datas[i]. The name comes without
// its suffix, so "main" looks for "main.lua", matches case exactly and takes the first of any
// duplicates. An unknown name gives nullopt, but a name with no text at its index is an error.
std::optional<std::string> AssetLuaFiles::GetLuaStrings(const std::string& name) const {
  const auto& n = Need(names);
  const auto& d = Need(datas);
  const std::string key = name + ".lua";
  auto it = std::find(n.begin(), n.end(), key);
  if (it == n.end()) return std::nullopt;
  size_t i = static_cast<size_t>(it - n.begin());
  if (i >= d.size()) errors::ArgumentOutOfRange("index");
  return d[i];
}

void AssetLuaFiles::DisposeOne(const std::string& name) {
  auto& n = Need(names);
  auto& d = Need(datas);
  const std::string key = name + ".lua";
  auto it = std::find(n.begin(), n.end(), key);
  if (it == n.end()) return;
  size_t i = static_cast<size_t>(it - n.begin());
  // Checked before either erase, so a failure leaves both lists as they were. Erasing the same
  // index from both keeps the remaining pairs aligned.
  if (i >= d.size()) errors::ArgumentOutOfRange("index");
  n.erase(it);
  d.erase(d.begin() + static_cast<std::ptrdiff_t>(i));
}

// Both lists are copied before the originals are cleared, so the names and texts come out
// unchanged. An absent list is reported before anything is altered.
void AssetLuaFiles::DisposeInit() {
  std::vector<std::string> n = Need(names);
  std::vector<std::string> d = Need(datas);
  names->clear();
  datas->clear();
  names = std::move(n);
  datas = std::move(d);
}

// Leaves both lists absent, so a later GetLuaStrings reports a null reference, whereas after Clear
// it returns nullopt. Calling this repeatedly is harmless.
void AssetLuaFiles::Dispose() {
  if (names) names->clear();
  if (datas) datas->clear();
  names.reset();
  datas.reset();
}

void AssetLuaFiles::Clear() {
  Need(names).clear();
  Need(datas).clear();
}

void PrefabData::UpdateDic() {
  SpriteDictionary.clear();
  for (const auto& a : Need(AtlasDicLists)) SpriteDictionary[a.AtlasName + "/" + a.AtlasName] = a.SpriteList;
  // The list is consumed: a second call in a row finds it absent and reports a null reference.
  AtlasDicLists->clear();
  AtlasDicLists.reset();
}

void PrefabData::UpdateList() {
  if (!AtlasDicLists) AtlasDicLists.emplace();
  for (const auto& [key, sprites] : SpriteDictionary) AtlasDicLists->push_back({key, sprites});
}

void PrefabData::Dispose() {
  for (auto& [key, sprites] : SpriteDictionary) sprites.clear();
  SpriteDictionary.clear();
  if (AtlasDicLists) AtlasDicLists->clear();
  AtlasDicLists.reset();
}

AssetPrefabFiles AssetPrefabFiles::FromJson(const Json& j) {
  AssetPrefabFiles r;
  for (const auto& p : List(j, "PrefabDataList")) r.PrefabDataList->push_back(PrefabFromJson(p));
  return r;
}

void AssetPrefabFiles::UpdateDic() {
  PrefabDatas.clear();
  for (auto& item : Need(PrefabDataList)) {
    // Runs before the copy below, so the stored record already has its dictionary. When two
    // records share a PrefabName, the later one replaces the earlier.
    item.UpdateDic();
    PrefabDatas[item.PrefabName] = item;
  }
  PrefabDataList->clear();
  PrefabDataList.reset();
}

void AssetPrefabFiles::UpdateList() {
  if (!PrefabDataList) PrefabDataList.emplace();
  // Drops records from an earlier fill, which would otherwise appear twice.
  PrefabDataList->clear();
  for (auto& [name, item] : PrefabDatas) {
    // item is a reference, so the record in PrefabDatas gets its list filled as well as the copy
    // pushed below.
    item.UpdateList();
    PrefabDataList->push_back(item);
  }
}

// Finds nothing until UpdateDic has filled PrefabDatas. The pointer refers into that container, so
// it must not be kept across a later UpdateDic or Clear.
const PrefabData* AssetPrefabFiles::GetPrefabData(const std::string& name) const {
  auto it = PrefabDatas.find(name);
  return it == PrefabDatas.end() ? nullptr : &it->second;
}

void AssetPrefabFiles::Clear() {
  PrefabDatas.clear();
  // The list is emptied but stays present, so UpdateDic can still run afterwards; an absent list
  // stays absent.
  if (PrefabDataList) PrefabDataList->clear();
}

ManifestData ManifestData::FromJson(const Json& j) {
  ManifestData m;
  m.assetPath = Text(j, "assetPath");
  m.manifestPath = Text(j, "manifestPath");
  m.common = ManifestAbs(j, "common");
  m.res = ManifestAbs(j, "res");
  return m;
}
