/*
 * Parses resource table lines into entries and keeps their run-time state. CreateRC splits a line
 * and Init reads the fields by their count, then derives the priority, attempt limit and design
 * type. Later SetAutoLoadMode switches between background and requested priority, while setData
 * stores loaded content for GetObject to hand out and count. The two string methods write an entry
 * back as separated fields.
 */
#include "resources/ResourceConfig.h"

#include "resources/FileUtils.h"

#include <cmath>
#include <optional>

#include "core/ConfigBase.h"
#include "engine/assets/AssetLog.h"
#include "engine/object/Object.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/runtime/Time.h"

namespace {
// The fixed ASCII set does not depend on the locale, and bytes above 127, which may be negative as
// char, are plain text.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

bool Contains(const std::string& s, std::string_view part) { return s.find(part) != std::string::npos; }

std::optional<int32_t> Int(std::string_view s) { return ConfigBase::TryParseInt32(s); }

// The first match wins, and the resource type comes before the path: an id starting with "effect"
// under "/UI/View" is Effect, not UiView. The ".txt" test comes last and overrides everything,
// even a Config entry.
DesignType DeriveDesType(const ResourceConfig& rc) {
  DesignType t = DesignType::UnKnow;
  const std::string& p = rc.path;
  if (rc.resType == ResourceType::Shader) t = DesignType::Shader;
  else if (rc.resType == ResourceType::Config) t = DesignType::Config;
  else if (rc.resType == ResourceType::Sound) t = DesignType::Sound;
  else if (rc.id.rfind("effect", 0) == 0 || Contains(p, "GameRes/Effect")) t = DesignType::Effect;
  else if (Contains(p, "/UI/TexturePack")) t = DesignType::Texture;
  else if (Contains(p, "/UI/View")) t = DesignType::UiView;
  else if (Contains(p, "/UI/Spine")) t = DesignType::Spine;
  else if (Contains(p, "/UI/Atlas")) t = DesignType::Atlas;
  else if (Contains(p, "/CastleBuilding") || Contains(p, "GameRes/Map") || Contains(p, "/Castle/Castle1"))
    t = DesignType::Building;
  else if (Contains(p, "/Lua")) t = DesignType::Code;
  else if (Contains(p, "GameRes/Config")) t = DesignType::Config;
  else if (Contains(p, "GameRes/EventTrigger")) t = DesignType::Guide;
  else if (Contains(p, "GameRes/Scene")) t = DesignType::Scene;
  if (rc.extension == ".txt") t = DesignType::Txt;
  return t;
}
}  // namespace

ResourceConfig::ErrorTimes ResourceConfig::ErrorTimes::Read() {
  return {engine::PlayerPrefs::GetInt("UIResourceDownloadErrorTime_preSet", 4),
          engine::PlayerPrefs::GetInt("NotUIResourceDownloadErrorTime_preSet", 3)};
}

std::shared_ptr<ResourceConfig> ResourceConfig::CreateRC(std::string_view line) {
  return CreateRC(line, ErrorTimes::Read());
}

std::shared_ptr<ResourceConfig> ResourceConfig::CreateRC(std::string_view line, const ErrorTimes& times) {
  const std::string_view trimmed = Trim(line);
  if (trimmed.empty() || trimmed.front() == '#') return nullptr;
  // The vector is reused between calls to save allocations. Its views point into the caller's
  // line, so they are valid only during this call and Init copies what it keeps.
  thread_local std::vector<std::string_view> fields;
  fields.clear();
  for (size_t i = 0; i < trimmed.size();) {
    while (i < trimmed.size() && IsSpace(trimmed[i])) ++i;
    const size_t start = i;
    while (i < trimmed.size() && !IsSpace(trimmed[i])) ++i;
    if (i > start) fields.push_back(trimmed.substr(start, i - start));
  }
  // Fewer than three fields are dropped silently; exactly three pass here, fail in Init and are
  // logged.
  if (fields.size() < 3) return nullptr;
  auto rc = std::make_shared<ResourceConfig>();
  if (!rc->Init(fields, times)) {
    engine::AssetLogError(std::string(trimmed));
    return nullptr;
  }
  return rc;
}

bool ResourceConfig::Init(const std::vector<std::string_view>& f) { return Init(f, ErrorTimes::Read()); }

