/*
 * Describes the audio source to the type registry, so that data files and calls by name can reach
 * it. Values with a setter go through it and are clamped or trigger its side effects just as in
 * direct C++ calls, while plain flags are bound straight to their members.
 */
#include "engine/audio/AudioTypes.h"

#include "engine/audio/AudioSource.h"
#include "engine/object/TypeRegistry.h"

namespace engine {

void RegisterAudioTypes() {
  auto& r = TypeRegistry::Instance();
  // The clip crosses the registry as a Handle, and setting a different one stops the source.
  // isPlaying has no setter, because it follows from the play state and cannot be assigned.
  r.Register<AudioSource>("AudioSource", "Behaviour")
      .Property<Handle<AudioClip>>("clip", [](const AudioSource& s) { return Handle<AudioClip>(s.clip()); },
                                   [](AudioSource& s, Handle<AudioClip> c) { s.setClip(c.lock()); })
      .Property<float>("volume", [](const AudioSource& s) { return s.volume(); },
                       [](AudioSource& s, float v) { s.setVolume(v); })
      .Property<float>("pitch", [](const AudioSource& s) { return s.pitch(); },
                       [](AudioSource& s, float v) { s.setPitch(v); })
      .Property<float>("spatialBlend", [](const AudioSource& s) { return s.spatialBlend(); },
                       [](AudioSource& s, float v) { s.setSpatialBlend(v); })
      .Property<int32_t>("priority", [](const AudioSource& s) { return s.priority(); },
                         [](AudioSource& s, int32_t v) { s.setPriority(v); })
      .Property<float>("time", [](const AudioSource& s) { return s.time(); },
                       [](AudioSource& s, float v) { s.setTime(v); })
      .Property<bool>("isPlaying", [](const AudioSource& s) { return s.isPlaying(); }, nullptr)
      .Field("loop", &AudioSource::loop)
      .Field("mute", &AudioSource::mute)
      .Field("playOnAwake", &AudioSource::playOnAwake)
      .Method("Play", &AudioSource::Play)
      .Method("Pause", &AudioSource::Pause)
      .Method("UnPause", &AudioSource::UnPause)
      .Method("Stop", &AudioSource::Stop)
      .Method("PlayDelayed", [](AudioSource& s, const Args& a) {
        // Without an argument the delay is 0, which starts the clip from its beginning.
        s.PlayDelayed(a.size() > 0 ? static_cast<float>(a[0].toDouble()) : 0.0f);
        return Value();
      }, 1);
}

}  // namespace engine
