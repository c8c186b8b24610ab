// GameUtils, scene half.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/DotNetFormat.h"
#include "core/GameUtilsScene.h"
#include "core/Global.h"
#include "core/Services.h"
#include "engine/object/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Physics.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Screen.h"
#include "engine/widgets/UISprite.h"
#include "engine/widgets/UITexture.h"
#include "engine/widgets/UIWidget.h"

namespace GameUtils {
namespace {

using engine::Vector3;

// Every member gets a callable stand-by, so callers invoke them without testing for empty
// functions. Results can still be null: the default interface camera is null and makes UICamera
// raise, and a failed shader look-up is logged here once for all callers.
SceneServices Defaults() {
  SceneServices s;
  s.uiCamera = [] { return std::shared_ptr<engine::Camera>(); };
  s.findShader = [](const std::string& name) {
    auto shader = engine::Shader::Find(name);
    if (!shader) engine::Debug::LogError("###shader not find " + name);
    return shader;
  };
  s.clearPools = [] {};
  s.getSprite = [](const std::string&, const std::string&) { return std::shared_ptr<engine::Sprite>(); };
  s.loadBuiltin = [](const std::string&) { return std::shared_ptr<engine::Object>(); };
  s.drawLine = [](const Vector3&, const Vector3&, const engine::Color&, float) {};
  return s;
}

// Built from the defaults on first use, so the helpers work before SetSceneServices has been
// called.
SceneServices& Current() {
  static SceneServices s = Defaults();
  return s;
}

// Guards an argument and hands it back so that the call can be chained. The result refers to the
// argument itself and must not be kept longer than it.
template <class T>
const std::shared_ptr<T>& Need(const std::shared_ptr<T>& p) {
  if (!p) errors::NullReference();
  p->CheckAlive();
  return p;
}

std::shared_ptr<engine::Camera> MainCamera() {
  // The cast turns an object of another type into null, so that case raises the same error as no
  // camera at all.
  auto cam = std::dynamic_pointer_cast<engine::Camera>(Global::MainCamera());
  if (!cam) errors::NullReference("The main camera is missing.");
  return cam;
}

std::shared_ptr<engine::Camera> UICamera() {
  auto cam = Current().uiCamera();
  if (!cam) errors::NullReference("The interface camera is missing.");
  return cam;
}

int32_t WidgetWidth(const std::shared_ptr<engine::Transform>& tf) {
  // A missing widget raises an error naming the transform; treating it as width 0 would silently
  // misplace the row.
  auto w = Need(tf)->GetComponent<engine::UIWidget>();
  if (!w) errors::NullReference("The transform '" + tf->gameObject()->name() + "' has no widget.");
  return w->width();
}

void SetLocalX(const std::shared_ptr<engine::Transform>& tf, int32_t x) {
  Vector3 p = tf->localPosition();
  p.x = static_cast<float>(x);
  tf->setLocalPosition(p);
}

// A shader that is not found leaves the material as it is (the look-up has logged it; the
// engine's materials cannot hold a null shader).
void Assign(const std::shared_ptr<engine::Material>& m, const std::string& shaderName) {
  if (auto shader = Current().findShader(shaderName)) m->setShader(shader);
}

// Looks the shader up again under the name the material already has, which swaps in whatever the
// current look-up returns for it. Materials that are null or have no shader are skipped.
void Rebind(const std::shared_ptr<engine::Material>& m) {
  if (!m || !m->shader()) return;
  Assign(m, m->shader()->name());
}

int32_t Layer(const char* name) {
  const int layer = engine::LayerMask::NameToLayer(name);
  // The engine reports an unknown name as a negative number, which must not reach setLayer.
  if (layer < 0) errors::Argument(std::string("There is no layer named '") + name + "'.");
  return layer;
}

}  // namespace

void SetSceneServices(SceneServices s) {
  // Starts from the defaults, not from the services in use, so a member left empty falls back to
  // its default. Setting only drawLine and later only uiCamera therefore loses the first drawLine.
  SceneServices d = Defaults();
  if (s.uiCamera) d.uiCamera = std::move(s.uiCamera);
  if (s.findShader) d.findShader = std::move(s.findShader);
  if (s.clearPools) d.clearPools = std::move(s.clearPools);
  if (s.getSprite) d.getSprite = std::move(s.getSprite);
  if (s.loadBuiltin) d.loadBuiltin = std::move(s.loadBuiltin);
  if (s.drawLine) d.drawLine = std::move(s.drawLine);
  Current() = std::move(d);
}

// The reference is to the live set, so later replacements show through it.
const SceneServices& GetSceneServices() { return Current(); }
void ResetSceneServicesForTests() { Current() = Defaults(); }

// ---- positions ------------------------------------------------------------------------------

Vector3 World2UIPosition(const Vector3& position) {
  // Goes from world to screen with the main camera, then from screen to interface space with the
  // other one. The z carried along is a depth seen from the main camera, so it is replaced by 0 at
  // the end.
  const Vector3 screen = MainCamera()->WorldToScreenPoint(position);
  Vector3 ui = UICamera()->ScreenToWorldPoint(screen);
  ui.z = 0;
  return ui;
}

Vector3 World2UIPositionForPos(int32_t x, int32_t y, int32_t z) {
  return World2UIPosition(Vector3(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)));
}

