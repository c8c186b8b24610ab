/*
 * Gives dialogs access to their widgets by path: SetLabel goes through Label and Label through
 * Child, so a missing child or label raises an error naming the view and the path. The lookups
 * rely on the constructor having refused a null root.
 */
#include "resources/DialogView.h"

#include <utility>

#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/widgets/UICamera.h"
#include "engine/widgets/UILabel.h"

DialogView::DialogView(std::string name, UILayer layer, std::shared_ptr<engine::GameObject> root)
    : name_(std::move(name)), layer_(layer), gameObject_(std::move(root)) {
  if (!gameObject_) errors::ArgumentNull("root");
}

std::shared_ptr<engine::GameObject> DialogView::Child(const std::string& path) const {
  auto tf = gameObject_->transform()->Find(path);
  if (!tf) errors::NullReference(name_ + ": no child \"" + path + "\"");
  return tf->gameObject();
}

std::shared_ptr<engine::UILabel> DialogView::Label(const std::string& path) const {
  auto label = Child(path)->GetComponent<engine::UILabel>();
  if (!label) errors::NullReference(name_ + ": no label on \"" + path + "\"");
  return label;
}

void DialogView::SetLabel(const std::string& path, const std::string& text) const { Label(path)->setText(text); }

void DialogView::SetClick(const std::shared_ptr<engine::GameObject>& button, std::function<void()> handler) {
  if (!button) errors::NullReference("button");
  auto listener = engine::UIEventListener::Get(button);
  // An empty std::function must not be wrapped, as calling it on a click would throw
  // bad_function_call. Assigning replaces the previous handler, so a button has one at a time.
  if (handler) {
    listener->onClick = [h = std::move(handler)](const std::shared_ptr<engine::GameObject>&) { h(); };
  } else {
    listener->onClick = nullptr;
  }
}
