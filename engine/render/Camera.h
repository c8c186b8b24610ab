#pragma once
// Cameras: perspective or orthographic projection of the world onto the screen (nothing is
// drawn headless; the maths is real so that conversions and rays mean something).
//
// Conventions: a camera looks along its transform's forward (+Z), up is its transform's up;
// screen pixels have their origin at the bottom left of the screen, viewport coordinates run
// 0..1 across the camera's viewport rectangle. The z of a screen or viewport point is the
// distance in world units in front of the camera, measured along its forward axis.
//
// Degenerate cameras (a viewport of zero pixels, a field of view or orthographic size of 0,
// a perspective camera with near == far) cannot project: the conversions then return the documented neutral result,
// Vector3::zero(), and ScreenPointToRay a ray from the camera along its forward axis.
// `isDegenerate()` tells which case applies.
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Math.h"
#include "engine/object/Component.h"

namespace engine {

enum class CameraClearFlags : int { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };

class Camera : public Behaviour {
 public:
  std::string typeName() const override { return "Camera"; }

  // Field of view in degrees (vertical); the setter keeps it in [0, 179].
  float fieldOfView() const { return fieldOfView_; }
  void setFieldOfView(float deg);
  bool orthographic() const { return orthographic_; }
  void setOrthographic(bool o) { orthographic_ = o; }
  // Half the vertical view size in world units; negative values are stored as given (the
  // view is mirrored), 0 is degenerate.
  float orthographicSize() const { return orthographicSize_; }
  void setOrthographicSize(float s) { orthographicSize_ = s; }
  float nearClipPlane() const { return near_; }
  void setNearClipPlane(float v) { near_ = v; }
  float farClipPlane() const { return far_; }
  void setFarClipPlane(float v) { far_ = v; }
  // Width / height of the pixel rectangle unless set explicitly (ResetAspect goes back).
  float aspect() const;
  void setAspect(float a) { aspect_ = a; aspectSet_ = true; }
  void ResetAspect() { aspectSet_ = false; }
  // Viewport rectangle in normalised screen coordinates (default 0, 0, 1, 1).
  Rect rect() const { return rect_; }
  void setRect(const Rect& r) { rect_ = r; }
  // The viewport rectangle in screen pixels.
  Rect pixelRect() const;
  int pixelWidth() const;
  int pixelHeight() const;
  float depth() const { return depth_; }
  void setDepth(float d) { depth_ = d; }
  int cullingMask() const { return cullingMask_; }
  void setCullingMask(int m) { cullingMask_ = m; }
  CameraClearFlags clearFlags() const { return clearFlags_; }
  void setClearFlags(CameraClearFlags f) { clearFlags_ = f; }
  Color backgroundColor() const { return background_; }
  void setBackgroundColor(const Color& c) { background_ = c; }
  // Render target (null: the screen). A render texture target receives the camera's drawn
  // image at the end of every frame (CameraRender.h).
  std::shared_ptr<Object> targetTexture() const { return target_.lock(); }
  void setTargetTexture(const std::shared_ptr<Object>& t);
  // Renders the camera once now into its render texture target (nothing without one).
  void Render();

  bool isDegenerate() const;

  // Conversions (see the top of this file).
  Vector3 WorldToScreenPoint(const Vector3& world) const;
  Vector3 WorldToViewportPoint(const Vector3& world) const;
  Vector3 ScreenToWorldPoint(const Vector3& screen) const;
  Vector3 ViewportToWorldPoint(const Vector3& viewport) const;
  Vector3 ScreenToViewportPoint(const Vector3& screen) const;
  Vector3 ViewportToScreenPoint(const Vector3& viewport) const;
  // A ray from the near plane through the point (perspective: away from the camera position;
  // orthographic: along the forward axis).
  Ray ScreenPointToRay(const Vector3& screen) const;
  Ray ViewportPointToRay(const Vector3& viewport) const;

  // Enabled cameras on active objects, in creation order.
  static std::vector<std::shared_ptr<Camera>> allCameras();
  // The same into `out` (cleared first, its storage reused), for callers that list the
  // cameras every frame; returns their number.
  static int GetAllCameras(std::vector<std::shared_ptr<Camera>>& out);
  static int allCamerasCount() { return static_cast<int>(allCameras().size()); }
  // The first enabled camera tagged "MainCamera", or null.
  static std::shared_ptr<Camera> main();

  static void ResetForTests();

 protected:
  void OnAttached() override;

 private:
  // Camera-space point (x right, y up, z forward) from a viewport point.
  Vector3 ViewportToCamera(const Vector3& viewport) const;
  float fieldOfView_ = 60.0f;
  bool orthographic_ = false;
  float orthographicSize_ = 5.0f;
  float near_ = 0.3f;
  float far_ = 1000.0f;
  float aspect_ = 1.0f;
  bool aspectSet_ = false;
  Rect rect_{0, 0, 1, 1};
  float depth_ = 0.0f;
  int cullingMask_ = -1;
  CameraClearFlags clearFlags_ = CameraClearFlags::Skybox;
  Color background_{0.19215687f, 0.3019608f, 0.4745098f, 0.0f};
  std::weak_ptr<Object> target_;
};

}  // namespace engine
