#pragma once
// GameUtils, scene half: positions between the scene, the screen and the 2D interface,
// transform resets, direction quantisation, camera corners and ray casts, interface row
// layout, shader re-binding, the army placeholder material, unit shadows, the day/night
// lightmap weight, the network type and the full clean-up.
//
// A missing object where no rule is given raises NullReferenceException (a destroyed one
// MissingReferenceException); operations documented with a missing-object check do nothing.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/GameUtils.h"
#include "engine/math/Math.h"

namespace engine {
class Camera;
class GameObject;
class Material;
class Object;
class Shader;
class Sprite;
class Transform;
class UISprite;
class UITexture;
struct RaycastHit;
}  // namespace engine

namespace GameUtils {

// What these helpers need from the view manager, the effects and the resource registry.
// Their owners register real ones at start-up; the defaults answer as when the service is
// absent (no interface camera, shaders from the engine only, no pools, no sprites).
struct SceneServices {
  // UIManager.UICamera; null while there is none.
  std::function<std::shared_ptr<engine::Camera>()> uiCamera;
  // ShaderMgr.Find: the shader of the name, or null after logging "###shader not find <name>".
  std::function<std::shared_ptr<engine::Shader>(const std::string&)> findShader;
  // PoolManager.Clear.
  std::function<void()> clearPools;
  // ResourceManager.GetSprite(package, name); null when absent.
  std::function<std::shared_ptr<engine::Sprite>(const std::string&, const std::string&)> getSprite;
  // A built-in resource by path; null when absent.
  std::function<std::shared_ptr<engine::Object>(const std::string&)> loadBuiltin;
  // A debug line for `seconds` (seen only in an editor; nothing by default).
  std::function<void(const engine::Vector3&, const engine::Vector3&, const engine::Color&, float)> drawLine;
};
void SetSceneServices(SceneServices services);  // unset members keep their defaults
const SceneServices& GetSceneServices();
void ResetSceneServicesForTests();

// ---- positions --------------------------------------------------------------------------
engine::Vector3 World2UIPosition(const engine::Vector3& position);
engine::Vector3 World2UIPositionForPos(int32_t x, int32_t y, int32_t z);
engine::Vector3 UI2WorldPosition(const engine::Vector3& position);
engine::Vector3 ScreenToNGUILocalPosition(const engine::Vector3& position);
void SetPosition(const std::shared_ptr<engine::Transform>& transform, float x, float y, float z);
void SetLocalPosX(const std::shared_ptr<engine::Transform>& transform, float value);
void SetLocalPosY(const std::shared_ptr<engine::Transform>& transform, float value);
void SetLocalPosZ(const std::shared_ptr<engine::Transform>& transform, float value);
void Reset(const std::shared_ptr<engine::Transform>& transform);
void Reset(const std::shared_ptr<engine::Transform>& transform, const std::shared_ptr<engine::Transform>& parent);
void ResetUIModel(const std::shared_ptr<engine::GameObject>& model, const std::shared_ptr<engine::Transform>& modelParent);

// ---- interface rows ------------------------------------------------------------------------
void SetLabelAnchor(const std::shared_ptr<engine::Transform>& Tf1, const std::shared_ptr<engine::Transform>& Tf2,
                    int32_t space, int32_t rightOffset);
void SetUIAnchor(const std::shared_ptr<engine::Transform>& Tf1, const std::shared_ptr<engine::Transform>& Tf2,
                 const std::shared_ptr<engine::Transform>& Tf3, int32_t space, int32_t rightOffset);

// ---- directions ------------------------------------------------------------------------------
float GetAngle(const engine::Vector3& p0, const engine::Vector3& p1);
float GetAngle(const engine::Vector2& p0, const engine::Vector2& p1);
int32_t GetDirection(const engine::Vector3& p0, const engine::Vector3& p1, int32_t dirNum, bool isFlip);
// Sprite direction number; negative means "mirror horizontally". DivideByZeroException for
// dirNum 0, OverflowException for an angle that is not a finite number in range.
int32_t GetDirection(float angle, int32_t dirNum, bool isFlip);
engine::Quaternion GetEffectRotation(int32_t direction);

// ---- cameras and rays ---------------------------------------------------------------------------
// Writes elements 0..3: viewport corners (0,1), (1,1), (0,0), (1,0) at `distance`.
void GetCameraViewPoint(std::vector<engine::Vector3>& points, const std::shared_ptr<engine::Camera>& camera,
                        float distance);
void GetCameraViewPoint(engine::Vector3& point, const std::shared_ptr<engine::Camera>& camera, int32_t px, int32_t py,
                        float distance);
// As above, then a ray from the camera's position with the direction of `point` itself,
// length 1000, on `layerMark`; a hit moves `point` to the hit point.
void GetCameraViewPointAtCollider(engine::Vector3& point, const std::shared_ptr<engine::Camera>& camera, int32_t px,
                                  int32_t py, float distance, int32_t layerMark);
bool GetClickInfo(const std::shared_ptr<engine::Camera>& camera, const engine::Vector3& mousePosition,
                  engine::RaycastHit& hitInfo, float distance, int32_t layerMask);
bool GetClickPosition(const std::shared_ptr<engine::Camera>& camera, const engine::Vector3& mousePosition,
                      engine::Vector3& position, const std::string& collider, float distance, int32_t layerMask);
// The angle between the camera's forward axis and the direction to the target is below the
// camera's full vertical field of view.
bool IsInCamera(const std::shared_ptr<engine::Transform>& target, const std::shared_ptr<engine::Camera>& camera);
engine::Vector3 GetBezier2Pos(const engine::Vector3& p0, const engine::Vector3& p1, const engine::Vector3& p2, float t);
void DrawRing(const engine::Vector3& center, float radius, float time, const engine::Color& color);

// ---- rendering helpers ----------------------------------------------------------------------
void ResetShader(const std::shared_ptr<engine::GameObject>& obj, const std::string& shaderName, bool useSharedMaterial);
// shaderName nullopt: each material gets its own shader looked up again by name.
void ResetShader_ForLightingMap(const std::shared_ptr<engine::GameObject>& obj, const std::optional<std::string>& shaderName,
                                bool useSharedMaterial);
void ResetUITextureMaterialShader(const std::shared_ptr<engine::UITexture>& texture);
void ResetUISpriteMaterialShader(const std::shared_ptr<engine::UISprite>& sprite, const std::string& matPath);
void SetArmyPlaceHolderShow(const std::shared_ptr<engine::GameObject>& obj, const engine::Color& colorData);
void SetDayNightLightWight(const std::shared_ptr<engine::GameObject>& root, float value);

// ---- unit shadows ---------------------------------------------------------------------------------
std::vector<std::string> GetRoleName(const std::string& name);
void GetIdleShadowResName(const std::string& roleName, std::string& shadowName, std::string& shadowPackName);
void GetDeadShadowResName(const std::string& roleName, std::string& shadowName, std::string& shadowPackName);
void SetIdleShadow(const std::shared_ptr<engine::Transform>& transform, const std::string& roleName,
                   const std::string& shadowName, const std::string& shadowPackName);
void SetDeadShadow(const std::shared_ptr<engine::Transform>& transform, const std::string& roleName,
                   const std::string& shadowName, const std::string& shadowPackName);

// ---- device state and clean-up --------------------------------------------------------------------
bool IsWifi();
bool IsData();
// With clearAll: particles, pools and sounds are cleared, in that order.
void GC(bool clearAll);

}  // namespace GameUtils
