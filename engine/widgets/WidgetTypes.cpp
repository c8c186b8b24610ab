#include "engine/widgets/WidgetTypes.h"

#include "engine/object/TypeRegistry.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTypes.h"
#include "engine/widgets/UIAnchor.h"
#include "engine/widgets/UICamera.h"
#include "engine/widgets/UILabel.h"
#include "engine/widgets/UIPanel.h"
#include "engine/widgets/UIProgressBar.h"
#include "engine/widgets/UIRoot.h"
#include "engine/widgets/UISprite.h"
#include "engine/widgets/UITexture.h"

namespace engine {

namespace {
template <class E>
int32_t CheckedEnum(int32_t v, int32_t lo, int32_t hi, const char* what) {
  if (v < lo || v > hi) errors::ArgumentOutOfRange(what);
  return v;
}
}  // namespace

void RegisterWidgetTypes() {
  RegisterRenderTypes();
  auto& r = TypeRegistry::Instance();
  r.Register<UIRoot>("UIRoot", "MonoBehaviour")
      .Property<int32_t>("scalingStyle", [](const UIRoot& u) { return static_cast<int32_t>(u.scalingStyle); },
                         [](UIRoot& u, int32_t v) {
                           u.scalingStyle = static_cast<UIRoot::Scaling>(CheckedEnum<UIRoot::Scaling>(v, 0, 2, "scalingStyle"));
                         })
      .Field("manualWidth", &UIRoot::manualWidth)
      .Field("manualHeight", &UIRoot::manualHeight)
      .Field("minimumHeight", &UIRoot::minimumHeight)
      .Field("maximumHeight", &UIRoot::maximumHeight)
      .Field("fitWidth", &UIRoot::fitWidth)
      .Field("fitHeight", &UIRoot::fitHeight);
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
                         [](UIPanel& p, Vector2 v) { p.setClipOffset(v); });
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
  r.Register<UISprite>("UISprite", "UIWidget")
      .Property<std::string>("spriteName", [](const UISprite& s) { return s.spriteName(); },
                             [](UISprite& s, const std::string& v) { s.setSpriteName(v); })
      .Property<float>("fillAmount", [](const UISprite& s) { return s.fillAmount(); },
                       [](UISprite& s, float v) { s.setFillAmount(v); });
  r.Register<UILabel>("UILabel", "UIWidget")
      .Property<std::string>("text", [](const UILabel& l) { return l.text(); },
                             [](UILabel& l, const std::string& v) { l.setText(v); })
      .Property<int32_t>("fontSize", [](const UILabel& l) { return l.fontSize(); },
                         [](UILabel& l, int32_t v) { l.setFontSize(v); })
      .Field("spacingX", &UILabel::spacingX)
      .Field("spacingY", &UILabel::spacingY)
      .Field("supportEncoding", &UILabel::supportEncoding)
      .Field("maxLineCount", &UILabel::maxLineCount);
  r.Register<UITexture>("UITexture", "UIWidget");
  r.Register<UIProgressBar>("UIProgressBar", "MonoBehaviour")
      .Property<float>("value", [](const UIProgressBar& p) { return p.value(); },
                       [](UIProgressBar& p, float v) { p.setValue(v); })
      .Field("numberOfSteps", &UIProgressBar::numberOfSteps)
      .Field("foregroundWidget", &UIProgressBar::foregroundWidget)
      .Field("thumb", &UIProgressBar::thumb);
  r.Register<UISlider>("UISlider", "UIProgressBar");
  r.Register<UIAnchor>("UIAnchor", "MonoBehaviour")
      .Property<int32_t>("side", [](const UIAnchor& a) { return static_cast<int32_t>(a.side); },
                         [](UIAnchor& a, int32_t v) { a.side = static_cast<UIAnchor::Side>(CheckedEnum<UIAnchor::Side>(v, 0, 8, "side")); })
      .Field("uiCamera", &UIAnchor::uiCamera)
      .Field("container", &UIAnchor::container)
      .Field("relativeOffset", &UIAnchor::relativeOffset)
      .Field("pixelOffset", &UIAnchor::pixelOffset)
      .Field("runOnlyOnce", &UIAnchor::runOnlyOnce);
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
  r.Register<UIEventListener>("UIEventListener", "MonoBehaviour");
  r.RegisterEnum("UIWidget.Pivot")
      .Entry("TopLeft", 0).Entry("Top", 1).Entry("TopRight", 2).Entry("Left", 3).Entry("Center", 4)
      .Entry("Right", 5).Entry("BottomLeft", 6).Entry("Bottom", 7).Entry("BottomRight", 8);
  r.RegisterEnum("UIWidget.AspectRatioSource").Entry("Free", 0).Entry("BasedOnWidth", 1).Entry("BasedOnHeight", 2);
  r.RegisterEnum("UIRoot.Scaling").Entry("Flexible", 0).Entry("Constrained", 1).Entry("ConstrainedOnMobiles", 2);
  r.RegisterEnum("UIPanel.RenderQueue").Entry("Automatic", 0).Entry("StartAt", 1).Entry("Explicit", 2);
  r.RegisterEnum("UIDrawCall.Clipping")
      .Entry("None", 0).Entry("TextureMask", 1).Entry("SoftClip", 3).Entry("ConstrainButDontClip", 4);
}

void ResetWidgetsForTests() {
  UIPanel::ResetForTests();
  UICamera::ResetForTests();
}

}  // namespace engine