// Four fields have no save level, five add it, and six add the code too. Seven to ten carry size,
// hash and save level, with the code from eight on; above ten, everything after the type is
// ignored. For example, the tail "0 1234 abcd 2 305" means type 0, size 1234, hash abcd, save
// level 2 and code 305. On false the entry may be partly filled, so CreateRC drops it.
bool ResourceConfig::Init(const std::vector<std::string_view>& f, const ErrorTimes& times) {
  const size_t n = f.size();
  if (n < 4) return false;
  backPathType = LoadPathType::NONE;
  maxErrorTime = 4;
  version.clear();
  id = std::string(f[0]);
  path = FileUtils::TableDir(std::string(f[1]));
  extension = std::string(f[2]);
  auto rt = Int(f[3]);
  // The limits are those of the enum's byte, so a number without a named type is still accepted.
  if (!rt || *rt < 0 || *rt > 255) return false;
  resType = static_cast<ResourceType>(*rt);

  std::optional<std::string_view> saveField, codeField;
  if (n == 5) saveField = f[4];
  if (n == 6) saveField = f[4], codeField = f[5];
  if (n >= 7 && n <= 10) {
    auto sz = Int(f[4]);
    if (!sz) return false;
    size = *sz;
    hash = std::string(f[5]);
    saveField = f[6];
    if (n >= 8) codeField = f[7];
  }
  int32_t save = 0;
  if (saveField) {
    auto v = Int(*saveField);
    if (!v) return false;
    // Above 99 only the last digit counts: 102 becomes 2, while 99 stays 99.
    save = *v > 99 ? *v % 10 : *v;
    if (save < INT16_MIN || save > INT16_MAX) return false;
  }
  resourceSaveLevel = static_cast<ResourceSaveLevel>(static_cast<int16_t>(save));
  extra_p1 = extra_p2 = 0;
  if (codeField) {
    auto v = Int(*codeField);
    if (!v) return false;
    // Code 305 splits into 3 and 5, and -305 into -3 and -5, so extra_p1 * 100 + extra_p2 gives
    // the code back when the entry is written.
    extra_p1 = *v / 100;  // truncating, as the table's integer division
    extra_p2 = *v % 100;
  }
  priority = 1;
  if (path.rfind("GameRes/UI", 0) == 0) {
    priority = 10;
    maxErrorTime = static_cast<uint8_t>(times.ui);
  } else {
    maxErrorTime = static_cast<uint8_t>(times.notUi);
  }
  // Keeps the table priority, since SetAutoLoadMode overwrites priority.
  back_priority = priority;
  // Reads id, path, extension and resType, so it has to follow their assignment.
  desType = DeriveDesType(*this);
  return true;
}

void ResourceConfig::SetAutoLoadMode(bool autoLoad) {
  isAutoDownLoad = autoLoad;
  if (autoLoad) {
    // Parts 3 and 5 give -300 - 5 - 10000 = -10305. For codes of zero or more this stays below any
    // requested priority.
    priority = -(extra_p1 * 100) - extra_p2 - 10000;
  } else {
    const double secs = std::floor(static_cast<double>(engine::Time::realtimeSinceStartup()));
    // Starts from back_priority, so repeated calls do not add up: table priority 10 requested at
    // 42.7 seconds gives 52, and a later request ranks higher in number.
    priority = back_priority + static_cast<int32_t>(secs);
  }
}

void ResourceConfig::setData(Data d) {
  _data = std::move(d);
  // Drops the hold on the previous objects. Only objects in the map at this moment are held; one
  // put in later through dataMap() is not kept alive by the entry.
  _held.clear();
  if (DataMap* m = dataMap())
    for (const auto& [k, v] : *m)
      if (v.is(Value::Kind::Object))
        if (auto o = v.asObject()) _held.push_back(std::move(o));
}

ResourceConfig::DataMap* ResourceConfig::dataMap() const {
  const auto* m = std::get_if<std::shared_ptr<DataMap>>(&_data);
  // Null covers both another kind of content and an empty map pointer, so callers need one check.
  return m && *m ? m->get() : nullptr;
}

Value ResourceConfig::GetObject(const std::string& objId) {
  DataMap* m = dataMap();
  if (!m) return Value();
  // Counted before the lookup, so an id that is not found also adds a reference that the caller
  // must give back.
  increaseReferenceCount();
  auto it = m->find(objId);
  return it == m->end() ? Value() : it->second;
}

bool ResourceConfig::HasResource(const std::string& objId) const {
  DataMap* m = dataMap();
  if (!m) return false;
  auto it = m->find(objId);
  // A key with a null value counts as absent.
  if (it == m->end() || it->second.isNull()) return false;
  if (it->second.is(Value::Kind::Object)) {
    auto o = it->second.asObject();
    return o && !o->destroyed();
  }
  return true;
}

// Writes eleven fields in an order of its own, with priority ahead of size, so the text does not
// match the layouts Init reads.
std::string ResourceConfig::DataToString() const {
  const std::string sep = STR_SEP;
  return id + sep + (path.empty() ? "/" : path) + sep + extension + sep + std::to_string(static_cast<int>(resType)) +
         sep + std::to_string(priority) + sep + std::to_string(size) + sep + hash + sep + "0" + sep +
         (isRemove ? "1" : "0") + sep + std::to_string(static_cast<int>(resourceSaveLevel)) + sep +
         std::to_string(extra_p1 * 100 + extra_p2);
}

std::string ResourceConfig::FullDataToString() const {
  const std::string sep = STR_SEP;
  // These eight fields follow Init's eight-field layout. An empty path is written as "/" because
  // an empty field would vanish when the line is split on white space and shift the ones after it.
  return id + sep + (path.empty() ? "/" : path) + sep + extension + sep + std::to_string(static_cast<int>(resType)) +
         sep + std::to_string(size) + sep + hash + sep + std::to_string(static_cast<int>(resourceSaveLevel)) + sep +
         std::to_string(extra_p1 * 100 + extra_p2);
}
