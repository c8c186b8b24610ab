/*
 * Fills the two loading table rows from their named columns and describes both classes to the type
 * registry. The column names match the registered field names, so a renamed column must change in
 * both places.
 */
#include "shell/views/loading/LoadingConfigs.h"

#include "core/ConfigRows.h"
#include "engine/object/TypeRegistry.h"

void LoadingContentConfig::ReadData() {
  id = ReadInt("id");
  ReadStringTo(key, "key");
  loading_type = ReadInt("loading_type");
  loading_value = ReadInt("loading_value");
  loading_order = ReadInt("loading_order");
}

void LoadingTipsConfig::ReadData() {
  id = ReadInt("id");
  ReadStringTo(key, "key");
}

void RegisterLoadingConfigTypes() {
  // Runs first because both registrations below name ConfigBase as their base.
  RegisterConfigRowTypes();  // the ConfigBase base
  auto& reg = engine::TypeRegistry::Instance();
  // Each class has its own check, so a repeated call adds nothing and one class already present
  // does not block the other.
  if (!reg.Find<LoadingContentConfig>()) {
    reg.Register<LoadingContentConfig, ConfigBase>("LoadingContentConfig", "ConfigBase")
        .Field("id", &LoadingContentConfig::id)
        .Field("key", &LoadingContentConfig::key)
        .Field("loading_type", &LoadingContentConfig::loading_type)
        .Field("loading_value", &LoadingContentConfig::loading_value)
        .Field("loading_order", &LoadingContentConfig::loading_order);
  }
  if (!reg.Find<LoadingTipsConfig>()) {
    reg.Register<LoadingTipsConfig, ConfigBase>("LoadingTipsConfig", "ConfigBase")
        .Field("id", &LoadingTipsConfig::id)
        .Field("key", &LoadingTipsConfig::key);
  }
}
