#pragma once
// DialogView: what the built-in dialogs of the update flow need of a view until the view
// manager's view base exists: the view's name and layer, the root object made from its
// template, the view slots the view manager calls (component start, language texts, show,
// hide, dispose), and lookups of children by path with label texts, click handlers and
// activity. Dialogs open and close each other by name through Services::View().
#include <functional>
#include <memory>
#include <string>

#include "core/Services.h"
#include "engine/value/Value.h"

namespace engine {
class GameObject;
class UILabel;
}  // namespace engine

class DialogView {
 public:
  DialogView(std::string name, UILayer layer, std::shared_ptr<engine::GameObject> root);
  virtual ~DialogView() = default;
  DialogView(const DialogView&) = delete;
  DialogView& operator=(const DialogView&) = delete;

  const std::string& name() const { return name_; }
  UILayer layer() const { return layer_; }
  bool isFull() const { return false; }
  const std::shared_ptr<engine::GameObject>& gameObject() const { return gameObject_; }

  // The view slots, in the order the view manager runs them: Start when the view's
  // component starts, LanguageText before the first show, Show and Hide on every opening
  // and closing, Dispose when the view is destroyed.
  virtual void Start() {}
  virtual void LanguageText() {}
  virtual void Show(const Args& data) { (void)data; }
  virtual void Hide() {}
  virtual void Dispose() {}

  // The child at a path of child names under the root; NullReferenceException naming the
  // path when it is missing.
  std::shared_ptr<engine::GameObject> Child(const std::string& path) const;
  // The label on the child at path (NullReferenceException when it has none).
  std::shared_ptr<engine::UILabel> Label(const std::string& path) const;
  void SetLabel(const std::string& path, const std::string& text) const;
  // Makes handler the click handler of button; a null handler removes it.
  static void SetClick(const std::shared_ptr<engine::GameObject>& button, std::function<void()> handler);

 private:
  std::string name_;
  UILayer layer_;
  std::shared_ptr<engine::GameObject> gameObject_;
};
