#pragma once
// Audio rows of the audio table (nothing in the client reads them) and the one-clip player of
// the tutorial board: a burst of requests sounds once per 0.1 s at most.
#include <cstdint>
#include <memory>
#include <string>

#include "core/ConfigBase.h"
#include "engine/object/Component.h"
#include "engine/runtime/Coroutine.h"

namespace engine {
class AudioSource;
}

class AudioConfig : public ConfigBase {
 public:
  int32_t id = 0;
  std::string type;
  std::string fileName;
  int32_t soundValue = 0;
  int32_t loop = 0;
  int32_t loopTime = 0;
  int32_t addSelf = 0;
  int32_t delay = 0;
  void ReadData() override;
};

class AudioManager : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "AudioManager"; }
  // The last AudioManager whose object was created.
  static std::shared_ptr<AudioManager> instance();
  static void ResetForTests();

  engine::Handle<engine::AudioSource> aud;

  // After 0.6 s of game time, restarts the clip unless it started less than 0.1 s ago.
  void PlayMagicalAudio();

  void Awake() override;

 private:
  engine::Routine PlayMagical();
};
