/*
 * Places a click collider over a guide target and drives a mask material that leaves a clear area
 * around it. SetRect with an object measures the target and keeps the mask hidden until a
 * Background touch starts the spotlight timer, whose ticks redraw the clear area. The other
 * SetRect covers the screen or frees it without a target. UpdatePos follows a moving target and
 * has to be called repeatedly. Clear hides the mask for reuse, while Dispose destroys it.
 */
#include "ui/guide/Modal.h"

#include <cmath>

#include "core/GameUtils.h"
#include "core/GameUtilsScene.h"
#include "core/Global.h"
#include "core/TimerManager.h"
#include "engine/object/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Physics.h"
#include "engine/value/ScriptError.h"
#include "engine/widgets/UITexture.h"
#include "engine/widgets/UITweener.h"
#include "engine/widgets/UIWidget.h"
#include "ui/UIManager.h"

namespace {

// Gives null for a missing path, which lets callers treat the template's children as optional.
std::shared_ptr<engine::GameObject> Child(const std::shared_ptr<engine::Transform>& root, const std::string& path) {
  auto tf = root->Find(path);
  return tf ? tf->gameObject() : nullptr;
}

void SetActive(const engine::Handle<engine::GameObject>& h, bool active) {
  if (auto go = h.lock()) go->SetActive(active);
}

}  // namespace

Modal::Modal(const std::shared_ptr<engine::GameObject>& root, ClickHandler callBack) {
  // The root is the one object that must exist; a missing child merely leaves its handle empty and
  // its feature idle.
  if (!root || root->destroyed()) errors::ArgumentNull("mGameObject");
  timeId = -1;
  rectSize = kStartSize;
  position = engine::Vector3{};
  mGameObject = root;
  mTransform = root->transform();
  UIManager::Instance().AddChild(root->transform(), UILayer::Guide);
  auto tf = root->transform();
  if (auto bg = Child(tf, "BottomLeft/ModalBg")) {
    modalObj = bg;
    if (auto t = bg->GetComponent<engine::UITexture>()) modalBg = t;
  }
  if (auto c = Child(tf, "BottomLeft/Collider")) {
    colliderTf = c->transform();
    if (auto w = c->GetComponent<engine::UIWidget>()) collider = w;
    if (auto b = c->GetComponent<engine::BoxCollider>()) colliderBox = b;
    // The caller's handler is moved into the listener, so it runs only if the template has this
    // child.
    engine::UIEventListener::Get(c)->onClick = std::move(callBack);
  }
  if (auto w = Child(tf, "BottomLeft/WarningSprite")) {
    warningSpr = w;
    if (auto a = w->GetComponent<engine::TweenAlpha>()) tweenAlpha = a;
  }
  SetActive(modalObj, false);
  SetActive(warningSpr, false);
  if (auto bg = Child(tf, "Background")) {
    // The lambda holds a bare pointer to this mask, so both the destructor and Dispose have to
    // clear it.
    engine::UIEventListener::Get(bg)->onClick = [this](const std::shared_ptr<engine::GameObject>&) { StartSpotlight(); };
  }
  screenWidth = Global::deviceWidth + 2;
  screenHeight = Global::deviceRealyHeight + 2;
  isShowRect_ = false;
}

Modal::~Modal() {
  // The timer's callback also captures this mask and must not outlive it.
  TimerManager::Instance().RemoveRef(timeId);
  // The Background listener points at this mask: drop it with the mask.
  if (auto root = mTransform.lock()) {
    if (auto bg = Child(root, "Background")) {
      if (auto l = bg->GetComponent<engine::UIEventListener>()) l->onClick = nullptr;
    }
  }
}

void Modal::SetScreenSizes() {
  if (auto bg = modalBg.lock()) bg->SetDimensions(screenWidth, screenHeight);
  if (auto w = warningSpr.lock()) {
    if (auto widget = w->GetComponent<engine::UIWidget>()) widget->SetDimensions(screenWidth, screenHeight);
  }
}

