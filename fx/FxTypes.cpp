#include "fx/FxTypes.h"

#include "core/ConfigManager.h"
#include "engine/object/TypeRegistry.h"
#include "fx/ShaderManager.h"
#include "fx/SoundManager.h"

void RegisterFxTypes() {
  auto& r = engine::TypeRegistry::Instance();
  RegisterShaderTypes();
  r.Register<SoundConfig>("SoundConfig")
      .Property<int32_t>("id", [](const SoundConfig& c) { return c.id; }, nullptr, {{"member", "property"}})
      .Field("name", &SoundConfig::name)
      .Field("len", &SoundConfig::len)
      .Field("loop", &SoundConfig::loop)
      .Field("volume", &SoundConfig::volume)
      .Field("priority", &SoundConfig::priority)
      .Field("limit", &SoundConfig::limit)
      .Attribute(kConfigAttribute, "id");
}
