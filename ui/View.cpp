/*
 * Drives a view's life cycle around one engine instance and gives derived views their child
 * lookups. SetPrefab has to come first, since Showing and Hiding do nothing until an instance is
 * bound; Dispose ends the binding. Overridable steps can themselves destroy the instance, so the
 * handles are checked again after such calls. The lookups raise with the view name and path, which
 * makes a mismatch between code and template easy to trace.
 */
#include "ui/View.h"

#include <algorithm>

#include "core/Global.h"
#include "engine/value/Value.h"
#include "engine/widgets/UIAnchor.h"
#include "engine/widgets/UICamera.h"
#include "engine/widgets/UILabel.h"
#include "engine/widgets/UITexture.h"

void View::Dispose() {
  auto go = Instance();
  mTransform.reset();
  if (go) engine::Object::Destroy(go);
  mGameObject.reset();
}

void View::SetPrefab(const std::shared_ptr<engine::GameObject>& go) {
  if (!go) errors::ArgumentNull("go");
  mGameObject = go;
  // Both handles must be set before Start runs, because Start overrides look up children through
  // Root().
  mTransform = go->transform();
  PixelOffest(go->transform());
  Start();
  Adaptive();
}

void View::PixelOffest(const std::shared_ptr<engine::Transform>& tf) {
  if (!tf || tf->destroyed()) return;
  if (auto top = tf->Find("Top")) {
    if (auto anchor = top->gameObject()->GetComponent<engine::UIAnchor>())
      anchor->pixelOffset = Global::GetPixelOffestByName(viewName, layer);
  }
  if (auto bottom = tf->Find("Bottom")) {
    if (auto anchor = bottom->gameObject()->GetComponent<engine::UIAnchor>())
      anchor->pixelOffset = Global::pixelOffestBottom;
  }
}

void View::Showing(const Args& data) {
  auto go = Instance();
  if (!go) return;
  if (isLanguageText) {
    // Cleared before the step runs, so a LanguageText that sets the flag again keeps it for the
    // next show. A step that raises is not repeated until something sets the flag.
    isLanguageText = false;
    LanguageText();
  }
  // LanguageText may have disposed the view.
  if (!mGameObject) return;
  go->SetActive(true);
  Show(data);
}

void View::Hiding() {
  if (!Instance()) return;
  Hide();
  // Locked afresh because the Hide override may have disposed the view.
  if (auto go = Instance()) go->SetActive(false);
}

bool View::IsShow() const {
  auto go = Instance();
  return go && go->activeSelf();
}

std::shared_ptr<engine::Transform> View::GetChildTF(const std::string& path) const {
  auto root = Root();
  if (!root) errors::NullReference("View " + viewName + " has no instance (child \"" + path + "\")");
  auto tf = root->Find(path);
  if (!tf) errors::NullReference("View " + viewName + " has no child \"" + path + "\"");
  return tf;
}

std::shared_ptr<engine::GameObject> View::GetChildGO(const std::string& path) const {
  return GetChildTF(path)->gameObject();
}

std::shared_ptr<engine::UILabel> View::Label(const std::string& path) const {
  auto label = GetComponent<engine::UILabel>(path);
  if (!label) errors::NullReference("View " + viewName + ": no label on \"" + path + "\"");
  return label;
}

void View::SetLabel(const std::string& path, const std::string& text) const { Label(path)->setText(text); }

void View::SetClick(const std::shared_ptr<engine::GameObject>& button, std::function<void()> handler) {
  if (!button) errors::NullReference("button");
  auto listener = engine::UIEventListener::Get(button);
  if (handler) {
    // Assigning replaces the earlier handler, so a button set up twice still runs one action per
    // click.
    listener->onClick = [h = std::move(handler)](const std::shared_ptr<engine::GameObject>&) { h(); };
  } else {
    listener->onClick = nullptr;
  }
}

namespace {
// Integer part of s × side, checked: a non-finite or out-of-range product raises.
int32_t Scaled(float s, float side) { return checked::ToInt32(static_cast<double>(s * side)); }
}  // namespace

void View::SetBackgroundUITextureFit(const std::shared_ptr<engine::UITexture>& t, bool padFix) {
  if (!t) errors::NullReference();
  // Kept for the rollback below: MakePixelPerfect changes the widget before the new size is known
  // to be valid.
  const int oldW = t->width(), oldH = t->height();
  t->MakePixelPerfect();
  const float w = static_cast<float>(t->width());
  const float h = static_cast<float>(t->height());
  const int32_t W = Global::designWidth + 2;
  const int32_t H = Global::designHeight + 2;
  int32_t width = 0, height = 0;
  try {
    // The wider shape decides which side sets the scale. With a 1280 × 720 design, W / H is 1282 /
    // 722, so a 641 × 641 texture takes s = 2 and becomes 1282 × 1282, covering the height as
    // well. A zero side makes s infinite, and infinity times zero is the non-finite product that
    // Scaled rejects.
    float s = (static_cast<double>(W) / static_cast<double>(H) > w / h) ? static_cast<float>(W) / w
                                                                        : static_cast<float>(H) / h;
    width = Scaled(s, w);
    height = Scaled(s, h);
    if (Global::isPadScreen && padFix) {
      // Replaces the cover size, so the width may end up short of the screen. With H = 722 the
      // height comes to 548 whatever the texture's own height.
      s = static_cast<float>(H) * 0.76f / h;
      width = Scaled(s, w);
      height = Scaled(s, h);
    }
  } catch (...) {
    t->SetDimensions(oldW, oldH);
    throw;
  }
  t->SetDimensions(width, height);
}

void View::SetBackgroundUITextureFit2(const std::shared_ptr<engine::UITexture>& t) {
  if (!t) errors::NullReference();
  const float w = static_cast<float>(t->width());
  const float h = static_cast<float>(t->height());
  // The larger ratio covers both sides: for a 1280 × 720 design, a 641 × 722 widget gives max(2,
  // 1) and becomes 1282 × 1444. The widget is untouched until both products have passed the check,
  // so no rollback is needed.
  const float s = std::max(static_cast<float>(Global::designWidth + 2) / w, static_cast<float>(Global::designHeight + 2) / h);
  const int32_t width = Scaled(s, w);
  const int32_t height = Scaled(s, h);
  t->SetDimensions(width, height);
}
