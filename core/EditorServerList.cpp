/*
 * Builds a ring of cloned dots around a centre and exports the transforms under dotParent as text.
 * Awake must run before the ring is created, since it derives serverCount from intervalAngle. The
 * export reads the scene and not serverDotList, so dots moved or added by hand are included as
 * they stand.
 */
#include "core/EditorServerList.h"

#include <cmath>

#include "core/DotNetFormat.h"
#include "core/GameUtils.h"
#include "engine/runtime/Log.h"

namespace {
// Collects descendants depth first, each parent before its children. An inactive child is left out
// together with everything below it.
void Below(const std::shared_ptr<engine::Transform>& node, std::vector<std::shared_ptr<engine::Transform>>& out) {
  for (int i = 0; i < node->childCount(); ++i) {
    auto child = node->GetChild(i);
    if (!child->gameObject()->activeInHierarchy()) continue;
    out.push_back(child);
    Below(child, out);
  }
}
}  // namespace

std::string& EditorServerList::systemCopyBuffer() {
  static std::string buffer;
  return buffer;
}

void EditorServerList::Awake() {
  serverDotList.clear();
  // The default 6 degrees gives 60 dots; 7 degrees gives 51, as the fraction is cut.
  serverCount = checked::ToInt32(360.0f / intervalAngle);
}

void EditorServerList::OnGUI(const std::function<bool(const std::string&)>& button) {
  if (button("初始化创建节点")) InitCreateServerDot();
  if (button("生成节点数据")) GeneratePoint();
}

void EditorServerList::InitCreateServerDot() {
  if (!dotParent || !centerPos || !startPos) errors::NullReference();
  if (dotParent->childCount() > 0) {
    engine::Debug::LogError("节点已存在");
    return;
  }
  const engine::Vector3 center = centerPos->position();
  engine::Vector3 v = startPos->position() - center;
  const float r = v.magnitude();
  v = v.normalized();
  for (int32_t i = 0; i < serverCount; ++i) {
    const engine::Quaternion q = engine::Quaternion::AngleAxis(intervalAngle * static_cast<float>(i), engine::Vector3::right());
    // Turns the start direction about the x axis and restores the radius, so dot 1 lies on
    // startPos.
    CreateDotGo(center + (q * v) * r, q, i + 1);
  }
}

void EditorServerList::CreateDotGo(const engine::Vector3& position, const engine::Quaternion& dotQua, int32_t index) {
  if (!dotGo || !dotParent) errors::NullReference();
  auto go = engine::GameObject::Instantiate(dotGo);
  if (!go) errors::InvalidOperation("The dot template cannot be cloned.");
  go->transform()->setLocalRotation(dotQua);
  go->setName("ServerDot_" + std::to_string(index));
  go->transform()->setParent(dotParent);
  // Set after the parent, so the dot lands at this world position whatever the parent's own
  // transform.
  go->transform()->setPosition(position);
  serverDotList.push_back(go->transform());
}

void EditorServerList::GeneratePoint() {
  if (!dotParent) errors::NullReference();
  std::vector<std::shared_ptr<engine::Transform>> all;
  Below(dotParent, all);
  std::string text;
  for (const auto& t : all) {
    std::string name = t->gameObject()->name();
    if (name == "ServerFlag") continue;
    // Leaves only the number: "ServerDot_12" becomes "12".
    for (size_t at; (at = name.find("ServerDot_")) != std::string::npos;) name.erase(at, 10);
    text += name;
    const engine::Vector3 p = t->position();
    for (float c : {p.x, p.y, p.z}) text += "\t" + DotNetFormat::FormatFloat(c, "f3");
    const engine::Vector3 e = t->eulerAngles();
    // Angles are rounded up to whole degrees: 5.2 becomes 6.
    for (float c : {e.x, e.y, e.z}) text += "\t" + std::to_string(checked::ToInt32(std::ceil(c)));
    text += "\r\n";
  }
  if (text.empty()) {
    GameUtils::LogError("没有数据.");
    return;
  }
  Copy(text);
}

void EditorServerList::Copy(const std::string& data) {
  systemCopyBuffer() = data;
  GameUtils::Log("拷贝数据成功.");
}
