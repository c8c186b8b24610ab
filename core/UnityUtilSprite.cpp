// Texture-to-sprite conversion, in a translation unit of its own so that programs that never
// convert textures do not pull in the texture code.
#include "core/UnityUtil.h"
#include "engine/render/Texture.h"

std::shared_ptr<engine::Sprite> UnityUtil::Texture2DToSprite(const std::shared_ptr<engine::Texture2D>& t2D) {
  if (!t2D || t2D->destroyed()) return nullptr;
  return engine::Sprite::Create(t2D, engine::Rect(0, 0, static_cast<float>(t2D->width()), static_cast<float>(t2D->height())),
                                {0.5f, 0.5f}, 100.0f);
}

