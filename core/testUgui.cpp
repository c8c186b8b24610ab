/*
 * Fetches named frames from a sprite atlas and shows them on canvas images when the component
 * starts. Start makes four separate calls of SetImageSprite, which checks image, atlas and frame
 * in that order, turns the frame's rectangle over and passes it to Texture2DToSprite. An error in
 * one call ends Start, so the images after it are not set.
 */
#include "core/testUgui.h"

#include "core/Services.h"
#include "engine/canvas/CanvasUI.h"
#include "engine/render/Texture.h"
#include "engine/widgets/UISprite.h"

void testUgui::Start() {
  SetImageSprite(TextImage, "ItemIcon", "item_boost_gatherspeed_24h");
  SetImageSprite(TextImage2, "ItemIcon", "icon_iap_gold3");
  SetImageSprite(TextImage3, "ItemIcon", "icon_iap_gold3");
  SetImageSprite(TextImage4, "ItemIcon", "icon_iap_gold3");
}

void testUgui::SetImageSprite(const std::shared_ptr<engine::Image>& image, const std::string& atlasName,
                              const std::string& spriteName) {
  if (!image || image->destroyed()) errors::NullReference();
  auto atlas = GetResourceAs<engine::UIAtlas>(Services::Resources(), atlasName, atlasName);
  if (!atlas) errors::NullReference("No atlas '" + atlasName + "'.");
  const engine::UISpriteData* data = atlas->GetSprite(spriteName);
  if (!data) errors::NullReference("No sprite '" + spriteName + "' in atlas '" + atlasName + "'.");
  const auto& texture = atlas->texture;
  const float textureHeight = texture ? static_cast<float>(texture->height()) : 0.0f;
  // The frame's lower edge lies at texture height - y - frame height: in a texture 512 high, a
  // frame at y 100 that is 50 high starts at 362.
  const engine::Rect rect(static_cast<float>(data->x), textureHeight - static_cast<float>(data->y) - static_cast<float>(data->height),
                          static_cast<float>(data->width), static_cast<float>(data->height));
  image->setSprite(Texture2DToSprite(texture, rect));
  image->SetNativeSize();
}

std::shared_ptr<engine::Sprite> testUgui::Texture2DToSprite(const std::shared_ptr<engine::Texture2D>& t2D,
                                                            const engine::Rect& rect) {
  if (!t2D || t2D->destroyed()) return nullptr;
  return engine::Sprite::Create(t2D, rect, {0.5f, 0.5f}, 100.0f);
}
