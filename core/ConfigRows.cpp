/*
 * Fills the core's row classes from column-named tables and describes those classes to the type
 * registry. Each ReadData copies columns into members; the building row resolves its whole key
 * list once per row and then reads by index, while the other rows pass the column name to each
 * read. RegisterConfigRowTypes has to run before ConfigManager is asked for one of these tables,
 * because the manager finds the cache name, the factory and the key property in the registry.
 */
#include "core/ConfigRows.h"

#include "core/ConfigManager.h"
#include "core/Reflection.h"
#include "engine/object/TypeRegistry.h"

namespace {
// The columns a building row reads, in the order of kBuildingKeys.
enum BuildingKey : size_t {
  // These values are positions in kBuildingKeys, not columns of the table, so a key added or moved
  // there needs the same change here.
  kId, kType, kCityZone, kDestroyed, kPriority, kUnique, kLevel,
  kReqFirst,  // five (text, number) pairs
  // kReqFirst is 7 and the five pairs take 7 to 16, so kFood is 17, the position of "food" in the
  // key list.
  kFood = kReqFirst + 10, kWood, kOre, kSilver, kBuildTime,
  // Each group of four is addressed as first + i: ids take 22 to 25, values 26 to 29, and
  // kCollectMin follows at 30.
  kBenefitIdFirst, kBenefitValueFirst = kBenefitIdFirst + 4, kCollectMin = kBenefitValueFirst + 4,
  kSpeedupGold, kHeroXp, kPower, kImagePath, kLocId, kBenefitDisplayFirst,
  kBuildingKeyCount = kBenefitDisplayFirst + 4
};
}  // namespace

void QVBuildingConfig::ReadData() {
  // Static, so the key list is built once and shared by every building row. Its order must match
  // BuildingKey, since the reads below pass only the position.
  static const ConfigKeys kBuildingKeys{
      "id", "type", "city_zone", "destroyed", "priority", "unique", "level",
      "req_type_1", "req_value_1", "req_type_2", "req_value_2", "req_id_3", "req_value_3",
      "req_id_4", "req_value_4", "req_id_5", "req_value_5",
      "food", "wood", "ore", "silver", "build_time",
      "benefit_id_1", "benefit_id_2", "benefit_id_3", "benefit_id_4",
      "benefit_value_1", "benefit_value_2", "benefit_value_3", "benefit_value_4",
      "collect_min", "speedup_gold", "hero_xp", "power", "image_path", "loc_id",
      "benefit_display_1", "benefit_display_2", "benefit_display_3", "benefit_display_4"};
  // Catches an enum that grew or shrank, but not two keys swapped in the list: that would compile
  // and put values in the wrong members.
  static_assert(kBuildingKeyCount == 40);
  const KeyColumns cols = Columns(kBuildingKeys);
  ReadStringTo(id, cols, kId);
  ReadStringTo(type, cols, kType);
  ReadStringTo(cityZone, cols, kCityZone);
  canBeDestroyed = ReadBool(cols, kDestroyed);
  priority = ReadInt(cols, kPriority);
  unique = ReadBool(cols, kUnique);
  level = ReadInt(cols, kLevel);
  // Requirement pairs in key order: (type, number is a level).
  struct Pair {
    int32_t type;
    bool isLevel;
  };
  // Indexed by pair, not by type: the first two pairs both give type 1, the third type 2, and the
  // last two types 3 and 4.
  static constexpr Pair kPairs[] = {{1, true}, {1, true}, {2, true}, {3, false}, {4, false}};
  // Entries are appended below, so without this a second ReadData on the same row would double the
  // requirements.
  limitArray.clear();
  for (size_t i = 0; i < 5; ++i) {
    const Pair& p = kPairs[i];
    // Pair i sits at 7 + 2i and 8 + 2i: for i = 2 that is 11 and 12, "req_id_3" and "req_value_3".
    // A pair that cannot be read adds no entry, so an index in limitArray does not tell which pair
    // it came from; limitType does so only in part, as two pairs share type 1.
    if (TryReadOneStringAndIntToTempData(cols, kReqFirst + 2 * i, kReqFirst + 2 * i + 1)) {
      // The number lands in exactly one of the last two arguments and the other is 0. With the
      // number 5, pair 0 gives level 5 and count 0, while pair 3 gives level 0 and count 5. The
      // temp values are used here, before the next pair is read.
      limitArray.emplace_back(p.type, tempStringValue, p.isLevel ? tempIntValue : 0, p.isLevel ? 0 : tempIntValue);
    }
  }
  foodCost = ReadInt(cols, kFood);
  woodCost = ReadInt(cols, kWood);
  oreCost = ReadInt(cols, kOre);
  silverCost = ReadInt(cols, kSilver);
  buildTime = ReadInt(cols, kBuildTime);
  for (size_t i = 0; i < 4; ++i) {
    ReadStringTo(benefitNames[i], cols, kBenefitIdFirst + i);
    // The column is read as a whole number and only then turned into a float, which holds integers
    // exactly up to 16777216.
    benefitValues[i] = static_cast<float>(ReadInt(cols, kBenefitValueFirst + i));
  }
  collectMin = ReadInt(cols, kCollectMin);
  speedupGold = ReadInt(cols, kSpeedupGold);
  heroExp = ReadInt(cols, kHeroXp);
  power = ReadInt(cols, kPower);
  ReadStringTo(imagePath, cols, kImagePath);
  ReadStringTo(nameKey, cols, kLocId);
  for (size_t i = 0; i < 4; ++i) eachBenefitShow[i] = ReadBool(cols, kBenefitDisplayFirst + i);
}

