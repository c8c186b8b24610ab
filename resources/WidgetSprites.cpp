/*
 * Applies atlas, grey tint and sprite name to a widget. Both sprite setters go through Bind when
 * an atlas is given, and differ only in the package they look it up in; Bind hands the tint to
 * SetWidgetGrey, so atlas and grey state change together.
 */
#include "resources/WidgetSprites.h"

#include "engine/object/GameObject.h"
#include "engine/render/Physics.h"
#include "engine/value/ScriptError.h"
#include "engine/widgets/UISprite.h"
#include "resources/ResourceManager.h"

namespace WidgetSprites {
namespace {

constexpr std::string_view kGrey = "Grey";

template <class T>
const std::shared_ptr<T>& Need(const std::shared_ptr<T>& p) {
  // Rejects a null pointer before CheckAlive is called through it.
  if (!p) errors::NullReference();
  p->CheckAlive();
  return p;
}

bool EndsWithGrey(const std::string& s) {
  // The length test comes first, since the unsigned subtraction would wrap for text shorter than
  // "Grey".
  return s.size() >= kGrey.size() && s.compare(s.size() - kGrey.size(), kGrey.size(), kGrey) == 0;
}

std::string WithoutGrey(std::string s) {
  // The search resumes where the last match was cut: "GreyIconsGrey" becomes "Icons", but in
  // "GrGreyey" the "Grey" formed by the cut stays.
  for (size_t at = s.find(kGrey); at != std::string::npos; at = s.find(kGrey, at)) s.erase(at, kGrey.size());
  return s;
}

void Bind(const std::shared_ptr<engine::UISprite>& sprite, const std::string& package, const std::string& atlas,
          bool grey) {
  sprite->setAtlas(ResourceManager::Instance().GetAtlas(package, atlas));
  SetWidgetGrey(sprite, grey, true);
}

}  // namespace

void SetWidgetGrey(const std::shared_ptr<engine::UIWidget>& widget, bool isGrey, bool setButtonCollider) {
  Need(widget)->setColor(isGrey ? engine::Color(0, 0, 0, 1) : engine::Color(1, 1, 1, 1));
  if (!setButtonCollider) return;
  if (auto box = widget->gameObject()->GetComponent<engine::BoxCollider>()) box->setEnabled(!isGrey);
}

void SetSpriteName(const std::shared_ptr<engine::UISprite>& sprite, const std::string& atlas, const std::string& name) {
  Need(sprite);
  // An empty atlas leaves atlas, tint and collider as they were.
  if (!atlas.empty()) {
    const bool grey = EndsWithGrey(atlas);
    Bind(sprite, grey ? WithoutGrey(atlas) : atlas, atlas, grey);
  }
  sprite->setSpriteName(name);
}

void SetSpriteNameByPackageName(const std::shared_ptr<engine::UISprite>& sprite, const std::string& /*packageName*/,
                                const std::string& atlas, const std::string& name) {
  Need(sprite);
  // Here "IconsGrey" is looked up in package "IconsGrey", not in "Icons".
  if (!atlas.empty()) Bind(sprite, atlas, atlas, EndsWithGrey(atlas));
  sprite->setSpriteName(name);
}

}  // namespace WidgetSprites
