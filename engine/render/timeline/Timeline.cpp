/*
 * Plays a timeline by turning its tracks and clips into graph nodes, moving a playhead over them
 * and calling their behaviours. Build makes the nodes and records the clip spans, Tick advances
 * the time and applies the wrap mode, and Run compares the time with the spans and sends the
 * callbacks. Behaviours may call back into the director while Run walks the nodes, so evaluating_
 * marks that period and TearDown postpones itself until Run ends. Bindings and exposed references
 * are held weakly and read as null once their object is gone.
 */
#include <algorithm>
#include <cmath>

#include "engine/render/TickList.h"
#include "engine/render/timeline/PlayableDirector.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Time.h"

namespace engine {

// ---------------------------------------------------------------- Playable

PlayState Playable::GetPlayState() const {
  // The lock keeps the node alive for the length of the read; the other accessors do the same.
  auto n = node_.lock();
  return n ? n->state : PlayState::Paused;
}
double Playable::GetTime() const {
  auto n = node_.lock();
  return n ? n->time : 0.0;
}
double Playable::GetDuration() const {
  auto n = node_.lock();
  return n ? n->duration : 0.0;
}
int Playable::GetInputCount() const {
  auto n = node_.lock();
  return n ? static_cast<int>(n->inputs.size()) : 0;
}
Playable Playable::GetInput(int index) const {
  auto n = node_.lock();
  if (!n || index < 0 || index >= static_cast<int>(n->inputs.size())) return Playable();
  return Playable(n->inputs[static_cast<size_t>(index)]);
}
float Playable::GetInputWeight(int index) const {
  auto n = node_.lock();
  // Build appends to weights and inputs together, so both have the same valid indices.
  if (!n || index < 0 || index >= static_cast<int>(n->weights.size())) return 0.0f;
  return n->weights[static_cast<size_t>(index)];
}
PlayableGraph* Playable::GetGraph() const {
  auto n = node_.lock();
  return n ? n->graph : nullptr;
}
std::shared_ptr<PlayableBehaviour> Playable::GetBehaviour() const {
  auto n = node_.lock();
  return n ? n->behaviour : nullptr;
}

const IExposedPropertyTable* PlayableGraph::GetResolver() const { return director_; }

Playable PlayableGraph::AddNode(std::shared_ptr<PlayableBehaviour> behaviour, double duration) {
  auto n = std::make_shared<detail::PlayableNode>();
  n->behaviour = std::move(behaviour);
  // A plain pointer is enough: TearDown moves the owning unique_ptr, not the graph, so the address
  // holds through the last callbacks.
  n->graph = this;
  n->duration = duration;
  // The handle is weak, so a node does not keep itself alive.
  n->self = Playable(n);
  nodes_.push_back(n);
  return n->self;
}

std::shared_ptr<detail::PlayableNode> PlayableGraph::node(const Playable& p) const {
  // A linear search by ownership; an empty or expired handle matches no node and gives null.
  for (auto& n : nodes_)
    if (n->self == p) return n;
  return nullptr;
}

// ---------------------------------------------------------------- assets

TimelineClip& TrackAsset::CreateClip(std::shared_ptr<PlayableAsset> asset, double start, double duration) {
  TimelineClip c;
  // NaN compares false with everything, so it needs its own test; kept, it would make the span
  // check fail at every time. Start -2 with duration 3 gives the span 0 to 3, not -2 to 1.
  c.start = (std::isnan(start) || start < 0.0) ? 0.0 : start;
  c.duration = (std::isnan(duration) || duration < 0.0) ? 0.0 : duration;
  c.displayName = asset ? asset->name() : std::string();
  c.asset = std::move(asset);
  c.track_ = this;
  clips_.push_back(std::move(c));
  return clips_.back();
}

std::shared_ptr<PlayableBehaviour> TrackAsset::CreateTrackMixer(PlayableGraph&, const std::shared_ptr<GameObject>&,
                                                                int) {
  return nullptr;
}

double TrackAsset::duration() const {
  double end = 0.0;
  // The latest end counts, not the sum: clips over 0 to 2 and 1 to 5 give 5, and no clips give 0.
  for (auto& c : clips_) end = std::max(end, c.end());
  return end;
}

double TimelineAsset::duration() const {
  if (durationMode == DurationMode::FixedLength) return std::max(fixedDuration, 0.0);
  double end = 0.0;
  // Muted tracks count too, although Build skips them, so muting a track does not shorten the
  // timeline.
  for (auto& t : tracks_) end = std::max(end, t->duration());
  return end;
}

// ---------------------------------------------------------------- PlayableDirector

namespace {
// A behaviour's failure is logged; the evaluation goes on with the next behaviour.
template <class F>
void Guard(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    Debug::LogException(e);
  }
}
}  // namespace

