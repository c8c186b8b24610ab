#include "core/ConfigRows.h"

#include "core/ConfigManager.h"
#include "core/Reflection.h"
#include "engine/object/TypeRegistry.h"

void QVBuildingConfig::ReadData() {
  ReadStringTo(id, "id");
  ReadStringTo(type, "type");
  ReadStringTo(cityZone, "city_zone");
  canBeDestroyed = ReadBool("destroyed");
  priority = ReadInt("priority");
  unique = ReadBool("unique");
  level = ReadInt("level");
  // Requirement pairs: (text column, number column, type, number is a level).
  struct Pair {
    std::string_view text;
    std::string_view number;
    int32_t type;
    bool isLevel;
  };
  static constexpr Pair kPairs[] = {
      {"req_type_1", "req_value_1", 1, true}, {"req_type_2", "req_value_2", 1, true},
      {"req_id_3", "req_value_3", 2, true},   {"req_id_4", "req_value_4", 3, false},
      {"req_id_5", "req_value_5", 4, false},
  };
  limitArray.clear();
  for (const auto& p : kPairs) {
    if (TryReadOneStringAndIntToTempData(p.text, p.number)) {
      limitArray.emplace_back(p.type, tempStringValue, p.isLevel ? tempIntValue : 0, p.isLevel ? 0 : tempIntValue);
    }
  }
  foodCost = ReadInt("food");
  woodCost = ReadInt("wood");
  oreCost = ReadInt("ore");
  silverCost = ReadInt("silver");
  buildTime = ReadInt("build_time");
  static constexpr std::string_view kIds[4] = {"benefit_id_1", "benefit_id_2", "benefit_id_3", "benefit_id_4"};
  static constexpr std::string_view kValues[4] = {"benefit_value_1", "benefit_value_2", "benefit_value_3",
                                                  "benefit_value_4"};
  static constexpr std::string_view kDisplays[4] = {"benefit_display_1", "benefit_display_2", "benefit_display_3",
                                                    "benefit_display_4"};
  for (size_t i = 0; i < 4; ++i) {
    ReadStringTo(benefitNames[i], kIds[i]);
    benefitValues[i] = static_cast<float>(ReadInt(kValues[i]));
  }
  collectMin = ReadInt("collect_min");
  speedupGold = ReadInt("speedup_gold");
  heroExp = ReadInt("hero_xp");
  power = ReadInt("power");
  ReadStringTo(imagePath, "image_path");
  ReadStringTo(nameKey, "loc_id");
  for (size_t i = 0; i < 4; ++i) eachBenefitShow[i] = ReadBool(kDisplays[i]);
}

void QVGameConfig::ReadData() {
  ReadStringTo(id_, "id");
  ReadStringTo(value, "value");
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

void RegisterConfigRowTypes() {
  auto& reg = engine::TypeRegistry::Instance();
  const engine::Attributes prop{{kMemberKindKey, kMemberProperty}};
  reg.Register<ConfigBase>("ConfigBase").Field("hasLoadError", &ConfigBase::hasLoadError);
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
  reg.Register<QVGameConfig, ConfigBase>("QVGameConfig", "ConfigBase")
      .Property<std::string>(
          "id", [](const QVGameConfig& c) { return c.id(); }, [](QVGameConfig& c, std::string v) { c.set_id(std::move(v)); },
          prop)
      .Field("value", &QVGameConfig::value)
      .Field("valueSecond", &QVGameConfig::valueSecond)
      .Attribute(kConfigAttribute, "id");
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
  reg.Register<audio_setupConfig, ConfigBase>("audio_setupConfig", "ConfigBase")
      .Field("id", &audio_setupConfig::id)
      .Field("volume", &audio_setupConfig::volume);
  reg.Register<PreLanguageConfig, ConfigBase>("PreLanguageConfig", "ConfigBase")
      .Field("Keys", &PreLanguageConfig::Keys)
      .Field("Type", &PreLanguageConfig::Type)
      .Field("English", &PreLanguageConfig::English);
}
