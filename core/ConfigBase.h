#pragma once
// Rows of configuration tables. A row either takes the raw field array (IConfig::Init) or,
// deriving from ConfigBase, reads its typed fields by column name in ReadData.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class IConfig {
 public:
  virtual ~IConfig() = default;
  // The row takes its fields positionally.
  virtual void Init(const std::vector<std::string>& datas) = 0;
};

class ConfigBase : public IConfig {
 public:
  std::unordered_map<std::string, std::string> dataDic;  // column key -> field text
  bool hasLoadError = false;
  std::string tempStringValue;
  int32_t tempIntValue = 0;
  float tempFloatValue = 0;

  void Init(const std::vector<std::string>&) override {}
  // The row reads its typed fields from dataDic.
  virtual void ReadData() = 0;

  // dataDic[key[i]] = data[i] for the common prefix (a repeated key keeps its last field),
  // then ReadData.
  void Init(const std::vector<std::string>& key, const std::vector<std::string>& data);

  // "" when the column is absent.
  std::string ReadString(const std::string& key) const;
  // "" when key is empty or the column is absent.
  std::string ReadDataByKey(const std::string& key) const;
  // 0 when absent or not a number.
  int32_t ReadInt(const std::string& key) const;
  float ReadFloat(const std::string& key) const;
  bool ReadBool(const std::string& key) const { return ReadInt(key) > 0; }
  bool TryReadOneStringAndIntToTempData(const std::string& stringValueKey, const std::string& intValueKey);
  bool TryReadOneStringAndFloatToTempData(const std::string& stringValueKey, const std::string& intValueKey);

  // Invariant-culture number parsing as Int32.TryParse / Single.TryParse read table fields.
  static std::optional<int32_t> TryParseInt32(std::string_view s);
  static std::optional<float> TryParseFloat(std::string_view s);
  static std::optional<double> TryParseDouble(std::string_view s);
};