PlayableDirector::~PlayableDirector() = default;

void PlayableDirector::OnAttached() {
  MonoBehaviour::OnAttached();
  // Registration waits until here because shared_from_this needs an owning shared_ptr, which does
  // not exist yet in a constructor.
  TickList<PlayableDirector>::Add(std::static_pointer_cast<PlayableDirector>(shared_from_this()));
}

void PlayableDirector::OnDestroy() { TearDown(); }

void PlayableDirector::setPlayableAsset(const std::shared_ptr<PlayableAsset>& a) {
  CheckAlive();
  // Setting the same asset again leaves a running graph untouched.
  if (a == asset_) return;
  TearDown();
  state_ = PlayState::Paused;
  // The time is not rewound, so the new asset starts from wherever the playhead stands.
  asset_ = a;
}

double PlayableDirector::duration() const { return asset_ ? asset_->duration() : 0.0; }

void PlayableDirector::setTime(double t) {
  CheckAlive();
  time_ = (std::isnan(t) || t < 0.0) ? 0.0 : t;
  seeked_ = true;
}

void PlayableDirector::Build() {
  if (graph_ || !asset_) return;
  graph_ = std::make_unique<PlayableGraph>(this);
  auto owner = ownerUnchecked();
  auto timeline = std::dynamic_pointer_cast<TimelineAsset>(asset_);
  // Any other kind of asset keeps an empty graph: time can advance, but there are no behaviours to
  // call.
  if (!timeline) return;
  for (auto& track : timeline->GetOutputTracks()) {
    // A skipped track gets no entry in tracks_, so track indices count built tracks: with the
    // first of two tracks muted, ClipPlayables(0) gives the clips of the second.
    if (!track || track->muted) continue;
    TrackNodes tn;
    tn.track = track;
    std::shared_ptr<PlayableBehaviour> mixer;
    Guard([&] { mixer = track->CreateTrackMixer(*graph_, owner, static_cast<int>(track->GetClips().size())); });
    // A mixer that is null or whose creation threw still gets a node, because the clips need one
    // to hold their inputs and weights.
    tn.mixer = graph_->node(graph_->AddNode(std::move(mixer), track->duration()));
    for (auto& clip : track->GetClips()) {
      std::shared_ptr<PlayableBehaviour> b;
      if (clip.asset) Guard([&] { b = clip.asset->CreatePlayable(*graph_, owner); });
      auto node = graph_->node(graph_->AddNode(std::move(b), clip.duration));
      // Index i must mean the same clip in spans, clips and the mixer's inputs and weights, so a
      // clip without a behaviour is added to all four as well.
      tn.spans.emplace_back(clip.start, clip.end());
      tn.mixer->inputs.push_back(node);
      tn.mixer->weights.push_back(0.0f);
      tn.clips.push_back(std::move(node));
    }
    tracks_.push_back(std::move(tn));
  }
  // A separate pass, so that OnPlayableCreate sees every node in place and the mixers with their
  // full inputs.
  for (auto& n : graph_->nodes())
    if (n->behaviour) Guard([&] { n->behaviour->OnPlayableCreate(n->self); });
}

void PlayableDirector::PauseClips(float deltaTime) {
  FrameData fd;
  fd.deltaTime = deltaTime;
  for (auto& tn : tracks_) {
    for (size_t i = 0; i < tn.clips.size(); ++i) {
      auto& n = tn.clips[i];
      if (n->state != PlayState::Playing) continue;
      // State and weight change before the callback, so the behaviour already sees itself paused,
      // and a nested call does not pause it twice.
      n->state = PlayState::Paused;
      tn.mixer->weights[i] = 0.0f;
      if (n->behaviour) Guard([&] { n->behaviour->OnBehaviourPause(n->self, fd); });
    }
  }
}

