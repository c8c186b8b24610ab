/*
 * Makes the toolkit's components reachable by name: each type is entered in the type registry with
 * its base type's name and the members that can be read and written as generic values. Plain data
 * members are given by member pointer, while state behind accessors goes through small getter and
 * setter lambdas, so the rules in those setters hold for registry writes too. Enum members travel
 * as int32_t, and most are range-checked before the cast. RegisterWidgetTypes runs first the
 * render types, then the core widgets, then the layout and motion types on the same registry, and
 * last hooks up asset loading. A separate function puts the toolkit's static state back between
 * tests.
 */
#include "engine/widgets/WidgetTypes.h"

#include "engine/assets/Assets.h"
#include "engine/object/TypeRegistry.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTypes.h"
#include "engine/widgets/UIAnchor.h"
#include "engine/widgets/UICamera.h"
#include "engine/widgets/UIControls.h"
#include "engine/widgets/UILabel.h"
#include "engine/widgets/UIPanel.h"
#include "engine/widgets/UIProgressBar.h"
#include "engine/widgets/UILayout.h"
#include "engine/widgets/UIRoot.h"
#include "engine/widgets/UIScrollView.h"
#include "engine/widgets/UISprite.h"
#include "engine/widgets/UISpriteAnimation.h"
#include "engine/widgets/UITweener.h"
#include "engine/widgets/UITexture.h"

