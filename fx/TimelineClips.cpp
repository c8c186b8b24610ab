/*
 * Turns authored clip assets into behaviours that act while a story timeline runs. The
 * CreatePlayable methods make a new behaviour and hand it what it needs from the asset. Walking
 * clips only carry data: the track's mixer reads them each frame and steers the agent. Pause and
 * audio clips keep state from clip play to their later calls, while the two ending clips just
 * notify the root service or the script host.
 */
#include "fx/TimelineClips.h"

#include "core/DotNetFormat.h"
#include "core/Services.h"
#include "engine/object/GameObject.h"
#include "engine/object/TypeRegistry.h"
#include "engine/runtime/Log.h"

// ---- walking to destinations -------------------------------------------------------------
std::shared_ptr<engine::PlayableBehaviour> MovePathAsset::CreatePlayable(engine::PlayableGraph&,
                                                                         const std::shared_ptr<engine::GameObject>&) {
  // The values are copied, so a change to the asset reaches only behaviours created after it.
  auto b = std::make_shared<MovePathClipBehviour>();
  b->m_destination = m_destination;
  b->speed = speed;
  return b;
}

void MovePathTrackBehvior::ProcessFrame(const engine::Playable& playable, const engine::FrameData&,
                                        const std::shared_ptr<engine::Object>& playerData) {
  // The track's bound object arrives as playerData. Anything but a GameObject casts to null, and
  // the handle below is then emptied instead of keeping the agent of an earlier frame.
  auto go = std::dynamic_pointer_cast<engine::GameObject>(playerData);
  std::shared_ptr<engine::NavMeshAgent> agent = go ? go->GetComponent<engine::NavMeshAgent>() : nullptr;
  m_navMeshAgent = engine::Handle<engine::NavMeshAgent>(agent);
  if (!agent) return;
  for (int i = 0; i < playable.GetInputCount(); ++i) {
    if (playable.GetPlayState() != engine::PlayState::Playing) break;
    auto input = playable.GetInput(i);
    if (input.GetPlayState() != engine::PlayState::Playing) continue;
    auto clip = input.GetBehaviour<MovePathClipBehviour>();
    if (!clip) continue;
    agent->SetDestination(clip->m_destination);
    agent->speed = clip->speed;
  }
}

std::shared_ptr<engine::PlayableBehaviour> MovePathTrack::CreateTrackMixer(engine::PlayableGraph&,
                                                                           const std::shared_ptr<engine::GameObject>&,
                                                                           int) {
  int i = 0;
  // Numbering restarts at 0 and overwrites any display name the clips had each time a mixer is
  // made.
  for (auto& clip : clips()) clip.displayName = "destination" + std::to_string(i++);
  return std::make_shared<MovePathTrackBehvior>();
}

// ---- holding the director ----------------------------------------------------------------
void PauseBehaviour::OnGraphStart(const engine::Playable&) { engine::Debug::Log("PauseBehaviour OnGraphStart"); }

void PauseBehaviour::OnBehaviourPlay(const engine::Playable&, const engine::FrameData&) {
  Continue = false;
  // ProcessFrame returns to this time, so it must be taken at clip entry. If the director is gone,
  // the earlier value stays.
  if (auto d = m_director.lock()) enterTime = d->time();
}

void PauseBehaviour::LogFrame(float deltaTime) {
  engine::Debug::Log("PauseBehaviour ProcessFrame");
  engine::Debug::Log("deltaTime: " + DotNetFormat::ToString(deltaTime));
}

void PauseBehaviour::ProcessFrame(const engine::Playable&, const engine::FrameData& info,
                                  const std::shared_ptr<engine::Object>&) {
  LogFrame(info.deltaTime);
  // Runs on every processed frame, which is what makes the hold: entered at 4.0, a director that
  // has moved on to 4.02 is put back to 4.0. Nothing in this class ends it.
  if (auto d = m_director.lock(); d && !d->destroyed()) d->setTime(enterTime);
}

std::shared_ptr<engine::PlayableBehaviour> PauseAsset::CreatePlayable(engine::PlayableGraph& graph,
                                                                      const std::shared_ptr<engine::GameObject>&) {
  auto b = std::make_shared<PauseBehaviour>();
  // The exposed name is resolved once, here, through the graph's resolver; the behaviour then
  // keeps only a handle and checks it before each use.
  b->m_director = engine::Handle<engine::PlayableDirector>(m_director.Resolve(graph.GetResolver()));
  return b;
}