void PlayableDirector::TearDown() {
  if (!graph_) return;
  // Run is walking tracks_ and the nodes, so freeing them now would leave it with dangling
  // references; it repeats the call when it ends.
  if (evaluating_) {
    teardownPending_ = true;
    return;
  }
  PauseClips(0.0f);
  // Keep the graph alive through the callbacks even if one of them replaces the asset.
  auto graph = std::move(graph_);
  auto tracks = std::move(tracks_);
  // A moved-from vector is valid but not guaranteed to be empty.
  tracks_.clear();
  // Two passes, so every behaviour hears OnGraphStop before the first OnPlayableDestroy. The nodes
  // go when the local graph and tracks leave scope, and outside handles then expire.
  for (auto& n : graph->nodes())
    if (n->behaviour) Guard([&] { n->behaviour->OnGraphStop(n->self); });
  for (auto& n : graph->nodes())
    if (n->behaviour) Guard([&] { n->behaviour->OnPlayableDestroy(n->self); });
}

void PlayableDirector::Play() {
  CheckAlive();
  // An explicit Play, even without an asset, uses up the automatic start in Tick.
  started_ = true;
  if (!asset_) return;
  // The old graph still stands until Run ends, so the request is remembered and Run plays again
  // after the teardown.
  if (evaluating_ && teardownPending_) {
    playPending_ = true;
    return;
  }
  if (state_ == PlayState::Playing) return;
  const bool fresh = !graph_;
  Build();
  state_ = PlayState::Playing;
  if (fresh) {
    for (auto& n : graph_->nodes())
      if (n->behaviour) Guard([&] { n->behaviour->OnGraphStart(n->self); });
    for (auto& tn : tracks_) tn.mixer->state = PlayState::Playing;
  }
  freshEvaluation_ = true;
}

void PlayableDirector::Pause() {
  CheckAlive();
  if (state_ != PlayState::Playing) return;
  state_ = PlayState::Paused;
  PauseClips(0.0f);
  for (auto& tn : tracks_) tn.mixer->state = PlayState::Paused;
}

void PlayableDirector::Resume() {
  CheckAlive();
  if (state_ == PlayState::Playing || !asset_) return;
  if (!graph_) {
    Play();
    return;
  }
  // The clips stay paused here; the next Run finds the playhead inside them and sends
  // OnBehaviourPlay.
  state_ = PlayState::Playing;
  for (auto& tn : tracks_) tn.mixer->state = PlayState::Playing;
  freshEvaluation_ = true;
}

void PlayableDirector::Stop() {
  CheckAlive();
  state_ = PlayState::Paused;
  // Cancels a Play requested earlier in the same evaluation; a Play after this Stop sets it again,
  // so the last call wins.
  playPending_ = false;
  TearDown();
  time_ = std::max(initialTime, 0.0);
  // The rewind is not reported to the next evaluation as a seek.
  seeked_ = false;
}

void PlayableDirector::Evaluate() {
  CheckAlive();
  // A nested call from a behaviour is ignored, since Run is not reentrant.
  if (!asset_ || evaluating_) return;
  Build();
  Run(0.0f, FrameData::EvaluationType::Evaluate);
}