void QVGameConfig::ReadData() {
  ReadStringTo(id_, "id");
  ReadStringTo(value, "value");
  // The member and column names differ here; renaming the member must leave the column text alone.
  ReadStringTo(valueSecond, "cm_env_value");
}

void QVItemConfig::ReadData() {
  ReadStringTo(id, "id");
  ReadStringTo(type, "type");
  ReadStringTo(category, "category");
  priority = ReadInt("priority");
  value = ReadInt("value");
  ReadStringTo(image, "image");
  usable = ReadInt("usable");
  // The key is the column's full header text, including the "@buff.id" part.
  ReadStringTo(buff, "buff@buff.id");
  ReadStringTo(description_pm, "description_pm");
  ReadStringTo(loc_toast_id, "loc_toast_id");
  ReadStringTo(para1, "para1");
  ReadStringTo(para2, "para2");
  ReadStringTo(para3, "para3");
  usable_level = ReadInt("usable_level");
  ReadStringTo(use_method, "use_method");
  max_use_number = ReadInt("max_use_number");
  quality = ReadInt("quality");
  ReadStringTo(image_chip, "image_chip");
  base_image_scaling = ReadFloat("base_image_scaling");
}

void audio_setupConfig::ReadData() {
  ReadStringTo(id, "id");
  volume = ReadInt("volume");
}

void PreLanguageConfig::ReadData() {
  ReadStringTo(Keys, "Keys");
  ReadStringTo(Type, "Type");
  ReadStringTo(English, "English");
}

