#pragma once
// Keeps texts readable when the engine rebuilds a dynamic font's glyph texture: every font
// whose texture was rebuilt is marked, and after the frame the texts using it are rebuilt.
// Also preloads fonts at a size. One instance lives on the root object.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/object/Component.h"
#include "engine/object/GameObject.h"
#include "engine/render/Font.h"

class DynamicFontTextureRebuildTracker : public engine::MonoBehaviour {
 public:
  class FontUpdateNode {
   public:
    explicit FontUpdateNode(const std::shared_ptr<engine::Font>& f) : fontRebuilt(f) {}
    bool fontTextureRebuilt = false;
    engine::Handle<engine::Font> fontRebuilt;
    std::shared_ptr<engine::Font> font() const { return fontRebuilt.lock(); }
    // Marks the node; a node whose font is gone only logs a warning.
    void Validate();
  };

  std::string typeName() const override { return "DynamicFontTextureRebuildTracker"; }

  static DynamicFontTextureRebuildTracker* Instance() { return instance_; }
  // Rebuilds every text using the font; empty when the canvas offers no such operation.
  std::function<int(const engine::Font&)> rebuildForFont;
  std::vector<FontUpdateNode> fontUpdateList;

  // Puts the glyph "A" at `size` into the font's texture, then (with a tracker that has the
  // rebuild operation) rebuilds the texts using it. Nothing for an absent font.
  static void InitCustomFont(const std::shared_ptr<engine::Object>& font, int32_t size);
  // Rebuilds the texts of every listed font now.
  void RefreshFont();

  void Awake() override;
  void Start() override;
  void LateUpdate() override;
  void OnDestroy() override;

  static void ResetForTests() { instance_ = nullptr; }

 private:
  void OnFontTextureRebuilt(engine::Font& font);
  static inline DynamicFontTextureRebuildTracker* instance_ = nullptr;
  int subscription_ = 0;
};