Vector3 UI2WorldPosition(const Vector3& position) {
  // The reverse trip keeps z: the depth measured by the interface camera decides how far from the
  // main camera the result lies.
  const Vector3 screen = UICamera()->WorldToScreenPoint(position);
  return MainCamera()->ScreenToWorldPoint(screen);
}

Vector3 ScreenToNGUILocalPosition(const Vector3& position) {
  const Vector3 screen = UICamera()->WorldToScreenPoint(position);
  // Moves the origin from the screen corner to its centre: on a 1280 by 720 screen the point (640,
  // 360) becomes (0, 0). Units stay screen pixels and z is left as it is.
  return screen - Vector3(static_cast<float>(engine::Screen::width() / 2), static_cast<float>(engine::Screen::height() / 2), 0);
}

void SetPosition(const std::shared_ptr<engine::Transform>& transform, float x, float y, float z) {
  Need(transform)->setPosition(Vector3(x, y, z));
}

void SetLocalPosX(const std::shared_ptr<engine::Transform>& transform, float value) {
  // The whole vector is read and written back so that the other two coordinates survive. Unlike
  // Reset, these setters raise on a null transform.
  Vector3 p = Need(transform)->localPosition();
  p.x = value;
  transform->setLocalPosition(p);
}
void SetLocalPosY(const std::shared_ptr<engine::Transform>& transform, float value) {
  Vector3 p = Need(transform)->localPosition();
  p.y = value;
  transform->setLocalPosition(p);
}
void SetLocalPosZ(const std::shared_ptr<engine::Transform>& transform, float value) {
  Vector3 p = Need(transform)->localPosition();
  p.z = value;
  transform->setLocalPosition(p);
}

void Reset(const std::shared_ptr<engine::Transform>& transform) {
  // A null or destroyed transform is ignored here, so callers get no sign that nothing happened.
  if (!transform || transform->destroyed()) return;
  transform->setLocalPosition(Vector3::zero());
  transform->setLocalRotation(engine::Quaternion::identity());
  transform->setLocalScale(Vector3::one());
}

void Reset(const std::shared_ptr<engine::Transform>& transform, const std::shared_ptr<engine::Transform>& parent) {
  if (!transform || transform->destroyed()) return;
  // Parenting comes first because the reset values are local: they must be applied relative to the
  // new parent, and they overwrite whatever the move left behind.
  transform->setParent(parent);
  Reset(transform);
}

void ResetUIModel(const std::shared_ptr<engine::GameObject>& model, const std::shared_ptr<engine::Transform>& modelParent) {
  auto tf = Need(model)->transform();
  // Saved before the move, because Reset sets the rotation to identity and the model has to keep
  // its own facing.
  const engine::Quaternion rotation = tf->localRotation();
  Reset(tf, modelParent);
  tf->setLocalRotation(rotation);
  model->setLayer(5);
  // The world position is only meaningful once the model sits at its new parent's origin, so it is
  // read after Reset and then mapped by the view service.
  const Vector3 p = tf->position();
  tf->setPosition(Services::View().GetPerspectCameraPos(p.x, p.y, p.z));
  // Inactive children are not listed and keep their layer. The list is complete before the loop
  // starts, so hiding an object does not remove its children from it; they still get the layer.
  for (const auto& t : model->GetComponentsInChildren<engine::Transform>(false)) {
    auto go = t->gameObject();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    if (go->name().rfind("Eft_", 0) == 0) go->SetActive(false);
    else go->setLayer(5);
  }
}

