#pragma once
// Particle systems, trails and lines. Nothing is drawn; the particles, their lifetimes and the
// play state are real and advance with game time (scaled), times the system's simulation
// speed, once per frame after the Update pass, while the system's object is active.
//
// Play state:
//   Play      starts emitting from system time 0 (after the start delay); a paused system
//             resumes; a playing one is left alone
//   Stop      stops emitting (isPlaying false, isStopped true); live particles go on aging
//             unless the stop behaviour also clears them
//   Pause     freezes emission and particles; isPaused
//   Clear     removes the live particles, nothing else
// A non-looping system stops emitting when its time reaches the duration and stops playing
// once its last particle has died. A looping one wraps its time and fires its bursts again.
// "With children" reaches every particle system under the object (inactive ones included).
//
// Emission is a minimal emitter: rate over time (its upper constant) and bursts, up to
// maxParticles; particles start at the emitter with the start speed along its forward axis,
// the start size and the start lifetime. Positions are in the simulation space (local to the
// system, world, or local to the custom space transform).
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Math.h"
#include "engine/object/Component.h"
#include "engine/object/Transform.h"
#include "engine/render/Renderer.h"

namespace engine {

// A value that may vary between two constants; the emitter uses the upper constant.
struct MinMaxCurve {
  float constant = 0.0f;
  float constantMin = 0.0f;
  float constantMax = 0.0f;
  MinMaxCurve() = default;
  MinMaxCurve(float v) : constant(v), constantMin(v), constantMax(v) {}  // NOLINT: as the engine converts
  MinMaxCurve(float lo, float hi) : constant(hi), constantMin(lo), constantMax(hi) {}
  float Evaluate() const { return constantMax; }
};

enum class ParticleSystemSimulationSpace : int { Local = 0, World = 1, Custom = 2 };
enum class ParticleSystemStopBehavior : int { StopEmittingAndClear = 0, StopEmitting = 1 };

struct Particle {
  Vector3 position;
  Vector3 velocity;
  float startLifetime = 1.0f;
  float remainingLifetime = 1.0f;
  float startSize = 1.0f;
  Color startColor = Color::white();
};

class ParticleSystem : public Component {
 public:
  struct Burst {
    float time = 0.0f;
    int count = 0;
  };
  struct MainModule {
    bool loop = true;
    float duration = 5.0f;
    MinMaxCurve startDelay{0.0f};
    MinMaxCurve startLifetime{5.0f};
    MinMaxCurve startSpeed{5.0f};
    MinMaxCurve startSize{1.0f};
    float startSpeedMultiplier = 1.0f;
    float startSizeMultiplier = 1.0f;
    Color startColor = Color::white();
    float simulationSpeed = 1.0f;
    ParticleSystemSimulationSpace simulationSpace = ParticleSystemSimulationSpace::Local;
    Handle<Transform> customSimulationSpace;
    int maxParticles = 1000;
    bool playOnAwake = true;
  };
  struct EmissionModule {
    bool enabled = true;
    MinMaxCurve rateOverTime{10.0f};
    std::vector<Burst> bursts;
    int burstCount() const { return static_cast<int>(bursts.size()); }
    void SetBursts(std::vector<Burst> b) { bursts = std::move(b); }
  };

  std::string typeName() const override { return "ParticleSystem"; }

  MainModule& main() { return main_; }
  const MainModule& main() const { return main_; }
  EmissionModule& emission() { return emission_; }
  const EmissionModule& emission() const { return emission_; }

  void Play(bool withChildren = true);
  void Stop(bool withChildren = true,
            ParticleSystemStopBehavior behavior = ParticleSystemStopBehavior::StopEmitting);
  void Pause(bool withChildren = true);
  void Clear(bool withChildren = true);
  // Emits `count` particles now (up to maxParticles), whatever the play state.
  void Emit(int count);
  // Advances the simulation by `seconds` (game seconds before the simulation speed), as the
  // frame would. Negative or NaN: nothing.
  void Simulate(float seconds);

