#pragma once
// Small components other parts put on UI objects:
//   UILabel_Refresh     rebuilds its label one frame after every enable
//   AdaptiveScreen      scales its widget by the ratio of device size to design size
//   FollowPosition      keeps the object over a world point (target + offset, or a fixed one)
//   UIFollowPosition    the same through the engine's main camera and "UI Root/Camera"
//   TextureReduce       shows a part of a texture through its material's "_Rect"
#include <cstdint>
#include <memory>
#include <string>

#include "engine/math/Math.h"
#include "engine/object/Component.h"
#include "engine/object/GameObject.h"
#include "engine/widgets/UIWidget.h"

namespace engine {
class Material;
class Texture;
class UILabel;
class UITexture;
}  // namespace engine

class UILabel_Refresh : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "UILabel_Refresh"; }
  engine::Handle<engine::UILabel> m_uiLabel;
  void Awake() override;
  void OnEnable() override;
};

class AdaptiveScreen : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "AdaptiveScreen"; }
  // 0: the larger ratio, 1: width, 2: height.
  engine::UIWidget::AspectRatioSource aspec = engine::UIWidget::AspectRatioSource::Free;
  engine::Handle<engine::UIWidget> widget;
  int32_t sourceWdith = 0;
  int32_t sourceHeight = 0;
  // Widget size := ceil(ratio * recorded size). A zero design size (a ratio that is not
  // finite) logs an error and changes nothing.
  void Adaptive();
  void Awake() override;
  void Start() override;
  void OnEnable() override;
};

class FollowPosition : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "FollowPosition"; }
  engine::Vector3 position;  // used when there is no target
  engine::Handle<engine::Transform> target;
  engine::Vector3 offset;
  bool targetIsUI = false;
  engine::Handle<engine::Transform> mTransform;
  engine::Vector3 mPos;
  // The world point through the game's main camera and the UI camera to (x, y, 0).
  // NullReferenceException when either camera is missing.
  void SetPosition();
  // World position := the point itself (a UI target).
  void SetUIPosition();
  void Awake() override;
  void LateUpdate() override;

 private:
  engine::Vector3 Point() const;
};

class UIFollowPosition : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "UIFollowPosition"; }
  engine::Handle<engine::Transform> target;
  engine::Vector3 offset;
  engine::Handle<engine::Transform> mTransform;
  engine::Vector3 mPos;
  // Nothing without a target; NullReferenceException without either camera.
  void SetPosition();
  void Awake() override;
  void LateUpdate() override;
};

class TextureReduce : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "TextureReduce"; }
  std::string packageName;
  std::string textureName;
  float textureScale = 0;
  float scale = 0;
  engine::Handle<engine::UITexture> uiTexture;
  std::shared_ptr<engine::Material> material;

  void SetTexture(const std::string& shaderName, const std::string& package, const std::string& texName,
                  const std::shared_ptr<engine::Texture>& texture, float s);
  void SetRect(int32_t width, int32_t height, float startX, float startY, float rectWidth, float rectHeight);
  void SetSquare(int32_t width, int32_t height, float centerX, float centerY, float radius);
  void SetCircle(int32_t width, int32_t height, float centerX, float centerY, float radius);
  void Clear();
  void Awake() override;

 private:
  void Resize(int32_t width, int32_t height);
};