void PlayableDirector::Run(float deltaTime, FrameData::EvaluationType type) {
  if (!graph_) return;
  evaluating_ = true;
  FrameData fd;
  fd.deltaTime = deltaTime;
  fd.evaluationType = type;
  fd.seekOccurred = seeked_;
  // Cleared before any callback, so a setTime made by a behaviour is reported by the next
  // evaluation.
  seeked_ = false;
  // Time and play state are copied once, so each clip is judged by the same moment even if a
  // behaviour changes them.
  const double t = time_;
  const bool playing = state_ == PlayState::Playing;
  // The end is exclusive: at t = 2, a clip over 0 to 2 is left and one over 2 to 4 is entered,
  // with no overlap.
  auto inside = [t](const std::pair<double, double>& span) { return t >= span.first && t < span.second; };
  // 1. left, 2. entered.
  for (auto& tn : tracks_) {
    for (size_t i = 0; i < tn.clips.size(); ++i) {
      auto& n = tn.clips[i];
      if (n->state == PlayState::Playing && !inside(tn.spans[i])) {
        n->state = PlayState::Paused;
        tn.mixer->weights[i] = 0.0f;
        if (n->behaviour) Guard([&] { n->behaviour->OnBehaviourPause(n->self, fd); });
      }
    }
  }
  for (auto& tn : tracks_) {
    for (size_t i = 0; i < tn.clips.size(); ++i) {
      auto& n = tn.clips[i];
      if (!inside(tn.spans[i])) continue;
      // Clip time counts from the clip's own start: a clip starting at 1 reads 1.5 when the
      // playhead is at 2.5. It is set for a paused director too, whose clips otherwise keep their
      // state and weight.
      n->time = t - tn.spans[i].first;
      if (playing && n->state != PlayState::Playing) {
        n->state = PlayState::Playing;
        tn.mixer->weights[i] = 1.0f;
        if (n->behaviour) Guard([&] { n->behaviour->OnBehaviourPlay(n->self, fd); });
      }
    }
  }
  // 3. prepare, 4. process. A clip counts when it is playing, or (for an explicit Evaluate
  // of a paused director) when the playhead stands in it.
  auto active = [&](const TrackNodes& tn, size_t i) {
    // Reading the live state while playing means that a Pause from a callback silences the
    // remaining clips at once.
    return playing ? tn.clips[i]->state == PlayState::Playing : inside(tn.spans[i]);
  };
  for (auto& tn : tracks_) {
    if (tn.mixer->behaviour) Guard([&] { tn.mixer->behaviour->PrepareFrame(tn.mixer->self, fd); });
    for (size_t i = 0; i < tn.clips.size(); ++i) {
      auto& n = tn.clips[i];
      if (n->behaviour && active(tn, i)) Guard([&] { n->behaviour->PrepareFrame(n->self, fd); });
    }
  }
  static const std::shared_ptr<Object> kUnbound;
  for (auto& tn : tracks_) {
    std::shared_ptr<Object> bound;
    // With no bindings of either sort the answer is null for each track, so the lookup and its
    // casts are skipped. It runs after all PrepareFrame calls, so a binding made there applies in
    // the same evaluation.
    const bool anyBinding = !bindings_.empty() || !m_SceneBindings.empty();
    if (anyBinding) bound = GetGenericBinding(tn.track);
    const std::shared_ptr<Object>& binding = anyBinding ? bound : kUnbound;
    for (size_t i = 0; i < tn.clips.size(); ++i) {
      auto& n = tn.clips[i];
      if (n->behaviour && active(tn, i)) Guard([&] { n->behaviour->ProcessFrame(n->self, fd, binding); });
    }
    if (tn.mixer->behaviour) Guard([&] { tn.mixer->behaviour->ProcessFrame(tn.mixer->self, fd, binding); });
  }
  // Must be cleared before TearDown is called below, which would otherwise postpone itself again.
  evaluating_ = false;
  if (teardownPending_) {
    teardownPending_ = false;
    TearDown();
    if (playPending_) {
      playPending_ = false;
      // Play returns early in the Playing state, so the state is put back first.
      state_ = PlayState::Paused;
      if (!destroyed()) Play();
    }
  }
}

void PlayableDirector::Tick() {
  auto go = ownerUnchecked();
  if (!go || !go->isInScene() || !isActiveAndEnabled()) return;
  // The automatic start happens at most once, on the first tick in the scene while enabled.
  if (!started_) {
    started_ = true;
    if (playOnAwake && asset_) Play();
  }
  if (state_ != PlayState::Playing || timeUpdateMode == DirectorUpdateMode::Manual) return;
  float dt = 0.0f;
  if (freshEvaluation_) {
    freshEvaluation_ = false;
  } else {
    dt = timeUpdateMode == DirectorUpdateMode::UnscaledGameTime ? Time::unscaledDeltaTime() : Time::deltaTime();
    time_ += dt;
  }
  // Read from the asset on each tick, so edits can move the end at once, while the clip spans stay
  // as built.
  const double d = duration();
  if (time_ >= d) {
    switch (extrapolationMode) {
      case DirectorWrapMode::Hold:
        // The director stays Playing and is evaluated at d on later ticks; a clip ending exactly
        // at d is left, as its end is exclusive.
        time_ = d;
        break;
      case DirectorWrapMode::Loop:
        // The overshoot is kept: with a duration of 4, time 4.5 becomes 0.5. A zero duration is
        // handled apart because fmod by zero gives NaN.
        time_ = d > 0.0 ? std::fmod(time_, d) : 0.0;
        break;
      case DirectorWrapMode::None:
        Stop();
        return;
    }
  }
  Run(dt, FrameData::EvaluationType::Playback);
}