// ---- interface rows ------------------------------------------------------------------------------

void SetLabelAnchor(const std::shared_ptr<engine::Transform>& Tf1, const std::shared_ptr<engine::Transform>& Tf2,
                    int32_t space, int32_t rightOffset) {
  if (!Tf1 || !Tf2 || Tf1->destroyed() || Tf2->destroyed()) return;
  // Both widths are read before anything moves, so a missing widget raises with the row untouched.
  // The sums use 64 bits to avoid wrapping before the conversion.
  const int64_t w1 = WidgetWidth(Tf1), w2 = WidgetWidth(Tf2);
  // Centres the pair around rightOffset, taking x as a left edge. Widths 100 and 60 with space 10
  // and offset 0 give half of 170, so x1 is -85, the second starts at 25 and the row ends at 85.
  const int64_t x1 = rightOffset - ((space + w1 + w2) >> 1);
  SetLocalX(Tf1, checked::ToInt32(static_cast<double>(x1)));
  SetLocalX(Tf2, checked::ToInt32(static_cast<double>(x1 + w1 + space)));
}

void SetUIAnchor(const std::shared_ptr<engine::Transform>& Tf1, const std::shared_ptr<engine::Transform>& Tf2,
                 const std::shared_ptr<engine::Transform>& Tf3, int32_t space, int32_t rightOffset) {
  if (!Tf1 || !Tf2 || !Tf3 || Tf1->destroyed() || Tf2->destroyed() || Tf3->destroyed()) return;
  const int64_t w1 = WidgetWidth(Tf1), w2 = WidgetWidth(Tf2), w3 = WidgetWidth(Tf3);
  // The same centring with two gaps; space is widened before doubling so the product cannot
  // overflow. Widths 100, 60 and 40 with space 10 total 220, giving -110, 0 and 70, and a right
  // end at 110.
  const int64_t x1 = rightOffset - ((w1 + 2 * static_cast<int64_t>(space) + w2 + w3) >> 1);
  const int64_t x2 = x1 + w1 + space;
  const int64_t x3 = x2 + w2 + space;
  SetLocalX(Tf1, checked::ToInt32(static_cast<double>(x1)));
  SetLocalX(Tf2, checked::ToInt32(static_cast<double>(x2)));
  SetLocalX(Tf3, checked::ToInt32(static_cast<double>(x3)));
}

// ---- directions ------------------------------------------------------------------------------------

float GetAngle(const Vector3& p0, const Vector3& p1) {
  // Direction from p1 to p0 on the ground plane, in degrees from -180 to 180; height is ignored. A
  // p0 five units along z from p1 gives 90, and equal points give 0. The factor converts radians
  // to degrees.
  const Vector3 d = p0 - p1;
  return std::atan2(d.z, d.x) * 57.29578f;
}

// The flat variant measures with y where the 3D one uses z.
float GetAngle(const engine::Vector2& p0, const engine::Vector2& p1) {
  const engine::Vector2 d = p0 - p1;
  return std::atan2(d.y, d.x) * 57.29578f;
}

int32_t GetDirection(const Vector3& p0, const Vector3& p1, int32_t dirNum, bool isFlip) {
  return GetDirection(GetAngle(p0, p1), dirNum, isFlip);
}

