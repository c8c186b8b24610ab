#pragma once
// Test component: on start it shows sprites of the widget-toolkit atlas "ItemIcon" on four
// canvas images, each converted to a canvas sprite over the frame's rectangle.
#include <memory>
#include <string>

#include "engine/math/Math.h"
#include "engine/object/Component.h"

namespace engine {
class Image;
class Sprite;
class Texture2D;
}  // namespace engine

class testUgui : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "testUgui"; }
  // TextImage gets "item_boost_gatherspeed_24h", the three others "icon_iap_gold3".
  void Start() override;

  // The atlas is the registry's object `atlasName` of the package `atlasName`. The frame's
  // rectangle is turned from the atlas's top-down rows into the texture's bottom-up rows; the
  // image gets the sprite over it and its native size. NullReferenceException for a missing
  // image, atlas or frame.
  void SetImageSprite(const std::shared_ptr<engine::Image>& image, const std::string& atlasName,
                      const std::string& spriteName);
  // Null for a missing texture; else a sprite over `rect`, pivot at its centre, 100 pixels
  // per unit.
  static std::shared_ptr<engine::Sprite> Texture2DToSprite(const std::shared_ptr<engine::Texture2D>& t2D,
                                                           const engine::Rect& rect);

  std::shared_ptr<engine::Image> TextImage;
  std::shared_ptr<engine::Image> TextImage2;
  std::shared_ptr<engine::Image> TextImage3;
  std::shared_ptr<engine::Image> TextImage4;
};
