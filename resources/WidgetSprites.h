#pragma once
// Sprite and grey-state rules of the interface's widgets, shared by native code (the reward
// icons) and the script facade, which forwards its members of the same names here.
//
// Grey atlases share the package of their normal atlas: "IconsGrey" is taken from package
// "Icons". A grey widget is tinted black and its button collider is switched off.
#include <memory>
#include <string>

namespace engine {
class UISprite;
class UIWidget;
}  // namespace engine

namespace WidgetSprites {

// Tint (0, 0, 0, 1) when isGrey, else (1, 1, 1, 1); with setButtonCollider the box collider on
// the widget's object, when there is one, is enabled exactly when not isGrey. A missing
// widget raises NullReferenceException.
void SetWidgetGrey(const std::shared_ptr<engine::UIWidget>& widget, bool isGrey, bool setButtonCollider = true);

// With a non-empty atlas: the sprite's atlas becomes ResourceManager.GetAtlas(package, atlas),
// the package being atlas without every "Grey" when atlas ends with "Grey", and the sprite is
// greyed (collider included) exactly then. The sprite name becomes name in every case. A
// missing sprite raises NullReferenceException.
void SetSpriteName(const std::shared_ptr<engine::UISprite>& sprite, const std::string& atlas, const std::string& name);
// As SetSpriteName, with atlas itself as the package; packageName takes no part.
void SetSpriteNameByPackageName(const std::shared_ptr<engine::UISprite>& sprite, const std::string& packageName,
                                const std::string& atlas, const std::string& name);

}  // namespace WidgetSprites
