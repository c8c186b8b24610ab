#pragma once
// Design tool: places server dots on a circle around a centre and copies their positions as
// tab-separated text. Its immediate-mode GUI shows the buttons "初始化创建节点" (create the
// dots) and "生成节点数据" (copy the dot data); a press of the first is handled before the
// second is drawn.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Math.h"
#include "engine/object/GameObject.h"

class EditorServerList : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "EditorServerList"; }

  // Empties the dot list; serverCount = (int)(360 / intervalAngle), checked.
  void Awake() override;
  // `button(label)` draws a button and answers whether it was pressed this pass.
  void OnGUI(const std::function<bool(const std::string&)>& button);

  void InitCreateServerDot();
  void GeneratePoint();
  void CreateDotGo(const engine::Vector3& position, const engine::Quaternion& dotQua, int32_t index);
  void Copy(const std::string& data);

  // The system clipboard of the desktop stand-in.
  static std::string& systemCopyBuffer();

  float intervalAngle = 6;
  int32_t serverCount = 0;
  std::shared_ptr<engine::GameObject> dotGo;
  std::shared_ptr<engine::Transform> centerPos;
  std::shared_ptr<engine::Transform> startPos;
  std::shared_ptr<engine::Transform> dotParent;
  std::vector<std::shared_ptr<engine::Transform>> serverDotList;
};
