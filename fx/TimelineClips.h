#pragma once
// The game's control clips of story timelines: a track that walks its bound object's
// navigation agent to authored destinations, a clip that holds the director where it entered,
// a clip that plays an audio clip, two clips that end a story sequence, and a component that
// hands two timelines to the scripts. Class and field names are part of the timeline format.
#include <memory>
#include <string>

#include "engine/assets/Assets.h"
#include "engine/audio/AudioSource.h"
#include "engine/math/Math.h"
#include "engine/object/Component.h"
#include "engine/render/NavMesh.h"
#include "engine/render/timeline/PlayableDirector.h"
#include "engine/render/timeline/TimelineAsset.h"

// ---- walking to destinations -------------------------------------------------------------
class MovePathClipBehviour : public engine::PlayableBehaviour {
 public:
  engine::Vector3 m_destination;
  float speed = 0;
};

class MovePathAsset : public engine::PlayableAsset {
 public:
  using PlayableAsset::PlayableAsset;
  std::string typeName() const override { return "MovePathAsset"; }
  engine::Vector3 m_destination;
  float speed = 0;
  std::shared_ptr<engine::PlayableBehaviour> CreatePlayable(engine::PlayableGraph& graph,
                                                            const std::shared_ptr<engine::GameObject>& owner) override;
};

// The mixer: every processed frame, each playing clip in input order sets the bound object's
// agent destination and speed (the last playing clip wins). No agent, no effect.
class MovePathTrackBehvior : public engine::PlayableBehaviour {
 public:
  engine::Handle<engine::NavMeshAgent> m_navMeshAgent;
  void ProcessFrame(const engine::Playable& playable, const engine::FrameData& info,
                    const std::shared_ptr<engine::Object>& playerData) override;
};

class MovePathTrack : public engine::TrackAsset {
 public:
  using TrackAsset::TrackAsset;
  std::string typeName() const override { return "MovePathTrack"; }
  // Names the clips "destination0", "destination1", ... in clip order.
  std::shared_ptr<engine::PlayableBehaviour> CreateTrackMixer(engine::PlayableGraph& graph,
                                                              const std::shared_ptr<engine::GameObject>& owner,
                                                              int inputCount) override;
};

// ---- holding the director ----------------------------------------------------------------
// Holds the resolved director at the time it entered the clip, logging every frame.
class PauseBehaviour : public engine::PlayableBehaviour {
 public:
  engine::Handle<engine::PlayableDirector> m_director;
  double enterTime = 0;
  double lastTime = 0;    // kept, never read
  bool Continue = false;  // kept, never read
  void OnGraphStart(const engine::Playable& playable) override;
  void OnBehaviourPlay(const engine::Playable& playable, const engine::FrameData& info) override;
  void ProcessFrame(const engine::Playable& playable, const engine::FrameData& info,
                    const std::shared_ptr<engine::Object>& playerData) override;
  // The two lines ProcessFrame writes to the engine log.
  static void LogFrame(float deltaTime);
};

class PauseAsset : public engine::PlayableAsset {
 public:
  using PlayableAsset::PlayableAsset;
  std::string typeName() const override { return "PauseAsset"; }
  engine::ExposedReference<engine::PlayableDirector> m_director;
  double lastTime = 0;  // authored; not passed on
  std::shared_ptr<engine::PlayableBehaviour> CreatePlayable(engine::PlayableGraph& graph,
                                                            const std::shared_ptr<engine::GameObject>& owner) override;
};

// ---- audio -------------------------------------------------------------------------------
// Plays its clip on its own scene object (priority 255, spatial blend 0), whatever the sound
// switch says. A non-looping sound is destroyed at clip pause and made again at clip play; a
// looping one keeps playing past pauses and is made only while this behaviour has none.
class PlayAudioBehaviour : public engine::PlayableBehaviour {
 public:
  std::shared_ptr<engine::AudioClip> audioClip;
  bool loop = false;
  engine::Handle<engine::AudioSource> audioSource;
  void OnBehaviourPlay(const engine::Playable& playable, const engine::FrameData& info) override;
  void OnBehaviourPause(const engine::Playable& playable, const engine::FrameData& info) override;
  // true pauses a playing source, false resumes it; nothing without a source.
  void PauseAudio(bool pause);
};

class PlayAudioAsset : public engine::PlayableAsset {
 public:
  using PlayableAsset::PlayableAsset;
  std::string typeName() const override { return "PlayAudioAsset"; }
  std::shared_ptr<engine::AudioClip> audioClip;
  bool loop = false;
  std::weak_ptr<PlayAudioBehaviour> behaviour;  // the last one created
  std::shared_ptr<engine::PlayableBehaviour> CreatePlayable(engine::PlayableGraph& graph,
                                                            const std::shared_ptr<engine::GameObject>& owner) override;
};

// ---- ends of a story sequence ------------------------------------------------------------
// On clip play: Game.BackFromCGScene.
class PlayFinishBehaviour : public engine::PlayableBehaviour {
 public:
  void OnBehaviourPlay(const engine::Playable& playable, const engine::FrameData& info) override;
};

class PlayFinishAsset : public engine::PlayableAsset {
 public:
  using PlayableAsset::PlayableAsset;
  std::string typeName() const override { return "PlayFinishAsset"; }
  std::shared_ptr<engine::PlayableBehaviour> CreatePlayable(engine::PlayableGraph& graph,
                                                            const std::shared_ptr<engine::GameObject>& owner) override;
};

// On clip play: the Lua function CityOutBattleView.BattleFinish.
class COBFinishBehaviour : public engine::PlayableBehaviour {
 public:
  void OnBehaviourPlay(const engine::Playable& playable, const engine::FrameData& info) override;
};

class COBFinishAsset : public engine::PlayableAsset {
 public:
  using PlayableAsset::PlayableAsset;
  std::string typeName() const override { return "COBFinishAsset"; }
  std::shared_ptr<engine::PlayableBehaviour> CreatePlayable(engine::PlayableGraph& graph,
                                                            const std::shared_ptr<engine::GameObject>& owner) override;
};

// Two timelines for the scripts (read and written from Lua).
class UseAssets : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "UseAssets"; }
  engine::Handle<engine::TimelineAsset> winAsset;
  engine::Handle<engine::TimelineAsset> loseAsset;
};

// Registers the clip, track and component types with their serialised fields.
void RegisterTimelineClipTypes();
