#pragma once
// The timeline director: plays a timeline asset on game time (scaled; unscaled or manual by
// its update mode), once per frame after the Update pass, while it is enabled on an active
// object.
//
// Play builds the graph (each track creates its mixer, each clip asset its behaviour),
// tells every behaviour OnGraphStart, and the next evaluation runs at the current time
// without advancing. Every later frame advances the time by the frame's delta, then
// evaluates:
//   1. clips the playhead left:    OnBehaviourPause (track order, clip order)
//   2. clips the playhead entered: OnBehaviourPlay  (also every clip the playhead stands in
//                                   after Play or Resume)
//   3. PrepareFrame: each track's mixer, then its playing clips
//   4. ProcessFrame: each track's playing clips, then its mixer, with the track's binding
// A behaviour may set the director's time during the evaluation; the next frame advances
// from there. Pause tells the playing clips OnBehaviourPause at once and freezes the time;
// Resume plays on from where it stood. Stop pauses the playing clips, tells every behaviour
// OnGraphStop, drops the graph (the next Play builds a new one) and rewinds to 0.
// At the end: Hold stands at the duration, Loop wraps to 0, None stops.
//
// A clip spans start <= t < end, as it was when the graph was built. Times are doubles; a negative or NaN time counts as 0.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/object/Component.h"
#include "engine/render/timeline/Playable.h"
#include "engine/render/timeline/TimelineAsset.h"

namespace engine {

enum class DirectorWrapMode : int { Hold = 0, Loop = 1, None = 2 };
enum class DirectorUpdateMode : int { DSPClock = 0, GameTime = 1, UnscaledGameTime = 2, Manual = 3 };

class PlayableDirector : public MonoBehaviour, public IExposedPropertyTable {
 public:
  std::string typeName() const override { return "PlayableDirector"; }
  ~PlayableDirector() override;

  std::shared_ptr<PlayableAsset> playableAsset() const { return asset_; }
  // A new asset stops the current graph.
  void setPlayableAsset(const std::shared_ptr<PlayableAsset>& a);
  void Play();
  void Play(const std::shared_ptr<PlayableAsset>& a) { setPlayableAsset(a); Play(); }
  void Pause();
  void Resume();
  void Stop();
  // Evaluates the graph at the current time now (delta 0), building it when needed, in any
  // state. Does nothing without a timeline.
  void Evaluate();

  PlayState state() const { return state_; }
  double time() const { return time_; }
  void setTime(double t);
  double duration() const;
  double initialTime = 0.0;
  DirectorWrapMode extrapolationMode = DirectorWrapMode::Hold;
  DirectorUpdateMode timeUpdateMode = DirectorUpdateMode::GameTime;
  bool playOnAwake = true;

  // Track bindings: the object a track drives (ProcessFrame's playerData).
  void SetGenericBinding(const std::shared_ptr<Object>& track, const std::shared_ptr<Object>& value);
  // Null when unbound or the bound object is destroyed.
  std::shared_ptr<Object> GetGenericBinding(const std::shared_ptr<Object>& track) const;
  void ClearGenericBinding(const std::shared_ptr<Object>& track);

  std::shared_ptr<Object> GetReferenceValue(const std::string& name) const override;
  void SetReferenceValue(const std::string& name, const std::shared_ptr<Object>& value) override;
  void ClearReferenceValue(const std::string& name) override;

  // The exposed references and the track bindings by track name, as files and clones carry
  // them: the registered record lists "m_ExposedReferences" and "m_SceneBindings". Setting a
  // reference keeps the list up to date; a track without a binding of its own takes the entry
  // of its name when it is the first track of that name. Bindings made in code (by track
  // object) are not copied.
  struct ReferenceEntry {
    std::string name;
    Handle<Object> value;
  };
  struct SceneBindingEntry {
    std::string track;
    Handle<Object> value;
  };
  std::vector<ReferenceEntry> m_ExposedReferences;
  std::vector<SceneBindingEntry> m_SceneBindings;
  // Rebuilds the reference table from m_ExposedReferences (after the list is set).
  void ApplyExposedReferences();

  // The built graph (null while none is built).
  PlayableGraph* playableGraph() const { return graph_.get(); }
  // The clip nodes of track `trackIndex` in clip order (the mixer's inputs).
  std::vector<Playable> ClipPlayables(int trackIndex) const;
  Playable MixerPlayable(int trackIndex) const;

  void Tick();
  void OnDestroy() override;

 protected:
  void OnAttached() override;

 private:
  struct TrackNodes {
    std::shared_ptr<TrackAsset> track;
    std::shared_ptr<detail::PlayableNode> mixer;
    std::vector<std::shared_ptr<detail::PlayableNode>> clips;
    // Clip spans as built (edits to the asset take effect with the next graph).
    std::vector<std::pair<double, double>> spans;
  };
  void Build();
  void TearDown();
  void Run(float deltaTime, FrameData::EvaluationType type);
  void PauseClips(float deltaTime);
  std::shared_ptr<PlayableAsset> asset_;
  std::unique_ptr<PlayableGraph> graph_;
  std::vector<TrackNodes> tracks_;
  PlayState state_ = PlayState::Paused;
  double time_ = 0.0;
  bool freshEvaluation_ = false;  // the next evaluation runs without advancing
  bool seeked_ = false;
  bool evaluating_ = false;
  // Stop, a new asset or destruction during an evaluation take effect when it ends.
  bool teardownPending_ = false;
  bool playPending_ = false;
  bool started_ = false;
  struct Binding {
    std::weak_ptr<Object> key;
    std::weak_ptr<Object> value;
  };
  std::vector<Binding> bindings_;
  std::map<std::string, std::weak_ptr<Object>> references_;
};

}  // namespace engine