void PlayableDirector::SetGenericBinding(const std::shared_ptr<Object>& track, const std::shared_ptr<Object>& value) {
  CheckAlive();
  if (!track) errors::ArgumentNull("key");
  for (auto& b : bindings_) {
    if (b.key.lock() == track) {
      b.value = value;
      return;
    }
  }
  // Entries of dead tracks are dropped before adding, so the list does not grow with tracks that
  // no longer exist.
  std::erase_if(bindings_, [](const Binding& b) { return b.key.expired(); });
  bindings_.push_back({track, value});
}

std::shared_ptr<Object> PlayableDirector::GetGenericBinding(const std::shared_ptr<Object>& track) const {
  if (!track) return nullptr;
  for (auto& b : bindings_) {
    if (b.key.lock() == track) {
      auto v = b.value.lock();
      // The track's own entry decides even when its value is null or destroyed; the named entries
      // are not tried then.
      return (v && !v->destroyed()) ? v : nullptr;
    }
  }
  // A named entry binds the first track of that name (names may repeat).
  auto t = std::dynamic_pointer_cast<TrackAsset>(track);
  auto timeline = std::dynamic_pointer_cast<TimelineAsset>(asset_);
  if (t && timeline && !t->name().empty() && !m_SceneBindings.empty()) {
    for (const auto& o : timeline->GetOutputTracks()) {
      if (o->name() != t->name()) continue;
      // With two tracks of one name, the second gets null here rather than sharing the first one's
      // object.
      if (o != t) return nullptr;
      break;
    }
    for (const auto& e : m_SceneBindings) {
      if (e.track != t->name()) continue;
      auto v = e.value.lock();
      return (v && !v->destroyed()) ? v : nullptr;
    }
  }
  return nullptr;
}

void PlayableDirector::ClearGenericBinding(const std::shared_ptr<Object>& track) {
  std::erase_if(bindings_, [&](const Binding& b) { return b.key.expired() || b.key.lock() == track; });
}

std::shared_ptr<Object> PlayableDirector::GetReferenceValue(const std::string& name) const {
  auto it = references_.find(name);
  if (it == references_.end()) return nullptr;
  auto v = it->second.lock();
  return (v && !v->destroyed()) ? v : nullptr;
}

void PlayableDirector::SetReferenceValue(const std::string& name, const std::shared_ptr<Object>& value) {
  // Lookups read this map, while the list below is what files and clones carry, so both must
  // change together.
  references_[name] = value;
  for (auto& e : m_ExposedReferences) {
    if (e.name == name) {
      e.value = Handle<Object>(value);
      return;
    }
  }
  m_ExposedReferences.push_back({name, Handle<Object>(value)});
}

void PlayableDirector::ClearReferenceValue(const std::string& name) {
  references_.erase(name);
  std::erase_if(m_ExposedReferences, [&](const ReferenceEntry& e) { return e.name == name; });
}

void PlayableDirector::ApplyExposedReferences() {
  references_.clear();
  // If a name is listed twice, the later entry wins.
  for (const auto& e : m_ExposedReferences) references_[e.name] = e.value.lock();
}

std::vector<Playable> PlayableDirector::ClipPlayables(int trackIndex) const {
  std::vector<Playable> out;
  if (trackIndex < 0 || trackIndex >= static_cast<int>(tracks_.size())) return out;
  for (auto& n : tracks_[static_cast<size_t>(trackIndex)].clips) out.emplace_back(n);
  return out;
}

Playable PlayableDirector::MixerPlayable(int trackIndex) const {
  if (trackIndex < 0 || trackIndex >= static_cast<int>(tracks_.size())) return Playable();
  return Playable(tracks_[static_cast<size_t>(trackIndex)].mixer);
}

}  // namespace engine