int32_t GetDirection(float angle, int32_t dirNum, bool isFlip) {
  // Tested up front because the floating-point division below would give infinity instead of an
  // error.
  if (dirNum == 0) errors::DivideByZero();
  const float step = 360.0f / static_cast<float>(dirNum);
  // Picks the nearest sector, with ties going to the even one: for 8 directions the step is 45, so
  // 22.5 lands in sector 0 and 67.5 in sector 2.
  int64_t a = DotNetFormat::RoundHalfEven(static_cast<double>(angle / step));
  // Wraps negative sectors round the circle: with 8 directions -90 gives -2, then 6. Both 180 and
  // -180 end in sector 4.
  if (a < 0) a = std::llabs(dirNum + a);
  struct Entry {
    int32_t plain, flip;
  };
  // Indexed by sector, counted from the positive first axis. A negative flip entry is the plain
  // number of the direction mirrored left to right: in k8 sector 3 (135 degrees) has -6 because
  // sector 1 (45 degrees) is 6. Keep both columns in step when changing a table.
  static constexpr Entry k4[] = {{7, 7}, {1, 1}, {3, -7}, {5, 5}};
  static constexpr Entry k8[] = {{7, 7}, {6, 6}, {5, 5}, {4, -6}, {3, -7}, {2, -8}, {1, 1}, {8, 8}};
  static constexpr Entry k16[] = {{13, 13}, {12, 12}, {11, 11}, {10, 10}, {9, 9},   {8, -10}, {7, -11}, {6, -12},
                                  {5, -13}, {4, -14}, {3, -15}, {2, -16}, {1, 1},   {16, 16}, {15, 15}, {14, 14}};
  const Entry* table = dirNum == 4 ? k4 : dirNum == 8 ? k8 : dirNum == 16 ? k16 : nullptr;
  // Direction counts without a table, and sectors outside it, fall through to the bare sector
  // number: 6 directions at 120 degrees return 2, and an angle of 360 with 8 directions returns 8.
  if (table && a >= 0 && a < dirNum) return isFlip ? table[a].flip : table[a].plain;
  return checked::ToInt32(static_cast<double>(a));
}

engine::Quaternion GetEffectRotation(int32_t direction) {
  // One direction step is 45 degrees about the vertical axis, so direction 2 gives 90.
  return engine::Quaternion::Euler(0, 45.0f * static_cast<float>(direction), 0);
}

// ---- cameras and rays --------------------------------------------------------------------------------

void GetCameraViewPoint(std::vector<Vector3>& points, const std::shared_ptr<engine::Camera>& camera, float distance) {
  Need(camera);
  // The vector is filled in place and never grown, so the caller must size it to at least four;
  // further elements are left alone.
  if (points.size() < 4) errors::IndexOutOfRange();
  // The order is top left, top right, bottom left, bottom right, at the given distance from the
  // camera.
  points[0] = camera->ViewportToWorldPoint(Vector3(0, 1, distance));
  points[1] = camera->ViewportToWorldPoint(Vector3(1, 1, distance));
  points[2] = camera->ViewportToWorldPoint(Vector3(0, 0, distance));
  points[3] = camera->ViewportToWorldPoint(Vector3(1, 0, distance));
}

void GetCameraViewPoint(Vector3& point, const std::shared_ptr<engine::Camera>& camera, int32_t px, int32_t py,
                        float distance) {
  // px and py are viewport units, not pixels: 0 and 1 are opposite edges of the view, and larger
  // values lie outside it.
  point = Need(camera)->ViewportToWorldPoint(Vector3(static_cast<float>(px), static_cast<float>(py), distance));
}

void GetCameraViewPointAtCollider(Vector3& point, const std::shared_ptr<engine::Camera>& camera, int32_t px, int32_t py,
                                  float distance, int32_t layerMark) {
  GetCameraViewPoint(point, camera, px, py, distance);
  // The world point itself is the ray direction, as the callers have always had it.
  const engine::Ray ray(camera->transform()->position(), point);
  engine::RaycastHit hit;
  // Only a hit within 1000 units replaces the point; on a miss the viewport point computed above
  // stays as the result.
  if (engine::Physics::Raycast(ray, &hit, 1000.0f, layerMark)) point = hit.point;
}

bool GetClickInfo(const std::shared_ptr<engine::Camera>& camera, const Vector3& mousePosition, engine::RaycastHit& hitInfo,
                  float distance, int32_t layerMask) {
  const engine::Ray ray = Need(camera)->ScreenPointToRay(mousePosition);
  // Cleared before the cast so that a miss cannot leave data from an earlier click in the caller's
  // variable.
  hitInfo = engine::RaycastHit{};
  return engine::Physics::Raycast(ray, &hitInfo, distance, layerMask);
}

