/*
 * Drives the effect components under one object as a unit, and steers the particles of a single
 * system towards a target. CommonFxLogic collects the components and their original sizes on first
 * use, works from those lists, and drops them in OnEnd so that the next call collects afresh.
 * ParMove waits in Update for enough live particles, scatters them once, then moves them each
 * frame and runs its callback when the system is not playing.
 */
#include "fx/CommonFxLogic.h"

#include <cmath>

#include "engine/object/GameObject.h"
#include "engine/render/Animation.h"
#include "engine/render/Animator.h"
#include "engine/runtime/Time.h"

void CommonFxLogic::OnInit() {
  Anim_Hash = engine::Animator::StringToHash("Anim");
  auto go = gameObject();
  oldScale = go->transform()->localScale();
  // The false argument leaves out inactive children, so what is inactive now stays out of the
  // lists until they are collected again.
  sys = go->GetComponentsInChildren<engine::ParticleSystem>(false);
  anims = go->GetComponentsInChildren<engine::Animator>(false);
  trailRs = go->GetComponentsInChildren<engine::TrailRenderer>(false);
  animations = go->GetComponentsInChildren<engine::Animation>(false);
  sysCacheDatas.clear();
  // Matched to `sys` by index, as trailCacheDatas is to trailRs, so each pair of lists must keep
  // the same order.
  for (const auto& s : sys) sysCacheDatas.push_back({s->transform()->localScale()});
  trailCacheDatas.clear();
  for (const auto& t : trailRs) trailCacheDatas.push_back({t->startWidth, t->endWidth});
  isInit = true;
}

void CommonFxLogic::OnPlay() {
  EnsureInit();
  gameObject()->SetActive(true);
  for (const auto& s : sys) {
    if (s && !s->destroyed()) s->Play(true);
  }
  for (const auto& a : anims) {
    if (!a || a->destroyed() || !a->runtimeAnimatorController()) continue;
    a->gameObject()->SetActive(true);
    a->setEnabled(true);
    // Prefers a state named "Anim" on layer 0. Without one, a controller whose first clip is
    // called "idle" plays the state "idle", if it exists. Time 0 restarts a state that is already
    // running.
    if (a->HasState(0, Anim_Hash)) {
      a->Play(Anim_Hash, 0, 0.0f);
    } else {
      auto clips = a->runtimeAnimatorController()->animationClips();
      if (!clips.empty() && clips[0]) {
        const int hash = engine::Animator::StringToHash(clips[0]->name());
        if (a->HasState(0, hash)) a->Play(hash, 0, 0.0f);
      }
    }
  }
  for (const auto& t : trailRs) {
    // Old trail points would otherwise be joined to the new position by a streak.
    if (t && !t->destroyed()) t->Clear();
  }
  for (const auto& an : animations) {
    if (!an || an->destroyed()) continue;
    an->gameObject()->SetActive(true);
    an->setEnabled(true);
    if (an->GetClipCount() > 0) an->Play();
  }
}

void CommonFxLogic::OnPause() {
  EnsureInit();
  for (const auto& s : sys) {
    if (s && !s->destroyed()) s->main().simulationSpeed = 0;
  }
  for (const auto& a : anims) {
    if (a && !a->destroyed()) a->speed = 0;
  }
  for (const auto& an : animations) {
    if (an && !an->destroyed() && an->GetClipCount() > 0) an->Sample();
  }
}

void CommonFxLogic::OnResume() {
  EnsureInit();
  for (const auto& s : sys) {
    if (s && !s->destroyed()) s->main().simulationSpeed = 1;
  }
  for (const auto& a : anims) {
    if (a && !a->destroyed()) a->speed = 1;
  }
  for (const auto& an : animations) {
    if (an && !an->destroyed() && an->GetClipCount() > 0) an->Stop();
  }
}

void CommonFxLogic::OnEnd() {
  EnsureInit();
  // Has to come before the lists are cleared, since SetScale resizes what they hold.
  SetScale(1.0f / Scale);
  for (const auto& s : sys) {
    if (!s || s->destroyed()) continue;
    s->Stop(true);
    s->Clear(true);
  }
  sys.clear();
  for (const auto& a : anims) {
    if (a && !a->destroyed()) a->setEnabled(false);
  }
  for (const auto& an : animations) {
    if (an && !an->destroyed()) an->setEnabled(false);
  }
  anims.clear();
  animations.clear();
  for (const auto& t : trailRs) {
    if (t && !t->destroyed()) t->Clear();
  }
  trailRs.clear();
  // Makes the next call run OnInit again, which refills the emptied lists.
  isInit = false;
  sysCacheDatas.clear();
  trailCacheDatas.clear();
}

