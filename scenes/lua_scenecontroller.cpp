// Lua glue of the scene camera controller and of Global.sceneCtrl, where the scripts keep the
// active one. The variants are reached through these members: the virtual ones dispatch to
// the variant's overrides. Script functions may be passed as MouseEventCallBack (type, isUI,
// isStop; the type as its number) and MoveCallBack; nil clears the callback.
#include "core/Global.h"
#include "engine/lua/Binding.h"
#include "engine/luaglue/LuaDelegate.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/render/Camera.h"
#include "engine/value/ScriptError.h"
#include "scenes/CameraShake.h"
#include "scenes/SceneController.h"
#include "scenes/SceneControllerVariants.h"
#include "scenes/SceneInputManager.h"
#include "scenes/ScenesBindings.h"

namespace {

using engine::lua::ClassBuilder;
using engine::lua::LuaDelegate;
using engine::lua::LuaFunction;
using engine::lua::Results;
using engine::lua::StaticBuilder;
using Ctrl = SceneController;

// Adapts Lua values to the C++ signatures of the scene controller, its variants, the camera shake
// and the touch hit record. Small helpers convert script functions into native callbacks, check
// the camera's type and raise an error for properties that cannot be read; the registration
// function then uses them inside the member lambdas. Each lambda forwards to the live C++ object,
// and out-parameters come back to the script as results. The active controller is shared through a
// static property on Global.
SceneController::MoveCallBack MoveCb(const LuaFunction& fn, const char* what) {
  if (!fn.valid()) return nullptr;
  return LuaDelegate<>(fn, what);
}

SceneController::MouseEventCallBack EventCb(const LuaFunction& fn) {
  if (!fn.valid()) return nullptr;
  // The delegate takes the event type as int32_t because the scripts get the enum as its number.
  // The returned lambda captures the delegate by value, so the callback stays usable after this
  // function has returned.
  LuaDelegate<int32_t, bool, bool> d(fn, "SceneController.MouseEventCallBack");
  return [d](SceneController::MouseEvent type, bool isUI, bool isStop) { d(static_cast<int32_t>(type), isUI, isStop); };
}

// Scripts hand over the camera typed as a plain component, so the real type is checked here. A
// null passes through as null, while a component of another type is reported as an invalid cast
// instead of quietly becoming null.
std::shared_ptr<engine::Camera> AsCamera(const std::shared_ptr<engine::Component>& c) {
  if (!c) return nullptr;
  auto cam = std::dynamic_pointer_cast<engine::Camera>(c);
  if (!cam) errors::InvalidCast("SceneController.SetCamera: the first argument is not a Camera");
  return cam;
}

// The return type T exists only to give a getter the same value type as its setter; no value is
// ever returned. Reading CameraMoveSpeed, for example, fails with "SceneController.CameraMoveSpeed
// is write-only".
template <class T>
[[noreturn]] T WriteOnly(const char* member) {
  errors::InvalidOperation(std::string("SceneController.") + member + " is write-only");
}

void RegisterSceneController(engine::lua::LuaState& s) {
  // ForceCameraDistance and MoveTo are each registered twice under one name. The first pair
  // differs in argument count, the second in whether the first argument is a Vector3 or a number,
  // so keep those differences when changing a signature. Case matters too: cameraDistanceDelta is
  // a readable field, whereas CameraDistanceDelta is a write-only property that goes through
  // SetCameraDistanceDelta. CameraMoveSpeed differs from its write-only neighbours in storing
  // straight into the member.
  ClassBuilder<Ctrl>(s, "SceneController")
      .base<engine::Component>()
      .method("SetCamera",
              [](Ctrl& c, std::shared_ptr<engine::Component> camera, std::shared_ptr<engine::GameObject> collider,
                 LuaFunction callBack, float minDistance, float maxDistance, int32_t layerMask, float rayLength,
                 engine::Vector4 rect) {
                // The order of arguments is that of the C++ method. AsCamera and EventCb do the
                // conversion here, so SetCamera receives a real camera pointer and either a
                // working callback or an empty one.
                c.SetCamera(AsCamera(camera), std::move(collider), EventCb(callBack), minDistance, maxDistance, layerMask,
                            rayLength, rect);
              })
      .method("ResetRect", [](Ctrl& c, engine::Vector4 r) { c.ResetRect(r); })
      .method("SetCameraDistance", [](Ctrl& c, float d, bool isTouch) { c.SetCameraDistance(d, isTouch); })
      .method("ForceCameraDistance", [](Ctrl& c, float d) { c.ForceCameraDistance(d); })
      // The out-parameter form: the previous distance and point come back as results (the
      // two placeholders a caller passes for them are ignored).
      .method("ForceCameraDistance",
              [](Ctrl& c, float d, Value, Value) {
                // The controller writes the previous state into these two locals by reference, and
                // the script reads it as old, oldPos = ctrl:ForceCameraDistance(d, nil, nil).
                float old = 0;
                engine::Vector3 oldPos;
                c.ForceCameraDistance(d, old, oldPos);
                return Results(old, oldPos);
              })
      .method("SetCameraPosition", [](Ctrl& c, bool isMove) { c.SetCameraPosition(isMove); })
      .method("SetRotation", [](Ctrl& c) { c.SetRotation(); })
      .method("GetIgnoreYPos", [](Ctrl& c, engine::Vector3 p) {
        // The parameter is a by-value copy that the controller changes in place. A script
        // therefore has to use the returned vector; the one it passed in is not what this call
        // writes to.
        c.GetIgnoreYPos(p);
        return p;
      })
      .method("MoveTo", [](Ctrl& c, engine::Vector3 position, LuaFunction cb,
                           float speed) { c.MoveTo(position, MoveCb(cb, "SceneController.MoveTo"), speed); })
      .method("MoveTo", [](Ctrl& c, float distance, LuaFunction cb,
                           float speed) { c.MoveTo(distance, MoveCb(cb, "SceneController.MoveTo"), speed); })
      .method("StopMove", [](Ctrl& c, bool force) { c.StopMove(force); })
      .method("IsTouch", [](const Ctrl& c, float timeout) { return c.IsTouch(timeout); })
      .method("GetScale", [](Ctrl& c) { return c.GetScale(); })
      .method("Dispose", [](Ctrl& c) { c.Dispose(); })
      .method("StartShake", [](Ctrl& c, float positionOffset, float distanceOffset, int32_t speed, int32_t number,
                               float reduce) { c.StartShake(positionOffset, distanceOffset, speed, number, reduce); })
      .field("isOperate", &Ctrl::isOperate)
      .field("isCanMove", &Ctrl::isCanMove)
      .field("isScale", &Ctrl::isScale)
      .field("isLimitRect", &Ctrl::isLimitRect)
      .field("cameraDistanceDelta", &Ctrl::cameraDistanceDelta)
      .field("isMoveDistance", &Ctrl::isMoveDistance)
      .property("Point", [](const Ctrl& c) { return c.Point(); }, [](Ctrl& c, engine::Vector3 p) { c.SetPoint(p); })
      .property("MultiTouch", [](const Ctrl& c) { return c.MultiTouch(); }, [](Ctrl& c, bool v) { c.SetMultiTouch(v); })
      .property("CameraDistance", [](Ctrl& c) { return c.CameraDistance(); })
      .property("IsMoveDistance", [](const Ctrl& c) { return c.IsMoveDistance(); })
      .property("CameraRotation", [](const Ctrl& c) { return c.CameraRotation(); })
      .property("CameraTransform", [](const Ctrl& c) { return c.cameraTf; })
      .property("MCamera", [](const Ctrl& c) { return std::static_pointer_cast<engine::Component>(c.mCamera); })
      .property("CameraDistanceSpeed", [](const Ctrl&) { return WriteOnly<float>("CameraDistanceSpeed"); },
                [](Ctrl& c, float v) { c.SetCameraDistanceSpeed(v); })
      .property("CameraDistanceDelta", [](const Ctrl&) { return WriteOnly<float>("CameraDistanceDelta"); },
                [](Ctrl& c, float v) { c.SetCameraDistanceDelta(v); })
      .property("CameraMoveSpeed", [](const Ctrl&) { return WriteOnly<float>("CameraMoveSpeed"); },
                [](Ctrl& c, float v) { c.cameraMoveSpeed = v; })
      .property("CameraSpringBackDistance", [](const Ctrl&) { return WriteOnly<float>("CameraSpringBackDistance"); },
                [](Ctrl& c, float v) { c.SetCameraSpringBackDistance(v); });

  // The variants have no members of their own for the scripts.
  ClassBuilder<SceneControllerIn2dMode>(s, "SceneControllerIn2dMode").base<Ctrl>();
  // The base link gives the variant the whole member list registered above, so a member added to
  // SceneController's list needs no second entry here.
  ClassBuilder<SceneControllerInOrthographicMode>(s, "SceneControllerInOrthographicMode").base<Ctrl>();

  // The three fields are bound as plain members with no check on the values. CameraVariantsTest
  // sets them before calling Trigger and shows what the interval does: 3 jumps on frames 0, 3, 6
  // and 9 of the shake, while 0 jumps on the first frame alone.
  ClassBuilder<CameraShake>(s, "CameraShake")
      .base<engine::Component>()
      .method("Trigger", [](CameraShake& c) { c.Trigger(); })
      .method("Stop", [](CameraShake& c) { c.Stop(); })
      .method("UpdateShake", [](CameraShake& c) { c.UpdateShake(); })
      .field("range", &CameraShake::range)
      .field("shakeTime", &CameraShake::shakeTime)
      .field("shakeInterval", &CameraShake::shakeInterval);

  // The hit record of a scene touch (LuaMain.OnClickDown / OnClickMove / OnClickUp).
  ClassBuilder<SceneHit>(s, "RaycastHit")
      .base<engine::Object>()
      .property("point", [](const SceneHit& h) { return h.hit.point; })
      .property("normal", [](const SceneHit& h) { return h.hit.normal; })
      .property("distance", [](const SceneHit& h) { return h.hit.distance; })
      .property("collider", [](const SceneHit& h) { return std::static_pointer_cast<engine::Component>(h.hit.collider); })
      .property("transform", [](const SceneHit& h) { return h.hit.transform(); })
      .property("gameObject", [](const SceneHit& h) { return h.hit.gameObject(); });

  // Global holds a shared pointer, so assigning a controller keeps its C++ object in memory and
  // releases Global's share of the former one. A stored pointer does not prove that the engine
  // object still exists: CameraViewTest destroys a controller while it is set here.
  StaticBuilder(s, "Global")
      .property("sceneCtrl", [] { return Global::sceneCtrl; },
                [](std::shared_ptr<SceneController> c) { Global::sceneCtrl = std::move(c); });
}

}  // namespace

// The registration function has internal linkage, so this is the one symbol through which
// AddScenesBindings can reach it.
void AddSceneControllerBindings(engine::lua::BindingSets& sets) { sets.Add("SceneController", RegisterSceneController); }
