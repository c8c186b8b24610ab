#pragma once
// The playable graph of a timeline: one node per clip behaviour and one per track mixer,
// built by the director from its timeline asset. Behaviours get the callbacks of the
// director's evaluation (see PlayableDirector.h for their order); a Playable is a weak
// handle to a node, valid while the graph lives (an invalid one answers neutral values:
// paused, time 0, no inputs).
#include <memory>
#include <string>
#include <vector>

#include "engine/object/Object.h"

namespace engine {

class PlayableDirector;
class PlayableGraph;
class PlayableBehaviour;

enum class PlayState : int { Paused = 0, Playing = 1, Delayed = 2 };

struct FrameData {
  enum class EvaluationType : int { Evaluate = 0, Playback = 1 };
  // Game seconds since the previous evaluation (0 for the first one after play, resume or
  // an explicit Evaluate).
  float deltaTime = 0.0f;
  float weight = 1.0f;
  EvaluationType evaluationType = EvaluationType::Playback;
  // True when the playhead was moved (director time set) since the previous evaluation.
  bool seekOccurred = false;
};

namespace detail {
struct PlayableNode;
}  // namespace detail

class Playable {
 public:
  Playable() = default;
  explicit Playable(std::weak_ptr<detail::PlayableNode> n) : node_(std::move(n)) {}
  bool IsValid() const { return !node_.expired(); }
  PlayState GetPlayState() const;
  double GetTime() const;
  double GetDuration() const;
  int GetInputCount() const;
  // An invalid Playable for an index out of range.
  Playable GetInput(int index) const;
  // 0 for an index out of range.
  float GetInputWeight(int index) const;
  // Null when invalid.
  PlayableGraph* GetGraph() const;
  std::shared_ptr<PlayableBehaviour> GetBehaviour() const;
  template <class T>
  std::shared_ptr<T> GetBehaviour() const { return std::dynamic_pointer_cast<T>(GetBehaviour()); }
  bool operator==(const Playable& o) const {
    return !node_.owner_before(o.node_) && !o.node_.owner_before(node_);
  }

 private:
  std::weak_ptr<detail::PlayableNode> node_;
};

namespace detail {
struct PlayableNode {
  std::shared_ptr<PlayableBehaviour> behaviour;
  PlayableGraph* graph = nullptr;
  PlayState state = PlayState::Paused;
  double time = 0.0;
  double duration = 0.0;
  std::vector<std::weak_ptr<PlayableNode>> inputs;
  std::vector<float> weights;
  Playable self;  // the handle passed to the behaviour's callbacks
};
}  // namespace detail

// The resolver of exposed references (the director).
class IExposedPropertyTable {
 public:
  virtual ~IExposedPropertyTable() = default;
  // Null when nothing is stored under the name.
  virtual std::shared_ptr<Object> GetReferenceValue(const std::string& name) const = 0;
  virtual void SetReferenceValue(const std::string& name, const std::shared_ptr<Object>& value) = 0;
  virtual void ClearReferenceValue(const std::string& name) = 0;
};

// A reference from an asset to a scene object, stored by name in the director. Resolve gives
// the stored object as T, else the default value, else null (never raises).
template <class T>
struct ExposedReference {
  std::string exposedName;
  Handle<T> defaultValue;
  std::shared_ptr<T> Resolve(const IExposedPropertyTable* resolver) const {
    if (resolver && !exposedName.empty()) {
      if (auto o = resolver->GetReferenceValue(exposedName)) {
        if (auto t = std::dynamic_pointer_cast<T>(o); t && !t->destroyed()) return t;
      }
    }
    return defaultValue.lock();
  }
};

class PlayableBehaviour {
 public:
  virtual ~PlayableBehaviour() = default;
  virtual void OnPlayableCreate(const Playable&) {}
  virtual void OnPlayableDestroy(const Playable&) {}
  virtual void OnGraphStart(const Playable&) {}
  virtual void OnGraphStop(const Playable&) {}
  virtual void OnBehaviourPlay(const Playable&, const FrameData&) {}
  virtual void OnBehaviourPause(const Playable&, const FrameData&) {}
  virtual void PrepareFrame(const Playable&, const FrameData&) {}
  // `playerData` is the object the track is bound to (null when unbound or destroyed).
  virtual void ProcessFrame(const Playable&, const FrameData&, const std::shared_ptr<Object>& /*playerData*/) {}
};

class PlayableGraph {
 public:
  explicit PlayableGraph(PlayableDirector* director) : director_(director) {}
  PlayableDirector* director() const { return director_; }
  const IExposedPropertyTable* GetResolver() const;
  // Engine use: adds a node for `behaviour` (may be null for a plain node).
  Playable AddNode(std::shared_ptr<PlayableBehaviour> behaviour, double duration);
  std::shared_ptr<detail::PlayableNode> node(const Playable& p) const;
  const std::vector<std::shared_ptr<detail::PlayableNode>>& nodes() const { return nodes_; }

 private:
  PlayableDirector* director_;
  std::vector<std::shared_ptr<detail::PlayableNode>> nodes_;
};

}  // namespace engine
