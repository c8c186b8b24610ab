/*
 * Finds, destroys, copies and creates objects in the engine's scene tree. Lookups return null when
 * nothing matches, while a null starting object raises an error. The blocker is built from the
 * same pieces: a component lookup by name first, then NewUiObject, which also serves the header's
 * AddUi template.
 */
#include "core/GameObjectUtil.h"

#include "core/UnityUtil.h"
#include "engine/canvas/CanvasUI.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/widgets/UICamera.h"

namespace Framework::Util {
namespace {

// Tests the node before its children and finishes one branch before the next. With children A and
// X, where A also holds an X, the X under A is returned, not the direct child.
GameObjectUtil::TransformPtr DepthFirst(const GameObjectUtil::TransformPtr& node, const std::string& name) {
  if (node->gameObject()->name() == name) return node;
  for (int i = 0; i < node->childCount(); ++i) {
    if (auto found = DepthFirst(node->GetChild(i), name)) return found;
  }
  return nullptr;
}

}  // namespace

GameObjectUtil::TransformPtr GameObjectUtil::FindChild(const TransformPtr& parent, const std::string& objName) {
  if (!parent) errors::NullReference();
  if (objName.find('/') != std::string::npos) return parent->Find(objName);
  return DepthFirst(parent, objName);
}

GameObjectUtil::GameObjectPtr GameObjectUtil::FindChild(const GameObjectPtr& root, const std::string& objName) {
  if (!root) errors::NullReference();
  auto tf = FindChild(root->transform(), objName);
  return tf ? tf->gameObject() : nullptr;
}

void GameObjectUtil::DestroyObject(const GameObjectPtr& obj, bool ClearRes) {
  // A pointer can still be set after the engine object was destroyed, so both are tested and a
  // second call does nothing.
  if (!obj || obj->destroyed()) return;
  auto images = obj->GetComponentsInChildren<engine::Image>(true);
  for (auto it = images.rbegin(); it != images.rend(); ++it) {
    (*it)->setSprite(nullptr);
    (*it)->setMaterial(nullptr);
  }
  for (const auto& r : obj->GetComponentsInChildren<engine::Renderer>(true)) {
    // The renderer's own copy: a material shared with other objects keeps its texture.
    if (r->sharedMaterial()) {
      // The texture goes first: once the renderer has dropped its material there is no way to
      // reach it from here.
      r->material()->setMainTexture(nullptr);
      r->setSharedMaterial(nullptr);
    }
  }
  obj->SetActive(false);
  // Detached before destruction, so the old parent no longer counts it as a child.
  obj->transform()->SetParent(nullptr, false);
  engine::Object::DestroyImmediate(obj);
  if (ClearRes) UnityUtil::UnloadUnusedAssets();
}

void GameObjectUtil::CopyTransform(const GameObjectPtr& fromGo, const GameObjectPtr& toGo) {
  if (!fromGo || !toGo) errors::NullReference();
  auto from = fromGo->transform();
  auto to = toGo->transform();
  // Interface elements take this branch and return early. It copies the world rotation, while the
  // plain branch below copies the local one, so the results differ under parents with different
  // rotations.
  if (auto src = fromGo->GetComponent<engine::RectTransform>()) {
    auto dst = toGo->GetComponent<engine::RectTransform>();
    if (!dst) dst = toGo->AddComponent<engine::RectTransform>();
    to->setLocalPosition(from->localPosition());
    dst->setSizeDelta(src->sizeDelta());
    dst->setOffsetMax(src->offsetMax());
    dst->setOffsetMin(src->offsetMin());
    dst->setAnchoredPosition(src->anchoredPosition());
    // The anchored 3D position: the anchored position with the local z.
    engine::Vector3 lp = to->localPosition();
    lp.z = from->localPosition().z;
    to->setLocalPosition(lp);
    dst->setAnchoredPosition(src->anchoredPosition());
    dst->setAnchorMax(src->anchorMax());
    dst->setAnchorMin(src->anchorMin());
    dst->setPivot(src->pivot());
    to->setRotation(from->rotation());
    to->setLocalScale(from->localScale());
    return;
  }
  to->setLocalPosition(from->localPosition());
  to->setLocalRotation(from->localRotation());
  to->setLocalScale(from->localScale());
}

GameObjectUtil::GameObjectPtr GameObjectUtil::GetChildAtIndex(const TransformPtr& parent, int32_t index) {
  if (!parent) errors::NullReference();
  if (index < 0) errors::ArgumentOutOfRange("index");
  // Compares sibling indices and does not use the loop position as the answer; an index past the
  // last child gives null.
  for (int i = 0; i < parent->childCount(); ++i) {
    auto child = parent->GetChild(i);
    if (child->GetSiblingIndex() == index) return child->gameObject();
  }
  return nullptr;
}

std::shared_ptr<engine::Image> GameObjectUtil::AddModalBlocker(const TransformPtr& parent, std::function<void()> onClick,
                                                               float alpha) {
  // Without a parent there is nowhere to search, so each such call creates another blocker.
  if (parent) {
    if (auto existing = FindChildComponent<engine::Image>(parent->gameObject(), "ModalBlocker")) return existing;
  }
  auto go = NewUiObject(parent);
  auto rect = go->GetComponent<engine::RectTransform>();
  go->transform()->setLocalScale(engine::Vector3::one());
  go->transform()->setLocalPosition(engine::Vector3::zero());
  rect->setAnchorMin({0, 0});
  rect->setAnchorMax({1, 1});
  // Offsets are measured from the anchors, so with anchors at the parent's corners zero offsets
  // put the edges exactly on the parent's: a 1280 by 720 parent gives a 1280 by 720 blocker.
  rect->setOffsetMin({0, 0});
  rect->setOffsetMax({0, 0});
  auto image = go->GetComponent<engine::Image>();
  if (!image) image = go->AddComponent<engine::Image>();
  go->setName("ModalBlocker");
  image->color = engine::Color(0, 0, 0, alpha);
  // The listener owns the callback and whatever it captured. An empty callback still gets a
  // handler, which then does nothing.
  engine::UIEventListener::Get(go)->onClick = [onClick = std::move(onClick)](const std::shared_ptr<engine::GameObject>&) {
    if (onClick) onClick();
  };
  return image;
}

GameObjectUtil::GameObjectPtr GameObjectUtil::NewUiObject(const TransformPtr& parent) {
  auto go = engine::GameObject::Create("New Game Object");
  go->AddComponent<engine::RectTransform>();
  // False keeps the local values instead of preserving the world placement under the new parent.
  if (parent) go->transform()->SetParent(parent, false);
  return go;
}

}  // namespace Framework::Util