// A row class left out here makes ConfigManager::RowType raise an error on the first request for
// its table. The names given are also the default table ids and cache keys, so renaming one
// changes which table is requested.
void RegisterConfigRowTypes() {
  auto& reg = engine::TypeRegistry::Instance();
  // Marks a member as a property; GetMap searches for its key among properties only.
  const engine::Attributes prop{{kMemberKindKey, kMemberProperty}};
  reg.Register<ConfigBase>("ConfigBase").Field("hasLoadError", &ConfigBase::hasLoadError);
  // The requirement list and the benefit members are not registered, so the registry does not
  // offer them by name. With no key attribute set, GetConfigMap returns null for this class; use
  // the list form.
  reg.Register<QVBuildingConfig, ConfigBase>("QVBuildingConfig", "ConfigBase")
      .Field("id", &QVBuildingConfig::id)
      .Field("type", &QVBuildingConfig::type)
      .Field("cityZone", &QVBuildingConfig::cityZone)
      .Field("canBeDestroyed", &QVBuildingConfig::canBeDestroyed)
      .Field("priority", &QVBuildingConfig::priority)
      .Field("unique", &QVBuildingConfig::unique)
      .Field("level", &QVBuildingConfig::level)
      .Field("foodCost", &QVBuildingConfig::foodCost)
      .Field("woodCost", &QVBuildingConfig::woodCost)
      .Field("oreCost", &QVBuildingConfig::oreCost)
      .Field("silverCost", &QVBuildingConfig::silverCost)
      .Field("buildTime", &QVBuildingConfig::buildTime)
      .Field("collectMin", &QVBuildingConfig::collectMin)
      .Field("speedupGold", &QVBuildingConfig::speedupGold)
      .Field("heroExp", &QVBuildingConfig::heroExp)
      .Field("power", &QVBuildingConfig::power)
      .Field("imagePath", &QVBuildingConfig::imagePath)
      .Field("nameKey", &QVBuildingConfig::nameKey);
  // The only class here whose key is registered as a property, so GetConfigMap<std::string,
  // QVGameConfig> can key its rows by id. A repeated id is logged and the first row kept.
  reg.Register<QVGameConfig, ConfigBase>("QVGameConfig", "ConfigBase")
      .Property<std::string>(
          "id", [](const QVGameConfig& c) { return c.id(); }, [](QVGameConfig& c, std::string v) { c.set_id(std::move(v)); },
          prop)
      .Field("value", &QVGameConfig::value)
      .Field("valueSecond", &QVGameConfig::valueSecond)
      .Attribute(kConfigAttribute, "id");
  // The id is a plain field, which GetMap does not accept as a key, so this table is read through
  // GetConfig as a list.
  reg.Register<QVItemConfig, ConfigBase>("QVItemConfig", "ConfigBase")
      .Field("id", &QVItemConfig::id)
      .Field("type", &QVItemConfig::type)
      .Field("category", &QVItemConfig::category)
      .Field("priority", &QVItemConfig::priority)
      .Field("value", &QVItemConfig::value)
      .Field("image", &QVItemConfig::image)
      .Field("usable", &QVItemConfig::usable)
      .Field("buff", &QVItemConfig::buff)
      .Field("description_pm", &QVItemConfig::description_pm)
      .Field("loc_toast_id", &QVItemConfig::loc_toast_id)
      .Field("para1", &QVItemConfig::para1)
      .Field("para2", &QVItemConfig::para2)
      .Field("para3", &QVItemConfig::para3)
      .Field("usable_level", &QVItemConfig::usable_level)
      .Field("use_method", &QVItemConfig::use_method)
      .Field("max_use_number", &QVItemConfig::max_use_number)
      .Field("quality", &QVItemConfig::quality)
      .Field("image_chip", &QVItemConfig::image_chip)
      .Field("base_image_scaling", &QVItemConfig::base_image_scaling)
      .Attribute(kConfigAttribute, "id");
  // Neither this class nor the next names a key attribute, so both are served as lists.
  reg.Register<audio_setupConfig, ConfigBase>("audio_setupConfig", "ConfigBase")
      .Field("id", &audio_setupConfig::id)
      .Field("volume", &audio_setupConfig::volume);
  reg.Register<PreLanguageConfig, ConfigBase>("PreLanguageConfig", "ConfigBase")
      .Field("Keys", &PreLanguageConfig::Keys)
      .Field("Type", &PreLanguageConfig::Type)
      .Field("English", &PreLanguageConfig::English);
}
