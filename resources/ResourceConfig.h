#pragma once
// One entry of the older pipeline's resource table (ResourceConfig): the parsed line plus the
// run-time state the load queue, downloader and registry keep on it. Lines are
// white-space-separated fields whose meaning depends on their count (CreateRC).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/value/Value.h"
#include "resources/AssetType.h"

enum class ResourceType : uint8_t { Object = 0, AssetBundle = 1, SpriteAtlas = 2, Shader = 3, Sound = 4, Scene = 5, Config = 6 };
enum class DesignType : uint8_t {
  UnKnow = 0, Scene = 1, Building = 2, Effect = 3, Spine = 4, Sound = 5, Texture = 6,
  Atlas = 7, UiView = 8, Shader = 9, Txt = 10, Code = 11, Guide = 12, Config = 13,
};
enum class ResourceSaveLevel : int16_t { InPackage = 0, DownloadAtUse = 2 };
enum class LoadPathType : uint8_t { StreamingAssetsPath = 0, PersistentDataPath = 1, Web = 2, WebDownload = 3, NONE = 99 };

class SpriteAtlas;

class ResourceConfig {
 public:
  // Loaded content: a map name -> object (engine objects or texts), or the game's sprite atlas.
  using DataMap = std::map<std::string, Value>;
  using Data = std::variant<std::monostate, std::shared_ptr<DataMap>, std::shared_ptr<SpriteAtlas>>;

  AssetType assetType = AssetType::ExcelDataBytesFile;
  static constexpr const char* STR_SEP = "    ";
  std::string id;
  std::string path;
  std::string extension;
  ResourceType resType = ResourceType::Object;
  DesignType desType = DesignType::UnKnow;
  int32_t priority = 1;
  int32_t back_priority = 1;
  bool isAutoDownLoad = false;
  int32_t extra_p1 = 0;
  int32_t extra_p2 = 0;
  int32_t size = 0;
  std::string hash;
  bool isPack = false;
  ResourceSaveLevel resourceSaveLevel = ResourceSaveLevel::InPackage;
  bool isRemove = false;
  std::string version;
  LoadPathType pathType = LoadPathType::StreamingAssetsPath;
  LoadPathType backPathType = LoadPathType::NONE;
  bool isSave = false;
  uint8_t errorNum = 0;
  uint8_t maxErrorTime = 4;
  bool downLoadFail = false;
  float t_start = 0;
  float t_end = 0;

  // One table line as an entry; null for an empty, comment or short line, and (with the line
  // in the error log) for a line whose fields do not fit the layout.
  static std::shared_ptr<ResourceConfig> CreateRC(std::string_view line);
  // The download-attempt preferences ("UIResourceDownloadErrorTime_preSet", default 4, and
  // "NotUIResourceDownloadErrorTime_preSet", default 3), read once per table.
  struct ErrorTimes {
    int ui;
    int notUi;
    static ErrorTimes Read();
  };
  static std::shared_ptr<ResourceConfig> CreateRC(std::string_view line, const ErrorTimes& times);
  // Fills the entry from the split fields; false when a number is malformed or out of range.
  bool Init(const std::vector<std::string_view>& fields);
  bool Init(const std::vector<std::string_view>& fields, const ErrorTimes& times);
  // Automatic download: a negative background priority from the code; requested: the table
  // priority plus whole seconds since start-up.
  void SetAutoLoadMode(bool autoLoad);

  const Data& data() const { return _data; }
  // Values hold engine objects weakly; the entry keeps the objects of the map it is given
  // alive until its data is replaced or released.
  void setData(Data d);
  // The loaded map, or null when data is not a map.
  DataMap* dataMap() const;
  // The object under id in the loaded map; counts one reference whenever data is a map.
  Value GetObject(const std::string& objId);
  // data is a map holding a present (not destroyed) object under objId.
  bool HasResource(const std::string& objId) const;

  int32_t GetReferenceCount() const { return m_referenceCnt; }
  int32_t increaseReferenceCount() { return ++m_referenceCnt; }
  int32_t DecreaseReferenceCount() { return m_referenceCnt = m_referenceCnt > 0 ? m_referenceCnt - 1 : 0; }
  void ClearReferenceCount() { m_referenceCnt = 0; }

  std::string DataToString() const;
  std::string FullDataToString() const;

  std::string fullId() const { return id + extension; }
  std::string resPath() const { return path + id + extension; }
  std::string resPathWithMd5() const { return path + id + "_" + hash + extension; }
  std::string resPathWithMd5ForDownload() const { return path + id + "_" + hash + "_temp" + extension; }
  std::string resPathForOldFilePath() const { return path + id + "_md.md5"; }

 private:
  Data _data;
  std::vector<std::shared_ptr<engine::Object>> _held;
  int32_t m_referenceCnt = 0;
};