void Modal::SetMaterial(const engine::Vector4& rect, float maxAlpha) {
  auto bg = modalBg.lock();
  if (!bg) return;
  auto m = bg->material();
  if (!m) return;
  m->SetVector("_Rect", rect);
  m->SetFloat("_MaxAlpha", maxAlpha);
}

// Gives the target's place in the mask's units: an interface object's world position is used
// directly, a scene object's is first converted to the interface, then the screen point is
// multiplied by the camera's orthographic size. A screen point of (400, 300) with size 1.5 becomes
// (600, 450).
engine::Vector3 Modal::TargetPosition() const {
  auto obj = targetObj.lock();
  // With the target gone, the last known position is returned, so UpdatePos sees no movement and
  // keeps the old rectangle.
  if (!obj) return position;
  const auto& services = GameUtils::GetSceneServices();
  auto cam = services.uiCamera ? services.uiCamera() : nullptr;
  if (!cam) errors::NullReference("The interface camera is missing.");
  const engine::Vector3 world =
      isUI ? obj->transform()->position() : GameUtils::World2UIPosition(obj->transform()->position());
  return cam->WorldToScreenPoint(world) * cam->orthographicSize();
}

// Turns position into the bottom-left corner and size of the target, then shrinks it by kInset on
// each side. A centred 200 by 100 widget at (500, 300) has its corner at (400, 250) and yields x
// 403, y 253, width 194 and height 94.
void Modal::ComputeRect() {
  float a = position.x, b = position.y, w = 0, h = 0;
  auto obj = targetObj.lock();
  if (isUI) {
    auto widget = obj ? obj->GetComponent<engine::UIWidget>() : nullptr;
    auto box = obj ? obj->GetComponent<engine::BoxCollider>() : nullptr;
    if (widget) {
      w = static_cast<float>(widget->width());
      h = static_cast<float>(widget->height());
      // TopLeft moves down by the full height and Center by half of each side; with other pivots
      // position itself serves as the corner.
      if (widget->pivot() == engine::UIWidget::Pivot::TopLeft) {
        b -= h;
      } else if (widget->pivot() == engine::UIWidget::Pivot::Center) {
        a -= w / 2;
        b -= h / 2;
      }
    } else if (box) {
      a -= box->size.x / 2;
      b -= box->size.y / 2;
      w = box->size.x;
      h = box->size.y;
    } else {
      GameUtils::LogError("No Obj!");
    }
  } else {
    // A scene target is not measured: it gets a fixed 150 by 100 area, and 75 and 50 are the
    // halves that centre it.
    w = 150;
    h = 100;
    a -= 75;
    b -= 50;
  }
  x = a + kInset;
  y = b + kInset;
  width = w - 2 * kInset;
  height = h - 2 * kInset;
  // Rounding up keeps a fractional size fully covered, as 93.2 becomes 94.
  const int32_t cw = checked::ToInt32(std::ceil(width));
  const int32_t ch = checked::ToInt32(std::ceil(height));
  if (auto c = collider.lock()) c->SetDimensions(cw, ch);
  if (auto box = colliderBox.lock()) {
    box->size = {static_cast<float>(cw), static_cast<float>(ch), box->size.z};
    // The collider object sits at the bottom-left corner, so its box is centred half a size up and
    // to the right.
    box->center = {static_cast<float>(cw) / 2, static_cast<float>(ch) / 2, 0};
  }
  if (auto tf = colliderTf.lock()) tf->setLocalPosition({x, y, 0});
}

void Modal::SetRect(const std::shared_ptr<engine::GameObject>& obj, bool isUI_) {
  SetScreenSizes();
  targetObj = obj;
  isUI = isUI_;
  // ComputeRect reads isUI, targetObj and position, so all three are set before it runs.
  position = TargetPosition();
  ComputeRect();
  SetActive(modalObj, false);
  SetActive(mGameObject, true);
  isShowRect_ = true;
}

