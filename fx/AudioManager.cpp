/*
 * Copies audio rows out of the table and plays one clip on request. Awake publishes the component
 * in a weak static slot, so instance() gives null once the component is freed; each play request
 * runs its own coroutine.
 */
#include "fx/AudioManager.h"

#include "engine/audio/AudioSource.h"
#include "engine/object/GameObject.h"

void AudioConfig::ReadData() {
  id = ReadInt("id");
  ReadStringTo(type, "type");
  ReadStringTo(fileName, "fileName");
  soundValue = ReadInt("soundValue");
  loop = ReadInt("loop");
  loopTime = ReadInt("loopTime");
  addSelf = ReadInt("addSelf");
  delay = ReadInt("delay");
}

namespace {
std::weak_ptr<AudioManager>& Instance() {
  static std::weak_ptr<AudioManager> p;
  return p;
}
}  // namespace

std::shared_ptr<AudioManager> AudioManager::instance() { return Instance().lock(); }
void AudioManager::ResetForTests() { Instance().reset(); }

void AudioManager::Awake() {
  Instance() = std::static_pointer_cast<AudioManager>(shared_from_this());
  aud = gameObject()->GetComponent<engine::AudioSource>();
}

void AudioManager::PlayMagicalAudio() { StartCoroutine(PlayMagical()); }

engine::Routine AudioManager::PlayMagical() {
  co_await engine::WaitForSeconds{0.6f};
  // Locked after the wait, which the source may not outlive.
  auto source = aud.lock();
  if (!source) co_return;
  // Two requests 0.05 s apart: the first restarts the clip, the second finds it about 0.05 s in
  // and leaves it.
  if (!source->isPlaying() || source->time() > 0.1f) {
    source->Stop();
    source->Play();
  }
}