bool GetClickPosition(const std::shared_ptr<engine::Camera>& camera, const Vector3& mousePosition, Vector3& position,
                      const std::string& collider, float distance, int32_t layerMask) {
  engine::RaycastHit hit;
  // Only the hit the ray reports is compared by name, so a matching collider hidden behind another
  // one does not count.
  if (GetClickInfo(camera, mousePosition, hit, distance, layerMask) && hit.collider &&
      hit.collider->gameObject()->name() == collider) {
    position = hit.point;
    return true;
  }
  // Zero is also a possible hit point, so callers must test the returned flag and not the
  // position.
  position = Vector3::zero();
  return false;
}

bool IsInCamera(const std::shared_ptr<engine::Transform>& target, const std::shared_ptr<engine::Camera>& camera) {
  auto camTf = Need(camera)->transform();
  // Only the angle off the camera's forward axis is judged; distance and objects in between play
  // no part.
  const Vector3 to = Need(target)->position() - camTf->position();
  const Vector3 fwd = camTf->forward();
  const float denom = std::sqrt(to.sqrMagnitude() * fwd.sqrMagnitude());
  // The engine's angle of a zero vector is 0.
  float angle = 0;
  if (denom >= 1e-15f) {
    // Rounding can push the cosine slightly past 1, where acos gives NaN and the comparison below
    // would be false; the clamp prevents that.
    const float c = std::clamp(Vector3::Dot(to, fwd) / denom, -1.0f, 1.0f);
    angle = std::acos(c) * engine::kRad2Deg;
  }
  return angle < camera->fieldOfView();
}

Vector3 GetBezier2Pos(const Vector3& p0, const Vector3& p1, const Vector3& p2, float t) {
  // The three weights add up to 1: at t 0.5 they are 0.25, 0.5 and 0.25. The curve starts at p0
  // and ends at p2, and p1 only pulls it. t is not clamped, so values outside 0 to 1 run past the
  // ends.
  const float u = 1 - t;
  return p0 * (u * u) + p1 * (2 * t * u) + p2 * (t * t);
}

void DrawRing(const Vector3& center, float radius, float time, const engine::Color& color) {
  // Larger rings get more segments, with a floor of 20 that also keeps the divisor above zero:
  // radius 5 gives 20 and radius 30 gives 60.
  const int32_t n = std::max(20, checked::ToInt32(static_cast<double>(2.0f * radius)));
  auto at = [&](int32_t k) {
    const double a = 2.0 * 3.14159265358979323846 * k / n;
    return center + Vector3(radius * static_cast<float>(std::cos(a)), 0, radius * static_cast<float>(std::sin(a)));
  };
  // The last segment ends at k equal to n, a full turn, which closes the ring.
  for (int32_t k = 0; k < n; ++k) Current().drawLine(at(k), at(k + 1), color, time);
}

// ---- rendering helpers ---------------------------------------------------------------------------------

void ResetShader(const std::shared_ptr<engine::GameObject>&, const std::string&, bool) {}

void ResetShader_ForLightingMap(const std::shared_ptr<engine::GameObject>& obj, const std::optional<std::string>& shaderName,
                                bool useSharedMaterial) {
  if (!obj || obj->destroyed()) return;
  for (const auto& r : obj->GetComponentsInChildren<engine::Renderer>(true)) {
    // Shared materials are changed for every object that uses them; the other choice works on the
    // renderer's own set.
    const auto mats = useSharedMaterial ? r->sharedMaterials() : r->materials();
    for (const auto& m : mats) {
      if (!m) continue;
      // No name at all means looking each material's current shader up again, which differs from
      // passing a name.
      if (shaderName) Assign(m, *shaderName);
      else Rebind(m);
    }
  }
}

// The texture itself must exist, but one without a material is accepted, since Rebind ignores
// null.
void ResetUITextureMaterialShader(const std::shared_ptr<engine::UITexture>& texture) { Rebind(Need(texture)->material()); }

void ResetUISpriteMaterialShader(const std::shared_ptr<engine::UISprite>& sprite, const std::string&) {
  Rebind(Need(sprite)->material());
}

