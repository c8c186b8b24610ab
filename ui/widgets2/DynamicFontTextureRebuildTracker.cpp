/*
 * Repairs texts in two stages: the font event only marks a node in fontUpdateList, and LateUpdate
 * rebuilds the texts of marked fonts and clears the marks. Start subscribes to the event and
 * OnDestroy unsubscribes, while a static instance lets InitCustomFont reach the rebuild operation
 * without an object.
 */
#include "ui/widgets2/DynamicFontTextureRebuildTracker.h"

#include "core/Global.h"
#include "engine/canvas/CanvasUI.h"
#include "engine/runtime/Log.h"

using namespace engine;

void DynamicFontTextureRebuildTracker::FontUpdateNode::Validate() {
  if (!font()) {
    Debug::LogWarning("You need a actual font to validate!");
    return;
  }
  fontTextureRebuilt = true;
}

void DynamicFontTextureRebuildTracker::Awake() { instance_ = this; }

void DynamicFontTextureRebuildTracker::Start() {
  // The callback captures a raw this, so OnDestroy has to remove it. A subscription id of 0 means
  // none is registered.
  if (!subscription_) subscription_ = Font::textureRebuilt.Add([this](Font& f) { OnFontTextureRebuilt(f); });
  rebuildForFont = [](const Font& f) { return Text::RebuildTextsUsingFont(f); };
  Debug::Log("Get RebuildForFont method is: Void RebuildForFont(Font)");
  // Comes last, since it uses rebuildForFont and may itself raise the event subscribed to above.
  InitCustomFont(Global::font, 512);
}

void DynamicFontTextureRebuildTracker::OnDestroy() {
  if (subscription_) Font::textureRebuilt.Remove(subscription_);
  subscription_ = 0;
  // A newer tracker may have taken over in Awake, and its registration must survive.
  if (instance_ == this) instance_ = nullptr;
}

void DynamicFontTextureRebuildTracker::OnFontTextureRebuilt(Font& font) {
  // Each font gets one node, reused for later rebuilds.
  for (auto& node : fontUpdateList) {
    if (node.font().get() == &font) {
      node.Validate();
      return;
    }
  }
  auto shared = std::static_pointer_cast<Font>(font.shared_from_this());
  fontUpdateList.emplace_back(shared);
  fontUpdateList.back().Validate();
}

void DynamicFontTextureRebuildTracker::LateUpdate() {
  if (!rebuildForFont) return;
  for (auto& node : fontUpdateList) {
    auto f = node.font();
    if (!node.fontTextureRebuilt || !f) continue;
    rebuildForFont(*f);
    Debug::Log("Texture of dynamic font \"" + f->name() + "\" is enlarged to " + std::to_string(f->textureWidth()) +
               "x" + std::to_string(f->textureHeight()) + ".");
    node.fontTextureRebuilt = false;
  }
}

void DynamicFontTextureRebuildTracker::InitCustomFont(const std::shared_ptr<Object>& font, int32_t size) {
  auto f = std::dynamic_pointer_cast<Font>(font);
  if (!f || f->destroyed()) return;
  f->RequestCharactersInTexture("A", size);
  if (instance_ && instance_->rebuildForFont) instance_->rebuildForFont(*f);
}

// Ignores the marks and leaves them set, so a marked font is rebuilt again in LateUpdate.
void DynamicFontTextureRebuildTracker::RefreshFont() {
  for (auto& node : fontUpdateList) {
    auto f = node.font();
    if (!f) continue;
    if (rebuildForFont) rebuildForFont(*f);
    Debug::Log("Force rebuild text for font \"" + f->name() + "\".");
  }
  Debug::Log("Force rebuild all text ok!");
}
