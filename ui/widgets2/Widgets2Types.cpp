/*
 * Binds string names to component fields and methods so that they can be reached through the
 * registry with Value arguments. Methods without parameters or result are mostly passed as member
 * pointers; the others go through lambdas that unpack Args and wrap the result. The number after
 * such a lambda equals the count of arguments it reads. State left out here, such as tween handles
 * and cached transforms, is reachable from C++ only.
 */
#include "ui/widgets2/Widgets2Types.h"

#include "engine/object/TypeRegistry.h"
#include "engine/render/Material.h"
#include "engine/widgets/UILabel.h"
#include "ui/widgets2/Dials.h"
#include "ui/widgets2/DragPanel.h"
#include "ui/widgets2/DynamicFontTextureRebuildTracker.h"
#include "ui/widgets2/PlacementComponents.h"
#include "ui/widgets2/ReferenceCollector.h"
#include "ui/widgets2/ScrollNumber.h"
#include "ui/widgets2/Star.h"
#include "ui/widgets2/UGUITypewriterEffect.h"



void RegisterWidgets2Types() {
  auto& r = engine::TypeRegistry::Instance();
  // The enum may already be registered under this name, so it is added only when the lookup finds
  // nothing. AdaptiveScreen's aspec field below refers to it by the same string, so the two must
  // stay equal.
  if (!r.FindEnum("UIWidget.AspectRatioSource")) {
    r.RegisterEnum("UIWidget.AspectRatioSource").Entry("Free", 0).Entry("BasedOnWidth", 1).Entry("BasedOnHeight", 2);
  }
  r.Register<DragPanel>("DragPanel", "MonoBehaviour")
      .Field("minDepth", &DragPanel::minDepth)
      .Method("SetMinDepth", [](DragPanel& p, const Args& a) {
        p.SetMinDepth(a.at(0).toInt32());
        return Value();
      }, 1)
      .Method("SetItemData", [](DragPanel& p, const Args& a) {
        p.SetItemData(a.at(0).toInt32());
        return Value();
      }, 1)
      .Method("GetSelectIndex", [](DragPanel& p, const Args&) { return Value(p.GetSelectIndex()); }, 0)
      .Method("TurnNext", [](DragPanel& p, const Args& a) {
        p.TurnNext(a.at(0).toBool());
        return Value();
      }, 1)
      .Method("Reset", &DragPanel::Reset);
  // Registered by name alone: no field or method of it is exposed here.
  r.Register<DragRotate>("DragRotate", "MonoBehaviour");
  r.Register<DialEffect>("DialEffect", "MonoBehaviour")
      .Field("TestAngle", &DialEffect::TestAngle)
      .Field("beforeTimeRotateCircle", &DialEffect::beforeTimeRotateCircle)
      .Field("minSpeed", &DialEffect::minSpeed)
      .Field("maxSpeed", &DialEffect::maxSpeed)
      .Field("cutSpeedAngle", &DialEffect::cutSpeedAngle)
      .Method("Reset", &DialEffect::Reset);
  r.Register<DialNewEffect>("DialNewEffect", "MonoBehaviour")
      .Field("turnCount", &DialNewEffect::turnCount)
      .Field("endIndex", &DialNewEffect::endIndex)
      .Field("defaultCircle", &DialNewEffect::defaultCircle)
      .Field("minSpeed", &DialNewEffect::minSpeed)
      .Field("maxSpeed", &DialNewEffect::maxSpeed)
      .Method("Reset", &DialNewEffect::Reset);
  // The registered name drops the C++ namespace. starList is not exposed, so SetStar called
  // through the registry only logs an error until C++ code has set the list.
  r.Register<Basic::UI::Star>("Star", "MonoBehaviour").Method("SetStar", [](Basic::UI::Star& s, const Args& a) {
    s.SetStar(a.at(0).toInt32());
    return Value();
  }, 1);
  // isFirst is not exposed, so writing oldValue alone does not enable rolling: with oldValue set
  // to 50 on a new component, DoScroll to 80 still reports 80 at once, and only the next call
  // rolls.
  r.Register<ScrollNumber>("ScrollNumber", "MonoBehaviour")
      .Field("text", &ScrollNumber::text)
      .Field("oldValue", &ScrollNumber::oldValue)
      .Field("newValue", &ScrollNumber::newValue)
      .Method("DoScroll", [](ScrollNumber& s, const Args& a) {
        // The value is read as a 64-bit integer, but the duration arrives as a double and is
        // narrowed to float.
        s.DoScroll(a.at(0).toInt64(), static_cast<float>(a.at(1).toDouble()));
        return Value();
      }, 2);
  // Only the pacing is exposed as fields; the text itself goes in through WordByWord, which also
  // sets the flags that make Update restart the typing.
  r.Register<UGUITypewriterEffect>("UGUITypewriterEffect", "MonoBehaviour")
      .Field("charsPerSecond", &UGUITypewriterEffect::charsPerSecond)
      .Field("delayOnSpace", &UGUITypewriterEffect::delayOnSpace)
      .Method("WordByWord", [](UGUITypewriterEffect& t, const Args& a) {
        t.WordByWord(a.at(0).asString());
        return Value();
      }, 1)
      .Method("QuickShow", &UGUITypewriterEffect::QuickShow)
      .Method("Finish", &UGUITypewriterEffect::Finish);
  r.Register<DynamicFontTextureRebuildTracker>("DynamicFontTextureRebuildTracker", "MonoBehaviour")
      .Method("RefreshFont", &DynamicFontTextureRebuildTracker::RefreshFont);
  r.Register<UILabel_Refresh>("UILabel_Refresh", "MonoBehaviour");
  r.Register<AdaptiveScreen>("AdaptiveScreen", "MonoBehaviour")
      .EnumField("aspec", "UIWidget.AspectRatioSource", &AdaptiveScreen::aspec)
      .Method("Adaptive", &AdaptiveScreen::Adaptive);
  r.Register<FollowPosition>("FollowPosition", "MonoBehaviour")
      .Field("position", &FollowPosition::position)
      .Field("target", &FollowPosition::target)
      .Field("offset", &FollowPosition::offset)
      .Field("targetIsUI", &FollowPosition::targetIsUI)
      .Method("SetPosition", &FollowPosition::SetPosition)
      .Method("SetUIPosition", &FollowPosition::SetUIPosition);
  r.Register<UIFollowPosition>("UIFollowPosition", "MonoBehaviour")
      .Field("target", &UIFollowPosition::target)
      .Field("offset", &UIFollowPosition::offset)
      .Method("SetPosition", &UIFollowPosition::SetPosition);
  r.Register<TextureReduce>("TextureReduce", "MonoBehaviour")
      .Field("packageName", &TextureReduce::packageName)
      .Field("textureName", &TextureReduce::textureName)
      .Field("textureScale", &TextureReduce::textureScale)
      .Field("scale", &TextureReduce::scale)
      .RawField("material", "Object",
                [](const TextureReduce& t) { return t.material ? Value(std::static_pointer_cast<engine::Object>(t.material)) : Value(); },
                [](TextureReduce& t, const Value& v) {
                  // Null is handled before asObject and clears the material. The cast result alone
                  // cannot tell null from a wrong type, so the check below tests both pointers and
                  // raises the cast error only for an object that is not a Material.
                  auto o = v.isNull() ? nullptr : v.asObject();
                  auto m = std::dynamic_pointer_cast<engine::Material>(o);
                  if (o && !m) errors::InvalidCast("Cannot convert " + o->typeName() + " to Material.");
                  t.material = m;
                });
  // A plain record without a base type. The data field of ReferenceCollector names it by this
  // string, so renaming one means renaming the other.
  r.Register<ReferenceCollectorData>("ReferenceCollectorData")
      .Field("key", &ReferenceCollectorData::key)
      .Field("gameObject", &ReferenceCollectorData::gameObject);
  // `data` is filled on templates; setting it (loading, cloning) rebuilds the dictionary, so
  // a collector answers also on an item that never woke.
  r.Register<ReferenceCollector>("ReferenceCollector", "MonoBehaviour")
      .RecordListField("data", "ReferenceCollectorData", &ReferenceCollector::data,
                       [](ReferenceCollector& c) { c.Rebuild(); })
      .Method("GetObject", [](ReferenceCollector& c, const Args& a) {
        // A missing key and a destroyed object both come back as a null Value, so callers cannot
        // tell them apart.
        auto o = c.GetObject(a.at(0).asString());
        return o ? Value(o) : Value();
      }, 1);
}