namespace engine {

namespace {
// Hands v back unchanged when it lies in lo..hi, both ends included, and otherwise raises an error
// that carries the property name in `what`. It suits setters that must check before they cast:
// with 0..3, a fontStyle of 3 passes and 9 ends in a ScriptError before the label's setter is
// called.
template <class E>
int32_t CheckedEnum(int32_t v, int32_t lo, int32_t hi, const char* what) {
  // A static_cast to an enum accepts numbers that have no enumerator, so the range has to be
  // tested while the value is still an int.
  if (v < lo || v > hi) errors::ArgumentOutOfRange(what);
  return v;
}
// An enum member as an int property, refusing values outside lo..hi.
template <class T, class E>
void EnumProperty(TypeBuilder<T>& b, const std::string& name, E T::*member, int32_t lo, int32_t hi) {
  // The `template` keyword is required because b's type depends on T; without it the `<` would be
  // parsed as a comparison. The lambdas capture the member pointer, the bounds and the name by
  // copy because the registry calls them long after this function has returned.
  b.template Property<int32_t>(
      name, [member](const T& t) { return static_cast<int32_t>(t.*member); },
      [member, lo, hi, name](T& t, int32_t v) {
        // The check comes before the assignment, so a refused value leaves the member as it was.
        if (v < lo || v > hi) errors::ArgumentOutOfRange(name);
        t.*member = static_cast<E>(v);
      });
}

// Second half of the registration, called by RegisterWidgetTypes with its registry. By then
// UIProgressBar, the base named for UIScrollBar below, has already been registered. Within this
// function UITweener comes ahead of the tweens that name it as their base; keep that order when
// adding types.
void RegisterLayoutAndMotionTypes(TypeRegistry& r) {
  {
    // The builder is kept in a named variable because EnumProperty takes it by non-const reference
    // and so cannot sit inside a chain of calls. The braces limit b to one type, which lets the
    // next block reuse the name.
    auto b = r.Register<UIScrollView>("UIScrollView", "MonoBehaviour");
    // The bounds are the lowest and highest numbers of the enum. 0..3 here matches the four
    // entries of "UIScrollView.Movement" registered at the end of this function, so a new movement
    // needs both places changed.
    EnumProperty(b, "movement", &UIScrollView::movement, 0, 3);
    EnumProperty(b, "dragEffect", &UIScrollView::dragEffect, 0, 2);
    b.Field("customMovement", &UIScrollView::customMovement)
        .Field("restrictWithinPanel", &UIScrollView::restrictWithinPanel)
        .Field("momentumAmount", &UIScrollView::momentumAmount)
        .Field("scrollWheelFactor", &UIScrollView::scrollWheelFactor)
        .Field("horizontalScrollBar", &UIScrollView::horizontalScrollBar)
        .Field("verticalScrollBar", &UIScrollView::verticalScrollBar);
  }
  // Adds just barSize. The value, the step count and the widget references are registered on the
  // base, UIProgressBar, and are not repeated here.
  r.Register<UIScrollBar>("UIScrollBar", "UIProgressBar")
      .Property<float>("barSize", [](const UIScrollBar& s) { return s.barSize(); },
                       [](UIScrollBar& s, float v) { s.setBarSize(v); });
  // The scroll view to drag is a reference held by the component, so a template can point several
  // drag areas at one view.
  r.Register<UIDragScrollView>("UIDragScrollView", "MonoBehaviour").Field("scrollView", &UIDragScrollView::scrollView);
  // Both spring types expose their target and strength as plain fields. A write replaces the
  // number without a setter of the component being named here, unlike duration on UITweener below.
  r.Register<SpringPanel>("SpringPanel", "MonoBehaviour")
      .Field("target", &SpringPanel::target)
      .Field("strength", &SpringPanel::strength)
      .Field("ignoreTimeScale", &SpringPanel::ignoreTimeScale);
  r.Register<SpringPosition>("SpringPosition", "MonoBehaviour")
      .Field("target", &SpringPosition::target)
      .Field("strength", &SpringPosition::strength)
      .Field("worldSpace", &SpringPosition::worldSpace)
      .Field("ignoreTimeScale", &SpringPosition::ignoreTimeScale);
  r.Register<UIWrapContent>("UIWrapContent", "MonoBehaviour")
      .Field("itemSize", &UIWrapContent::itemSize)
      .Field("cullContent", &UIWrapContent::cullContent)
      .Field("minIndex", &UIWrapContent::minIndex)
      .Field("maxIndex", &UIWrapContent::maxIndex);
  {
    // Direction takes two values and sorting five. The sorting range 0..4 covers None to Custom in
    // the "UITable.Sorting" entries below.
    auto b = r.Register<UITable>("UITable", "MonoBehaviour");
    EnumProperty(b, "direction", &UITable::direction, 0, 1);
    EnumProperty(b, "sorting", &UITable::sorting, 0, 4);
    b.Field("columns", &UITable::columns).Field("hideInactive", &UITable::hideInactive).Field("padding", &UITable::padding);
  }
  {
    auto b = r.Register<UIGrid>("UIGrid", "MonoBehaviour");
    EnumProperty(b, "arrangement", &UIGrid::arrangement, 0, 1);
    // Same five-value range as the table's sorting, but bound to the grid's own member, so the two
    // have to be kept up separately.
    EnumProperty(b, "sorting", &UIGrid::sorting, 0, 4);
    b.Field("maxPerLine", &UIGrid::maxPerLine)
        .Field("cellWidth", &UIGrid::cellWidth)
        .Field("cellHeight", &UIGrid::cellHeight)
        .Field("animateSmoothly", &UIGrid::animateSmoothly)
        .Field("hideInactive", &UIGrid::hideInactive);
  }
  // namePrefix goes through its accessors while the other members are plain fields. Registering it
  // by member pointer would bypass setNamePrefix.
  r.Register<UISpriteAnimation>("UISpriteAnimation", "MonoBehaviour")
      .Field("framesPerSecond", &UISpriteAnimation::framesPerSecond)
      .Property<std::string>("namePrefix", [](const UISpriteAnimation& a) { return a.namePrefix(); },
                             [](UISpriteAnimation& a, const std::string& v) { a.setNamePrefix(v); })
      .Field("loop", &UISpriteAnimation::loop)
      .Field("snap", &UISpriteAnimation::snap);
  {
    // Holds what the tweens have in common: style, delay, duration, time scale and group. The
    // Tween types that follow add their end values, and TweenPosition also its choice of space.
    auto b = r.Register<UITweener>("UITweener", "MonoBehaviour");
    EnumProperty(b, "style", &UITweener::style, 0, 2);
    // duration is a property between plain fields because the class keeps it behind setDuration;
    // the chain may mix both kinds since each call returns the builder.
    b.Field("delay", &UITweener::delay)
        .Property<float>("duration", [](const UITweener& t) { return t.duration(); },
                         [](UITweener& t, float v) { t.setDuration(v); })
        .Field("ignoreTimeScale", &UITweener::ignoreTimeScale)
        .Field("tweenGroup", &UITweener::tweenGroup);
  }
  // from and to have the type of the thing being tweened, so the same two names stand for
  // different value types on different tweens. Code that sets them by name has to know which tween
  // it holds.
  r.Register<TweenPosition>("TweenPosition", "UITweener")
      .Field("from", &TweenPosition::from).Field("to", &TweenPosition::to).Field("worldSpace", &TweenPosition::worldSpace);
  r.Register<TweenRotation>("TweenRotation", "UITweener").Field("from", &TweenRotation::from).Field("to", &TweenRotation::to);
  r.Register<TweenScale>("TweenScale", "UITweener").Field("from", &TweenScale::from).Field("to", &TweenScale::to);
  r.Register<TweenAlpha>("TweenAlpha", "UITweener").Field("from", &TweenAlpha::from).Field("to", &TweenAlpha::to);
  r.Register<TweenColor>("TweenColor", "UITweener").Field("from", &TweenColor::from).Field("to", &TweenColor::to);
  r.Register<TweenWidth>("TweenWidth", "UITweener").Field("from", &TweenWidth::from).Field("to", &TweenWidth::to);
  r.Register<TweenHeight>("TweenHeight", "UITweener").Field("from", &TweenHeight::from).Field("to", &TweenHeight::to);
  {
    auto b = r.Register<UIPlayTween>("UIPlayTween", "MonoBehaviour");
    // The one range in these registrations that starts below zero: -1, 0 and 1 are accepted, while
    // 2 or -2 is refused. A check written for unsigned or zero-based enums would lose the -1.
    EnumProperty(b, "playDirection", &UIPlayTween::playDirection, -1, 1);
    b.Field("tweenTarget", &UIPlayTween::tweenTarget)
        .Field("tweenGroup", &UIPlayTween::tweenGroup)
        .Field("includeChildren", &UIPlayTween::includeChildren)
        .Field("resetOnPlay", &UIPlayTween::resetOnPlay);
  }
  {
    auto b = r.Register<UIToggle>("UIToggle", "MonoBehaviour");
    // value is a property so that a write runs setValue, the same call that code uses to switch a
    // toggle. Group, optionCanBeNone and activeSprite are plain members, and storing them does not
    // name a setter.
    b.Field("group", &UIToggle::group)
        .Field("optionCanBeNone", &UIToggle::optionCanBeNone)
        .Field("activeSprite", &UIToggle::activeSprite)
        .Property<bool>("value", [](const UIToggle& t) { return t.value(); }, [](UIToggle& t, bool v) { t.setValue(v); });
  }
  // Writing value runs setValue, which also brings the label's text up to date; the label and the
  // default text are ordinary fields.
  r.Register<UIInput>("UIInput", "MonoBehaviour")
      .Field("label", &UIInput::label)
      .Field("defaultText", &UIInput::defaultText)
      .Field("characterLimit", &UIInput::characterLimit)
      .Property<std::string>("value", [](const UIInput& i) { return i.value(); },
                             [](UIInput& i, const std::string& v) { i.setValue(v); });
  r.Register<UIButtonScale>("UIButtonScale", "MonoBehaviour")
      .Field("tweenTarget", &UIButtonScale::tweenTarget)
      .Field("pressed", &UIButtonScale::pressed)
      .Field("useDefaultPressScale", &UIButtonScale::useDefaultPressScale)
      .Field("duration", &UIButtonScale::duration);
  r.Register<TypewriterEffect>("TypewriterEffect", "MonoBehaviour").Field("charsPerSecond", &TypewriterEffect::charsPerSecond);
  // Names for the enum numbers, kept apart from the int properties above. Nothing here ties the
  // two together, so an entry's number must equal the C++ enumerator's value and lie within the
  // bounds given to EnumProperty: MomentumAndSpring is 2, the upper bound of dragEffect.
  r.RegisterEnum("UIScrollView.Movement").Entry("Horizontal", 0).Entry("Vertical", 1).Entry("Unrestricted", 2).Entry("Custom", 3);
  r.RegisterEnum("UIScrollView.DragEffect").Entry("None", 0).Entry("Momentum", 1).Entry("MomentumAndSpring", 2);
  r.RegisterEnum("UITweener.Style").Entry("Once", 0).Entry("Loop", 1).Entry("PingPong", 2);
  r.RegisterEnum("UIGrid.Arrangement").Entry("Horizontal", 0).Entry("Vertical", 1);
  r.RegisterEnum("UITable.Sorting").Entry("None", 0).Entry("Alphabetic", 1).Entry("Horizontal", 2).Entry("Vertical", 3).Entry("Custom", 4);
}

}  // namespace

// Entry point for the whole toolkit. Call it before looking up widget types or their fields by
// name, and before loading scenes or bundles that contain them.
void RegisterWidgetTypes() {
  // Runs ahead of the widget types, which refer to render types such as Texture.
  RegisterRenderTypes();
  // A reference, not a copy: the registrations must land in the shared instance that lookups use.
  auto& r = TypeRegistry::Instance();
  // The manual and limiting sizes are plain fields; the scaling style alone needs a checked
  // conversion.
  r.Register<UIRoot>("UIRoot", "MonoBehaviour")
      .Property<int32_t>("scalingStyle", [](const UIRoot& u) { return static_cast<int32_t>(u.scalingStyle); },
                         [](UIRoot& u, int32_t v) {
                           // CheckedEnum is evaluated before the assignment, so 3 raises the error
                           // and leaves the present style in place.
                           u.scalingStyle = static_cast<UIRoot::Scaling>(CheckedEnum<UIRoot::Scaling>(v, 0, 2, "scalingStyle"));
                         })
      .Field("manualWidth", &UIRoot::manualWidth)
      .Field("manualHeight", &UIRoot::manualHeight)
      .Field("minimumHeight", &UIRoot::minimumHeight)
      .Field("maximumHeight", &UIRoot::maximumHeight)
      .Field("fitWidth", &UIRoot::fitWidth)
      .Field("fitHeight", &UIRoot::fitHeight);
  // Depth, alpha, clipping, clip offset and clip region go through the panel's setters. The render
  // queue mode and its starting number are public members, so the mode is range-checked here with
  // 0..2.
  r.Register<UIPanel>("UIPanel", "MonoBehaviour")
      .Property<int32_t>("depth", [](const UIPanel& p) { return p.depth(); }, [](UIPanel& p, int32_t v) { p.setDepth(v); })
      .Property<float>("alpha", [](const UIPanel& p) { return p.alpha(); }, [](UIPanel& p, float v) { p.setAlpha(v); })
      .Property<int32_t>("renderQueue", [](const UIPanel& p) { return static_cast<int32_t>(p.renderQueue); },
                         [](UIPanel& p, int32_t v) {
                           p.renderQueue = static_cast<UIPanel::RenderQueue>(CheckedEnum<UIPanel::RenderQueue>(v, 0, 2, "renderQueue"));
                         })
      .Field("startingRenderQueue", &UIPanel::startingRenderQueue)
      .Property<int32_t>("clipping", [](const UIPanel& p) { return static_cast<int32_t>(p.clipping()); },
                         [](UIPanel& p, int32_t v) { p.setClipping(static_cast<UIPanel::Clipping>(v)); })
      .Field("clipSoftness", &UIPanel::clipSoftness)
      .Property<Vector2>("clipOffset", [](const UIPanel& p) { return p.clipOffset(); },
                         [](UIPanel& p, Vector2 v) { p.setClipOffset(v); })
      // Centre x, y and size x, y, as four numbers.
      .RawField(
          "baseClipRegion", "Single[]",
          [](const UIPanel& p) {
            // The region is copied and turned into a new array on every read. Changing an element
            // of that array therefore leaves the panel alone; the array has to be written back as
            // a whole. A region centred on (10, 20) and 300 by 200 in size reads as 10, 20, 300,
            // 200.
            const Vector4 r = p.baseClipRegion();
            Args a = Args::Empty();
            for (float f : {r.x, r.y, r.z, r.w}) a.push_back(Value(f));
            return Value(a);
          },
          [](UIPanel& p, const Value& v) {
            // Mirrors the getter: the same four numbers in the same order, so a value that was
            // read can be written back unchanged.
            const Args& a = v.asArray();
            // Null is tested first because the count is taken from the array's items. A count of
            // three or five is refused too, which keeps the indexes 0 to 3 below in range and
            // leaves the old region in place.
            if (a.isNull() || a.items().size() != 4) errors::Argument("baseClipRegion needs four numbers");
            p.setBaseClipRegion({a.items()[0].asFloat(), a.items()[1].asFloat(), a.items()[2].asFloat(), a.items()[3].asFloat()});
          });
  // Base entry for UISprite, UILabel and UITexture, which name it as their parent below. Sizes and
  // pivot rely on the widget's own setters: a width of -5 is stored as 0, and pivot 9 is refused
  // by setPivotIndex, so no CheckedEnum is needed here.
  auto& widget =
      r.Register<UIWidget>("UIWidget", "MonoBehaviour")
          .Property<int32_t>("width", [](const UIWidget& w) { return w.width(); }, [](UIWidget& w, int32_t v) { w.setWidth(v); })
          .Property<int32_t>("height", [](const UIWidget& w) { return w.height(); },
                             [](UIWidget& w, int32_t v) { w.setHeight(v); })
          .Property<int32_t>("depth", [](const UIWidget& w) { return w.depth(); }, [](UIWidget& w, int32_t v) { w.setDepth(v); })
          .Property<int32_t>("pivot", [](const UIWidget& w) { return static_cast<int32_t>(w.pivot()); },
                             [](UIWidget& w, int32_t v) { w.setPivotIndex(v); })
          .Property<Color>("color", [](const UIWidget& w) { return w.color(); }, [](UIWidget& w, Color v) { w.setColor(v); })
          .Field("autoResizeBoxCollider", &UIWidget::autoResizeBoxCollider)
          .Field("aspectRatio", &UIWidget::aspectRatio)
          .info();
  (void)widget;
  // The atlas is an object reference and uses RawField, where the conversion to and from a generic
  // value is written by hand. The getter's cast to the base Object keeps a null atlas null.
  r.Register<UISprite>("UISprite", "UIWidget")
      .RawField(
          "atlas", "Object", [](const UISprite& s) { return Value(std::static_pointer_cast<Object>(s.atlas())); },
          [](UISprite& s, const Value& v) {
            // A null value clears the atlas and returns at once, before the value is read as an
            // object.
            if (v.is(Value::Kind::Null)) return s.setAtlas(nullptr);
            auto o = v.asObject();
            // The cast yields null both for a null object and for an object of another type, so
            // its result alone cannot tell the two apart.
            auto a = std::dynamic_pointer_cast<UIAtlas>(o);
            // A set o with a null a means the type was wrong, and the error names the type that
            // was given. When o itself is null the test fails and the sprite's atlas is simply
            // cleared.
            if (o && !a) errors::InvalidCast("Cannot convert " + o->typeName() + " to UIAtlas.");
            s.setAtlas(a);
          })
      .Property<std::string>("spriteName", [](const UISprite& s) { return s.spriteName(); },
                             [](UISprite& s, const std::string& v) { s.setSpriteName(v); })
      .Property<float>("fillAmount", [](const UISprite& s) { return s.fillAmount(); },
                       [](UISprite& s, float v) { s.setFillAmount(v); })
      .Property<int32_t>("flip", [](const UISprite& s) { return static_cast<int32_t>(s.flip()); },
                         [](UISprite& s, int32_t v) { s.setFlip(static_cast<UISprite::Flip>(CheckedEnum<UISprite::Flip>(v, 0, 3, "flip"))); });
  // Text, font size, style, effect and gradient are written through setters, which count as
  // changes to the widget just as direct calls do. Spacing, supportEncoding and maxLineCount are
  // plain members. The two enum properties accept 0..3 and are checked before the cast, so a bad
  // number does not get as far as the label.
  r.Register<UILabel>("UILabel", "UIWidget")
      .Property<std::string>("text", [](const UILabel& l) { return l.text(); },
                             [](UILabel& l, const std::string& v) { l.setText(v); })
      .Property<int32_t>("fontSize", [](const UILabel& l) { return l.fontSize(); },
                         [](UILabel& l, int32_t v) { l.setFontSize(v); })
      .Field("spacingX", &UILabel::spacingX)
      .Field("spacingY", &UILabel::spacingY)
      .Field("supportEncoding", &UILabel::supportEncoding)
      .Field("maxLineCount", &UILabel::maxLineCount)
      .Property<int32_t>("effectStyle", [](const UILabel& l) { return static_cast<int32_t>(l.effectStyle()); },
                         [](UILabel& l, int32_t v) { l.setEffectStyle(static_cast<UILabel::Effect>(CheckedEnum<UILabel::Effect>(v, 0, 3, "effectStyle"))); })
      .Property<Color>("effectColor", [](const UILabel& l) { return l.effectColor(); },
                       [](UILabel& l, Color v) { l.setEffectColor(v); })
      .Property<bool>("applyGradient", [](const UILabel& l) { return l.applyGradient(); },
                      [](UILabel& l, bool v) { l.setApplyGradient(v); })
      .Property<Color>("gradientTop", [](const UILabel& l) { return l.gradientTop(); },
                       [](UILabel& l, Color v) { l.setGradientTop(v); })
      .Property<Color>("gradientBottom", [](const UILabel& l) { return l.gradientBottom(); },
                       [](UILabel& l, Color v) { l.setGradientBottom(v); })
      .Property<int32_t>("fontStyle", [](const UILabel& l) { return static_cast<int32_t>(l.fontStyle()); },
                         [](UILabel& l, int32_t v) { l.setFontStyle(static_cast<UILabel::FontStyle>(CheckedEnum<UILabel::FontStyle>(v, 0, 3, "fontStyle"))); });
  // The texture a template gives the widget (a texture reference, or null).
  r.Register<UITexture>("UITexture", "UIWidget")
      .RawField(
          "mainTexture", "Object", [](const UITexture& t) { return Value(std::static_pointer_cast<Object>(t.mainTexture())); },
          [](UITexture& t, const Value& v) {
            // Same order as for the sprite's atlas: the null value is dealt with before anything
            // is converted.
            if (v.is(Value::Kind::Null)) return t.setMainTexture(nullptr);
            auto o = v.asObject();
            auto tex = std::dynamic_pointer_cast<Texture>(o);
            // Raised for an object that exists but is not a Texture, so a wrong asset in a
            // template is reported instead of silently leaving the widget blank.
            if (o && !tex) errors::InvalidCast("Cannot convert " + o->typeName() + " to Texture.");
            t.setMainTexture(tex);
          });
  // Registered before UISlider here and UIScrollBar in the helper, which both name it as their
  // base. Writes to value run setValue; the step count is a plain field.
  r.Register<UIProgressBar>("UIProgressBar", "MonoBehaviour")
      .Property<float>("value", [](const UIProgressBar& p) { return p.value(); },
                       [](UIProgressBar& p, float v) { p.setValue(v); })
      .Field("numberOfSteps", &UIProgressBar::numberOfSteps)
      .Field("foregroundWidget", &UIProgressBar::foregroundWidget)
      .Field("thumb", &UIProgressBar::thumb);
  // No members of its own to register: the entry gives the type its name and links it to
  // UIProgressBar, where the value and the widget references are described.
  r.Register<UISlider>("UISlider", "UIProgressBar");
  // side takes nine values, 0..8. The camera and container are references, and the two offsets are
  // separate fields, one relative and one in pixels.
  r.Register<UIAnchor>("UIAnchor", "MonoBehaviour")
      .Property<int32_t>("side", [](const UIAnchor& a) { return static_cast<int32_t>(a.side); },
                         [](UIAnchor& a, int32_t v) { a.side = static_cast<UIAnchor::Side>(CheckedEnum<UIAnchor::Side>(v, 0, 8, "side")); })
      .Field("uiCamera", &UIAnchor::uiCamera)
      .Field("container", &UIAnchor::container)
      .Field("relativeOffset", &UIAnchor::relativeOffset)
      .Field("pixelOffset", &UIAnchor::pixelOffset)
      .Field("runOnlyOnce", &UIAnchor::runOnlyOnce);
  // Drag and click thresholds are separate for mouse and touch, so setting one pair leaves the
  // other as it was.
  r.Register<UICamera>("UICamera", "MonoBehaviour")
      .Property<int32_t>("eventType", [](const UICamera& c) { return static_cast<int32_t>(c.eventType); },
                         [](UICamera& c, int32_t v) {
                           c.eventType = static_cast<UICamera::EventType>(CheckedEnum<UICamera::EventType>(v, 0, 3, "eventType"));
                         })
      .Field("eventReceiverMask", &UICamera::eventReceiverMask)
      .Field("useMouse", &UICamera::useMouse)
      .Field("useTouch", &UICamera::useTouch)
      .Field("mouseDragThreshold", &UICamera::mouseDragThreshold)
      .Field("mouseClickThreshold", &UICamera::mouseClickThreshold)
      .Field("touchDragThreshold", &UICamera::touchDragThreshold)
      .Field("touchClickThreshold", &UICamera::touchClickThreshold);
  // Registered by name with no fields, so its callbacks and its parameter are set from code and
  // not through the registry.
  r.Register<UIEventListener>("UIEventListener", "MonoBehaviour");
  // The numbers repeat UIWidget::Pivot and are what the pivot property reads and writes:
  // BottomLeft is 6, and 8 is the last index setPivotIndex takes.
  r.RegisterEnum("UIWidget.Pivot")
      .Entry("TopLeft", 0).Entry("Top", 1).Entry("TopRight", 2).Entry("Left", 3).Entry("Center", 4)
      .Entry("Right", 5).Entry("BottomLeft", 6).Entry("Bottom", 7).Entry("BottomRight", 8);
  r.RegisterEnum("UIWidget.AspectRatioSource").Entry("Free", 0).Entry("BasedOnWidth", 1).Entry("BasedOnHeight", 2);
  r.RegisterEnum("UIRoot.Scaling").Entry("Flexible", 0).Entry("Constrained", 1).Entry("ConstrainedOnMobiles", 2);
  r.RegisterEnum("UIPanel.RenderQueue").Entry("Automatic", 0).Entry("StartAt", 1).Entry("Explicit", 2);
  // The numbers are not consecutive: there is no entry for 2, and SoftClip is 3. Keep the gap,
  // since the panel's clipping property casts the number straight to the enum.
  r.RegisterEnum("UIDrawCall.Clipping")
      .Entry("None", 0).Entry("TextureMask", 1).Entry("SoftClip", 3).Entry("ConstrainButDontClip", 4);
  // Comes after the core types so that the bases it names are already in the registry.
  RegisterLayoutAndMotionTypes(r);
  // Scene and template files resolve their asset references through the loader.
  InstallAssetReferences();
  // Bundles carry widget atlases; their textures come from the same bundle.
  RegisterAssetDecoder(bundle::AssetKind::UIAtlas, [](const std::string& name, const nlohmann::ordered_json& j,
                                                      const TextureResolver& textureOf, std::string* error) {
    // DecodeUIAtlas asks for textures by name alone, so the inner lambda adds the SameBundle scope
    // to each request. It captures textureOf by reference and is valid just for the duration of
    // this call. Errors travel through the pointers passed along, and a null atlas stays null
    // through the cast.
    return std::static_pointer_cast<AssetObject>(DecodeUIAtlas(
        name, j,
        [&](const std::string& tex, std::string* err) { return textureOf(tex, TextureScope::SameBundle, err); }, error));
  });
}

// Clears state held in statics, which would otherwise carry over from one test to the next within
// the same process.
void ResetWidgetsForTests() {
  UIPanel::ResetForTests();
  UICamera::ResetForTests();
  UIScrollView::IsLock = false;
  // Puts back the shared press scale, 5 % larger on each axis. Tests may replace it through
  // SetDefaultPressScale, and buttons in later tests would then grow or shrink by the wrong
  // amount.
  UIButtonScale::defaultPressScale = {1.05f, 1.05f, 1.05f};
  // Deselects through the field itself instead of clearing a pointer, so the field and the shared
  // selection agree. With no field selected the condition is false and nothing happens.
  if (auto in = UIInput::selection()) in->setIsSelected(false);
}

}  // namespace engine
