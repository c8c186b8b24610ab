/*
 * Small components that adjust one object's widget or transform. Those working on a widget look it
 * up in Awake and hold it by handle, so they do nothing once it is gone. The two followers
 * recompute their position in each LateUpdate, and can convert a world point through the main
 * camera into the UI camera's space. TextureReduce is driven from outside: SetTexture supplies the
 * scale that SetRect and SetCircle then use.
 */
#include "ui/widgets2/PlacementComponents.h"

#include <algorithm>
#include <cmath>

#include "core/GameUtils.h"
#include "core/Global.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/runtime/Coroutine.h"
#include "engine/value/ScriptError.h"
#include "engine/widgets/UILabel.h"
#include "engine/widgets/UITexture.h"
#include "ui/UIManager.h"

using namespace engine;

// ---- UILabel_Refresh ---------------------------------------------------------------------------

namespace {
// The handle is a by-value parameter, so it lives in the coroutine across the wait. It is locked
// only afterwards because the label may be destroyed in between.
Routine RefreshNextFrame(Handle<UILabel> label) {
  co_await WaitForFrame{};
  if (auto l = label.lock()) {
    l->MarkAsChanged();
    l->Invalidate(false);
  }
}
}  // namespace

void UILabel_Refresh::Awake() { m_uiLabel = gameObject()->GetComponent<UILabel>(); }

void UILabel_Refresh::OnEnable() { StartCoroutine(RefreshNextFrame(m_uiLabel)); }

// ---- AdaptiveScreen ----------------------------------------------------------------------------

void AdaptiveScreen::Awake() {
  widget = gameObject()->GetComponent<UIWidget>();
  // The original size is read once, before Adaptive overwrites it. Later calls scale from these
  // values, so repeated enabling does not compound the ratio.
  if (auto w = widget.lock()) {
    sourceWdith = w->width();
    sourceHeight = w->height();
  }
  Adaptive();
}

void AdaptiveScreen::Start() { Adaptive(); }
void AdaptiveScreen::OnEnable() { Adaptive(); }

void AdaptiveScreen::Adaptive() {
  auto wd = widget.lock();
  if (!wd) return;
  const float w = static_cast<float>(Global::deviceWidth) / static_cast<float>(Global::designWidth);
  const float h = static_cast<float>(Global::deviceHeight) / static_cast<float>(Global::designHeight);
  // The larger ratio makes the widget cover the screen on both axes. A 1280x720 design on a
  // 1920x1200 device gives 1.5 and about 1.67, so a width of 100 becomes 167.
  float ratio = std::max(w, h);
  if (aspec == UIWidget::AspectRatioSource::BasedOnWidth) ratio = w;
  if (aspec == UIWidget::AspectRatioSource::BasedOnHeight) ratio = h;
  const float nw = std::ceil(ratio * static_cast<float>(sourceWdith));
  const float nh = std::ceil(ratio * static_cast<float>(sourceHeight));
  // A design size of 0 makes the ratio infinite or NaN, which must not reach the integer
  // conversion.
  if (!std::isfinite(nw) || !std::isfinite(nh)) {
    GameUtils::LogError("AdaptiveScreen: the screen ratio is not a number (design size " +
                        std::to_string(Global::designWidth) + "x" + std::to_string(Global::designHeight) + ")");
    return;
  }
  wd->SetDimensions(checked::ToInt32(nw), checked::ToInt32(nh));
}

// ---- FollowPosition ----------------------------------------------------------------------------

namespace {
// World point -> main camera screen -> UI camera world, on the plane z = 0.
Vector3 ThroughCameras(const Vector3& p, const std::shared_ptr<Camera>& main, const std::shared_ptr<Camera>& ui) {
  if (!main || !ui) errors::NullReference();
  const Vector3 screen = main->WorldToScreenPoint(p);
  const Vector3 w = ui->ScreenToWorldPoint(screen);
  return {w.x, w.y, 0};
}
}  // namespace

void FollowPosition::Awake() { mTransform = transform(); }

// The offset applies only to a live target; the fixed position is used as it stands.
Vector3 FollowPosition::Point() const {
  if (auto t = target.lock()) return t->position() + offset;
  return position;
}

void FollowPosition::SetUIPosition() {
  auto me = mTransform.lock();
  if (!me) return;
  // A UI target already shares the UI's world space, so no camera conversion is needed and z is
  // kept.
  mPos = Point();
  me->setPosition(mPos);
}

void FollowPosition::SetPosition() {
  auto me = mTransform.lock();
  if (!me) return;
  auto main = std::dynamic_pointer_cast<Camera>(Global::MainCamera());
  mPos = ThroughCameras(Point(), main, UIManager::UICamera());
  me->setPosition(mPos);
}

void FollowPosition::LateUpdate() {
  if (targetIsUI) {
    SetUIPosition();
  } else {
    SetPosition();
  }
}

void UIFollowPosition::Awake() { mTransform = transform(); }

void UIFollowPosition::SetPosition() {
  auto t = target.lock();
  auto me = mTransform.lock();
  // Without a live target the object stays where it was last placed.
  if (!t || !me) return;
  std::shared_ptr<Camera> ui;
  if (auto go = GameObject::Find("UI Root/Camera")) ui = go->GetComponent<Camera>();
  mPos = ThroughCameras(t->position() + offset, Camera::main(), ui);
  me->setPosition(mPos);
}

void UIFollowPosition::LateUpdate() { SetPosition(); }

// ---- TextureReduce -----------------------------------------------------------------------------

void TextureReduce::Awake() { uiTexture = gameObject()->GetComponent<UITexture>(); }

void TextureReduce::Resize(int32_t width, int32_t height) {
  if (auto t = uiTexture.lock()) t->SetDimensions(width, height);
}

void TextureReduce::SetTexture(const std::string&, const std::string& package, const std::string& texName,
                               const std::shared_ptr<Texture>& texture, float s) {
  packageName = package;
  textureName = texName;
  textureScale = s;
  // Restores the working scale, which SetCircle changes.
  scale = s;
  if (auto t = uiTexture.lock()) t->setMainTexture(texture);
}

void TextureReduce::SetRect(int32_t width, int32_t height, float startX, float startY, float rectWidth,
                            float rectHeight) {
  // Checked before Resize, so a missing material leaves the widget's size unchanged.
  if (!material) errors::NullReference("TextureReduce.SetRect: the template sets no material");
  Resize(width, height);
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  // Passes the rectangle's two corners as fractions of the full size: start (50, 25) and size
  // 100x50 in a 200x100 texture give 0.25, 0.25, 0.75, 0.75.
  material->SetVector("_Rect", Vector4(startX / w, startY / h, (startX + rectWidth) / w, (startY + rectHeight) / h));
  transform()->setLocalScale({scale, scale, scale});
}

void TextureReduce::SetSquare(int32_t width, int32_t height, float, float, float) {
  Resize(width, height);
  transform()->setLocalScale({0.4f, 0.38f, 1});
  transform()->setLocalPosition({1, 1, 1});
}

void TextureReduce::SetCircle(int32_t width, int32_t height, float, float, float radius) {
  Resize(width, height);
  // Divides by the radius as a share of the width: scale 1, radius 50 and width 100 give 2. The
  // result stays in the field while the transform gets scale 1.
  scale = scale / (radius / static_cast<float>(width));
  transform()->setLocalScale({1, 1, 1});
  transform()->setLocalPosition({0, 0, 0});
}

// Forgets the names and textureScale only; the displayed texture and the working scale remain.
void TextureReduce::Clear() {
  textureScale = 0;
  packageName.clear();
  textureName.clear();
}
