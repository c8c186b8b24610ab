// The effects layer against its floors: 10,000 particles advanced for 1,000 frames by the
// particle system against the same ageing and moving as a plain loop over arrays; a timeline
// of 100 tracks scrubbed (time set, then evaluated) against a loop over the clip intervals
// that makes the same play/pause decisions and the same behaviour calls.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/BenchRatio.h"
#include "engine/object/GameObject.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/timeline/PlayableDirector.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Engine.h"

namespace {

// Measures two effect systems, particles and timelines, each against a hand-written loop doing
// equivalent work. The particle pair starts from the same StartParticles data and reloads it in
// each iteration, so no iteration inherits moved particles. The timeline pair takes its clip
// layout from ClipStart and reports to Counting behaviours, one side through a director and the
// other through plain intervals. Time is passed in explicitly, as a fixed step or a set position,
// so the manual clock never has to advance. Finally main compares the results by benchmark name.
constexpr int kParticles = 10000;
constexpr int kFrames = 1000;
constexpr float kDt = 1.0f / 60.0f;

// Particle i starts at x = i and moves with velocity (0, 1, i % 7), so particle 10 gets (0, 1, 3).
// The 1,000 frames cover about 16.7 s, far below the lifetime of 1e6 s, which keeps the particle
// count constant.
std::vector<engine::Particle> StartParticles() {
  std::vector<engine::Particle> ps(kParticles);
  for (int i = 0; i < kParticles; ++i) {
    auto& p = ps[static_cast<size_t>(i)];
    p.position = {static_cast<float>(i), 0, 0};
    p.velocity = {0, 1, static_cast<float>(i % 7)};
    p.startLifetime = p.remainingLifetime = 1e6f;  // all of them live through the run
  }
  return ps;
}

void BM_ParticleFrames(benchmark::State& state) {
  engine::Engine::ResetForTests(std::make_shared<engine::ManualClock>());
  auto ps = engine::GameObject::Create("fx")->AddComponent<engine::ParticleSystem>();
  ps->main().playOnAwake = false;
  // The limit has to admit the whole start set, or the system could hold fewer particles than the
  // arrays do.
  ps->main().maxParticles = kParticles;
  const auto start = StartParticles();
  for (auto _ : state) {
    // Restoring the start state is inside the timed region; the array version pays for the same
    // copy.
    ps->SetParticles(start);
    for (int f = 0; f < kFrames; ++f) ps->Simulate(kDt);
    benchmark::DoNotOptimize(ps->particles().data());
  }
  // The product starts with the 64-bit iteration count, so it is computed in 64 bits: one
  // iteration alone adds 10,000,000 particle steps.
  state.SetItemsProcessed(state.iterations() * kParticles * kFrames);
  engine::Engine::ResetForTests();
}

// The same work on plain arrays: age, drop the dead (none here), move.
void BM_ParticleFramesArrays(benchmark::State& state) {
  const auto start = StartParticles();
  std::vector<float> x(kParticles), y(kParticles), z(kParticles), vx(kParticles), vy(kParticles), vz(kParticles),
      life(kParticles);
  for (auto _ : state) {
    for (size_t i = 0; i < start.size(); ++i) {
      x[i] = start[i].position.x, y[i] = start[i].position.y, z[i] = start[i].position.z;
      vx[i] = start[i].velocity.x, vy[i] = start[i].velocity.y, vz[i] = start[i].velocity.z;
      life[i] = start[i].remainingLifetime;
    }
    // The live count starts afresh in each iteration because the copy above refills all the slots.
    size_t n = start.size();
    for (int f = 0; f < kFrames; ++f) {
      for (size_t i = 0; i < n;) {
        life[i] -= kDt;
        // A dead particle is overwritten by the last live one, and i stays put so that the moved
        // particle is still aged and moved in this frame. With n = 5 and i = 2, n becomes 4, slot
        // 4 is copied to slot 2 and slot 2 is visited again.
        if (life[i] <= 0.0f) {
          --n;
          x[i] = x[n], y[i] = y[n], z[i] = z[n], vx[i] = vx[n], vy[i] = vy[n], vz[i] = vz[n], life[i] = life[n];
          continue;
        }
        x[i] += vx[i] * kDt, y[i] += vy[i] * kDt, z[i] += vz[i] * kDt;
        ++i;
      }
    }
    benchmark::DoNotOptimize(x.data());
    benchmark::DoNotOptimize(z.data());
  }
  state.SetItemsProcessed(state.iterations() * kParticles * kFrames);
}

constexpr int kTracks = 100;
constexpr int kClipsPerTrack = 10;
constexpr double kClipLength = 1.0;
constexpr int kScrubSteps = 1000;

// Each callback does a single increment, which keeps the measured time in deciding what to call
// and in calling it.
class Counting : public engine::PlayableBehaviour {
 public:
  void OnBehaviourPlay(const engine::Playable&, const engine::FrameData&) override { ++plays; }
  void OnBehaviourPause(const engine::Playable&, const engine::FrameData&) override { ++pauses; }
  void ProcessFrame(const engine::Playable&, const engine::FrameData&, const std::shared_ptr<engine::Object>&) override {
    ++processed;
  }
  long plays = 0, pauses = 0, processed = 0;
};

class CountingClip : public engine::PlayableAsset {
 public:
  // Returns a new behaviour on each call, so the one asset shared by all 1,000 clips does not make
  // them share counters.
  std::shared_ptr<engine::PlayableBehaviour> CreatePlayable(engine::PlayableGraph&,
                                                            const std::shared_ptr<engine::GameObject>&) override {
    return std::make_shared<Counting>();
  }
};

// Clip k of track t spans [k + t / kTracks, k + t / kTracks + 1): the tracks are staggered so
// that every scrub step enters and leaves clips.
double ClipStart(int track, int k) { return k * kClipLength + static_cast<double>(track) / kTracks; }

// Building the timeline and starting the director stay outside the timed loop. A step is then
// setTime followed by Evaluate, in that order, since the evaluation has to see the new time.
void BM_TimelineScrub(benchmark::State& state) {
  engine::Engine::ResetForTests(std::make_shared<engine::ManualClock>());
  auto timeline = std::make_shared<engine::TimelineAsset>("bench");
  auto asset = std::make_shared<CountingClip>();
  for (int t = 0; t < kTracks; ++t) {
    auto track = timeline->CreateTrack<engine::TrackAsset>("t");
    for (int k = 0; k < kClipsPerTrack; ++k) track->CreateClip(asset, ClipStart(t, k), kClipLength);
  }
  auto director = engine::GameObject::Create("director")->AddComponent<engine::PlayableDirector>();
  director->playOnAwake = false;
  director->setPlayableAsset(timeline);
  director->Play();
  const double span = timeline->duration();
  for (auto _ : state) {
    for (int s = 0; s < kScrubSteps; ++s) {
      // Steps run from 0 up to just below the full span. The next iteration jumps back to 0, so
      // scrubbing backwards is part of the measured work.
      director->setTime(span * s / kScrubSteps);
      director->Evaluate();
    }
  }
  state.SetItemsProcessed(state.iterations() * kScrubSteps * kTracks);
  engine::Engine::ResetForTests();
}

// The same decisions over plain clip intervals: per step and track, leave the clips the time
// left, enter the ones it entered, and process the playing ones, through the same virtual calls.
void BM_TimelineScrubIntervals(benchmark::State& state) {
  struct Clip {
    double start, end;
    // Survives from one step to the next and across iterations; play and pause are reported only
    // when it changes.
    bool playing;
    std::shared_ptr<Counting> behaviour;
  };
  std::vector<std::vector<Clip>> tracks(kTracks);
  for (int t = 0; t < kTracks; ++t)
    for (int k = 0; k < kClipsPerTrack; ++k)
      tracks[static_cast<size_t>(t)].push_back({ClipStart(t, k), ClipStart(t, k) + kClipLength, false,
                                                std::make_shared<Counting>()});
  // End of the last clip on the last track: 9.99 + 1 = 10.99, which makes a scrub step 0.01099,
  // slightly more than the stagger of 0.01 between tracks.
  const double span = ClipStart(kTracks - 1, kClipsPerTrack - 1) + kClipLength;
  engine::FrameData fd;
  std::shared_ptr<engine::Object> none;
  for (auto _ : state) {
    for (int s = 0; s < kScrubSteps; ++s) {
      const double time = span * s / kScrubSteps;
      // Pauses for all tracks come before any play, and plays before any processing, so a step
      // never processes a clip it has just left.
      for (auto& track : tracks)
        for (auto& c : track)
          if (c.playing && !(time >= c.start && time < c.end)) {
            c.playing = false;
            static_cast<engine::PlayableBehaviour*>(c.behaviour.get())->OnBehaviourPause({}, fd);
          }
      for (auto& track : tracks)
        for (auto& c : track)
          if (!c.playing && time >= c.start && time < c.end) {
            c.playing = true;
            static_cast<engine::PlayableBehaviour*>(c.behaviour.get())->OnBehaviourPlay({}, fd);
          }
      for (auto& track : tracks)
        for (auto& c : track)
          if (c.playing) static_cast<engine::PlayableBehaviour*>(c.behaviour.get())->ProcessFrame({}, fd, none);
    }
    benchmark::DoNotOptimize(tracks.data());
  }
  state.SetItemsProcessed(state.iterations() * kScrubSteps * kTracks);
}

// These registrations have no arguments and the unit does not alter a name, so the ratios in main
// refer to the bare function names. Renaming a benchmark means changing its string there too.
BENCHMARK(BM_ParticleFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParticleFramesArrays)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimelineScrub)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimelineScrubIntervals)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return benchratio::Main(argc, argv,
                          {{"10,000 particles x 1,000 frames vs plain arrays", "BM_ParticleFrames",
                            "BM_ParticleFramesArrays", 2.0, true},
                           {"scrub of 100 tracks vs a loop over clip intervals", "BM_TimelineScrub",
                            "BM_TimelineScrubIntervals", 4.0, true}});
}
