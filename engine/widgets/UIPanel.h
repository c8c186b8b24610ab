#pragma once
// Panels: they collect the widgets below them (down to the next panel), order them by depth
// and batch them into draw calls, clip them to a region, and scale their alpha.
//
// Rendering is deterministic: live panels in order of depth (then creation), inside each the widgets with
// geometry in order of depth (then creation); consecutive widgets with the same material and
// texture share a draw call. Render queues: an Automatic panel continues the running queue
// (which starts at 3000), a StartAt panel restarts it at its startingRenderQueue, and an
// Explicit panel puts every draw call at its startingRenderQueue; each draw call of the first
// two kinds takes the next queue.
//
// Once per frame the panels' LateUpdate rebuilds only what may have changed: every panel when
// the set of panels or their order, alpha or depth changed, or an object moved to another parent
// (SetDirty, reparenting); else each panel one of whose widgets changed (a widget's setters and
// enable state call MarkAsChanged), whose render queue settings changed, whose running queue
// moved, or one of whose labels' dynamic fonts rebuilt its texture. A still frame rebuilds
// nothing. UpdateAll rebuilds every panel at once.
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/math/Math.h"
#include "engine/object/Component.h"
#include "engine/render/Multicast.h"
#include "engine/widgets/UIWidget.h"

namespace engine {

class Camera;
class Font;

class UIPanel : public MonoBehaviour {
 public:
  enum class RenderQueue : int { Automatic = 0, StartAt = 1, Explicit = 2 };
  enum class Clipping : int { None = 0, TextureMask = 1, SoftClip = 3, ConstrainButDontClip = 4 };

  std::string typeName() const override { return "UIPanel"; }

  int depth() const { return depth_; }
  void setDepth(int d);
  RenderQueue renderQueue = RenderQueue::Automatic;
  int startingRenderQueue = 3000;
  float alpha() const { return alpha_; }
  void setAlpha(float a);
  // Own alpha times the parent panels'.
  float finalAlpha() const;

  Clipping clipping() const { return clipping_; }
  void setClipping(Clipping c);
  // SoftClip and TextureMask clip; None and ConstrainButDontClip do not.
  bool hasClipping() const { return clipping_ == Clipping::SoftClip || clipping_ == Clipping::TextureMask; }
  Vector2 clipSoftness{4, 4};
  Vector2 clipOffset() const { return clipOffset_; }
  // Moves the clip region; listeners of onClipMove hear of a change.
  void setClipOffset(const Vector2& v);
  // Centre x, y and size x, y in the panel's local space.
  Vector4 baseClipRegion() const { return baseClipRegion_; }
  void setBaseClipRegion(const Vector4& r);
  // The base region moved by the clip offset.
  Vector4 finalClipRegion() const;
  // Visible size: the clip region's, or the screen's in UI pixels.
  Vector2 GetViewSize() const;
  // Corners (bottom-left, top-left, top-right, bottom-right) of the clip region, or of what the
  // panel's camera sees at the panel's depth when it does not clip.
  std::array<Vector3, 4> worldCorners() const;
  std::array<Vector3, 4> localCorners() const;

  // Whether a world point, or a widget's rectangle, is inside the clip region (always true
  // for a panel that does not clip).
  bool IsVisible(const Vector3& worldPos) const;
  bool IsVisible(const UIWidget& w) const;

  // Clip-region moves (the scroll views listen).
  Multicast<UIPanel&> onClipMove;

  const std::vector<std::shared_ptr<UIDrawCall>>& drawCalls() const { return drawCalls_; }
  // The widgets drawn at the last render, in draw order.
  std::vector<std::shared_ptr<UIWidget>> widgets() const;
  // The camera that shows the panel (first camera whose culling mask has the panel's layer,
  // else the main camera).
  std::shared_ptr<Camera> anchorCamera() const;

  // Re-applies the anchor component on the panel's object, then asks the object's
  // "UIScrollView_Refresh" component (looked up by type name until found, then kept) to
  // "FreshScrollView".
  void UpdateAnchors();

  void LateUpdate() override;
  void OnEnable() override { SetDirty(); }
  void OnDisable() override { SetDirty(); }

  // Live panels in render order.
  static std::vector<std::shared_ptr<UIPanel>> list();
  // Rebuilds every panel's draw calls now.
  static void UpdateAll();
  // Every panel rebuilds at the next frame.
  static void SetDirty();
  // The panel that drew `w` (else the one it belongs to now) rebuilds at the next frame.
  static void WidgetChanged(const UIWidget& w);
  // Passes that rebuilt at least one panel.
  static int renderCount();
  // Rebuilds of this panel.
  int rebuildCount() const { return rebuilds_; }
  static void ResetForTests();

 protected:
  void OnAttached() override;

 private:
  void Rebuild(int& queue);
  // Whether the last rebuild may be stale, the running render queue being `queue` on entry.
  bool NeedsRebuild(int queue) const;
  // The per-frame pass: rebuilds what changed (see above).
  static void Refresh();
  bool dirty_ = true;
  int rebuilds_ = 0;
  // The running render queue on entry and on exit of the last rebuild, and the settings it used.
  int queueIn_ = -1;
  int queueOut_ = -1;
  RenderQueue builtMode_ = RenderQueue::Automatic;
  int builtStart_ = 0;
  // The dynamic fonts of the panel's labels with their rebuild counts at the last rebuild.
  std::vector<std::pair<std::weak_ptr<Font>, int>> fonts_;
  int depth_ = 0;
  float alpha_ = 1.0f;
  Clipping clipping_ = Clipping::None;
  Vector2 clipOffset_;
  Vector4 baseClipRegion_{0, 0, 300, 200};
  std::vector<std::shared_ptr<UIDrawCall>> drawCalls_;
  std::vector<std::weak_ptr<UIWidget>> drawn_;
  std::weak_ptr<Component> refresher_;
};

}  // namespace engine
