#pragma once
// Modal: the tutorial guide mask on the UI layer Guide. It lets touches reach only the
// highlighted target (the collider placed over it runs the guide's action); a touch anywhere
// else ("Background") darkens the screen around the target with a spotlight that closes in
// from 3 times the target's half size to 1 over 0.38 s (a 0.02 s timer of 19 periods plus its
// immediate call). The mask material reads "_Rect" (the clear area over the screen size) and
// "_MaxAlpha".
//
// The screen is the device width + 2 by the device's real height (Global::deviceRealyHeight)
// + 2. Targets the engine destroyed are skipped.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/math/Math.h"
#include "engine/object/GameObject.h"
#include "engine/widgets/UICamera.h"

namespace engine {
class BoxCollider;
class TweenAlpha;
class UITexture;
class UIWidget;
}  // namespace engine

class Modal {
 public:
  using ClickHandler = engine::UIEventListener::VoidDelegate;
  static constexpr float kInset = 3;
  static constexpr float kStartSize = 3;
  static constexpr float kTimerPeriod = 0.02f;
  static constexpr int32_t kTimerCount = 19;

  // root: the mask's template instance with the children "BottomLeft/ModalBg",
  // "BottomLeft/Collider", "BottomLeft/WarningSprite" and "Background".
  Modal(const std::shared_ptr<engine::GameObject>& root, ClickHandler callBack);
  ~Modal();
  Modal(const Modal&) = delete;
  Modal& operator=(const Modal&) = delete;

  engine::Handle<engine::GameObject> mGameObject;
  engine::Handle<engine::Transform> mTransform;
  engine::Handle<engine::GameObject> modalObj;
  engine::Handle<engine::UITexture> modalBg;
  engine::Handle<engine::Transform> colliderTf;
  engine::Handle<engine::UIWidget> collider;
  engine::Handle<engine::BoxCollider> colliderBox;
  engine::Handle<engine::GameObject> warningSpr;
  engine::Handle<engine::TweenAlpha> tweenAlpha;
  int32_t screenWidth = 0;
  int32_t screenHeight = 0;
  float x = 0, y = 0, width = 0, height = 0;
  int32_t timeId = -1;
  float rectSize = kStartSize;
  engine::Handle<engine::GameObject> targetObj;
  bool isUI = false;
  engine::Vector3 position;

  bool isShowRect() const { return isShowRect_; }
  void SetRect(const std::shared_ptr<engine::GameObject>& obj, bool isUI);
  void SetRect(bool isClick, bool isMask);
  void UpdatePos();
  void SetWarning();
  void Clear();
  void Dispose();

 private:
  engine::Vector3 TargetPosition() const;
  void ComputeRect();
  void SetRectWithSize();
  void StartSpotlight();
  void SetScreenSizes();
  void SetMaterial(const engine::Vector4& rect, float maxAlpha);
  bool isShowRect_ = false;
};
