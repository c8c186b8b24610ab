/*
 * Turns the widgets under each panel into draw calls and works out the panel's clip geometry.
 * Panels register in one shared PanelState when attached; a change then marks either that shared
 * state or a single panel as dirty. The first LateUpdate of a frame runs Refresh for all panels:
 * it walks the saved order and passes a running render queue from panel to panel, calling Rebuild
 * where NeedsRebuild asks for it. When the order itself may be stale, UpdateAll rebuilds
 * everything and saves a new order. A panel's queue depends on those before it, so the walk has to
 * keep that order.
 */
#include "engine/widgets/UIPanel.h"

#include <algorithm>
#include <cmath>

#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/object/TypeRegistry.h"
#include "engine/object/World.h"
#include "engine/render/Camera.h"
#include "engine/render/Font.h"
#include "engine/runtime/Screen.h"
#include "engine/runtime/Time.h"
#include "engine/widgets/UIAnchor.h"
#include "engine/widgets/UILabel.h"
#include "engine/widgets/UIRoot.h"

namespace engine {

namespace {
// State shared by all panels. It holds weak pointers only, so being listed here doesn't keep a
// panel alive.
struct PanelState {
  std::vector<std::weak_ptr<UIPanel>> panels;
  // Live panels in render order at the last full rebuild.
  std::vector<std::weak_ptr<UIPanel>> order;
  // The world's reparent count at the last full rebuild.
  uint64_t reparents = 0;
  // The frame that last ran the shared pass; -1 matches no frame, so the next LateUpdate always
  // runs it.
  int lastFrame = -1;
  int renders = 0;
  // Starts true because order is empty until UpdateAll has run once.
  bool dirty = true;
};
PanelState& P() {
  static PanelState s;
  return s;
}
}  // namespace

void UIPanel::OnAttached() {
  auto& l = P().panels;
  // The other passes merely skip dead entries, so this pruning is what keeps the list from growing
  // as panels come and go.
  std::erase_if(l, [](const std::weak_ptr<UIPanel>& w) {
    auto p = w.lock();
    return !p || p->destroyed();
  });
  // A fresh scene (the engine was reset): the frame numbers start over.
  if (l.empty()) P().lastFrame = -1;
  l.push_back(std::static_pointer_cast<UIPanel>(shared_from_this()));
  SetDirty();
}

void UIPanel::setDepth(int d) {
  // Depth decides where the panel stands among the others, so a change needs the full rebuild and
  // not just this panel's flag.
  if (d != depth_) SetDirty();
  depth_ = d;
}

void UIPanel::setAlpha(float a) {
  // NaN compares false with any bound, so it is reported here rather than left to the clamp.
  if (std::isnan(a)) errors::Argument("alpha must be a number");
  alpha_ = mathf::Clamp01(a);
  // Nested panels multiply this alpha into their own, so marking only this panel would leave them
  // stale.
  SetDirty();
}

float UIPanel::finalAlpha() const {
  float a = alpha_;
  auto go = ownerUnchecked();
  if (!go) return a;
  // The search starts at the parent object, otherwise the panel would find itself and recurse
  // without end. Each level multiplies in its own alpha: 0.5 inside 0.5 gives 0.25.
  auto parent = go->transform()->parentObject();
  if (parent) {
    if (auto pp = parent->GetComponentInParent<UIPanel>(true)) a *= pp->finalAlpha();
  }
  return a;
}

void UIPanel::setClipping(Clipping c) {
  const int i = static_cast<int>(c);
  // The enum has a gap at 2, so a cast integer needs this check as well as the range test.
  if (i < 0 || i > 4 || i == 2) errors::ArgumentOutOfRange("clipping");
  clipping_ = c;
  SetDirty();
}

void UIPanel::setClipOffset(const Vector2& v) {
  // Returning on an equal value spares listeners a false move and stops the recursion if one of
  // them sets the same offset again.
  if (v == clipOffset_) return;
  clipOffset_ = v;
  dirty_ = true;
  // Listeners run last because they read the region back, as wrap content does through
  // worldCorners, and must see the new offset.
  onClipMove.Invoke(*this);
}

void UIPanel::setBaseClipRegion(const Vector4& r) {
  baseClipRegion_ = r;
  dirty_ = true;
}

Vector4 UIPanel::finalClipRegion() const {
  return {baseClipRegion_.x + clipOffset_.x, baseClipRegion_.y + clipOffset_.y, baseClipRegion_.z, baseClipRegion_.w};
}

Vector2 UIPanel::GetViewSize() const {
  if (clipping_ != Clipping::None) return {baseClipRegion_.z, baseClipRegion_.w};
  const float adj = UIRoot::GetPixelSizeAdjustment(gameObject());
  return {static_cast<float>(Screen::width()) * adj, static_cast<float>(Screen::height()) * adj};
}

std::shared_ptr<Camera> UIPanel::anchorCamera() const {
  // The mask has one bit per layer, so layer 5 tests 32. The unsigned shift keeps layer 31 well
  // defined.
  const uint32_t bit = 1u << static_cast<uint32_t>(gameObject()->layer());
  for (auto& c : Camera::allCameras())
    if (static_cast<uint32_t>(c->cullingMask()) & bit) return c;
  return Camera::main();
}

std::array<Vector3, 4> UIPanel::localCorners() const {
  // localCorners and worldCorners call each other, but for opposite cases: here a clip region is
  // the source, there the camera view is. Changing one condition without the other would make them
  // recurse forever.
  if (clipping_ != Clipping::None) {
    Vector4 r = finalClipRegion();
    // The region stores centre and size, so centre x 10 with width 300 runs from -140 to 160.
    const float x0 = r.x - r.z * 0.5f, x1 = r.x + r.z * 0.5f, y0 = r.y - r.w * 0.5f, y1 = r.y + r.w * 0.5f;
    return {Vector3(x0, y0, 0), Vector3(x0, y1, 0), Vector3(x1, y1, 0), Vector3(x1, y0, 0)};
  }
  auto w = worldCorners();
  auto t = transform();
  for (auto& v : w) v = t->InverseTransformPoint(v);
  return w;
}

std::array<Vector3, 4> UIPanel::worldCorners() const {
  auto t = transform();
  if (clipping_ == Clipping::None) {
    if (auto cam = anchorCamera()) {
      // What the camera sees at the panel's distance along its forward axis.
      const Vector3 fwd = cam->transform()->rotation() * Vector3::forward();
      // The dot product keeps only the part of the offset along the view direction, so a panel off
      // to the side still gets its true depth.
      const float dist = Vector3::Dot(t->position() - cam->transform()->position(), fwd);
      return {cam->ViewportToWorldPoint({0, 0, dist}), cam->ViewportToWorldPoint({0, 1, dist}),
              cam->ViewportToWorldPoint({1, 1, dist}), cam->ViewportToWorldPoint({1, 0, dist})};
    }
    // No camera: the screen in UI pixels around the panel.
    Vector2 s = GetViewSize();
    const float hx = s.x * 0.5f, hy = s.y * 0.5f;
    return {t->TransformPoint({-hx, -hy, 0}), t->TransformPoint({-hx, hy, 0}), t->TransformPoint({hx, hy, 0}),
            t->TransformPoint({hx, -hy, 0})};
  }
  auto c = localCorners();
  for (auto& v : c) v = t->TransformPoint(v);
  return c;
}

bool UIPanel::IsVisible(const Vector3& worldPos) const {
  // A ConstrainButDontClip panel passes here too, although its region still determines the view
  // size and corners.
  if (!hasClipping()) return true;
  Vector3 p = transform()->InverseTransformPoint(worldPos);
  Vector4 r = finalClipRegion();
  return std::fabs(p.x - r.x) <= r.z * 0.5f && std::fabs(p.y - r.y) <= r.w * 0.5f;
}

bool UIPanel::IsVisible(const UIWidget& w) const {
  if (!hasClipping()) return true;
  auto t = transform();
  Vector4 r = finalClipRegion();
  // The infinities let the first corner set all four limits. The test then compares the widget's
  // bounding box in panel space, so a rotated widget can count as visible when only its box
  // overlaps. Touching edges count as overlap.
  float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (auto& c : w.worldCorners()) {
    Vector3 p = t->InverseTransformPoint(c);
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  return maxX >= r.x - r.z * 0.5f && minX <= r.x + r.z * 0.5f && maxY >= r.y - r.w * 0.5f && minY <= r.y + r.w * 0.5f;
}

std::vector<std::shared_ptr<UIWidget>> UIPanel::widgets() const {
  std::vector<std::shared_ptr<UIWidget>> out;
  for (auto& w : drawn_)
    if (auto p = w.lock(); p && !p->destroyed()) out.push_back(std::move(p));
  return out;
}

namespace {
// Scratch lists of the per-frame rebuild, kept warm so that an unchanged UI allocates nothing;
// emptied after each use so that they hold no object alive.
std::vector<std::shared_ptr<UIWidget>>& WidgetScratch() {
  static std::vector<std::shared_ptr<UIWidget>> v;
  return v;
}
std::vector<std::shared_ptr<UIWidget>>& DrawnScratch() {
  static std::vector<std::shared_ptr<UIWidget>> v;
  return v;
}
std::vector<std::shared_ptr<UIPanel>>& PanelScratch() {
  static std::vector<std::shared_ptr<UIPanel>> v;
  return v;
}

// The widgets on the active objects from `go` down, in hierarchy order (as
// GetComponentsInChildren gives them), appended to `out`.
void CollectWidgets(const GameObject& go, std::vector<std::shared_ptr<UIWidget>>& out) {
  // An inactive object ends the walk for its whole subtree. Nested panels don't end it; Rebuild
  // filters out the widgets that belong to them.
  if (!go.activeInHierarchy()) return;
  for (const auto& c : go.components()) {
    if (auto w = std::dynamic_pointer_cast<UIWidget>(c); w && !c->destroyed()) out.push_back(std::move(w));
  }
  for (const auto& child : go.transform()->childObjects()) CollectWidgets(*child, out);
}

// Depth, then creation order: a total order, so the unstable sort (which needs no buffer)
// gives the stable order.
template <class T>
bool DrawnBefore(const std::shared_ptr<T>& a, const std::shared_ptr<T>& b) {
  if (a->depth() != b->depth()) return a->depth() < b->depth();
  return a->creationOrder() < b->creationOrder();
}
}  // namespace

void UIPanel::Rebuild(int& queue) {
  // These three values are what NeedsRebuild compares later. The queue is stored as it arrived,
  // before StartAt replaces it.
  queueIn_ = queue;
  builtMode_ = renderQueue;
  builtStart_ = startingRenderQueue;
  fonts_.clear();
  drawn_.clear();
  auto self = std::static_pointer_cast<UIPanel>(shared_from_this());
  auto& all = WidgetScratch();
  auto& mine = DrawnScratch();
  all.clear();
  mine.clear();
  CollectWidgets(*gameObject(), all);
  for (auto& w : all) {
    if (w->panel() != self) continue;
    if (auto label = std::dynamic_pointer_cast<UILabel>(w)) {
      // The font check comes before the rebuild count is read, and labels are watched even if they
      // have no geometry, so a label with nothing to draw can still trigger a later rebuild.
      label->CheckFontRebuild();
      if (auto f = label->watchedFont()) {
        const bool known = std::any_of(fonts_.begin(), fonts_.end(), [&](const auto& e) { return e.first.lock() == f; });
        if (!known) fonts_.emplace_back(f, f->rebuildCount());
      }
    }
    if (w->hasGeometry()) mine.push_back(w);
  }
  all.clear();
  // Sorting must come before batching, since only neighbours in this order can share a draw call.
  std::sort(mine.begin(), mine.end(), DrawnBefore<UIWidget>);
  if (renderQueue == RenderQueue::StartAt) queue = startingRenderQueue;
  // The draw calls of the last rebuild are filled again in order; new ones only when more are
  // needed.
  size_t used = 0;
  UIDrawCall* dc = nullptr;
  for (auto& w : mine) {
    const void* mk = w->materialKey();
    const void* tk = w->textureKey();
    // Widgets with materials A, A, B, A give three draw calls. Joining the last A to the first two
    // would draw it before B and break the depth order.
    if (!dc || dc->materialKey != mk || dc->textureKey != tk) {
      if (used == drawCalls_.size()) drawCalls_.push_back(std::make_shared<UIDrawCall>());
      dc = drawCalls_[used].get();
      dc->widgets.clear();
      dc->panel = self;
      dc->materialKey = mk;
      dc->textureKey = tk;
      dc->depthStart = w->depth();
      dc->index = static_cast<int>(used);
      // An Explicit panel neither reads nor advances the running queue. A StartAt panel at 3100
      // with three draw calls uses 3100 to 3102 and hands 3103 to the next panel.
      dc->renderQueue = renderQueue == RenderQueue::Explicit ? startingRenderQueue : queue++;
      ++used;
    }
    dc->depthEnd = w->depth();
    dc->widgets.push_back(w);
    // The widget keeps a weak link to its draw call, through which WidgetChanged finds the panel
    // that drew it.
    w->drawCall_ = drawCalls_[used - 1];
    drawn_.push_back(w);
  }
  // Drops the draw calls this rebuild didn't reuse.
  drawCalls_.resize(used);
  mine.clear();
  // Refresh continues from this value when it skips the panel, so the panels behind it see the
  // same queue as before.
  queueOut_ = queue;
  dirty_ = false;
  ++rebuilds_;
}

bool UIPanel::NeedsRebuild(int queue) const {
  if (dirty_ || queue != queueIn_ || renderQueue != builtMode_ || startingRenderQueue != builtStart_) return true;
  for (const auto& [font, count] : fonts_) {
    auto f = font.lock();
    // A font that is gone counts as changed, because the stored count can no longer be checked.
    if (!f || f->rebuildCount() != count) return true;
  }
  return false;
}

void UIPanel::Refresh() {
  auto& s = P();
  if (s.dirty || s.reparents != World::Instance().reparentCount()) {
    UpdateAll();
    return;
  }
  // Has to equal the start value in UpdateAll, or the first panel's stored entry queue would never
  // match and it would rebuild every frame.
  int queue = 3000;
  bool rebuilt = false;
  for (const auto& w : s.order) {
    auto p = w.lock();
    // A panel went away without its OnDisable (a dropped tree): start over.
    if (!p || p->destroyed() || !p->ownerUnchecked() || !p->isActiveAndEnabled()) {
      // UpdateAll refills the very list this loop walks, so the loop must be left at once.
      UpdateAll();
      return;
    }
    if (p->NeedsRebuild(queue)) {
      // Rebuild advances queue. If a panel that ended at 3002 now ends at 3003, the next panel's
      // entry value no longer matches and it rebuilds too; with an unchanged number of draw calls
      // the next one can be skipped.
      p->Rebuild(queue);
      rebuilt = true;
    } else {
      queue = p->queueOut_;
    }
  }
  if (rebuilt) ++s.renders;
}

std::vector<std::shared_ptr<UIPanel>> UIPanel::list() {
  std::vector<std::shared_ptr<UIPanel>> out;
  for (auto& w : P().panels) {
    auto p = w.lock();
    if (p && !p->destroyed() && p->ownerUnchecked() && p->isActiveAndEnabled()) out.push_back(std::move(p));
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    if (a->depth() != b->depth()) return a->depth() < b->depth();
    return a->creationOrder() < b->creationOrder();
  });
  return out;
}

void UIPanel::UpdateAll() {
  // Widgets keep a weak link to their draw call: clear the links of panels that went away.
  for (auto& w : P().panels) {
    if (auto p = w.lock(); p && (p->destroyed() || !p->ownerUnchecked() || !p->isActiveAndEnabled())) {
      // The panel owns its draw calls through shared pointers, so releasing them lets the widgets'
      // weak links expire.
      p->drawCalls_.clear();
      p->drawn_.clear();
    }
  }
  int queue = 3000;
  auto& live = PanelScratch();
  live.clear();
  for (auto& w : P().panels) {
    auto p = w.lock();
    if (p && !p->destroyed() && p->ownerUnchecked() && p->isActiveAndEnabled()) live.push_back(std::move(p));
  }
  std::sort(live.begin(), live.end(), DrawnBefore<UIPanel>);
  auto& order = P().order;
  order.clear();
  for (auto& p : live) {
    p->Rebuild(queue);
    order.push_back(p);
  }
  // The scratch list holds strong pointers, which would otherwise keep panels alive until the next
  // full rebuild.
  live.clear();
  P().dirty = false;
  P().reparents = World::Instance().reparentCount();
  ++P().renders;
}

void UIPanel::UpdateAnchors() {
  if (auto a = GetComponent<UIAnchor>()) a->Apply();
  auto r = refresher_.lock();
  // The weak link is looked up again once the component has expired or been destroyed. While none
  // is found, every call repeats the lookup.
  if (!r || r->destroyed()) {
    r = gameObject()->GetComponent("UIScrollView_Refresh");
    refresher_ = r;
  }
  if (!r) return;
  // A behaviour that offers the method by name is called directly; any other component goes
  // through the type registry.
  if (auto mb = std::dynamic_pointer_cast<MonoBehaviour>(r); mb && mb->HasMethod("FreshScrollView")) {
    mb->CallMethod("FreshScrollView");
  } else {
    TypeRegistry::Instance().CallMethod(*r, "FreshScrollView", Args::Empty());
  }
}

void UIPanel::LateUpdate() {
  auto& s = P();
  // Each panel gets this call, but the first one in a frame does the work for all. Changes made
  // after that wait for the next frame.
  if (s.lastFrame == Time::frameCount()) return;
  s.lastFrame = Time::frameCount();
  Refresh();
}

void UIPanel::SetDirty() { P().dirty = true; }

void UIPanel::WidgetChanged(const UIWidget& w) {
  // The link leads to the panel whose draw calls still hold the widget, which may differ from
  // panel() after a move. A widget that was never drawn has no link and falls through to panel().
  if (auto dc = w.drawCall_.lock()) {
    if (auto p = dc->panel.lock()) {
      p->dirty_ = true;
      return;
    }
  }
  if (auto p = w.panel()) p->dirty_ = true;
}
int UIPanel::renderCount() { return P().renders; }

void UIPanel::ResetForTests() {
  P().panels.clear();
  P().order.clear();
  P().lastFrame = -1;
  P().renders = 0;
  // The stored reparent count needs no reset, because the dirty flag forces an UpdateAll that
  // reads it afresh.
  P().dirty = true;
}

}  // namespace engine
