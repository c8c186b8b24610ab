/*
 * Fills the type registry with the effects layer's components and configuration rows, partly here
 * and partly through the helpers of the single features. The quoted names are the keys by which
 * data finds a type or field, and the member pointers tie them to C++. Renaming a member is
 * therefore harmless, while changing a quoted name cuts off the data that uses it.
 */
#include "fx/FxTypes.h"

#include "core/ConfigManager.h"
#include "engine/object/TypeRegistry.h"
#include "fx/AnimationManager.h"
#include "fx/AudioManager.h"
#include "fx/BezierMove.h"
#include "fx/BlurBackground.h"
#include "fx/CommonFxLogic.h"
#include "fx/EffectObject.h"
#include "fx/ParticleClipper.h"
#include "fx/ParticleManager.h"
#include "fx/ShaderManager.h"
#include "fx/SoundManager.h"
#include "fx/SceneBehaviours.h"
#include "fx/UISpriteAnimationImage.h"
#include "fx/TimelinePlayer.h"

void RegisterFxTypes() {
  auto& r = engine::TypeRegistry::Instance();
  RegisterShaderTypes();
  RegisterClipperTypes();
  r.Register<AnimationMessage>("AnimationMessage", "MonoBehaviour");
  r.Register<ParticleScale>("ParticleScale", "MonoBehaviour").Field("scaleSize", &ParticleScale::scaleSize);
  r.Register<CommonFxLogic>("CommonFxLogic", "MonoBehaviour")
      .Field("liveTime", &CommonFxLogic::liveTime)
      .Field("Scale", &CommonFxLogic::Scale)
      .Field("isEnablePlay", &CommonFxLogic::isEnablePlay)
      .Field("isEnablePlayOnlyOne", &CommonFxLogic::isEnablePlayOnlyOne);
  r.Register<ParMove>("ParMove", "MonoBehaviour").Field("speed", &ParMove::speed).Field("RoundNum", &ParMove::RoundNum);
  // id has a getter and no setter, so it is exposed for reading only, and the config attribute
  // names it. The other fields are bound by member pointer.
  r.Register<SoundConfig>("SoundConfig")
      .Property<int32_t>("id", [](const SoundConfig& c) { return c.id; }, nullptr, {{"member", "property"}})
      .Field("name", &SoundConfig::name)
      .Field("len", &SoundConfig::len)
      .Field("loop", &SoundConfig::loop)
      .Field("volume", &SoundConfig::volume)
      .Field("priority", &SoundConfig::priority)
      .Field("limit", &SoundConfig::limit)
      .Attribute(kConfigAttribute, "id");
  // ConfigBase is given twice, as the C++ base and as the registered base name; the two must
  // agree.
  r.Register<AudioConfig, ConfigBase>("AudioConfig", "ConfigBase")
      .Field("id", &AudioConfig::id)
      .Field("type", &AudioConfig::type)
      .Field("fileName", &AudioConfig::fileName)
      .Field("soundValue", &AudioConfig::soundValue)
      .Field("loop", &AudioConfig::loop)
      .Field("loopTime", &AudioConfig::loopTime)
      .Field("addSelf", &AudioConfig::addSelf)
      .Field("delay", &AudioConfig::delay);
  r.Register<AudioManager>("AudioManager", "MonoBehaviour");
  RegisterSceneFxTypes();
  RegisterUISpriteAnimationTypes();
  RegisterMoverTypes();
  RegisterEffectObjectTypes();
  r.Register<CreateBlurBackground>("CreateBlurBackground", "MonoBehaviour");
  RegisterStoryTimelineTypes();
}