// Scales from the sizes cached by OnInit, so calls do not compound: SetScale(2) followed by
// SetScale(3) gives three times the original size, not six.
void CommonFxLogic::SetScale(float scale) {
  EnsureInit();
  transform()->setLocalScale(oldScale * scale);
  for (size_t i = 0; i < sys.size() && i < sysCacheDatas.size(); ++i) {
    if (sys[i] && !sys[i]->destroyed()) sys[i]->transform()->setLocalScale(sysCacheDatas[i].oldScale * scale);
  }
  for (size_t i = 0; i < trailRs.size() && i < trailCacheDatas.size(); ++i) {
    if (!trailRs[i] || trailRs[i]->destroyed()) continue;
    trailRs[i]->startWidth = trailCacheDatas[i].startWidth * scale;
    trailRs[i]->endWidth = trailCacheDatas[i].endWidth * scale;
  }
}

void CommonFxLogic::OnEnable() {
  if (isEnablePlay) OnPlay();
  // Cleared after playing, so the first enabling plays and later ones do not.
  if (isEnablePlayOnlyOne) isEnablePlay = false;
}

// ---- ParMove ------------------------------------------------------------------------------

void ParMove::Awake() {
  par = gameObject()->GetComponent<engine::ParticleSystem>();
  if (par) arrPar.resize(static_cast<size_t>(std::max(0, par->main().maxParticles)));
}

void ParMove::SetTarget(const std::shared_ptr<engine::Transform>& t) {
  // Makes Update wait for RoundNum particles and scatter them again for the new target.
  isCanPlay = false;
  target = t;
  if (!par) return;
  par->main().simulationSpace = engine::ParticleSystemSimulationSpace::Custom;
  par->main().customSimulationSpace = t;
  par->Clear(true);
}

void ParMove::Play() {
  // A system that is still running is left alone, so repeated calls do not cut it short.
  if (!par || !par->isStopped()) return;
  par->Clear(true);
  par->Stop(true);
  par->Play(true);
}

void ParMove::DoCallBackAction() {
  if (!CallBack) return;
  // Emptied before the call, so it runs once although Update comes here every frame while the
  // system is not playing, and the callback may set a new one.
  auto cb = std::move(CallBack);
  CallBack = nullptr;
  cb();
}

int32_t ParMove::StepsFor(float dt) {
  const float steps = std::floor(dt / 0.016f);
  return steps < 1 ? 1 : static_cast<int32_t>(steps);
}

void ParMove::Update() {
  auto t = target.lock();
  if (!t || !par || par->destroyed()) return;
  if (!par->isPlaying()) {
    DoCallBackAction();
    return;
  }
  // maxParticles may have grown since Awake; the buffer grows with it and never shrinks.
  if (arrPar.size() < static_cast<size_t>(std::max(0, par->main().maxParticles)))
    arrPar.resize(static_cast<size_t>(par->main().maxParticles));
  arrCount = par->GetParticles(arrPar);
  if (!isCanPlay) {
    if (arrCount < RoundNum) return;
    isCanPlay = true;
    // Done once per SetTarget: particle i shifts by a random 0 to 84 in x and by 40 * i in y, so
    // the fifth one (i = 4) goes up by 160.
    std::uniform_int_distribution<int> pick(0, 84);
    for (int32_t i = 0; i < arrCount; ++i) {
      arrPar[static_cast<size_t>(i)].position =
          arrPar[static_cast<size_t>(i)].position +
          engine::Vector3(static_cast<float>(pick(random_)), 40.0f * static_cast<float>(i), 0.0f);
    }
  }
  const engine::Vector3 goal = t->position();
  // `speed` is a distance per step, not per second: a frame of 0.05 s makes 3 steps, or 54 units
  // at speed 18, and a very short frame still makes one.
  const int32_t steps = StepsFor(engine::Time::deltaTime());
  for (int32_t s = 0; s < steps; ++s) {
    for (int32_t i = 0; i < arrCount; ++i) {
      auto& p = arrPar[static_cast<size_t>(i)].position;
      const engine::Vector3 d = goal - p;
      const float dist = d.magnitude();
      // Snaps to the goal once it is within one step, which prevents overshooting and a division
      // by zero. From 50 units away at speed 18 the distance goes 32, 14, 0.
      p = dist <= speed || dist == 0.0f ? goal : p + d / dist * speed;
    }
  }
  // arrPar holds copies, so the moves take effect only when written back.
  par->SetParticles(arrPar, arrCount);
}