void SetArmyPlaceHolderShow(const std::shared_ptr<engine::GameObject>& obj, const engine::Color& colorData) {
  Need(obj);
  auto shader = Current().findShader("Unlit/Color");
  if (!shader) return;  // logged by the look-up; nothing to show the placeholder with
  // One material serves every renderer below the object, so changing its colour later would
  // recolour them all.
  auto material = std::make_shared<engine::Material>(shader);
  material->SetColor("_Color", colorData);
  // Resolved before the loop, so an unknown layer raises before any renderer is touched.
  const int32_t army = Layer("Army");
  for (const auto& r : obj->GetComponentsInChildren<engine::Renderer>(true)) {
    r->gameObject()->setLayer(army);
    // The number of slots is kept and each is filled with the same material: a renderer with three
    // slots gets three references to it.
    const size_t slots = r->sharedMaterials().size();
    r->setSharedMaterials(std::vector<std::shared_ptr<engine::Material>>(slots, material));
  }
}

void SetDayNightLightWight(const std::shared_ptr<engine::GameObject>& root, float value) {
  // A missing root is logged together with the value and does not raise.
  if (!root || root->destroyed()) {
    LogError("SetDayNightLightWight NULL" + DotNetFormat::ToString(value));
    return;
  }
  for (const auto& r : root->GetComponentsInChildren<engine::Renderer>(false)) {
    // Writes to the shared material, so other objects using it change too, and inactive renderers
    // below the root are not visited.
    auto m = r->sharedMaterial();
    if (!m || !m->shader()) continue;
    const std::string& name = m->shader()->name();
    // Restricted to these two shaders; materials with others are left alone.
    if (name == "Custom/TextureWithAnotherLightMap" || name == "Custom/HollowIOutTexture") m->SetFloat("_lightMapWight", value);
  }
}

// ---- unit shadows -----------------------------------------------------------------------------------------

std::vector<std::string> GetRoleName(const std::string& name) {
  std::string clean = name;
  // Removes every occurrence, seven characters each, and searches from the start again so that one
  // formed by joining the remains is found too.
  for (size_t at; (at = clean.find("(Clone)")) != std::string::npos;) clean.erase(at, 7);
  std::vector<std::string> parts;
  size_t start = 0;
  // Runs one step past the text so that its end closes the last part. "a_b(Clone)" gives "a" and
  // "b", "a__b" keeps an empty middle part, and an empty name gives one empty part, so the result
  // is never empty.
  for (size_t i = 0; i <= clean.size(); ++i) {
    if (i == clean.size() || clean[i] == '_') {
      parts.push_back(clean.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

void GetIdleShadowResName(const std::string&, std::string&, std::string&) {}
void GetDeadShadowResName(const std::string&, std::string&, std::string&) {}

void SetIdleShadow(const std::shared_ptr<engine::Transform>& transform, const std::string&, const std::string& shadowName,
                   const std::string& shadowPackName) {
  auto child = Need(transform)->Find("Tex_Shadow");
  if (!child) return;
  auto renderer = child->GetComponent<engine::SpriteRenderer>();
  // The name "0" counts as no shadow, just like an empty one; the renderer then keeps its present
  // sprite.
  if (!renderer || shadowName.empty() || shadowName == "0" || shadowPackName.empty()) return;
  // The look-up may return null, as the default service does, and the null is passed on to the
  // renderer.
  renderer->setSprite(Current().getSprite(shadowPackName, shadowName));
  renderer->setSharedMaterial(std::dynamic_pointer_cast<engine::Material>(Current().loadBuiltin("Materials/Mat_CustomSprite")));
  // Done last, so if the layer is not defined the error comes after the sprite and material have
  // been set.
  child->gameObject()->setLayer(Layer("Shadow"));
}

void SetDeadShadow(const std::shared_ptr<engine::Transform>&, const std::string&, const std::string&, const std::string&) {}

// ---- device state and clean-up --------------------------------------------------------------------------------

bool IsWifi() {
  return engine::Application::internetReachability() == engine::NetworkReachability::ReachableViaLocalAreaNetwork;
}

bool IsData() {
  // Also false when offline, so a false result here does not imply Wi-Fi.
  return engine::Application::internetReachability() == engine::NetworkReachability::ReachableViaCarrierDataNetwork;
}

void GC(bool clearAll) {
  // Without clearAll the call changes nothing. With it, particles go first, then the pools, then
  // the sounds.
  if (clearAll) {
    Services::Effects().ClearParticles();
    Current().clearPools();
    Services::Effects().ClearSounds();
  }
  // The collection of the managed heap has no counterpart here: memory is freed as owners let go.
}

}  // namespace GameUtils