  bool isPlaying() const { return playing_ && !paused_; }
  bool isPaused() const { return paused_; }
  bool isStopped() const { return !playing_ && !paused_; }
  bool isEmitting() const;
  // System time in the current cycle (0 .. duration).
  float time() const { return time_; }
  int particleCount() const { return static_cast<int>(particles_.size()); }

  // Copies up to out.size() live particles into `out`; returns the number copied.
  int GetParticles(std::vector<Particle>& out) const;
  // Replaces the live particles with the first `size` of `in` (all of them for -1), up to
  // maxParticles. A particle whose remaining lifetime is 0 or less dies at the next step.
  void SetParticles(const std::vector<Particle>& in, int size = -1);
  const std::vector<Particle>& particles() const { return particles_; }

  // Engine use: one frame.
  void Tick();

 protected:
  void OnAttached() override;

 private:
  std::vector<std::shared_ptr<ParticleSystem>> Family(bool withChildren);
  void Step(float dt);
  void EmitOne();
  bool started_ = false;  // Play was called at least once (or play on awake ran)
  bool playing_ = false;
  bool paused_ = false;
  bool emittingDone_ = false;
  float time_ = 0.0f;
  float delayLeft_ = 0.0f;
  float emitCarry_ = 0.0f;
  size_t nextBurst_ = 0;
  int startFrame_ = -1;
  MainModule main_;
  EmissionModule emission_;
  std::vector<Particle> particles_;
};

enum class ParticleSystemRenderMode : int { Billboard = 0, Stretch = 1, HorizontalBillboard = 2,
                                            VerticalBillboard = 3, Mesh = 4, None = 5 };

class ParticleSystemRenderer : public Renderer {
 public:
  std::string typeName() const override { return "ParticleSystemRenderer"; }
  ParticleSystemRenderMode renderMode = ParticleSystemRenderMode::Billboard;
  float lengthScale = 2.0f;
  float velocityScale = 0.0f;
};

// A trail: the positions its object passed through during the last `time` seconds, one
// point each frame the object moved by at least minVertexDistance.
class TrailRenderer : public Renderer {
 public:
  std::string typeName() const override { return "TrailRenderer"; }
  float time = 5.0f;
  float startWidth = 1.0f;
  float endWidth = 1.0f;
  float widthMultiplier = 1.0f;
  float minVertexDistance = 0.1f;
  bool emitting = true;
  Color startColor = Color::white();
  Color endColor = Color::white();
  void Clear() { points_.clear(); }
  int positionCount() const { return static_cast<int>(points_.size()); }
  // ArgumentOutOfRangeException outside 0..positionCount-1.
  Vector3 GetPosition(int index) const;
  void Tick();

 protected:
  void OnAttached() override;

 private:
  struct Point {
    Vector3 position;
    float bornAt;
  };
  std::vector<Point> points_;
};

class LineRenderer : public Renderer {
 public:
  std::string typeName() const override { return "LineRenderer"; }
  int positionCount() const { return static_cast<int>(positions_.size()); }
  // A negative count counts as 0; new points are at the origin.
  void setPositionCount(int n);
  // ArgumentOutOfRangeException outside 0..positionCount-1.
  void SetPosition(int index, const Vector3& p);
  Vector3 GetPosition(int index) const;
  // Sets the first min(positions.size(), positionCount) points; the count is not changed.
  void SetPositions(const std::vector<Vector3>& positions);
  // Copies up to out.size() points; returns the number copied.
  int GetPositions(std::vector<Vector3>& out) const;
  const std::vector<Vector3>& positions() const { return positions_; }
  bool useWorldSpace = true;
  bool loop = false;
  float startWidth = 1.0f;
  float endWidth = 1.0f;
  float widthMultiplier = 1.0f;
  Color startColor = Color::white();
  Color endColor = Color::white();

 private:
  std::vector<Vector3> positions_;
};

}  // namespace engine
