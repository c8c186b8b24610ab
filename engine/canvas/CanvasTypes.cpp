/*
 * Describes the canvas UI components to the type registry by name, so that their members can be
 * read and written through it. Each chain names a type and its base, then lists members. Those
 * whose setter checks, clamps or reacts to a new value go in as getter and setter pairs; the
 * others are bound as plain fields and written directly. A second function drops state shared
 * between tests.
 */
#include "engine/canvas/CanvasTypes.h"

#include "engine/canvas/CanvasUI.h"
#include "engine/canvas/EventSystem.h"
#include "engine/canvas/RectTransform.h"
#include "engine/object/TypeRegistry.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTypes.h"

namespace engine {

void RegisterCanvasTypes() {
  // Render types go in ahead of the canvas types, one of whose fields, worldCamera, is a handle to
  // a Camera.
  RegisterRenderTypes();
  auto& r = TypeRegistry::Instance();
  r.Register<RectTransform>("RectTransform", "Component")
      .Property<Vector2>("anchorMin", [](const RectTransform& t) { return t.anchorMin(); },
                         [](RectTransform& t, Vector2 v) { t.setAnchorMin(v); })
      .Property<Vector2>("anchorMax", [](const RectTransform& t) { return t.anchorMax(); },
                         [](RectTransform& t, Vector2 v) { t.setAnchorMax(v); })
      .Property<Vector2>("pivot", [](const RectTransform& t) { return t.pivot(); },
                         [](RectTransform& t, Vector2 v) { t.setPivot(v); })
      .Property<Vector2>("sizeDelta", [](const RectTransform& t) { return t.sizeDelta(); },
                         [](RectTransform& t, Vector2 v) { t.setSizeDelta(v); })
      .Property<Vector2>("anchoredPosition", [](const RectTransform& t) { return t.anchoredPosition(); },
                         [](RectTransform& t, Vector2 v) { t.setAnchoredPosition(v); });
  r.Register<Canvas>("Canvas", "MonoBehaviour")
      .Property<int32_t>("renderMode", [](const Canvas& c) { return static_cast<int32_t>(c.renderMode); },
                         [](Canvas& c, int32_t v) {
                           // Checked before the cast, because static_cast would accept 3 and leave
                           // renderMode matching none of its enumerators. When this raises, the
                           // old mode stays.
                           if (v < 0 || v > 2) errors::ArgumentOutOfRange("renderMode");
                           c.renderMode = static_cast<Canvas::RenderMode>(v);
                         })
      .Field("worldCamera", &Canvas::worldCamera)
      .Field("sortingOrder", &Canvas::sortingOrder)
      .Field("planeDistance", &Canvas::planeDistance)
      .Field("referencePixelsPerUnit", &Canvas::referencePixelsPerUnit);
  r.Register<CanvasScaler>("CanvasScaler", "MonoBehaviour")
      .Property<int32_t>("uiScaleMode", [](const CanvasScaler& c) { return static_cast<int32_t>(c.uiScaleMode); },
                         [](CanvasScaler& c, int32_t v) {
                           // Outside 0..2 the switch in ComputeScaleFactor would match no case and
                           // quietly return 1.
                           if (v < 0 || v > 2) errors::ArgumentOutOfRange("uiScaleMode");
                           c.uiScaleMode = static_cast<CanvasScaler::ScaleMode>(v);
                         })
      .Field("scaleFactor", &CanvasScaler::scaleFactor)
      .Field("referenceResolution", &CanvasScaler::referenceResolution)
      .Property<int32_t>("screenMatchMode", [](const CanvasScaler& c) { return static_cast<int32_t>(c.screenMatchMode); },
                         [](CanvasScaler& c, int32_t v) {
                           if (v < 0 || v > 2) errors::ArgumentOutOfRange("screenMatchMode");
                           c.screenMatchMode = static_cast<CanvasScaler::ScreenMatchMode>(v);
                         })
      .Field("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight);
  r.Register<CanvasGroup>("CanvasGroup", "Behaviour")
      .Property<float>("alpha", [](const CanvasGroup& g) { return g.alpha(); }, [](CanvasGroup& g, float v) { g.setAlpha(v); })
      .Field("interactable", &CanvasGroup::interactable)
      .Field("blocksRaycasts", &CanvasGroup::blocksRaycasts)
      .Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
  // Graphic comes before Image, Text and the text-mesh types, which name it as their base. The
  // variable is a reference, so the edits below change the registered record and not a copy.
  auto& graphic = r.Register<Graphic>("Graphic", "MonoBehaviour")
                      .Field("color", &Graphic::color)
                      .Field("raycastTarget", &Graphic::raycastTarget)
                      .info();
  // Graphic serves as a base here: with both factories cleared, its record offers no way to create
  // a bare one.
  graphic.factory = nullptr;
  graphic.componentFactory = nullptr;
  // A write to fillAmount runs the setter, which clamps to 0..1 and bumps the dirty count;
  // preserveAspect is a plain field, so writing it requests no rebuild.
  r.Register<Image>("Image", "Graphic")
      .Property<float>("fillAmount", [](const Image& i) { return i.fillAmount(); }, [](Image& i, float v) { i.setFillAmount(v); })
      .Field("preserveAspect", &Image::preserveAspect);
  // Writes to text and fontSize also ask the font, if one is set, for the characters they need.
  r.Register<Text>("Text", "Graphic")
      .Property<std::string>("text", [](const Text& t) { return t.text(); }, [](Text& t, const std::string& v) { t.setText(v); })
      .Property<int32_t>("fontSize", [](const Text& t) { return t.fontSize(); }, [](Text& t, int32_t v) { t.setFontSize(v); })
      .Field("supportRichText", &Text::supportRichText)
      .Field("lineSpacing", &Text::lineSpacing);
  r.Register<TextMeshProUGUI>("TextMeshProUGUI", "Graphic").Field("text", &TextMeshProUGUI::text);
  r.Register<TMP_SubMeshUI>("TMP_SubMeshUI", "Graphic");
  r.Register<GraphicRaycaster>("GraphicRaycaster", "Behaviour");
  r.Register<EventSystem>("EventSystem", "MonoBehaviour").Field("pixelDragThreshold", &EventSystem::pixelDragThreshold);
}

// Type registrations stay in place; only the state held by these two classes is dropped.
void ResetCanvasForTests() {
  EventSystem::ResetForTests();
  Graphic::ResetForTests();
}

}  // namespace engine