void Modal::SetRect(bool isClick, bool isMask) {
  SetActive(modalObj, isMask);
  // The sizes must be set before the background's width and height are read below for the
  // collider.
  SetScreenSizes();
  // An empty clear rectangle darkens the whole screen.
  SetMaterial({0, 0, 0, 0}, 0.7f);
  auto bg = modalBg.lock();
  // With isClick the collider spans the full mask and any touch on it runs the guide's action;
  // otherwise it shrinks to nothing.
  const int32_t w = isClick && bg ? bg->width() : 0;
  const int32_t h = isClick && bg ? bg->height() : 0;
  if (auto c = collider.lock()) c->SetDimensions(w, h);
  if (auto box = colliderBox.lock()) {
    box->size = {static_cast<float>(w), static_cast<float>(h), box->size.z};
    box->center = {static_cast<float>(w) / 2, static_cast<float>(h) / 2, 0};
  }
  if (auto tf = colliderTf.lock()) tf->setLocalPosition({0, 0, 0});
  SetActive(mGameObject, true);
  // This turns off StartSpotlight and UpdatePos, which both need a measured target.
  isShowRect_ = false;
}

void Modal::StartSpotlight() {
  if (!isShowRect_) return;
  auto& timers = TimerManager::Instance();
  // A second touch restarts the effect from kStartSize instead of letting two timers shrink the
  // same rectSize.
  timers.RemoveRef(timeId);
  rectSize = kStartSize;
  timers.Add(
      timeId,
      [this](int32_t n) {
        // With n at 1, twenty calls of 0.1 take the size from 3 down to 1.
        rectSize -= 0.1f * static_cast<float>(n);
        SetRectWithSize();
      },
      kTimerPeriod, kTimerCount, true);
  SetActive(modalObj, true);
}

void Modal::SetRectWithSize() {
  const float cx = x + width / 2, cy = y + height / 2;
  const float sw = static_cast<float>(screenWidth), sh = static_cast<float>(screenHeight);
  SetActive(modalObj, false);
  // The corners lie width and height times rectSize away from the centre, divided by the screen
  // size. For centre (500, 300), size 194 by 94, rectSize 1 and a 1000 by 600 screen, they are
  // about (0.306, 0.343) and (0.694, 0.657).
  SetMaterial({(cx - width * rectSize) / sw, (cy - height * rectSize) / sh, (cx + width * rectSize) / sw,
               (cy + height * rectSize) / sh},
              0.5f);
  SetActive(modalObj, true);
}

void Modal::UpdatePos() {
  if (!isShowRect_ || !targetObj) return;
  const engine::Vector3 p = TargetPosition();
  // An unmoved target costs no new layout.
  if (p == position) return;
  position = p;
  ComputeRect();
  auto m = modalObj.lock();
  // The mask is redrawn only while it is showing; otherwise the next spotlight picks up the new
  // rectangle.
  if (m && m->activeSelf()) SetRectWithSize();
}

void Modal::SetWarning() {
  SetActive(warningSpr, true);
  if (auto a = tweenAlpha.lock()) {
    // Rewinding lets each warning play from its start, even when the last one has finished.
    a->ResetToBeginning();
    a->PlayForward();
  }
}

void Modal::Clear() {
  SetActive(mGameObject, false);
  SetActive(warningSpr, false);
  isShowRect_ = false;
  TimerManager::Instance().RemoveRef(timeId);
}

void Modal::Dispose() {
  TimerManager::Instance().RemoveRef(timeId);
  auto root = mGameObject.lock();
  modalObj.reset();
  modalBg.reset();
  colliderTf.reset();
  collider.reset();
  colliderBox.reset();
  warningSpr.reset();
  tweenAlpha.reset();
  targetObj.reset();
  isShowRect_ = false;
  if (root) {
    if (auto bg = Child(root->transform(), "Background")) {
      // The listener is dropped before the object goes, and with mTransform reset below the
      // destructor finds no root to visit again.
      if (auto l = bg->GetComponent<engine::UIEventListener>()) l->onClick = nullptr;
    }
    UIManager::Instance().RemoveChild(root->transform());
    engine::Object::DestroyImmediate(root);
  }
  mGameObject.reset();
  mTransform.reset();
}
