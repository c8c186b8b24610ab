/*
 * Describes the auto-run, tween, list and button components to the engine's type registry, giving
 * for each its name, the name of its base type and the members exposed under a name. Plain members
 * go through Field, while enums go through EnumProperty, which exposes them as checked integers.
 * It all happens in one call to RegisterUI2Types, which fills the shared registry instance and
 * keeps no state of its own.
 */
#include "ui/list/UI2Types.h"

#include "engine/object/TypeRegistry.h"
#include "ui/button/AnimatedButton.h"
#include "ui/button/ButtonLocker.h"
#include "ui/button/GameButton.h"
#include "ui/guide/FilterUITable.h"
#include "ui/list/ScrollController.h"
#include "ui/list/ScrollItem.h"
#include "ui/tween/TweenProgressBar.h"
#include "ui/tween/UTweener.h"

namespace {

using engine::TypeBuilder;

// An enum member as an int property, refusing values outside lo..hi.
template <class T, class E, class C>
void EnumProperty(TypeBuilder<T>& b, const std::string& name, E C::*member, int32_t lo, int32_t hi) {
  // The getter and setter are kept by value captures alone, so they do not depend on the arguments
  // of this call once it has returned. A refused value raises before the assignment, so the member
  // keeps its old value: with a range of 0 to 3, both -1 and 4 are refused.
  b.template Property<int32_t>(
      name, [member](const T& t) { return static_cast<int32_t>(t.*member); },
      [member, lo, hi, name](T& t, int32_t v) {
        if (v < lo || v > hi) errors::ArgumentOutOfRange(name);
        t.*member = static_cast<E>(v);
      });
}

}  // namespace

// A base registered here comes before the types that name it: AutoPlay, then AutoRun, then
// UTweener and its tweens. MonoBehaviour, UIScrollView and UITweener are named as bases but not
// registered in this function.
void RegisterUI2Types() {
  auto& r = engine::TypeRegistry::Instance();
  {
    // The builder needs a name here because EnumProperty takes it by non-const reference, which a
    // temporary cannot bind to.
    auto b = r.Register<AutoPlay>("AutoPlay", "MonoBehaviour");
    EnumProperty(b, "m_playMoment", &AutoPlay::m_playMoment, 0, 3);
  }
  {
    auto b = r.Register<AutoRun>("AutoRun", "AutoPlay");
    EnumProperty(b, "m_style", &AutoRun::m_style, 0, 2);
    b.Field("m_reverse", &AutoRun::m_reverse)
        .Field("m_ignoreTimeScale", &AutoRun::m_ignoreTimeScale)
        .Field("m_delay", &AutoRun::m_delay)
        .Field("m_duration", &AutoRun::m_duration);
  }
  r.Register<AutoExecute>("AutoExecute", "AutoRun");
  r.Register<AutoDestroy>("AutoDestroy", "AutoRun");
  r.Register<UTweener>("UTweener", "AutoRun");
  r.Register<UTweenAlpha>("UTweenAlpha", "UTweener")
      .Field("from", &UTweenAlpha::from)
      .Field("to", &UTweenAlpha::to);
  r.Register<UTweenHight>("UTweenHight", "UTweener")
      .Field("from", &UTweenHight::from)
      .Field("to", &UTweenHight::to);
  r.Register<UTweenWidth>("UTweenWidth", "UTweener")
      .Field("from", &UTweenWidth::from)
      .Field("to", &UTweenWidth::to);
  r.Register<UTweenImage>("UTweenImage", "UTweener")
      .Field("from", &UTweenImage::from)
      .Field("to", &UTweenImage::to);
  r.Register<UTweenPosition>("UTweenPosition", "UTweener")
      .Field("from", &UTweenPosition::from)
      .Field("to", &UTweenPosition::to)
      .Field("m_local", &UTweenPosition::m_local);
  r.Register<UTweenRotation>("UTweenRotation", "UTweener")
      .Field("from", &UTweenRotation::from)
      .Field("to", &UTweenRotation::to)
      .Field("m_local", &UTweenRotation::m_local);
  r.Register<UTweenScale>("UTweenScale", "UTweener")
      .Field("from", &UTweenScale::from)
      .Field("to", &UTweenScale::to)
      .Field("extraDelay", &UTweenScale::extraDelay);
  r.Register<UTweenGroup>("UTweenGroup", "UTweener");
  // The base is UITweener, a different name from the UTweener registered above, so this type is
  // not part of the AutoRun chain.
  r.Register<TweenProgressBar>("TweenProgressBar", "UITweener")
      .Field("from", &TweenProgressBar::from)
      .Field("to", &TweenProgressBar::to)
      .Field("m_ProgressBar", &TweenProgressBar::m_ProgressBar);

  r.Register<ScrollController>("ScrollController", "UIScrollView");
  // luaName picks the Lua module that fills the item; left empty, the item makes no Lua calls.
  r.Register<ScrollItem>("ScrollItem", "MonoBehaviour").Field("luaName", &ScrollItem::luaName);

  r.Register<GameButton>("GameButton", "MonoBehaviour")
      .Field("IsButtonEnable", &GameButton::IsButtonEnable)
      .Field("IsPlayAnim", &GameButton::IsPlayAnim)
      .Field("IsCheckCD", &GameButton::IsCheckCD)
      .Field("ClickIntervalTime", &GameButton::ClickIntervalTime)
      .Field("DownTo", &GameButton::DownTo);
  r.Register<AnimatedButton>("AnimatedButton", "MonoBehaviour").Field("interactable", &AnimatedButton::interactable);
  r.Register<ButtonLocker>("ButtonLocker", "MonoBehaviour");
  r.Register<FilterUITable>("FilterUITable", "MonoBehaviour");
}
