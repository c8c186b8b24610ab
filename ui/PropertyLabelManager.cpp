/*
 * Fetches resource amounts through the script service, formats them and writes them to labels. Add
 * is the one method here that sets text, so a changed amount shows only after the label is added
 * again; Remove and Clear touch the lists alone.
 */
#include "ui/PropertyLabelManager.h"

#include <algorithm>

#include "core/GameUtils.h"
#include "core/Services.h"
#include "engine/widgets/UILabel.h"

namespace {
std::unique_ptr<PropertyLabelManager>& Slot() {
  static std::unique_ptr<PropertyLabelManager> slot;
  return slot;
}
}  // namespace

PropertyLabelManager& PropertyLabelManager::Instance() {
  if (!Slot()) Slot() = std::make_unique<PropertyLabelManager>();
  return *Slot();
}

// References from an earlier Instance() dangle after this.
void PropertyLabelManager::ResetForTests() { Slot().reset(); }

int64_t PropertyLabelManager::GetItemOwnNum(const std::string& type) const {
  auto v = Services::Script().CallFunction("LuaHelper", "GetPlayerResource", Args{Value(type)});
  if (!v || v->isNull()) return 0;
  return v->toInt64();
}

std::string PropertyLabelManager::GetItemNum(const std::string& type) const {
  const int64_t amount = GetItemOwnNum(type);
  return type == "gold" ? GameUtils::GetMoneyNum(amount) : GameUtils::GetKMNum(amount);
}

void PropertyLabelManager::Add(const std::string& type, const std::shared_ptr<engine::UILabel>& label) {
  if (!label || label->destroyed()) return;
  // The amount first: a failing Lua call leaves the lists as they were.
  const std::string text = "[b]" + GetItemNum(type);
  // A label listed under two types shows the one added last, as both write the same text.
  auto& list = labelDic[type];
  const engine::Handle<engine::UILabel> h(label);
  if (std::find(list.begin(), list.end(), h) == list.end()) list.push_back(h);
  label->setText(text);
}

void PropertyLabelManager::Remove(const std::string& type, const std::shared_ptr<engine::UILabel>& label) {
  auto it = labelDic.find(type);
  if (it == labelDic.end()) return;
  const engine::Handle<engine::UILabel> h(label);
  auto& list = it->second;
  // The type keeps its entry even when its list becomes empty.
  list.erase(std::remove(list.begin(), list.end(), h), list.end());
}
