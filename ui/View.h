#pragma once
// The base of every built-in view: a plain object (not a component) that owns one
// instantiated UI template and gives the view manager a fixed life cycle of overridable
// steps (Start, LanguageText, Adaptive, Show, Hide, Back, Dispose). It also moves the
// template's "Top" and "Bottom" children clear of the screen's notch and fits full-screen
// background textures to the design size.
//
// The instance is held by handle: once the engine has destroyed it (a scene unload, a
// Destroy elsewhere) the view behaves as unbound and every step skips it.
// Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "core/Services.h"
#include "engine/object/GameObject.h"
#include "engine/object/Object.h"
#include "engine/object/Transform.h"
#include "engine/value/Value.h"

namespace engine {
class UILabel;
class UITexture;
}  // namespace engine

class View {
 public:
  View() = default;
  virtual ~View() = default;
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  // The view's instance and its transform; empty before SetPrefab and after Dispose.
  engine::Handle<engine::GameObject> mGameObject;
  engine::Handle<engine::Transform> mTransform;
  // Set by the view manager from the class declaration when it creates the view.
  UILayer layer = UILayer::Default;
  std::string viewName;
  bool isFull = false;
  // The language step is due at the next show (set again after a language change).
  bool isLanguageText = true;

  // Overridable steps; the base ones do nothing (Dispose releases the instance).
  virtual void Start() {}
  virtual void LanguageText() {}
  virtual void Adaptive() {}
  virtual void Show(const Args& data) { (void)data; }
  virtual void Hide() {}
  virtual void Back() {}
  // Forgets the transform, destroys the instance at the end of the frame and forgets it.
  virtual void Dispose();

  // Binds the instance, applies the safe-area offsets, then runs Start and Adaptive.
  void SetPrefab(const std::shared_ptr<engine::GameObject>& go);
  // "Top" gets Global::GetPixelOffestByName(viewName, layer) as its anchor's pixel offset,
  // "Bottom" gets Global::pixelOffestBottom; a missing child or anchor is skipped.
  void PixelOffest(const std::shared_ptr<engine::Transform>& tf);
  // Nothing without an instance; else the language step when due, activate, Show(data).
  void Showing(const Args& data);
  // With an instance: Hide, then deactivate.
  void Hiding();
  // The instance exists and is active itself.
  bool IsShow() const;

  // The child at `path` below the view's transform. A path that does not exist (or a view
  // without an instance) raises NullReferenceException naming the path.
  std::shared_ptr<engine::GameObject> GetChildGO(const std::string& path) const;
  std::shared_ptr<engine::Transform> GetChildTF(const std::string& path) const;
  // The component T of the child at `path`; null when the child has none.
  template <class T>
  std::shared_ptr<T> GetComponent(const std::string& path) const {
    return GetChildGO(path)->template GetComponent<T>();
  }

  // Cover fit of a background texture to the design size plus 2 (pixel-perfect first; on a
  // pad with padFix the scale is 0.76 of the height fit). A texture of zero width or height
  // raises OverflowException and leaves the widget as it was.
  void SetBackgroundUITextureFit(const std::shared_ptr<engine::UITexture>& t, bool padFix);
  // Cover fit from the widget's current size, without the pixel-perfect step and pad rule.
  // A zero side raises OverflowException and changes nothing.
  void SetBackgroundUITextureFit2(const std::shared_ptr<engine::UITexture>& t);

 protected:
  // The live instance and transform, or null.
  std::shared_ptr<engine::GameObject> Instance() const { return mGameObject.lock(); }
  std::shared_ptr<engine::Transform> Root() const { return mTransform.lock(); }
  // The label on the child at `path`; NullReferenceException when the child has none.
  std::shared_ptr<engine::UILabel> Label(const std::string& path) const;
  void SetLabel(const std::string& path, const std::string& text) const;
  // Makes `handler` the click handler of `button` (its event listener); null removes it.
  static void SetClick(const std::shared_ptr<engine::GameObject>& button, std::function<void()> handler);
};
