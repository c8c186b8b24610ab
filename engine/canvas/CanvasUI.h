#pragma once
// The canvas UI's components: canvases and their scaler, groups, and the graphics (image,
// text) that pointer events hit. Nothing is drawn; sizes, colours and hit tests are real.
//
// A root canvas (one with no canvas above it) fits its RectTransform to the screen in
// canvas units (screen pixels / scaleFactor). In ScreenSpaceOverlay mode canvas world space
// is screen pixels; in ScreenSpaceCamera mode the canvas faces its camera at planeDistance
// and fills its view; WorldSpace canvases stay where they are. Canvases refresh in their
// Update and by Refresh().
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Math.h"
#include "engine/object/Component.h"
#include "engine/object/GameObject.h"

namespace engine {

class Camera;
class Font;
class Material;
class RectTransform;
class Sprite;
class Texture;

class Canvas : public MonoBehaviour {
 public:
  enum class RenderMode : int { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };
  std::string typeName() const override { return "Canvas"; }

  RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
  Handle<Camera> worldCamera;
  int sortingOrder = 0;
  float planeDistance = 100;
  float referencePixelsPerUnit = 100;
  float scaleFactor() const { return scaleFactor_; }
  // Values that are not positive and finite raise ArgumentException.
  void setScaleFactor(float s);

  bool isRootCanvas() const;
  // The root canvas above (or this one).
  std::shared_ptr<Canvas> rootCanvas() const;
  // Screen point of a world point on this canvas (overlay: the point itself).
  Vector2 WorldToScreen(const Vector3& world) const;
  // Applies the scaler (if any) and fits a root canvas to the screen.
  void Refresh();
  void Update() override { Refresh(); }
  void Start() override { Refresh(); }

 private:
  float scaleFactor_ = 1;
};

class CanvasScaler : public MonoBehaviour {
 public:
  enum class ScaleMode : int { ConstantPixelSize = 0, ScaleWithScreenSize = 1, ConstantPhysicalSize = 2 };
  enum class ScreenMatchMode : int { MatchWidthOrHeight = 0, Expand = 1, Shrink = 2 };
  std::string typeName() const override { return "CanvasScaler"; }

  ScaleMode uiScaleMode = ScaleMode::ConstantPixelSize;
  float scaleFactor = 1;
  Vector2 referenceResolution{800, 600};
  ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
  float matchWidthOrHeight = 0;
  float referencePixelsPerUnit = 100;
  float fallbackScreenDPI = 96;

  // The scale factor the canvas gets. A reference resolution or scale that is not positive
  // gives the neutral 1.
  float ComputeScaleFactor() const;
  // Sets the canvas's scale factor and reference pixels per unit.
  void Handle();
};

class CanvasGroup : public Behaviour {
 public:
  std::string typeName() const override { return "CanvasGroup"; }
  float alpha() const { return alpha_; }
  void setAlpha(float a);  // clamped to 0..1; NaN raises ArgumentException
  bool interactable = true;
  bool blocksRaycasts = true;
  bool ignoreParentGroups = false;

 private:
  float alpha_ = 1;
};

class Graphic : public MonoBehaviour {
 public:
  std::string typeName() const override { return "Graphic"; }
  Color color = Color::white();
  bool raycastTarget = true;
  // The material set here, else the default UI material ("UI/Default").
  std::shared_ptr<Material> material() const;
  void setMaterial(const std::shared_ptr<Material>& m) { material_ = m; }
  std::shared_ptr<Material> materialOverride() const { return material_; }
  static std::shared_ptr<Material> defaultGraphicMaterial();
  virtual std::shared_ptr<Texture> mainTexture() const { return nullptr; }

  // The RectTransform of this object (added when missing).
  std::shared_ptr<RectTransform> rectTransform();
  std::shared_ptr<Canvas> canvas() const;
  // color.a times the alphas of the canvas groups above (up to one that ignores its parents).
  float effectiveAlpha() const;
  // Whether raycasts may hit it: active, enabled, a raycast target, not under a group that
  // blocks no raycasts.
  bool IsRaycastable() const;
  // Whether a screen point falls inside the rectangle.
  bool ContainsScreenPoint(const Vector2& screen);
  virtual void SetNativeSize() {}
  // Bumped by SetAllDirty (a rebuild request).
  int dirtyCount() const { return dirtyCount_; }
  void SetAllDirty() { ++dirtyCount_; }

  static void ResetForTests();

 private:
  std::shared_ptr<Material> material_;
  int dirtyCount_ = 0;
};

class Image : public Graphic {
 public:
  enum class Type : int { Simple = 0, Sliced = 1, Tiled = 2, Filled = 3 };
  std::string typeName() const override { return "Image"; }
  std::shared_ptr<Sprite> sprite() const { return sprite_; }
  void setSprite(const std::shared_ptr<Sprite>& s);
  Type type = Type::Simple;
  float fillAmount() const { return fillAmount_; }
  void setFillAmount(float f);  // clamped to 0..1; NaN raises ArgumentException
  bool fillClockwise = true;
  int fillOrigin = 0;
  bool preserveAspect = false;
  std::shared_ptr<Texture> mainTexture() const override;
  // sizeDelta := the sprite's size in canvas units (rect size * reference ppu / sprite ppu);
  // nothing without a sprite.
  void SetNativeSize() override;

 private:
  std::shared_ptr<Sprite> sprite_;
  float fillAmount_ = 1;
};

class Text : public Graphic {
 public:
  std::string typeName() const override { return "Text"; }
  const std::string& text() const { return text_; }
  void setText(const std::string& t);
  std::shared_ptr<Font> font() const { return font_; }
  void setFont(const std::shared_ptr<Font>& f);
  int fontSize() const { return fontSize_; }
  void setFontSize(int s);  // below 1 is stored as 1
  bool supportRichText = true;
  float lineSpacing = 1;
  // The text without rich-text tags (<b> <i> <color=...> <size=...> and their closers) when
  // rich text is on.
  std::string visibleText() const;
  // Width and height at a fixed advance of fontSize / 2 per character and a line height of
  // fontSize * lineSpacing.
  float preferredWidth() const;
  float preferredHeight() const;
  // Marks every live text using `font` for a rebuild; returns how many.
  static int RebuildTextsUsingFont(const Font& font);

 private:
  std::string text_;
  std::shared_ptr<Font> font_;
  int fontSize_ = 14;
};

// The text-mesh package's graphics: its UI text and the sub-mesh graphic it adds for extra
// fonts and sprites. Only their kind matters headless (effects that swap materials skip them).
class TextMeshProUGUI : public Graphic {
 public:
  std::string typeName() const override { return "TextMeshProUGUI"; }
  std::string text;
};

class TMP_SubMeshUI : public Graphic {
 public:
  std::string typeName() const override { return "TMP_SubMeshUI"; }
};

// Lets pointer events hit the graphics of the canvas on its object.
class GraphicRaycaster : public Behaviour {
 public:
  std::string typeName() const override { return "GraphicRaycaster"; }
  bool ignoreReversedGraphics = true;
};

}  // namespace engine