// ---- audio -------------------------------------------------------------------------------
void PlayAudioBehaviour::OnBehaviourPlay(const engine::Playable&, const engine::FrameData&) {
  if (!audioClip) return;
  if (loop) {
    // One looping sound per behaviour: started again if it stopped, else left playing.
    if (auto s = audioSource.lock(); s && !s->destroyed()) {
      if (!s->isPlaying()) s->Play();
      return;
    }
  }
  // Reached by a non-looping sound at each clip play, and by a looping one only when it has no
  // live source. The handle is overwritten below, so a non-looping sound relies on
  // OnBehaviourPause having removed its previous object.
  auto go = engine::GameObject::Create(audioClip->name());
  auto s = go->AddComponent<engine::AudioSource>();
  s->setClip(audioClip);
  s->loop = loop;
  s->setPriority(255);
  s->setSpatialBlend(0);
  s->Play();
  audioSource = engine::Handle<engine::AudioSource>(s);
}

void PlayAudioBehaviour::OnBehaviourPause(const engine::Playable&, const engine::FrameData&) {
  auto s = audioSource.lock();
  // A looping source is left alone here, and that is how the next OnBehaviourPlay finds it and
  // does not start a second one.
  if (!s || s->destroyed() || loop) return;
  engine::Object::DestroyImmediate(s->gameObject());
}

void PlayAudioBehaviour::PauseAudio(bool pause) {
  auto s = audioSource.lock();
  if (!s || s->destroyed()) return;
  if (pause) {
    // Only a playing source is paused; one that has already ended is left as it is.
    if (s->isPlaying()) s->Pause();
  } else {
    s->UnPause();
  }
}

std::shared_ptr<engine::PlayableBehaviour> PlayAudioAsset::CreatePlayable(engine::PlayableGraph&,
                                                                          const std::shared_ptr<engine::GameObject>&) {
  auto b = std::make_shared<PlayAudioBehaviour>();
  b->audioClip = audioClip;
  b->loop = loop;
  // A weak reference: the asset can reach its newest behaviour without keeping it alive, so
  // callers must lock it and expect null.
  behaviour = b;
  return b;
}

// ---- ends of a story sequence ------------------------------------------------------------
void PlayFinishBehaviour::OnBehaviourPlay(const engine::Playable&, const engine::FrameData&) {
  // Runs at every start of the clip, so a timeline that enters it twice asks for the return twice.
  Services::Root().BackFromCGScene();
}

std::shared_ptr<engine::PlayableBehaviour> PlayFinishAsset::CreatePlayable(engine::PlayableGraph&,
                                                                           const std::shared_ptr<engine::GameObject>&) {
  return std::make_shared<PlayFinishBehaviour>();
}

void COBFinishBehaviour::OnBehaviourPlay(const engine::Playable&, const engine::FrameData&) {
  // Without a script host there is nobody to notify, and Services::Script() is not touched.
  if (!Services::HasScriptHost()) return;
  // The behaviour is no engine object, so the script gets nil as its argument.
  ScriptFunctions::BattleFinish(Services::Script(), Value());
}

std::shared_ptr<engine::PlayableBehaviour> COBFinishAsset::CreatePlayable(engine::PlayableGraph&,
                                                                          const std::shared_ptr<engine::GameObject>&) {
  return std::make_shared<COBFinishBehaviour>();
}

void RegisterTimelineClipTypes() {
  auto& r = engine::TypeRegistry::Instance();
  r.Register<MovePathAsset>("MovePathAsset")
      .Field("m_destination", &MovePathAsset::m_destination)
      .Field("speed", &MovePathAsset::speed);
  r.Register<MovePathTrack>("MovePathTrack");
  r.Register<PauseAsset>("PauseAsset")
      .Property<std::string>("m_director", [](const PauseAsset& a) { return a.m_director.exposedName; },
                             [](PauseAsset& a, std::string v) { a.m_director.exposedName = std::move(v); })
      .Field("lastTime", &PauseAsset::lastTime);
  r.Register<PlayAudioAsset>("PlayAudioAsset")
      .Property<engine::Handle<engine::AudioClip>>(
          "audioClip", [](const PlayAudioAsset& a) { return engine::Handle<engine::AudioClip>(a.audioClip); },
          [](PlayAudioAsset& a, engine::Handle<engine::AudioClip> c) { a.audioClip = c.lock(); })
      .Field("loop", &PlayAudioAsset::loop);
  r.Register<PlayFinishAsset>("PlayFinishAsset");
  r.Register<COBFinishAsset>("COBFinishAsset");
  r.Register<UseAssets>("UseAssets", "MonoBehaviour")
      .Field("winAsset", &UseAssets::winAsset)
      .Field("loseAsset", &UseAssets::loseAsset);
}
