/*
 * Drives a tool component that places dots on a circle and copies their data as text to a shared
 * buffer. Make builds the component with its references set, and waking it computes the dot count
 * from the angle interval. The tests then press its buttons or call its methods directly, and
 * check the created children, the buffer and the captured log.
 */
#include "core/EditorServerList.h"

#include <gtest/gtest.h>

#include "core/tests/CoreFakes.h"
#include "engine/runtime/Log.h"

namespace {

class EditorServerListTest : public coretest::CoreTest {
 protected:
  std::shared_ptr<EditorServerList> Make(float interval) {
    auto go = engine::GameObject::Create("tool");
    // The object stays inactive while the fields are filled in, because Awake reads the interval
    // as soon as it becomes active.
    go->SetActive(false);
    auto tool = go->AddComponent<EditorServerList>();
    tool->intervalAngle = interval;
    tool->dotGo = engine::GameObject::CreateTemplate("dot");
    tool->centerPos = engine::GameObject::Create("center")->transform();
    tool->startPos = engine::GameObject::Create("start")->transform();
    tool->startPos->setPosition({0, 0, 2});
    tool->dotParent = engine::GameObject::Create("dots")->transform();
    go->SetActive(true);  // wakes
    return tool;
  }
};

TEST_F(EditorServerListTest, DotCountFollowsTheInterval) {
  // 360 / 7 is about 51.4, which gives 51 dots.
  EXPECT_EQ(Make(7)->serverCount, 51);
  EXPECT_EQ(Make(6)->serverCount, 60);
  auto go = engine::GameObject::Create("bad");
  go->SetActive(false);
  go->AddComponent<EditorServerList>()->intervalAngle = 0;
  engine::LogCapture log;
  go->SetActive(true);  // the checked conversion fails inside Awake and is logged
  EXPECT_EQ(log.CountContaining("OverflowException"), 1u);
}

TEST_F(EditorServerListTest, CreatesDotsOnceAndCopiesTheirData) {
  engine::LogCapture log;
  auto tool = Make(90);
  std::vector<std::string> drawn;
  // The callback stands in for the button drawing: it records each label and reports a press for
  // the creation button alone.
  tool->OnGUI([&](const std::string& label) {
    drawn.push_back(label);
    return label == "初始化创建节点";
  });
  EXPECT_EQ(drawn, (std::vector<std::string>{"初始化创建节点", "生成节点数据"}));
  ASSERT_EQ(tool->dotParent->childCount(), 4);
  EXPECT_EQ(tool->dotParent->GetChild(1)->gameObject()->name(), "ServerDot_2");
  const engine::Vector3 p = tool->dotParent->GetChild(1)->position();  // 90° about x: (0, -2, 0)
  EXPECT_NEAR(p.y, -2, 1e-4f);
  EXPECT_NEAR(p.z, 0, 1e-4f);

  tool->InitCreateServerDot();
  EXPECT_EQ(log.CountContaining("节点已存在"), 1u);
  EXPECT_EQ(tool->dotParent->childCount(), 4);

  tool->dotParent->GetChild(3)->gameObject()->SetActive(false);
  // The buffer is static, so it is emptied first to prove that the text comes from this call.
  EditorServerList::systemCopyBuffer().clear();
  tool->GeneratePoint();
  const std::string text = EditorServerList::systemCopyBuffer();
  // rfind with position 0 is a prefix test, leaving the remaining angles of the second row
  // unchecked.
  EXPECT_EQ(text.rfind("1\t0.000\t0.000\t2.000\t0\t0\t0\r\n2\t0.000\t-2.000\t0.000\t90\t", 0), 0u) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
  EXPECT_EQ(log.CountContaining("拷贝数据成功."), 1u);

  // Runs backwards because each destroyed child leaves the list at once and would shift the
  // indices after it.
  for (int i = tool->dotParent->childCount() - 1; i >= 0; --i) engine::Object::DestroyImmediate(tool->dotParent->GetChild(i)->gameObject());
  tool->GeneratePoint();
  EXPECT_EQ(log.CountContaining("没有数据."), 1u);
}

}  // namespace
