/*
 * Describes the render-side component types to the TypeRegistry, so that their values and methods
 * can be reached by string name. RegisterRenderTypes is the entry point: it registers cameras,
 * colliders and renderers itself, then calls one helper per remaining group. Each registration
 * pairs a name with a member pointer or with small lambdas that convert between registry values
 * and the C++ accessors. Enum fields refer to their enum by name, so that string must match a
 * RegisterEnum call, and the entry numbers must match the C++ enumerators. ResetRenderForTests is
 * separate: it resets the static state of the render classes and makes no call to the registry.
 */
#include "engine/render/RenderTypes.h"

#include "engine/object/TypeRegistry.h"
#include "engine/render/Animation.h"
#include "engine/render/Animator.h"
#include "engine/render/Camera.h"
#include "engine/render/CameraRender.h"
#include "engine/render/Font.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/NavMesh.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Physics.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/render/VirtualCamera.h"
#include "engine/render/timeline/PlayableDirector.h"

namespace engine {

namespace {

// Pastes expr after p.main() in both a getter and a setter, so it must be a readable and
// assignable member path such as startDelay.constantMax. The lambdas capture nothing and reach the
// component through their parameter. T must not contain a bare comma, because the preprocessor
// would split a type like std::pair<int, float> into two macro arguments.
#define GC_MAIN_FIELD(T, name, expr)                                                     \
  Property<T>(name, [](const ParticleSystem& p) { return p.main().expr; },               \
              [](ParticleSystem& p, T v) { p.main().expr = v; })

void RegisterParticleTypes() {
  auto& r = TypeRegistry::Instance();
  // The start values are exposed as one number each: reading and writing startDelay, for instance,
  // touches constantMax and no other part of it. rateOverTime reads constantMax too, but its
  // setter assigns the whole member from the float. isPlaying, isStopped and particleCount have a
  // null setter because they report the state of the simulation. Play, Pause and Clear test
  // a.empty() first, so a call without arguments passes true and never reads a[0].
  r.Register<ParticleSystem>("ParticleSystem", "Component")
      .GC_MAIN_FIELD(bool, "loop", loop)
      .GC_MAIN_FIELD(float, "duration", duration)
      .GC_MAIN_FIELD(float, "startDelay", startDelay.constantMax)
      .GC_MAIN_FIELD(float, "startLifetime", startLifetime.constantMax)
      .GC_MAIN_FIELD(float, "startSpeed", startSpeed.constantMax)
      .GC_MAIN_FIELD(float, "startSize", startSize.constantMax)
      .GC_MAIN_FIELD(float, "startSpeedMultiplier", startSpeedMultiplier)
      .GC_MAIN_FIELD(float, "startSizeMultiplier", startSizeMultiplier)
      .GC_MAIN_FIELD(Color, "startColor", startColor)
      .GC_MAIN_FIELD(float, "simulationSpeed", simulationSpeed)
      .GC_MAIN_FIELD(int32_t, "maxParticles", maxParticles)
      .GC_MAIN_FIELD(bool, "playOnAwake", playOnAwake)
      .GC_MAIN_FIELD(Handle<Transform>, "customSimulationSpace", customSimulationSpace)
      .Property<int32_t>("simulationSpace",
                         [](const ParticleSystem& p) { return static_cast<int32_t>(p.main().simulationSpace); },
                         [](ParticleSystem& p, int32_t v) {
                           // Checked before the cast, so this property cannot store a number
                           // without an enum entry: 2 becomes Custom, while 3 and -1 raise.
                           if (v < 0 || v > 2) errors::ArgumentOutOfRange("simulationSpace");
                           p.main().simulationSpace = static_cast<ParticleSystemSimulationSpace>(v);
                         })
      .Property<bool>("emissionEnabled", [](const ParticleSystem& p) { return p.emission().enabled; },
                      [](ParticleSystem& p, bool v) { p.emission().enabled = v; })
      .Property<float>("rateOverTime", [](const ParticleSystem& p) { return p.emission().rateOverTime.constantMax; },
                       [](ParticleSystem& p, float v) { p.emission().rateOverTime = v; })
      .Property<bool>("isPlaying", [](const ParticleSystem& p) { return p.isPlaying(); }, nullptr)
      .Property<bool>("isStopped", [](const ParticleSystem& p) { return p.isStopped(); }, nullptr)
      .Property<int32_t>("particleCount", [](const ParticleSystem& p) { return p.particleCount(); }, nullptr)
      .Method("Play", [](ParticleSystem& p, const Args& a) { p.Play(a.empty() || a[0].toBool()); return Value(); })
      .Method("Stop", [](ParticleSystem& p, const Args& a) {
        // Both arguments are optional and positional, so the behaviour can be given only after the
        // flag. Stop() becomes Stop(true, StopEmitting); Stop(false, 0) passes false and the
        // behaviour numbered 0, registered below as StopEmittingAndClear.
        p.Stop(a.empty() || a[0].toBool(), a.size() > 1 ? static_cast<ParticleSystemStopBehavior>(a[1].toInt32())
                                                       : ParticleSystemStopBehavior::StopEmitting);
        return Value();
      })
      .Method("Pause", [](ParticleSystem& p, const Args& a) { p.Pause(a.empty() || a[0].toBool()); return Value(); })
      .Method("Clear", [](ParticleSystem& p, const Args& a) { p.Clear(a.empty() || a[0].toBool()); return Value(); });
  // The second string of EnumField is the enum's registered name, not a C++ type; it has to stay
  // equal to the name in the RegisterEnum call at the end of this function.
  r.Register<ParticleSystemRenderer>("ParticleSystemRenderer", "Renderer")
      .EnumField("renderMode", "ParticleSystemRenderMode", &ParticleSystemRenderer::renderMode)
      .Field("lengthScale", &ParticleSystemRenderer::lengthScale)
      .Field("velocityScale", &ParticleSystemRenderer::velocityScale);
  // Clear can be bound as a plain member pointer because it needs no arguments. The ParticleSystem
  // methods above use lambdas since a member pointer does not carry default arguments.
  r.Register<TrailRenderer>("TrailRenderer", "Renderer")
      .Field("time", &TrailRenderer::time)
      .Field("startWidth", &TrailRenderer::startWidth)
      .Field("endWidth", &TrailRenderer::endWidth)
      .Field("widthMultiplier", &TrailRenderer::widthMultiplier)
      .Field("minVertexDistance", &TrailRenderer::minVertexDistance)
      .Field("emitting", &TrailRenderer::emitting)
      .Field("startColor", &TrailRenderer::startColor)
      .Field("endColor", &TrailRenderer::endColor)
      .Method("Clear", &TrailRenderer::Clear);
  // positionCount goes through its accessor pair, so a new count is applied by setPositionCount
  // instead of being written to a member. The points themselves are not exposed here.
  r.Register<LineRenderer>("LineRenderer", "Renderer")
      .Property<int32_t>("positionCount", [](const LineRenderer& l) { return l.positionCount(); },
                         [](LineRenderer& l, int32_t n) { l.setPositionCount(n); })
      .Field("useWorldSpace", &LineRenderer::useWorldSpace)
      .Field("loop", &LineRenderer::loop)
      .Field("startWidth", &LineRenderer::startWidth)
      .Field("endWidth", &LineRenderer::endWidth)
      .Field("widthMultiplier", &LineRenderer::widthMultiplier)
      .Field("startColor", &LineRenderer::startColor)
      .Field("endColor", &LineRenderer::endColor);
  // These numbers are what the simulationSpace property reads and writes through its casts. A new
  // entry also needs the upper limit of 2 in that setter raised.
  r.RegisterEnum("ParticleSystemSimulationSpace").Entry("Local", 0).Entry("World", 1).Entry("Custom", 2);
  r.RegisterEnum("ParticleSystemStopBehavior").Entry("StopEmittingAndClear", 0).Entry("StopEmitting", 1);
  r.RegisterEnum("ParticleSystemRenderMode")
      .Entry("Billboard", 0).Entry("Stretch", 1).Entry("HorizontalBillboard", 2).Entry("VerticalBillboard", 3)
      .Entry("Mesh", 4).Entry("None", 5);
}
#undef GC_MAIN_FIELD

void RegisterAnimationTypes() {
  auto& r = TypeRegistry::Instance();
  // The clip passes through the registry as a Handle: the getter wraps the result of clip(), and
  // the setter hands the result of lock() to setClip. The other object properties in this code,
  // such as sharedMesh and playableAsset, follow the same pattern.
  r.Register<Animation>("Animation", "Behaviour")
      .Field("playAutomatically", &Animation::playAutomatically)
      .EnumField("wrapMode", "WrapMode", &Animation::wrapMode)
      .Property<Handle<AnimationClip>>("clip", [](const Animation& a) { return Handle<AnimationClip>(a.clip()); },
                                       [](Animation& a, Handle<AnimationClip> c) { a.setClip(c.lock()); })
      .Property<bool>("isPlaying", [](const Animation& a) { return a.isPlaying(); }, nullptr)
      .Method("Play", [](Animation& a, const Args& args) {
        // The result of Play is passed back to the caller, unlike CrossFade and Stop, which return
        // an empty Value. Without an argument the overload that takes no clip name is used.
        return Value(args.empty() ? a.Play() : a.Play(args[0].toString()));
      })
      .Method("CrossFade", [](Animation& a, const Args& args) {
        // The clip name is required and the fade length is optional: CrossFade("run") uses 0.3,
        // CrossFade("run", 1) uses 1.0. Numbers are read as double and narrowed, because the C++
        // side takes a float.
        a.CrossFade(args.at(0).toString(), args.size() > 1 ? static_cast<float>(args[1].toDouble()) : 0.3f);
        return Value();
      })
      .Method("Stop", [](Animation& a, const Args& args) {
        // The two overloads differ in scope, so a missing name must not be turned into an empty
        // string: that would select the overload for a named clip.
        if (args.empty()) a.Stop();
        else a.Stop(args[0].toString());
        return Value();
      })
      .Method("Sample", &Animation::Sample);
  r.Register<Animator>("Animator", "Behaviour")
      .Field("speed", &Animator::speed)
      .EnumField("updateMode", "AnimatorUpdateMode", &Animator::updateMode)
      .Property<Handle<AnimatorController>>(
          "runtimeAnimatorController", [](const Animator& a) { return Handle<AnimatorController>(a.runtimeAnimatorController()); },
          [](Animator& a, Handle<AnimatorController> c) { a.setRuntimeAnimatorController(c.lock()); })
      .Method("Play", [](Animator& a, const Args& args) {
        // Optional arguments are positional, so a start time can be given only together with a
        // layer. Play("Run") passes layer -1 and kKeepTime; Play("Run", 0, 0.5) passes layer 0 and
        // time 0.5.
        const int layer = args.size() > 1 ? args[1].toInt32() : -1;
        const float t = args.size() > 2 ? static_cast<float>(args[2].toDouble()) : Animator::kKeepTime;
        // The type of the first argument picks the overload: a number goes to the integer one,
        // anything else is converted to a string and treated as a name.
        if (args.at(0).isNumber()) a.Play(args[0].toInt32(), layer, t);
        else a.Play(args[0].toString(), layer, t);
        return Value();
      })
      .Method("SetTrigger", [](Animator& a, const Args& args) {
        // Chooses between number and name as Play does. The number after each of the lambdas from
        // here on equals the arguments the method reads: 1 for the triggers, 2 for the setters
        // that take a name and a value.
        if (args.at(0).isNumber()) a.SetTrigger(args[0].toInt32());
        else a.SetTrigger(args[0].toString());
        return Value();
      }, 1)
      .Method("ResetTrigger", [](Animator& a, const Args& args) { a.ResetTrigger(args.at(0).toString()); return Value(); }, 1)
      .Method("SetBool", [](Animator& a, const Args& args) { a.SetBool(args.at(0).toString(), args.at(1).toBool()); return Value(); }, 2)
      .Method("SetInteger", [](Animator& a, const Args& args) { a.SetInteger(args.at(0).toString(), args.at(1).toInt32()); return Value(); }, 2)
      .Method("SetFloat", [](Animator& a, const Args& args) {
        // The registry value is read as a double and narrowed here, so a value such as 0.1 reaches
        // the animator with float precision.
        a.SetFloat(args.at(0).toString(), static_cast<float>(args.at(1).toDouble()));
        return Value();
      }, 2);
  r.RegisterEnum("AnimatorUpdateMode").Entry("Normal", 0).Entry("AnimatePhysics", 1).Entry("UnscaledTime", 2);
  // The numbers are not consecutive: 3, 5, 6 and 7 have no entry, so a mode cannot be found by its
  // position in the list.
  r.RegisterEnum("WrapMode").Entry("Default", 0).Entry("Once", 1).Entry("Loop", 2).Entry("PingPong", 4).Entry("ClampForever", 8);
}

void RegisterMeshTypes() {
  auto& r = TypeRegistry::Instance();
  // sharedMesh is a property and not a field so that each write runs setSharedMesh; the same holds
  // for SkinnedMeshRenderer below.
  r.Register<MeshFilter>("MeshFilter", "Component")
      .Property<Handle<Mesh>>("sharedMesh", [](const MeshFilter& f) { return Handle<Mesh>(f.sharedMesh()); },
                              [](MeshFilter& f, Handle<Mesh> m) { f.setSharedMesh(m.lock()); });
  r.Register<SkinnedMeshRenderer>("SkinnedMeshRenderer", "Renderer")
      .Field("rootBone", &SkinnedMeshRenderer::rootBone)
      .Field("updateWhenOffscreen", &SkinnedMeshRenderer::updateWhenOffscreen)
      .Property<Handle<Mesh>>("sharedMesh", [](const SkinnedMeshRenderer& s) { return Handle<Mesh>(s.sharedMesh()); },
                              [](SkinnedMeshRenderer& s, Handle<Mesh> m) { s.setSharedMesh(m.lock()); });
  r.RegisterEnum("PrimitiveType")
      .Entry("Sphere", 0).Entry("Capsule", 1).Entry("Cylinder", 2).Entry("Cube", 3).Entry("Plane", 4).Entry("Quad", 5);
  // Starts at 1 to match the FogMode enumerators in RenderSettings.h, so 0 stands for no fog mode.
  // Whether fog is on at all is the separate flag RenderSettings::fog.
  r.RegisterEnum("FogMode").Entry("Linear", 1).Entry("Exponential", 2).Entry("ExponentialSquared", 3);
}

void RegisterCameraRigTypes() {
  auto& r = TypeRegistry::Instance();
  r.Register<CinemachineVirtualCamera>("CinemachineVirtualCamera", "MonoBehaviour")
      .Field("Priority", &CinemachineVirtualCamera::Priority)
      .Field("Follow", &CinemachineVirtualCamera::Follow)
      .Field("LookAt", &CinemachineVirtualCamera::LookAt)
      .Field("fieldOfView", &CinemachineVirtualCamera::fieldOfView)
      .Field("orthographicSize", &CinemachineVirtualCamera::orthographicSize);
  r.Register<CinemachineTransposer>("CinemachineTransposer", "MonoBehaviour")
      .Field("m_FollowOffset", &CinemachineTransposer::m_FollowOffset);
  // The nested m_DefaultBlend struct is flattened into two properties, style and time, so each can
  // be set without replacing the other.
  r.Register<CinemachineBrain>("CinemachineBrain", "MonoBehaviour")
      .Property<int32_t>("m_DefaultBlendStyle",
                         [](const CinemachineBrain& b) { return static_cast<int32_t>(b.m_DefaultBlend.m_Style); },
                         [](CinemachineBrain& b, int32_t v) {
                           // Limits the number before the cast: 0 and 6 are accepted, -1 and 7
                           // raise. The error names the nested member m_Style, not the property
                           // m_DefaultBlendStyle.
                           if (v < 0 || v > 6) errors::ArgumentOutOfRange("m_Style");
                           b.m_DefaultBlend.m_Style = static_cast<CinemachineBlendDefinition::Style>(v);
                         })
      .Property<float>("m_DefaultBlendTime", [](const CinemachineBrain& b) { return b.m_DefaultBlend.m_Time; },
                       [](CinemachineBrain& b, float v) { b.m_DefaultBlend.m_Time = v; });
  // Writing destination calls SetDestination, so a value set by name takes the same path as a call
  // from C++; speed, stoppingDistance and isStopped are written straight to the members.
  r.Register<NavMeshAgent>("NavMeshAgent", "Behaviour")
      .Field("speed", &NavMeshAgent::speed)
      .Field("stoppingDistance", &NavMeshAgent::stoppingDistance)
      .Field("isStopped", &NavMeshAgent::isStopped)
      .Property<Vector3>("destination", [](const NavMeshAgent& a) { return a.destination(); },
                         [](NavMeshAgent& a, Vector3 d) { a.SetDestination(d); });
}

void RegisterTimelineTypes() {
  auto& r = TypeRegistry::Instance();
  // duration and state have no setter. state is a RawField because its getter builds an EnumValue,
  // which carries the enum name along with the number. Play gets a lambda that ignores its
  // arguments and declares 0 of them. m_ExposedReferences also supplies a callback that runs
  // ApplyExposedReferences, since the list entries alone do not pass their values on;
  // m_SceneBindings supplies none.
  r.Register<PlayableDirector>("PlayableDirector", "MonoBehaviour")
      .Field("playOnAwake", &PlayableDirector::playOnAwake)
      .Field("initialTime", &PlayableDirector::initialTime)
      .EnumField("extrapolationMode", "DirectorWrapMode", &PlayableDirector::extrapolationMode)
      .EnumField("timeUpdateMode", "DirectorUpdateMode", &PlayableDirector::timeUpdateMode)
      .Property<Handle<PlayableAsset>>("playableAsset",
                                       [](const PlayableDirector& d) { return Handle<PlayableAsset>(d.playableAsset()); },
                                       [](PlayableDirector& d, Handle<PlayableAsset> a) { d.setPlayableAsset(a.lock()); })
      .Property<double>("time", [](const PlayableDirector& d) { return d.time(); },
                        [](PlayableDirector& d, double t) { d.setTime(t); })
      .Property<double>("duration", [](const PlayableDirector& d) { return d.duration(); }, nullptr)
      .RawField("state", "PlayState",
                [](const PlayableDirector& d) { return Value(EnumValue{"PlayState", static_cast<int64_t>(d.state())}); },
                nullptr)
      .Method("Play", [](PlayableDirector& d, const Args&) { d.Play(); return Value(); }, 0)
      .Method("Pause", &PlayableDirector::Pause)
      .Method("Resume", &PlayableDirector::Resume)
      .Method("Stop", &PlayableDirector::Stop)
      .Method("Evaluate", &PlayableDirector::Evaluate)
      .RecordListField("m_ExposedReferences", "PlayableDirectorReference", &PlayableDirector::m_ExposedReferences,
                       [](PlayableDirector& d) { d.ApplyExposedReferences(); })
      .RecordListField("m_SceneBindings", "PlayableDirectorBinding", &PlayableDirector::m_SceneBindings);
  // Describes one element of m_ExposedReferences. The record name must equal the one given to
  // RecordListField above, as that string is the link between the list and its element type; the
  // same applies to PlayableDirectorBinding.
  r.Register<PlayableDirector::ReferenceEntry>("PlayableDirectorReference")
      .Field("name", &PlayableDirector::ReferenceEntry::name)
      .Field("value", &PlayableDirector::ReferenceEntry::value);
  r.Register<PlayableDirector::SceneBindingEntry>("PlayableDirectorBinding")
      .Field("track", &PlayableDirector::SceneBindingEntry::track)
      .Field("value", &PlayableDirector::SceneBindingEntry::value);
  r.Register<TrackAsset>("TrackAsset").Field("muted", &TrackAsset::muted);
  // Registered by name alone, with neither a parent nor fields.
  r.Register<TimelineAsset>("TimelineAsset");
  // The state getter casts the C++ value straight to a number under the name PlayState, so
  // reordering the C++ enumerators would change which entry is reported.
  r.RegisterEnum("PlayState").Entry("Paused", 0).Entry("Playing", 1).Entry("Delayed", 2);
  // Not interchangeable with WrapMode, although both have a Loop entry: it is 1 here and 2 there.
  r.RegisterEnum("DirectorWrapMode").Entry("Hold", 0).Entry("Loop", 1).Entry("None", 2);
  r.RegisterEnum("DirectorUpdateMode").Entry("DSPClock", 0).Entry("GameTime", 1).Entry("UnscaledGameTime", 2).Entry("Manual", 3);
}

}  // namespace

void RegisterRenderTypes() {
  auto& r = TypeRegistry::Instance();
  // All camera values go through accessors, so a value set by name gets the same handling as one
  // set from C++.
  r.Register<Camera>("Camera", "Behaviour")
      .Property<float>("fieldOfView", [](const Camera& c) { return c.fieldOfView(); },
                       [](Camera& c, float v) { c.setFieldOfView(v); })
      .Property<bool>("orthographic", [](const Camera& c) { return c.orthographic(); },
                      [](Camera& c, bool v) { c.setOrthographic(v); })
      .Property<float>("orthographicSize", [](const Camera& c) { return c.orthographicSize(); },
                       [](Camera& c, float v) { c.setOrthographicSize(v); })
      .Property<float>("nearClipPlane", [](const Camera& c) { return c.nearClipPlane(); },
                       [](Camera& c, float v) { c.setNearClipPlane(v); })
      .Property<float>("farClipPlane", [](const Camera& c) { return c.farClipPlane(); },
                       [](Camera& c, float v) { c.setFarClipPlane(v); })
      .Property<float>("depth", [](const Camera& c) { return c.depth(); }, [](Camera& c, float v) { c.setDepth(v); })
      .Property<int32_t>("cullingMask", [](const Camera& c) { return c.cullingMask(); },
                         [](Camera& c, int32_t v) { c.setCullingMask(v); })
      .Property<Color>("backgroundColor", [](const Camera& c) { return c.backgroundColor(); },
                       [](Camera& c, Color v) { c.setBackgroundColor(v); })
      .Property<int32_t>("clearFlags", [](const Camera& c) { return static_cast<int32_t>(c.clearFlags()); },
                         [](Camera& c, int32_t v) {
                           // The range starts at 1, not 0, in line with the CameraClearFlags
                           // entries below: 1 is Skybox, 4 is Nothing, and 0 or 5 raises before
                           // the cast.
                           if (v < 1 || v > 4) errors::ArgumentOutOfRange("clearFlags");
                           c.setClearFlags(static_cast<CameraClearFlags>(v));
                         });
  // Collider has pure virtual functions, so no plain Collider can exist; it is registered to give
  // the shapes a common parent and isTrigger. The reference matters: with a copy of info(), the
  // two assignments below would leave the registered entry unchanged.
  auto& collider = r.Register<Collider>("Collider", "Behaviour").Field("isTrigger", &Collider::isTrigger).info();
  // Both creation functions are cleared, one for plain objects and one for components, so neither
  // route is left for making the base type.
  collider.factory = nullptr;
  collider.componentFactory = nullptr;
  // isTrigger is not repeated for the shapes, as it is registered on the parent named here.
  r.Register<BoxCollider>("BoxCollider", "Collider").Field("center", &BoxCollider::center).Field("size", &BoxCollider::size);
  r.Register<SphereCollider>("SphereCollider", "Collider")
      .Field("center", &SphereCollider::center)
      .Field("radius", &SphereCollider::radius);
  // size is a Vector2 here, unlike the Vector3 of BoxCollider: its second number is the extent
  // along local z, so (10, 4) is 10 wide in x and 4 deep in z.
  r.Register<PlaneCollider>("PlaneCollider", "Collider")
      .Field("center", &PlaneCollider::center)
      .Field("size", &PlaneCollider::size);
  // The parent is Behaviour, as in the class itself, so a controller is not listed as a kind of
  // Collider and has no isTrigger. Only the capsule's shape is exposed; grounded state and
  // velocity result from Move and stay out.
  r.Register<CharacterController>("CharacterController", "Behaviour")
      .Field("center", &CharacterController::center)
      .Field("radius", &CharacterController::radius)
      .Field("height", &CharacterController::height);
  // Holds what all renderer kinds share, so the derived registrations list only their own fields.
  // Inside the sharedMaterial lambdas r is the renderer, hiding the registry reference of the same
  // name outside.
  auto& renderer = r.Register<Renderer>("Renderer", "Behaviour")
                       .Field("sortingOrder", &Renderer::sortingOrder)
                       .Field("sortingLayerName", &Renderer::sortingLayerName)
                       .Field("lightmapIndex", &Renderer::lightmapIndex)
                       .Property<Handle<Material>>(
                           "sharedMaterial", [](const Renderer& r) { return Handle<Material>(r.sharedMaterial()); },
                           [](Renderer& r, Handle<Material> m) { r.setSharedMaterial(m.lock()); })
                       .info();
  // As with Collider, the base entry keeps its fields but loses both ways of being created; the
  // derived types registered afterwards are not affected.
  renderer.factory = nullptr;
  renderer.componentFactory = nullptr;
  r.Register<MeshRenderer>("MeshRenderer", "Renderer");
  r.Register<SpriteRenderer>("SpriteRenderer", "Renderer")
      .Field("color", &SpriteRenderer::color)
      .Field("flipX", &SpriteRenderer::flipX)
      .Field("flipY", &SpriteRenderer::flipY);
  // The helpers run after Renderer is registered, so the particle, trail, line and skinned mesh
  // renderers name a parent that already has an entry.
  RegisterParticleTypes();
  RegisterTimelineTypes();
  RegisterAnimationTypes();
  RegisterMeshTypes();
  RegisterCameraRigTypes();
  r.RegisterEnum("CameraClearFlags").Entry("Skybox", 1).Entry("SolidColor", 2).Entry("Depth", 3).Entry("Nothing", 4);
  // The number 2 has no entry, so code that walks the formats must use the entries and not count
  // from 1 to 5.
  r.RegisterEnum("TextureFormat").Entry("Alpha8", 1).Entry("RGB24", 3).Entry("RGBA32", 4).Entry("ARGB32", 5);
  // ARGB32 is 0 here but 5 in TextureFormat, so a stored format number means nothing without the
  // name of its enum.
  r.RegisterEnum("RenderTextureFormat").Entry("ARGB32", 0).Entry("Depth", 1).Entry("ARGBHalf", 2).Entry("Default", 7).Entry("R8", 16);
  r.RegisterEnum("FilterMode").Entry("Point", 0).Entry("Bilinear", 1).Entry("Trilinear", 2);
}

// A render class that gains static state needs its reset called here, or values set by one test
// remain visible in the next. Types stay registered, since this function leaves the registry
// alone.
void ResetRenderForTests() {
  Camera::ResetForTests();
  Collider::ResetForTests();
  Shader::ResetForTests();
  RenderTexture::ResetForTests();
  Graphics::ResetForTests();
  Font::ResetForTests();
  LightmapSettings::ResetForTests();
  RenderSettings::ResetForTests();
  QualitySettings::ResetForTests();
  GL::ResetForTests();
  NavMesh::ResetForTests();
  CameraRender::ResetForTests();
}

}  // namespace engine
